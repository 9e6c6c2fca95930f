// Hosts call prepareToPlay, processBlock, releaseResources and the layout and state
// functions in every order their format allows, at rates and block sizes nobody
// planned for. Whatever the order, the output stays clean and in time.

#include "reliability/support/HostChecks.h"
#include "reliability/support/SpeechSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <tuple>

using namespace sornave::reliability;

namespace
{
const double allRates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };
const int allBlockSizes[] = { 1, 2, 3, 17, 64, 512, 4096, 8192 };

// 24 dB of ride and 12 dB of Push at most; no sample may leave with more gain than that.
const float maxTotalGain = juce::Decibels::decibelsToGain (36.0f) * 1.001f;

// The cast drops the fraction, so 44100 Hz gives 220.5 and counts as 220 samples, and 22050 Hz
// gives 110.25 and counts as 110. The tests compare this with getLatencySamples() and with the
// exact position of an echo, so rounding it another way would shift both by one sample.
int lookaheadAt (double rate) { return (int) (rate * 5.0 / 1000.0); }

// Rounds up, so that a tail ending partway through a sample still counts that sample as part of
// the tail.
int tailSamples (SornaveAudioProcessor& p, double rate) { return (int) std::ceil (p.getTailLengthSeconds() * rate); }

/** What a stretch of processing produced, sample positions counted from its start. */
struct RunResult
{
    // The first bad sample of the stretch; later ones are not recorded.
    BadSample bad;
    // Means something only when bad has found a sample.
    int badBlockStart = 0;
    float inputPeak = 0.0f; // of this stretch and of what is still in the lookahead
    float outputPeak = 0.0f;
    // Stays at -1 when the whole stretch came out as exact zeros.
    int lastNonZero = -1; // last output sample that was not exactly 0
};

/** Processes total samples in blocks of the sizes that nextSize gives (clipped to
    what is left), each filled by fill (buffer, n, position) before processing.
    earlierInputPeak is the loudest input of the stretch before, whose last samples
    still leave the lookahead at the start of this one. */
template <typename NextSize, typename Fill>
RunResult runBlocks (SornaveAudioProcessor& p, int channels, int total, NextSize&& nextSize, Fill&& fill,
                     float earlierInputPeak = 0.0f)
{
    RunResult result;
    result.inputPeak = earlierInputPeak;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    // There is no step in the loop header because nextSize may return 0. Such a round processes an
    // empty block and leaves position where it is, so nextSize must return a positive size sooner
    // or later or the loop never ends.
    for (int position = 0; position < total;)
    {
        const auto n = std::min (nextSize(), total - position);
        // Old content is neither kept nor cleared, and the allocation is reused when it is large
        // enough. The buffer can therefore still hold the previous block's output, and fill has to
        // write all n samples of every channel.
        buffer.setSize (channels, n, false, false, true);
        fill (buffer, n, position);
        // Has to be read before processBlock, which overwrites the input in place.
        result.inputPeak = std::max (result.inputPeak, buffer.getMagnitude (0, n));

        p.processBlock (buffer, midi);

        // Only the first hit is kept, because one bad sample can spoil the blocks after it and the
        // place where it began is the useful one.
        if (! result.bad.found())
        {
            result.bad = findBadSample (buffer);
            result.badBlockStart = position;
        }

        result.outputPeak = std::max (result.outputPeak, buffer.getMagnitude (0, n));

        // Takes the latest position over all channels, so a single channel that is still sounding
        // is enough to move lastNonZero.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                if (buffer.getSample (ch, i) != 0.0f)
                    result.lastNonZero = std::max (result.lastNonZero, position + i);

        position += n;
    }

    return result;
}

// Gives the same size on every call; runBlocks shortens the last block itself when total is not a
// multiple of it.
auto fixedSize (int blockSize)
{
    return [blockSize] { return blockSize; };
}

// Holds the source by reference, so it must outlive the returned function. Successive runs with
// the same source carry on from where it stopped, and the position argument is not needed.
auto speechFrom (SpeechSource& source)
{
    return [&source] (juce::AudioBuffer<float>& b, int n, int) { source.fill (b, n); };
}

void silence (juce::AudioBuffer<float>& b, int, int) { b.clear(); }

// The gain limit compares peaks of the whole stretch, not sample by sample: with an input peak of
// 0.01 the output may reach about 0.63. When audio from an earlier stretch is still in the
// lookahead, the caller must have passed that stretch's peak to runBlocks, or a loud leftover over
// a quiet input would look like too much gain.
void expectClean (const RunResult& r, const char* stretch)
{
    EXPECT_FALSE (r.bad.found()) << stretch << ": " << r.bad.describe() << " in the block at " << r.badBlockStart;
    EXPECT_LE (r.outputPeak, r.inputPeak * maxTotalGain) << stretch << ": more gain than ride and Push allow";
}

// Covers the level and target values that are read through atomics, since a NaN or infinity could
// settle there while the audio itself still passes.
void expectPublishedValuesFinite (SornaveAudioProcessor& p)
{
    for (auto* value :
         { &p.inputLevelDb, &p.inputLevelSlowDb, &p.outputLevelSlowDb, &p.referenceDb, &p.publishedReferenceDb })
        EXPECT_TRUE (std::isfinite (value->load()));
}
} // namespace

//==============================================================================
class RateAndBlockSize : public ::testing::TestWithParam<std::tuple<double, int>>
{};

// Runs speech and then silence through one prepared instance without a reset between them, so the
// second stretch begins with the lookahead still full of speech.
TEST_P (RateAndBlockSize, SpeechThenSilenceComesOutCleanInTimeAndThenExactlySilent)
{
    const auto [rate, blockSize] = GetParam();
    SornaveAudioProcessor p;
    prepareLikeAHost (p, rate, blockSize);

    EXPECT_EQ (p.getLatencySamples(), lookaheadAt (rate));

    SpeechSource speech (rate, 0.5, 11);
    // At least two full blocks, however slow the rate: at 8000 Hz, 0.3 s is only 2400 samples, so
    // blocks of 8192 raise the length to 16384.
    const auto speechLength = std::max ((int) (0.3 * rate), 2 * blockSize);
    const auto talking = runBlocks (p, 2, speechLength, fixedSize (blockSize), speechFrom (speech));
    expectClean (talking, "speech");
    // Without this, a processor that put out nothing at all would pass the clean check.
    EXPECT_GT (talking.outputPeak, 0.0f);

    // Once the declared tail has passed, silence in is exact silence out.
    const auto tail = tailSamples (p, rate);
    // The stretch runs at least two blocks past the declared tail, so there are samples after it
    // to judge. The speech peak is handed on because the first samples to come out are still
    // speech.
    const auto quiet = runBlocks (p, 2, std::max ((int) (0.1 * rate), 2 * blockSize + tail), fixedSize (blockSize),
                                  silence, talking.inputPeak);
    expectClean (quiet, "silence");
    // Positions 0 to tail - 1 may still sound; the sample at index tail must already be zero. An
    // output that was silent throughout gives -1 and passes.
    EXPECT_LT (quiet.lastNonZero, tail) << "output still not silent " << quiet.lastNonZero << " samples into silence";

    expectPublishedValuesFinite (p);
}

// Combine pairs every rate with every block size, 9 times 8 or 72 cases, so one more entry in
// either list adds a whole row of tests.
INSTANTIATE_TEST_SUITE_P (Hosts, RateAndBlockSize,
                          ::testing::Combine (::testing::ValuesIn (allRates), ::testing::ValuesIn (allBlockSizes)),
                          [] (const auto& tested) {
                              // The cast to int keeps the decimal point out of the name, which
                              // GoogleTest would reject.
                              return "Rate" + std::to_string ((int) std::get<0> (tested.param)) + "_Block"
                                  + std::to_string (std::get<1> (tested.param));
                          });

//==============================================================================
namespace
{
struct VaryingCase
{
    double rate;
    int maxBlock;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// VaryingCase; otherwise failures would show the raw bytes of the struct.
void PrintTo (const VaryingCase& c, std::ostream* os) { *os << c.rate << " Hz, blocks up to " << c.maxBlock; }
} // namespace

class VaryingBlockSizes : public ::testing::TestWithParam<VaryingCase>
{};

// Three stretches share one instance and one random sequence: speech, enough silence to empty the
// lookahead, then a lone impulse whose delay is measured.
TEST_P (VaryingBlockSizes, StayCleanAndKeepTheLookaheadAlignedAcrossBlocks)
{
    const auto rate = GetParam().rate;
    const auto maxBlock = GetParam().maxBlock;
    SornaveAudioProcessor p;
    prepareLikeAHost (p, rate, maxBlock);

    // The seed comes from the case alone, 44100 + 512 = 44612 for the first one, so each case has
    // its own sequence and does not depend on which other cases ran.
    TestRandom random ((std::uint64_t) rate + (std::uint64_t) maxBlock);
    // Empty, single-sample and full-size blocks each get a draw of their own, because a plain
    // random size would rarely hit them when maxBlock is large.
    const auto hostSize = [&random, maxBlock] {
        switch (random.between (0, 9))
        {
            case 0: return 0; // some hosts send empty blocks
            case 1: return 1;
            case 2: return maxBlock;
            default: return random.between (1, maxBlock);
        }
    };

    SpeechSource speech (rate, 1.0, 5);
    const auto talking = runBlocks (p, 2, (int) rate, hostSize, speechFrom (speech));
    expectClean (talking, "speech");

    const auto d = lookaheadAt (rate);
    // This also prepares the impulse check: anything still sounding after it would be counted in
    // lastNonZero there.
    expectClean (runBlocks (p, 2, tailSamples (p, rate) + 2 * maxBlock, hostSize, silence, talking.inputPeak),
                 "silence");

    // One impulse somewhere in a stream of odd block sizes leaves exactly d samples later.
    const auto impulseAt = random.between (0, maxBlock) + 3;
    const auto impulse = [impulseAt] (juce::AudioBuffer<float>& b, int n, int position) {
        b.clear();
        // Position counts from the start of the stretch, so the impulse is written only in the
        // block that covers it, at its index within that block. An empty block never satisfies the
        // condition.
        if (impulseAt >= position && impulseAt < position + n)
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                b.setSample (ch, impulseAt - position, 0.5f);
    };

    // Long enough for the echo and two full blocks after it, so that a late or smeared echo would
    // still be seen. With impulseAt 10 at 48000 Hz and blocks up to 1024, d is 240, the echo
    // belongs at 250 and the run lasts 2299 samples.
    const auto echo = runBlocks (p, 2, impulseAt + d + 2 * maxBlock + 1, hostSize, impulse);
    expectClean (echo, "impulse");
    EXPECT_EQ (echo.lastNonZero, impulseAt + d);
}

INSTANTIATE_TEST_SUITE_P (Hosts, VaryingBlockSizes,
                          ::testing::Values (VaryingCase { 44100.0, 512 }, VaryingCase { 48000.0, 1024 },
                                             VaryingCase { 96000.0, 4096 }, VaryingCase { 8000.0, 8192 },
                                             VaryingCase { 384000.0, 64 }, VaryingCase { 22050.0, 3 }),
                          [] (const auto& tested) {
                              return "Rate" + std::to_string ((int) tested.param.rate) + "_UpTo"
                                  + std::to_string (tested.param.maxBlock);
                          });

//==============================================================================
namespace
{
struct RepreparationCase
{
    double firstRate;
    int firstBlock;
    double secondRate;
    int secondBlock;
};

void PrintTo (const RepreparationCase& c, std::ostream* os)
{
    *os << c.firstRate << " Hz / " << c.firstBlock << ", then " << c.secondRate << " Hz / " << c.secondBlock;
}
} // namespace

class PrepareReleasePrepare : public ::testing::TestWithParam<RepreparationCase>
{};

// The two rates give different lookahead lengths, for example 220 samples at 44100 Hz and 480 at
// 96000 Hz, so a length kept from the first preparation shows up in both the latency and the echo
// position.
TEST_P (PrepareReleasePrepare, SecondPreparationStartsCleanAtTheNewRate)
{
    const auto c = GetParam();
    SornaveAudioProcessor p;
    prepareLikeAHost (p, c.firstRate, c.firstBlock);

    // Leave loud audio in the lookahead line, the envelopes and the ride gain.
    SpeechSource speech (c.firstRate, 0.5, 3);
    expectClean (runBlocks (p, 2, (int) (0.5 * c.firstRate), fixedSize (c.firstBlock), speechFrom (speech)),
                 "first run");

    p.releaseResources();
    prepareLikeAHost (p, c.secondRate, c.secondBlock);

    const auto d = lookaheadAt (c.secondRate);
    EXPECT_EQ (p.getLatencySamples(), d);

    // Nothing from before the release may come out: only the new impulse, d samples late.
    const auto impulse = [] (juce::AudioBuffer<float>& b, int, int position) {
        b.clear();
        if (position == 0)
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                b.setSample (ch, 0, 0.5f);
    };

    // No earlier peak is passed, unlike in runs that follow on without a new prepare: speech left
    // from the first run has no allowance here.
    const auto echo = runBlocks (p, 2, d + 2 * c.secondBlock + 1, fixedSize (c.secondBlock), impulse);
    expectClean (echo, "impulse");
    EXPECT_EQ (echo.lastNonZero, d);

    SpeechSource more (c.secondRate, 0.5, 4);
    expectClean (runBlocks (p, 2, (int) (0.5 * c.secondRate), fixedSize (c.secondBlock), speechFrom (more)),
                 "second run");
}

// Covers a rate going up, a rate going down, the same rate with smaller blocks, and jumps between
// extreme block sizes. There is no name function, so the cases are numbered and PrintTo describes
// them.
INSTANTIATE_TEST_SUITE_P (Hosts, PrepareReleasePrepare,
                          ::testing::Values (RepreparationCase { 44100.0, 512, 96000.0, 512 },
                                             RepreparationCase { 96000.0, 1024, 22050.0, 128 },
                                             RepreparationCase { 48000.0, 512, 48000.0, 64 },
                                             RepreparationCase { 8000.0, 8192, 384000.0, 17 },
                                             RepreparationCase { 192000.0, 1, 44100.0, 4096 }));

//==============================================================================
TEST (HostLifecycle, MonoAndStereoLayoutsCanBeSwappedBackAndForth)
{
    SornaveAudioProcessor p;
    SpeechSource speech (48000.0, 0.5, 9);

    // The list holds both changes of layout and one repeat, mono after mono. Each round prepares
    // again, so no peak is carried from one to the next.
    for (const auto channels : { 2, 1, 2, 1, 1, 2 })
    {
        ASSERT_TRUE (p.setBusesLayout (layoutWithChannels (channels)));
        ASSERT_EQ (p.getTotalNumInputChannels(), channels);
        prepareLikeAHost (p, 48000.0, 256);

        const auto result = runBlocks (p, channels, 9600, fixedSize (256), speechFrom (speech));
        expectClean (result, channels == 1 ? "mono" : "stereo");
        EXPECT_GT (result.outputPeak, 0.0f);
    }
}

// A mono run first gives the processor a history with only one channel; the stereo run then has to
// treat both channels alike from its first block.
TEST (HostLifecycle, StereoAfterMonoGivesBothSidesTheSameGain)
{
    SornaveAudioProcessor p;
    ASSERT_TRUE (p.setBusesLayout (layoutWithChannels (1)));
    prepareLikeAHost (p, 44100.0, 512);
    SpeechSource speech (44100.0, 0.5, 21);
    // The result is dropped on purpose, as this run is only there to leave that history behind.
    runBlocks (p, 1, 22050, fixedSize (512), speechFrom (speech));

    ASSERT_TRUE (p.setBusesLayout (layoutWithChannels (2)));
    prepareLikeAHost (p, 44100.0, 512);

    // The same signal on both sides must leave identical on both sides.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (int block = 0; block < 100; ++block)
    {
        speech.fill (buffer, 512);
        // Overwrites the right side with the left, so the inputs match bit for bit whatever the
        // source wrote, and the outputs can be compared exactly.
        buffer.copyFrom (1, 0, buffer, 0, 0, 512);
        p.processBlock (buffer, midi);

        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i)) << "block " << block << ", sample " << i;
    }
}

// Here the layout changes with no prepare after it, so audio taken in under the previous layout
// may still be in the lookahead.
TEST (HostLifecycle, LayoutChangedWithoutANewPrepareStillProcessesCleanly)
{
    SornaveAudioProcessor p;
    prepareLikeAHost (p, 48000.0, 512);
    SpeechSource speech (48000.0, 0.5, 2);

    auto peak = 0.0f;
    for (const auto channels : { 1, 2, 1 })
    {
        ASSERT_TRUE (p.setBusesLayout (layoutWithChannels (channels)));
        const auto result = runBlocks (p, channels, 24000, fixedSize (512), speechFrom (speech), peak);
        expectClean (result, "after the layout change");
        // inputPeak already includes the peak passed in, so this is the loudest input of all
        // rounds so far, not just of the last one.
        peak = result.inputPeak;
    }
}

//==============================================================================
namespace
{
struct UnpreparedCase
{
    int channels;
    int blockSize;
};

void PrintTo (const UnpreparedCase& c, std::ostream* os)
{
    *os << c.channels << " channels, blocks of " << c.blockSize;
}
} // namespace

class ProcessBeforePrepare : public ::testing::TestWithParam<UnpreparedCase>
{};

// The first run relies on whatever the constructor set up. The second uses the same instance after
// a prepare and passes no earlier peak, so audio from the unprepared run gets no allowance there.
TEST_P (ProcessBeforePrepare, IsSafeOnTheMemberDefaultsAndAPrepareStillWorksAfterIt)
{
    const auto [channels, blockSize] = GetParam();
    SornaveAudioProcessor p;
    ASSERT_TRUE (p.setBusesLayout (layoutWithChannels (channels)));

    SpeechSource speech (44100.0, 1.0, 8);
    expectClean (runBlocks (p, channels, std::max (44100, 4 * blockSize), fixedSize (blockSize), speechFrom (speech)),
                 "before prepare");
    expectPublishedValuesFinite (p);

    prepareLikeAHost (p, 44100.0, blockSize);
    expectClean (runBlocks (p, channels, std::max (44100, 4 * blockSize), fixedSize (blockSize), speechFrom (speech)),
                 "after prepare");
}

INSTANTIATE_TEST_SUITE_P (Hosts, ProcessBeforePrepare,
                          ::testing::Values (UnpreparedCase { 2, 512 }, UnpreparedCase { 1, 512 },
                                             UnpreparedCase { 2, 1 }, UnpreparedCase { 2, 8192 },
                                             UnpreparedCase { 1, 17 }),
                          [] (const auto& tested) {
                              return std::to_string (tested.param.channels) + "ch_Block"
                                  + std::to_string (tested.param.blockSize);
                          });

// The target has to survive both the trip through a saved block and half a second of processing on
// an instance that was never prepared.
TEST (HostLifecycle, StateRestoredBeforeAnyPrepareThenProcessedUnprepared)
{
    SornaveAudioProcessor source;
    source.setReferenceDb (-20.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    SornaveAudioProcessor p;
    p.setStateInformation (state.getData(), (int) state.getSize());
    SpeechSource speech (48000.0, 0.5, 1);
    expectClean (runBlocks (p, 2, 24000, fixedSize (480), speechFrom (speech)), "restored, unprepared");
    EXPECT_EQ (p.publishedReferenceDb.load(), -20.0f);
}

//==============================================================================
namespace
{
// Keeps the plain values next to the block saved from them, so a test can restore the block and
// then compare against the numbers.
struct SavedSettings
{
    float push, width, targetDb;
    juce::MemoryBlock block;
};

// Uses a throwaway processor, so the block is one that getStateInformation really wrote and the
// instance under test is not touched.
SavedSettings makeState (float push, float width, float targetDb)
{
    SornaveAudioProcessor p;
    setParameterNotifyingHost (p, "push", push);
    setParameterNotifyingHost (p, "bigBracketWidth", width);
    p.setReferenceDb (targetDb);
    SavedSettings s { push, width, targetDb, {} };
    p.getStateInformation (s.block);
    return s;
}

void restore (SornaveAudioProcessor& p, const SavedSettings& s)
{
    p.setStateInformation (s.block.getData(), (int) s.block.getSize());
}

// The two parameters may differ by float rounding, but the target must match exactly, both as held
// in referenceDb and as published.
void expectSettings (SornaveAudioProcessor& p, const SavedSettings& s)
{
    EXPECT_FLOAT_EQ (parameterValue (p, "push"), s.push);
    EXPECT_FLOAT_EQ (parameterValue (p, "bigBracketWidth"), s.width);
    EXPECT_EQ (p.referenceDb.load(), s.targetDb);
    EXPECT_EQ (p.publishedReferenceDb.load(), s.targetDb);
}
} // namespace

TEST (HostLifecycle, StateRestoredBetweenBlocksTakesEffectAtTheNextBlock)
{
    // The two states differ in every value, so a restore that missed one would leave the other
    // state's number behind and be noticed.
    const auto a = makeState (9.0f, 12.0f, -18.5f);
    const auto b = makeState (-3.5f, 2.0f, -44.25f);

    SornaveAudioProcessor p;
    p.setStateInformation (nullptr, 0); // a host-managed instance: no automatic learning
    prepareLikeAHost (p, 48000.0, 512);
    SpeechSource speech (48000.0, 1.0, 6);
    TestRandom random (77);
    auto peak = 0.0f;

    for (int round = 0; round < 20; ++round)
    {
        const auto& s = round % 2 == 0 ? a : b;
        // The random length and block sizes make each restore fall at a different point of the
        // stream.
        const auto before = runBlocks (
            p, 2, random.between (1, 4000), [&random] { return random.between (1, 512); }, speechFrom (speech), peak);
        expectClean (before, "before the restore");
        restore (p, s);
        // Checked before any further block runs, so the restore itself must have set the values;
        // the second check below shows that processing a block does not change them back.
        expectSettings (p, s);

        const auto after = runBlocks (p, 2, 512, fixedSize (512), speechFrom (speech), before.inputPeak);
        expectClean (after, "after the restore");
        peak = after.inputPeak;
        expectSettings (p, s);
    }
}

// One thread restores two states in turn while another processes audio and watches the published
// target. Only the initial target and those of the two states may ever be seen.
TEST (HostLifecycle, StateRestoredOnAnotherThreadWhileAudioRunsNeverShowsAnyOtherTarget)
{
    const auto a = makeState (9.0f, 12.0f, -18.5f);
    const auto b = makeState (-3.5f, 2.0f, -44.25f);

    SornaveAudioProcessor p;
    p.setStateInformation (nullptr, 0);
    prepareLikeAHost (p, 48000.0, 128);
    // Read before the audio thread starts, because that thread can publish this value until the
    // first restore arrives.
    const auto initialTarget = p.referenceDb.load();

    std::atomic<bool> running { true };
    std::atomic<int> badBlocks { 0 }, oddTargets { 0 }, blocks { 0 };

    // Failures are only counted here and checked after the join. The lambda refers to the locals
    // above, so the thread must be joined before they go out of scope.
    std::thread audio ([&] {
        SpeechSource speech (48000.0, 1.0, 12);
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;

        while (running.load())
        {
            speech.fill (buffer, 128);
            p.processBlock (buffer, midi);
            ++blocks;

            if (findBadSample (buffer).found())
                ++badBlocks;

            // Loaded once into a local: separate loads for the three comparisons could fall on
            // either side of a restore and count a valid target as odd.
            const auto seen = p.publishedReferenceDb.load();
            if (seen != initialTarget && seen != a.targetDb && seen != b.targetDb)
                ++oddTargets;
        }
    });

    // The last round is i = 199, which is odd, so b is the state that must be in place at the end.
    for (int i = 0; i < 200; ++i)
    {
        restore (p, i % 2 == 0 ? a : b);
        std::this_thread::yield();
    }

    // Let the audio thread run on the final state for a while.
    const auto settledAt = blocks.load() + 50;
    while (blocks.load() < settledAt)
        std::this_thread::yield();

    // The flag has to be cleared before the join, or the audio loop would never end. After the
    // join the counters are final and nothing else uses p.
    running = false;
    audio.join();

    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_EQ (oddTargets.load(), 0);
    expectSettings (p, b);
}
