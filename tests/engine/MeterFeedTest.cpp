/*
 * Reads the values the processor publishes for its meters directly from its atomics and checks how
 * they behave over time. The harness pushes constant or silent blocks through processBlock, and
 * the tests then load the levels, the zone state and the flags from the same thread. Levels are in
 * dB: they start at fixed values, move only when audio is processed, and have two distinct
 * readings for silence, a -100 floor and a later -70. Tests that need a known target call
 * skipAutomaticLearning before prepare.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace
{
using sornave::testing::ProcessorHarness;

TEST (MeterFeed, ValuesBeforeTheFirstBlock)
{
    ProcessorHarness harness;
    auto& p = *harness;

    EXPECT_EQ (p.inputLevelDb.load(), -60.0f);
    EXPECT_EQ (p.inputLevelSlowDb.load(), -60.0f);
    EXPECT_EQ (p.outputLevelSlowDb.load(), -60.0f);
    EXPECT_EQ (p.referenceDb.load(), -31.0f);
    EXPECT_EQ (p.publishedReferenceDb.load(), -31.0f);
    EXPECT_EQ (p.zoneState.load(), inZone);
    EXPECT_FALSE (p.signalPresent.load());
    EXPECT_FALSE (p.isLearning.load());
    EXPECT_FALSE (p.learnFinished.load());
    EXPECT_FALSE (p.stopLearnRequested.load());

    // preparing alone publishes nothing
    harness.prepare (48000.0, 512);
    EXPECT_EQ (p.inputLevelSlowDb.load(), -60.0f);
    EXPECT_EQ (p.outputLevelSlowDb.load(), -60.0f);
}

/** Follows one published level over silence after a loud passage. */
struct SilenceDecay
{
    int firstBlockAtFloor = -1; // first block reading -100 dB
    int firstBlockAtZero = -1;  // first block reading -70 dB (smoothed state exactly 0)
    bool orderedAndMonotonic = true;
};

TEST (MeterFeed, SilenceDecaysToTheFloorAndThenReadsMinus70)
{
    ProcessorHarness harness;
    harness.skipAutomaticLearning();
    harness.prepare (48000.0, 512);
    auto& p = *harness;

    juce::AudioBuffer<float> buffer (2, 512);
    // About 2.1 s of a constant 0.3 (200 * 512 / 48000), so the decay starts from roughly -10.5
    // dB.
    for (int i = 0; i < 200; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.3f, 512);
        harness.process (buffer);
    }

    std::atomic<float>* levels[] = { &p.inputLevelDb, &p.inputLevelSlowDb, &p.outputLevelSlowDb };
    SilenceDecay decay[3];
    // Starting from the loud levels means the very first silent block is already held to "must not
    // rise".
    float previous[3] = { p.inputLevelDb.load(), p.inputLevelSlowDb.load(), p.outputLevelSlowDb.load() };
    int signalGoneAt = -1, gatedAt = -1;

    // 20000 blocks are about 213 s of silence, enough for the slow meters to get all the way to
    // exactly zero.
    for (int block = 0; block < 20000; ++block)
    {
        buffer.clear();
        harness.process (buffer);

        for (int m = 0; m < 3; ++m)
        {
            const auto now = levels[m]->load();
            auto& d = decay[m];

            // The order of these branches matters. A level falls, sits at -100, then jumps up to
            // -70 once its state is zero, so the latest stage is tested first; a plain "must not
            // rise" check would reject that last jump.
            if (d.firstBlockAtZero >= 0)
                d.orderedAndMonotonic &= now == -70.0f; // stays at -70
            else if (now == -70.0f)
                d.firstBlockAtZero = block;
            else if (d.firstBlockAtFloor >= 0)
                d.orderedAndMonotonic &= now == -100.0f; // sits on the floor
            else if (now == -100.0f)
                d.firstBlockAtFloor = block;
            else
                d.orderedAndMonotonic &= now <= previous[m]; // falls

            previous[m] = now;
        }

        if (signalGoneAt < 0 && ! p.signalPresent.load())
            signalGoneAt = block;
        if (gatedAt < 0 && p.zoneState.load() == gated)
            gatedAt = block;
    }

    for (int m = 0; m < 3; ++m)
    {
        SCOPED_TRACE (m);
        EXPECT_TRUE (decay[m].orderedAndMonotonic);
        EXPECT_GE (decay[m].firstBlockAtFloor, 0);
        EXPECT_GT (decay[m].firstBlockAtZero, decay[m].firstBlockAtFloor);
    }

    // the slow meters take far longer than the fast level
    EXPECT_GT (decay[1].firstBlockAtZero, 5 * decay[0].firstBlockAtZero);

    // the flags follow the fast level: signal gone below -50, gated below -58
    ASSERT_GE (signalGoneAt, 0);
    // Both must have been seen before they are compared, since a leftover -1 would satisfy the two
    // comparisons below.
    ASSERT_GE (gatedAt, 0);
    EXPECT_LE (signalGoneAt, gatedAt);
    EXPECT_LT (gatedAt, decay[0].firstBlockAtFloor);
}

TEST (MeterFeed, LevelsAboveFullScaleReadAboveZeroDecibels)
{
    ProcessorHarness harness;
    harness.skipAutomaticLearning();
    harness.prepare (48000.0, 512);
    harness->setReferenceDb (0.0f); // zone [-2, 2] dB: the rider takes 10 dB off a +12 dB input

    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 400; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 4.0f, 512);
        harness.process (buffer);
    }

    // An input of 4.0 is 20 * log10 (4) = 12.04 dB, and 10 dB less gives the 2.04 dB expected at
    // the output.
    EXPECT_NEAR (harness->inputLevelDb.load(), 12.04f, 0.05f);
    EXPECT_NEAR (harness->inputLevelSlowDb.load(), 12.04f, 0.05f);
    EXPECT_NEAR (harness->outputLevelSlowDb.load(), 2.04f, 0.1f);
}

TEST (MeterFeed, PrepareKeepsPublishedValues)
{
    ProcessorHarness harness;
    harness.skipAutomaticLearning();
    harness.prepare (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int i = 0; i < 50; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.1f, 512);
        harness.process (buffer);
    }

    const auto in = harness->inputLevelSlowDb.load(), out = harness->outputLevelSlowDb.load();
    const auto zone = harness->zoneState.load();
    harness.prepare (96000.0, 256);
    // No block runs after the second prepare, so exact equality is right: a new rate and block
    // size must leave the old readings on display.
    EXPECT_EQ (harness->inputLevelSlowDb.load(), in);
    EXPECT_EQ (harness->outputLevelSlowDb.load(), out);
    EXPECT_EQ (harness->zoneState.load(), zone);
    EXPECT_TRUE (harness->signalPresent.load());
}
} // namespace
