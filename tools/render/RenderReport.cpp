/*
 * Turns the figures of one finished render into the text of a JSON report. toJson reads a
 * ReportContents, fills one small JsonObject per section, then moves those into the report object
 * and returns its text. The statistics must therefore be summarised and the loudness figures
 * filled in before the call. Limits that are fixed in code, such as the voiced threshold, the
 * limiter's ceiling and the loudness tolerance, come from their own classes rather than from the
 * contents.
 */
#include "RenderReport.h"
#include "JsonWriter.h"

#include "engine/LookaheadLimiter.h"

#include <cmath>

namespace sornave::render
{
namespace
{
// Converts an optional float to an optional double without giving an empty one a value, so a
// missing voiced RMS does not become 0 dB in the report.
template <typename T>
std::optional<double> widened (const std::optional<T>& value)
{
    return value.has_value() ? std::optional<double> ((double) *value) : std::nullopt;
}

JsonObject loudnessObject (const LoudnessFigures& figures)
{
    JsonObject loudness;
    loudness.number ("integratedLufs", figures.integratedLufs, 2)
        .number ("rangeLu", figures.rangeLu, 2)
        .number ("truePeakDbtp", figures.truePeakDbtp, 2);
    return loudness;
}
} // namespace

juce::String targetModeName (TargetMode mode)
{
    switch (mode)
    {
        case TargetMode::restored: return "restored";
        case TargetMode::learnRequested: return "learn";
        // Leaves the switch for the return below it, which also gives a value outside the enum a
        // defined name.
        case TargetMode::freshInstance: break;
    }
    return "freshInstance";
}

juce::String toJson (const ReportContents& c)
{
    const auto& s = c.statistics;

    JsonObject input;
    input.text ("file", c.inputFile.getFullPathName())
        .text ("format", c.formatName)
        .number ("durationSeconds", c.durationSeconds, 4);
    // Whole rates as integers (48000); odd ones keep their fraction.
    if (c.sampleRate == std::floor (c.sampleRate))
        input.integer ("sampleRate", (juce::int64) c.sampleRate);
    else
        input.number ("sampleRate", c.sampleRate, 3);
    input.integer ("channels", c.numChannels).object ("loudness", loudnessObject (c.inputLoudness));

    JsonObject output;
    output.text ("file", c.outputFile.getFullPathName())
        .integer ("bitDepth", c.bitDepth)
        .number ("peakDbfs", s.outputPeakDbfs, 2)
        .number ("ceilingDbfs", LookaheadLimiter::ceilingDb, 1)
        .integer ("samplesOverCeiling", s.outputSamplesOverCeiling)
        .number ("voicedRmsDbfs", widened (s.outputVoicedRmsDbfs), 2)
        .object ("loudness", loudnessObject (c.outputLoudness));

    JsonObject settings;
    settings.number ("zoneWidthDb", c.zoneWidthDb, 2)
        .number ("pushDb", c.pushDb, 2)
        .integer ("blockSize", c.blockSize)
        .integer ("latencySamples", c.latencySamples);

    JsonObject target;
    target.text ("mode", targetModeName (c.targetMode))
        .number ("finalDb", c.finalTargetDb, 2)
        .flag ("learned", c.targetLearned)
        .flag ("learningComplete", c.learningComplete);

    JsonObject voiced;
    voiced.number ("thresholdDbfs", RenderStatistics::voicedThresholdDb, 1)
        .number ("seconds", s.voicedSeconds, 3)
        .number ("inputInZoneShare", s.inputInZoneShare, 4)
        .number ("outputInZoneShare", s.outputInZoneShare, 4);

    JsonObject ride;
    ride.number ("min", s.rideGainMinDb, 2).number ("max", s.rideGainMaxDb, 2);

    JsonObject report;
    // The sections are moved out here, so they must be complete by now; fields added to them later
    // would miss the report.
    report.object ("input", std::move (input))
        .object ("output", std::move (output))
        .object ("settings", std::move (settings))
        .object ("target", std::move (target))
        .object ("voicedAudio", std::move (voiced))
        .object ("rideGainDb", std::move (ride));

    // A render without a loudness target gets no such section at all, rather than one full of
    // zeros.
    if (const auto& t = c.loudnessTarget)
    {
        JsonObject loudnessTarget;
        loudnessTarget.number ("requestedLufs", t->requestedLufs, 2)
            .number ("reachedLufs", t->reachedLufs, 2)
            .number ("toleranceLu", LoudnessTargetResult::toleranceLu, 1)
            .flag ("withinTolerance", t->withinTolerance)
            .integer ("renders", t->renders);
        // An empty reason becomes a JSON null, so the key is present either way.
        if (t->reason.isNotEmpty())
            loudnessTarget.text ("reason", t->reason);
        else
            loudnessTarget.null ("reason");
        report.object ("loudnessTarget", std::move (loudnessTarget));
    }

    return report.toString();
}
} // namespace sornave::render
