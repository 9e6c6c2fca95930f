#pragma once

#include "LoudnessMeters.h"
#include "RenderStatistics.h"

#include <juce_core/juce_core.h>

namespace sornave::render
{
/** How the target was arrived at. */
enum class TargetMode
{
    freshInstance, // learned automatically by the first prepare
    restored,      // --target, through a saved-state block
    learnRequested // --learn
};

/** How a --loudness request came out. */
struct LoudnessTargetResult
{
    static constexpr double toleranceLu = 0.5;

    float requestedLufs = 0.0f;
    std::optional<double> reachedLufs;
    bool withinTolerance = false;
    int renders = 0;     // passes through the processor, measuring ones included
    juce::String reason; // why it was missed; empty when within tolerance
};

/** Everything the JSON report states about one render. */
struct ReportContents
{
    juce::File inputFile;
    juce::String formatName;
    double durationSeconds = 0.0;
    double sampleRate = 0.0;
    int numChannels = 0;

    juce::File outputFile;
    int bitDepth = 24;

    float zoneWidthDb = 0.0f;
    float pushDb = 0.0f;
    int blockSize = 0;
    int latencySamples = 0;

    TargetMode targetMode = TargetMode::freshInstance;
    float finalTargetDb = 0.0f;
    bool targetLearned = false;    // learning ran and moved the target
    bool learningComplete = false; // it heard its full ten seconds (or was stopped)

    RenderStatistics::Summary statistics;

    LoudnessFigures inputLoudness, outputLoudness;
    std::optional<LoudnessTargetResult> loudnessTarget;
};

juce::String toJson (const ReportContents& contents);
juce::String targetModeName (TargetMode mode);
} // namespace sornave::render
