#pragma once

#include "OfflineRenderer.h"

#include <optional>
#include <vector>

namespace sornave::render
{
/** Figures of the report, gathered while the render runs.

    Voiced audio is what the processor itself counts as signal: blocks whose
    fast input level is above -50 dBFS. A voiced block is in the zone when its
    level lies within the target it was ridden against, plus and minus half the
    zone width: the slow input meter for the input, the slow processed meter
    (after the ride, before Push and the limiter, as the plug-in's zone meter
    shows it) for the output. Output peak, RMS and the samples above the
    limiter's ceiling are measured on the written samples, aligned to the
    input, before they are quantised for the file. */
class RenderStatistics
{
public:
    static constexpr float voicedThresholdDb = -50.0f;

    /** numSamples: the input's length, which fixes the number of blocks. */
    RenderStatistics (int blockSize, float zoneWidthDb, juce::int64 numSamples);

    /** Called for every block in order, on the processing thread. */
    void addBlock (juce::int64 position, int numSamples, const BlockReading& reading);

    /** Called for the aligned output in order, on any one thread, for positions
        whose blocks were added before the output was handed over to it (the
        hand-over has to order the two, as a locked queue does). */
    void addOutput (const juce::AudioBuffer<float>& buffer, int start, int numSamples, juce::int64 position);

    struct Summary
    {
        double voicedSeconds = 0.0;
        std::optional<double> inputInZoneShare; // empty without voiced audio
        std::optional<double> outputInZoneShare;
        float rideGainMinDb = 0.0f;
        float rideGainMaxDb = 0.0f;
        float outputPeakDbfs = -100.0f;
        juce::int64 outputSamplesOverCeiling = 0; // over all channels
        std::optional<float> outputVoicedRmsDbfs; // empty without voiced audio
    };

    Summary summarise (double sampleRate) const;

    static bool isInZone (float levelDb, float targetDb, float zoneWidthDb) noexcept;

private:
    bool isVoicedAt (juce::int64 position) const noexcept;

    int blockSize;
    float zoneWidthDb;

    // Sized up front, so that addBlock never moves what addOutput reads.
    std::vector<unsigned char> voicedByBlock;
    size_t blocksAdded = 0;
    juce::int64 voicedSamples = 0;
    juce::int64 inputInZoneSamples = 0;
    juce::int64 outputInZoneSamples = 0;

    std::optional<float> rideGainMinDb, rideGainMaxDb;

    float outputPeak = 0.0f;
    juce::int64 samplesOverCeiling = 0;
    double voicedSumOfSquares = 0.0;
    juce::int64 voicedOutputValues = 0; // samples times channels
};
} // namespace sornave::render
