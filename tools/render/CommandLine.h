#pragma once

#include "engine/ParameterLayout.h"
#include "engine/TargetLearner.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace sornave::render
{
/** Everything one run of sornave-render was asked to do. */
struct RenderOptions
{
    juce::File input;
    juce::File output;

    std::optional<float> targetDb;     // set as a restored session would; no learning
    bool learn = false;                // start learning explicitly
    std::optional<float> zoneWidthDb;  // "bigBracketWidth"
    std::optional<float> pushDb;       // "push"
    std::optional<float> loudnessLufs; // output loudness to reach through Push

    int blockSize = 512;
    int bitDepth = 24;

    juce::File plotFile;   // juce::File() when not asked for
    juce::File reportFile; // juce::File() when not asked for

    bool force = false;
    bool quiet = false;

    /** Threads for each stream's integrated loudness and range: one where the
        machine's cores are busy with other files anyway, more for one file. */
    int loudnessWorkers = 1;
};

enum class CommandLineAction
{
    render,
    renderBatch,
    showHelp,
    showVersion
};

/** Several inputs, each rendered with the same options into a folder. */
struct BatchRequest
{
    std::vector<juce::File> inputs;
    juce::File outputFolder;
    juce::File plotFolder;   // juce::File() when not asked for
    juce::File reportFolder; // juce::File() when not asked for
    int jobs = 0;            // files at once; 0: as many as there are cores
};

struct ParsedCommandLine
{
    CommandLineAction action = CommandLineAction::render;
    RenderOptions options; // for a batch: what every file shares (no file names)
    BatchRequest batch;
};

/** Ranges the options accept, shared with the help text. */
namespace optionLimits
{
inline constexpr float targetMinDb = TargetLearner::lowestTargetDb, targetMaxDb = TargetLearner::highestTargetDb;
inline constexpr float zoneMinDb = zoneWidthParameter.minimum, zoneMaxDb = zoneWidthParameter.maximum;
inline constexpr float pushMinDb = pushParameter.minimum, pushMaxDb = pushParameter.maximum;
inline constexpr float loudnessMinLufs = -40.0f, loudnessMaxLufs = -5.0f;
inline constexpr int blockMin = 16, blockMax = 65536;
inline constexpr int jobsMin = 1, jobsMax = 256;
} // namespace optionLimits

/** Parses the arguments after the program name. Relative paths resolve against
    workingDirectory. Throws RenderFailure (ExitCode::usage) on bad input. */
ParsedCommandLine parseCommandLine (const juce::StringArray& arguments, const juce::File& workingDirectory);

juce::String helpText();
juce::String versionText();
} // namespace sornave::render
