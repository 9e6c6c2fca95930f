#pragma once

#include "engine/ParameterLayout.h"
#include "engine/TargetLearner.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace sornave::render
{
/** Everything one run of sornave-render was asked to do. */
struct RenderOptions
{
    juce::File input;
    juce::File output;

    std::optional<float> targetDb;    // set as a restored session would; no learning
    bool learn = false;               // start learning explicitly
    std::optional<float> zoneWidthDb; // "bigBracketWidth"
    std::optional<float> pushDb;      // "push"

    int blockSize = 512;
    int bitDepth = 24;

    juce::File plotFile;   // juce::File() when not asked for
    juce::File reportFile; // juce::File() when not asked for

    bool force = false;
    bool quiet = false;
};

enum class CommandLineAction { render, showHelp, showVersion };

struct ParsedCommandLine
{
    CommandLineAction action = CommandLineAction::render;
    RenderOptions options;
};

/** Ranges the options accept, shared with the help text. */
namespace optionLimits
{
    inline constexpr float targetMinDb = TargetLearner::lowestTargetDb, targetMaxDb = TargetLearner::highestTargetDb;
    inline constexpr float zoneMinDb = zoneWidthParameter.minimum, zoneMaxDb = zoneWidthParameter.maximum;
    inline constexpr float pushMinDb = pushParameter.minimum, pushMaxDb = pushParameter.maximum;
    inline constexpr int blockMin = 16, blockMax = 65536;
}

/** Parses the arguments after the program name. Relative paths resolve against
    workingDirectory. Throws RenderFailure (ExitCode::usage) on bad input. */
ParsedCommandLine parseCommandLine (const juce::StringArray& arguments,
                                    const juce::File& workingDirectory);

juce::String helpText();
juce::String versionText();
} // namespace sornave::render
