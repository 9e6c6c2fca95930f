/*
 * Tests how the target level is learned from the input, first on TargetLearner alone and then
 * through the whole processor. The learner averages the levels of blocks louder than -40 dB until
 * enough samples have been counted. In the processor, startLearning takes effect at once, while
 * stopLearning leaves a request that the next processed block carries out, so the tests play a
 * block before expecting learning to be over. The RestoreOrder tests load saved states before,
 * after and during playing: a restore ends learning begun by the first prepare, but not learning
 * begun by startLearning.
 */
#include "engine/TargetLearner.h"
#include "support/ProcessorHarness.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using sornave::TargetLearner;
using sornave::testing::ProcessorHarness;

struct LearnCase
{
    const char* name;
    std::vector<float> levelsDb;
    float targetDb;
};

void PrintTo (const LearnCase& c, std::ostream* os) { *os << c.name; }

class LearnedTarget : public ::testing::TestWithParam<LearnCase>
{};

TEST_P (LearnedTarget, IsTheClampedAverageOfCountedBlocks)
{
    TargetLearner learner;
    std::optional<float> target;

    for (const auto level : GetParam().levelsDb)
        if (const auto t = learner.addBlock (level, 512))
            target = t;

    ASSERT_TRUE (target.has_value());
    EXPECT_NEAR (*target, GetParam().targetDb, 1e-5f);
}

// Worked through: -20, -22 and -24 average -22. The loud levels average -3, which is capped at -6.
// In quietOnesSkipped, -40 and -70 drop out and (-20 - 24) / 2 leaves -22. A level of -39.99 is
// just above the threshold and counts.
INSTANTIATE_TEST_SUITE_P (Cases, LearnedTarget,
                          ::testing::Values (LearnCase { "threeBlocks", { -20.0f, -22.0f, -24.0f }, -22.0f },
                                             LearnCase { "loudCappedAtMinus6", { -2.0f, -3.0f, -4.0f }, -6.0f },
                                             LearnCase {
                                                 "quietOnesSkipped", { -20.0f, -40.0f, -70.0f, -24.0f }, -22.0f },
                                             LearnCase { "justAudible", { -39.99f }, -39.99f }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (TargetLearner, BlocksAtOrBelowMinus40NeitherCountNorMoveTheTarget)
{
    TargetLearner learner;
    // The limit is smaller than one block of 4096, so a single block counted by mistake would
    // already make hasHeardEnough true.
    learner.setSampleLimit (1000);

    for (const auto level : { -40.0f, -55.0f, -70.0f, -100.0f })
        EXPECT_FALSE (learner.addBlock (level, 4096).has_value()) << level;

    EXPECT_EQ (learner.getBlockCount(), 0);
    EXPECT_FALSE (learner.hasHeardEnough());
}

TEST (TargetLearner, TenSecondsAt48kHzIn512SampleBlocksIs938Blocks)
{
    TargetLearner learner;
    learner.setSampleLimit (TargetLearner::sampleLimitFor (48000.0));
    ASSERT_EQ (learner.getSampleLimit(), 480000);

    int blocks = 0;
    while (! learner.hasHeardEnough())
    {
        learner.addBlock (-20.0f, 512);
        ++blocks;
        ASSERT_LT (blocks, 2000);
    }

    // 480000 / 512 is 937.5. After 937 blocks the count is 479744, still short; the 938th brings
    // it to 480256, and that overshoot is kept, not cut back to the limit.
    EXPECT_EQ (blocks, 938);
    EXPECT_EQ (learner.getSampleCount(), 938 * 512);
}

//==============================================================================
// Through the processor: flags, ordering, and where learning starts.

/** A processor prepared at 48 kHz / 512, fed with blocks of a chosen constant value. */
struct LearningProcessor : public ::testing::Test
{
    void SetUp() override { buffer.setSize (2, 512); }

    // The skip has to come before harness.prepare, because the first prepare is what starts
    // automatic learning. By default a test begins idle and decides itself when to start.
    void prepare (bool automatic = false)
    {
        if (! automatic)
            harness.skipAutomaticLearning();
        harness.prepare (48000.0, 512);
    }

    // Fills the buffer anew each time, since process overwrites it with the output. A constant has
    // an RMS equal to its magnitude, so 0.1 stands for -20 dB and 0.05 for about -26 dB.
    void block (float value)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, 512);
        harness.process (buffer);
    }

    SornaveAudioProcessor& p() { return *harness; }

    ProcessorHarness harness;
    juce::AudioBuffer<float> buffer;
};

TEST_F (LearningProcessor, FirstPrepareOfAFreshInstanceLearns)
{
    EXPECT_FALSE (p().isLearning.load());
    prepare (true);
    EXPECT_TRUE (p().isLearning.load());

    // and only the first one
    p().stopLearning();
    block (0.0f);
    ASSERT_FALSE (p().isLearning.load());
    harness.prepare (48000.0, 512);
    EXPECT_FALSE (p().isLearning.load());
}

TEST_F (LearningProcessor, RestoreBeforeTheFirstPrepareCancelsAutomaticLearning)
{
    juce::MemoryBlock state;
    ProcessorHarness other;
    other->getStateInformation (state);

    p().setStateInformation (state.getData(), (int) state.getSize());
    harness.prepare (48000.0, 512);
    EXPECT_FALSE (p().isLearning.load());
}

TEST_F (LearningProcessor, LearningFollowsTheLevelWithinTheSameBlock)
{
    prepare();
    p().startLearning();

    block (0.1f); // -20 dB RMS; the fast level reads lower after one block
    const auto level = p().inputLevelDb.load();
    // Only a block above -40 dB is counted. With one block counted the average is that block's own
    // level, so the equalities below can be exact.
    ASSERT_GT (level, -40.0f);
    EXPECT_EQ (p().referenceDb.load(), level);
    EXPECT_EQ (p().publishedReferenceDb.load(), level);
}

TEST_F (LearningProcessor, SilenceNeverEndsLearningButAStopDoesWithTheTargetUnchanged)
{
    prepare();
    p().setReferenceDb (-27.5f);
    p().startLearning();

    for (int i = 0; i < 3000; ++i) // 32 s of silence, far beyond ten seconds
        block (0.0f);

    EXPECT_TRUE (p().isLearning.load());
    EXPECT_FALSE (p().learnFinished.load());

    p().stopLearning();
    block (0.0f);

    EXPECT_FALSE (p().isLearning.load());
    EXPECT_FALSE (p().stopLearnRequested.load());
    EXPECT_TRUE (p().learnFinished.load());
    EXPECT_EQ (p().referenceDb.load(), -27.5f);
}

TEST_F (LearningProcessor, EndsAfter938CountedBlocksAt48kHz)
{
    prepare();
    p().startLearning();

    int blocks = 0;
    while (p().isLearning.load() && blocks < 2000)
    {
        block (0.1f);
        ++blocks;
    }

    EXPECT_EQ (blocks, 938);
    EXPECT_TRUE (p().learnFinished.load());
    // The tolerance is for the first blocks, whose fast level still reads below -20 dB and pulls
    // the average down a little. They are counted all the same, or more than 938 blocks would be
    // needed.
    EXPECT_NEAR (p().referenceDb.load(), -20.0f, 0.5f);
}

TEST_F (LearningProcessor, StopInABlockThatCountsCountsItFirst)
{
    prepare();
    // A value the block cannot produce: a counted level lies above -40 dB, so finding the block's
    // level in referenceDb shows that it was counted before the stop was honoured.
    p().setReferenceDb (-50.0f);
    p().startLearning();
    p().stopLearning();

    block (0.1f);

    EXPECT_FALSE (p().isLearning.load());
    EXPECT_TRUE (p().learnFinished.load());
    EXPECT_EQ (p().referenceDb.load(), p().inputLevelDb.load());
}

TEST_F (LearningProcessor, StartLearningClearsAnUnclaimedResultAndAnOldStopRequest)
{
    prepare();
    p().startLearning();
    p().stopLearning();
    block (0.1f);
    ASSERT_TRUE (p().learnFinished.load());

    p().stopLearning(); // while idle: harmless, cleared by the next start
    p().startLearning();
    EXPECT_FALSE (p().learnFinished.load());
    EXPECT_FALSE (p().stopLearnRequested.load());
    EXPECT_TRUE (p().isLearning.load());

    // A stop request left over from before the start would end learning in this block.
    block (0.1f);
    EXPECT_TRUE (p().isLearning.load());
}

TEST_F (LearningProcessor, RestartForgetsEarlierBlocks)
{
    prepare();
    p().startLearning();
    for (int i = 0; i < 50; ++i)
        block (0.01f); // about -40..-41 dB: mostly not counted, quiet
    for (int i = 0; i < 50; ++i)
        block (0.3f);
    // Learning is still on here: 100 blocks of 512 are 51200 samples, far below the 480000 needed.
    // This second start must therefore drop the running average, not just set the flag again.
    p().startLearning();
    for (int i = 0; i < 100; ++i)
        block (0.05f);

    // Only the last 100 blocks count: their fast level settles at -26 dB after a short
    // decay from the loud ones. With the 50 loud blocks kept it would be near -21 dB.
    EXPECT_NEAR (p().referenceDb.load(), -26.0f, 1.0f);
}

//==============================================================================
// A restored state keeps its target whatever the order in which the host prepares and
// restores: a restore ends the automatic first learning even when the host prepared the
// fresh instance first (as Ardour does when it reloads a session).

/** A state whose target is -25.85 dB, saved by another instance. */
juce::MemoryBlock savedStateWithTarget (float targetDb)
{
    // Neither prepared nor played, so no learning can alter the target before it is saved. The
    // value is the argument: the tests below pass -25.85 and -18.
    ProcessorHarness other;
    other->setReferenceDb (targetDb);
    juce::MemoryBlock state;
    other->getStateInformation (state);
    return state;
}

enum class Step
{
    prepare,
    restore,
    restoreUnusable,
    playLoud
};

struct OrderCase
{
    const char* name;
    std::vector<Step> steps;
    bool keepsRestoredTarget; // false where no usable state ever arrives
};

void PrintTo (const OrderCase& c, std::ostream* os) { *os << c.name; }

class RestoreOrder : public ::testing::TestWithParam<OrderCase>
{};

TEST_P (RestoreOrder, EndsTheAutomaticLearningAndKeepsTheRestoredTarget)
{
    const auto& order = GetParam();
    const auto state = savedStateWithTarget (-25.85f);
    ProcessorHarness harness;

    // 12 s of speech far above the target: learning, if still on, would move it by then
    const auto loud = sornave::testing::makeSpeechLikeStereo (48000.0, 12.0, 3);
    // Each call starts again at the beginning of loud. The length must not exceed the 12 s
    // generated, or the copy would read past the end.
    auto play = [&] (double seconds) {
        std::vector<std::vector<float>> part (2);
        for (size_t ch = 0; ch < 2; ++ch)
            part[ch].assign (loud[ch].begin(), loud[ch].begin() + (long) (seconds * 48000.0));
        harness.run (part, 512);
    };

    for (const auto step : order.steps)
    {
        switch (step)
        {
            case Step::prepare: harness.prepare (48000.0, 512); break;
            case Step::restore: harness->setStateInformation (state.getData(), (int) state.getSize()); break;
            // Even bytes that hold no state must end automatic learning. This case is checked for
            // a target that no longer moves, not for -25.85.
            case Step::restoreUnusable: harness->setStateInformation ("junk", 4); break;
            case Step::playLoud: play (2.0); break;
        }
    }

    const auto targetBefore = harness->referenceDb.load();
    play (12.0);

    // Twelve seconds could be enough for learning to finish by itself, so this alone would not
    // prove that the restore ended it; the unmoved target below does.
    EXPECT_FALSE (harness->isLearning.load());
    EXPECT_EQ (harness->referenceDb.load(), targetBefore); // nothing moves it any more

    if (order.keepsRestoredTarget)
    {
        EXPECT_EQ (harness->referenceDb.load(), -25.85f);
        juce::MemoryBlock saved;
        harness->getStateInformation (saved);
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_FLOAT_EQ ((float) xml->getDoubleAttribute ("referenceDb"), -25.85f);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Orders, RestoreOrder,
    ::testing::Values (
        OrderCase { "restoreThenPrepare", { Step::restore, Step::prepare }, true },
        OrderCase { "prepareThenRestore", { Step::prepare, Step::restore }, true },
        OrderCase { "prepareRestorePrepare", { Step::prepare, Step::restore, Step::prepare }, true },
        OrderCase { "prepareLearnAWhileThenRestore", { Step::prepare, Step::playLoud, Step::restore }, true },
        OrderCase { "restorePrepareRestore", { Step::restore, Step::prepare, Step::restore }, true },
        OrderCase { "prepareThenUnusableRestore", { Step::prepare, Step::playLoud, Step::restoreUnusable }, false }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// A host may restore while its audio thread already plays the freshly prepared instance:
// once the restore has returned, no learning step may land on top of the restored target.
TEST (RestoreOrder, RestoreWhileAudioPlaysKeepsTheRestoredTarget)
{
    const auto state = savedStateWithTarget (-25.85f);
    const auto loud = sornave::testing::makeSpeechLikeStereo (48000.0, 1.0, 8);

    // Each attempt races a fresh instance, and the wait before the restore goes from 0 to 900
    // microseconds in steps of 100, so that it can land at differing points of the audio thread's
    // work.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        ProcessorHarness harness;
        harness.prepare (48000.0, 64);
        // -1 means that the restore has not returned yet. Storing 0 starts the count, which from
        // then on only the audio thread raises.
        std::atomic<int> blocksAfterRestore { -1 };
        std::atomic<bool> stop { false };

        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, 64);
            juce::MidiBuffer midi;
            // The modulus keeps start below size - 64, so the 64 samples copied from there lie
            // inside the signal.
            for (size_t start = 0; ! stop.load(); start = (start + 64) % (loud[0].size() - 64))
            {
                for (int ch = 0; ch < 2; ++ch)
                    std::copy_n (loud[(size_t) ch].data() + start, 64, buffer.getWritePointer (ch));
                harness->processBlock (buffer, midi);
                if (blocksAfterRestore.load() >= 0)
                    blocksAfterRestore.fetch_add (1);
            }
        });

        std::this_thread::sleep_for (std::chrono::microseconds (100 * (attempt % 10)));
        harness->setStateInformation (state.getData(), (int) state.getSize());
        blocksAfterRestore.store (0);

        // The block running when 0 was stored may be the first one counted, so 20 guarantees at
        // least 19 that began after the restore.
        while (blocksAfterRestore.load() < 20)
            std::this_thread::yield();
        // The thread must be joined before the assertions: a failed ASSERT returns from the test,
        // and destroying a thread that is still joinable terminates the program.
        stop.store (true);
        audio.join();

        ASSERT_EQ (harness->referenceDb.load(), -25.85f) << "attempt " << attempt;
        ASSERT_FALSE (harness->isLearning.load()) << "attempt " << attempt;
    }
}

// The window takes an ended automatic learning as it takes any finished one, so its
// target wheel moves to the restored target.
TEST (RestoreOrder, EndedAutomaticLearningIsReportedAsFinished)
{
    const auto state = savedStateWithTarget (-18.0f);
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    ASSERT_TRUE (harness->isLearning.load());

    harness->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (harness->isLearning.load());
    EXPECT_TRUE (harness->learnFinished.load());
    EXPECT_EQ (harness->referenceDb.load(), -18.0f);
}

// Learning the user started goes on through a restore: the next counted block moves
// the target again.
TEST (RestoreOrder, LearningTheUserStartedGoesOn)
{
    const auto state = savedStateWithTarget (-18.0f);
    ProcessorHarness harness;
    harness.skipAutomaticLearning();
    harness.prepare (48000.0, 512);
    harness->startLearning();

    harness->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (harness->isLearning.load());
    EXPECT_FALSE (harness->learnFinished.load());
    EXPECT_EQ (harness->referenceDb.load(), -18.0f);

    // One block of 512 samples. The restored -18 has no part in the average, so the target becomes
    // this block's own level.
    harness.run (sornave::testing::constantSignal (2, 512, 0.1f), 512);
    EXPECT_EQ (harness->referenceDb.load(), harness->inputLevelDb.load()); // the first counted block
    EXPECT_NE (harness->referenceDb.load(), -18.0f);
}

TEST (TargetWrites, SetReferenceDbWritesBothValuesUnclampedAndRefusesNonFinite)
{
    ProcessorHarness harness;
    // Works without a prepare. -90 lies far outside what learning can give, which is above -40 and
    // at most -6, so a clamp to that range would show.
    harness->setReferenceDb (-90.0f);
    EXPECT_EQ (harness->referenceDb.load(), -90.0f);
    EXPECT_EQ (harness->publishedReferenceDb.load(), -90.0f);

    harness->setReferenceDb (std::numeric_limits<float>::quiet_NaN());
    harness->setReferenceDb (std::numeric_limits<float>::infinity());
    EXPECT_EQ (harness->referenceDb.load(), -90.0f);
    EXPECT_EQ (harness->publishedReferenceDb.load(), -90.0f);
}
} // namespace
