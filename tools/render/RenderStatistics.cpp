/*
 * Collects level and gain figures while a render runs and reduces them to one Summary at the end.
 * addBlock marks a block as voiced or not from its input level and counts the samples in the zone;
 * addOutput later looks up those marks to decide which output samples enter the RMS, while the
 * peak and the over-ceiling count take in the whole output. A block must therefore be added before
 * the output that covers it. summarise turns the running sums into shares, seconds and decibels
 * without changing them.
 */
#include "RenderStatistics.h"

#include "engine/LevelMath.h"
#include "engine/LookaheadLimiter.h"

#include <algorithm>
#include <cmath>

namespace sornave::render
{
namespace
{
/** Eight independent float lanes, so the compiler can vectorise the sum; a
    block is short enough (at most a few thousand samples) for float lanes. */
double sumOfSquares (const float* samples, int length)
{
    // Twenty samples go as sixteen through the lanes and four through the tail loop, so the length
    // need not be a multiple of eight.
    constexpr int lanes = 8;
    float partial[lanes] = {};
    int i = 0;

    for (; i + lanes <= length; i += lanes)
        for (int lane = 0; lane < lanes; ++lane)
            partial[lane] += samples[i + lane] * samples[i + lane];

    double sum = 0.0;
    for (auto p : partial)
        sum += p;
    for (; i < length; ++i)
        sum += (double) samples[i] * samples[i];
    return sum;
}

/** The largest magnitude, and how many samples lie above the limit; eight
    lanes so the compiler can vectorise the loop. */
float peakAndCountAbove (const float* samples, int length, float limit, juce::int64& countAbove)
{
    constexpr int lanes = 8;
    float peak[lanes] = {};
    int above[lanes] = {};
    int i = 0;

    for (; i + lanes <= length; i += lanes)
        for (int lane = 0; lane < lanes; ++lane)
        {
            const auto magnitude = std::abs (samples[i + lane]);
            peak[lane] = std::max (peak[lane], magnitude);
            // Strictly above: a sample exactly at the limit is not counted.
            above[lane] += magnitude > limit ? 1 : 0;
        }

    float largest = 0.0f;
    for (int lane = 0; lane < lanes; ++lane)
    {
        largest = std::max (largest, peak[lane]);
        // Adds to the caller's counter instead of setting it, so the count builds up over channels
        // and chunks.
        countAbove += above[lane];
    }
    for (; i < length; ++i)
    {
        largest = std::max (largest, std::abs (samples[i]));
        countAbove += std::abs (samples[i]) > limit ? 1 : 0;
    }
    return largest;
}

float levelDb (double linear) { return dbFromGain ((float) linear); }
} // namespace

// Rounds the block count up so a short last block gets its own flag: 1000 samples in blocks of 512
// give (1000 + 511) / 512 = 2.
RenderStatistics::RenderStatistics (int blockLength, float zoneWidth, juce::int64 numSamples)
    : blockSize (blockLength),
      zoneWidthDb (zoneWidth),
      voicedByBlock ((size_t) ((numSamples + blockLength - 1) / blockLength), 0)
{}

bool RenderStatistics::isInZone (float levelDb, float targetDb, float zoneWidth) noexcept
{
    // Both edges belong to the zone: a target of -20 dB with a width of 6 dB takes in -23 to -17.
    return levelDb >= targetDb - zoneWidth * 0.5f && levelDb <= targetDb + zoneWidth * 0.5f;
}

void RenderStatistics::addBlock (juce::int64 position, int numSamples, const BlockReading& reading)
{
    jassert (position == (juce::int64) blocksAdded * blockSize && blocksAdded < voicedByBlock.size());
    juce::ignoreUnused (position);

    const auto voiced = reading.inputLevelDb > voicedThresholdDb;
    // The bounds check also holds where the assertion is compiled out, so surplus blocks never
    // write past the flags.
    if (blocksAdded < voicedByBlock.size())
        voicedByBlock[blocksAdded] = voiced ? 1 : 0;
    ++blocksAdded;

    if (voiced)
    {
        voicedSamples += numSamples;
        if (isInZone (reading.inputLevelSlowDb, reading.referenceDb, zoneWidthDb))
            inputInZoneSamples += numSamples;
        if (isInZone (reading.outputLevelSlowDb, reading.referenceDb, zoneWidthDb))
            outputInZoneSamples += numSamples;
    }

    // The first block's own gain starts both extremes, so a ride of +3 then +5 dB gives a minimum
    // of 3, not 0. Unvoiced blocks count here too.
    rideGainMinDb = std::min (rideGainMinDb.value_or (reading.rideGainDb), reading.rideGainDb);
    rideGainMaxDb = std::max (rideGainMaxDb.value_or (reading.rideGainDb), reading.rideGainDb);
}

bool RenderStatistics::isVoicedAt (juce::int64 position) const noexcept
{
    const auto block = (size_t) (position / blockSize);
    // A position past the last block counts as unvoiced.
    return block < voicedByBlock.size() && voicedByBlock[block] != 0;
}

void RenderStatistics::addOutput (const juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                  juce::int64 position)
{
    const auto numChannels = buffer.getNumChannels();

    for (int ch = 0; ch < numChannels; ++ch)
        outputPeak = std::max (outputPeak,
                               peakAndCountAbove (buffer.getReadPointer (ch, start), numSamples,
                                                  LookaheadLimiter::ceilingGain, samplesOverCeiling));

    // Walk the chunk in pieces that each lie inside one block, whose voiced flag
    // was recorded when that block was processed.
    auto offset = 0;
    while (offset < numSamples)
    {
        const auto here = position + offset;
        // With blocks of 512, a chunk of 600 samples at position 500 splits into 12, 512 and 76.
        const auto toBlockEnd = (int) (blockSize - here % blockSize);
        const auto length = std::min (toBlockEnd, numSamples - offset);

        if (isVoicedAt (here))
        {
            for (int ch = 0; ch < numChannels; ++ch)
                voicedSumOfSquares += sumOfSquares (buffer.getReadPointer (ch, start + offset), length);
            voicedOutputValues += (juce::int64) length * numChannels;
        }

        offset += length;
    }
}

RenderStatistics::Summary RenderStatistics::summarise (double sampleRate) const
{
    Summary summary;
    summary.voicedSeconds = (double) voicedSamples / sampleRate;

    // Without voiced samples the shares stay empty, which avoids dividing by zero.
    if (voicedSamples > 0)
    {
        summary.inputInZoneShare = (double) inputInZoneSamples / (double) voicedSamples;
        summary.outputInZoneShare = (double) outputInZoneSamples / (double) voicedSamples;
    }

    summary.rideGainMinDb = rideGainMinDb.value_or (0.0f);
    summary.rideGainMaxDb = rideGainMaxDb.value_or (0.0f);
    summary.outputPeakDbfs = levelDb (outputPeak);
    summary.outputSamplesOverCeiling = samplesOverCeiling;

    if (voicedOutputValues > 0)
        summary.outputVoicedRmsDbfs = levelDb (std::sqrt (voicedSumOfSquares / (double) voicedOutputValues));

    return summary;
}
} // namespace sornave::render
