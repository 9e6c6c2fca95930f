#include "engine/TargetLearner.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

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

class LearnedTarget : public ::testing::TestWithParam<LearnCase> {};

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

INSTANTIATE_TEST_SUITE_P (Cases, LearnedTarget, ::testing::Values (
    LearnCase { "threeBlocks",      { -20.0f, -22.0f, -24.0f }, -22.0f },
    LearnCase { "loudCappedAtMinus6", { -2.0f, -3.0f, -4.0f },  -6.0f },
    LearnCase { "quietOnesSkipped", { -20.0f, -40.0f, -70.0f, -24.0f }, -22.0f },
    LearnCase { "justAudible",      { -39.99f }, -39.99f }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (TargetLearner, BlocksAtOrBelowMinus40NeitherCountNorMoveTheTarget)
{
    TargetLearner learner;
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

    EXPECT_EQ (blocks, 938);
    EXPECT_EQ (learner.getSampleCount(), 938 * 512);
}

//==============================================================================
// Through the processor: flags, ordering, and where learning starts.

/** A processor prepared at 48 kHz / 512, fed with blocks of a chosen constant value. */
struct LearningProcessor : public ::testing::Test
{
    void SetUp() override { buffer.setSize (2, 512); }

    void prepare (bool automatic = false)
    {
        if (! automatic)
            harness.skipAutomaticLearning();
        harness.prepare (48000.0, 512);
    }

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

    block (0.1f);   // -20 dB RMS; the fast level reads lower after one block
    const auto level = p().inputLevelDb.load();
    ASSERT_GT (level, -40.0f);
    EXPECT_EQ (p().referenceDb.load(), level);
    EXPECT_EQ (p().publishedReferenceDb.load(), level);
}

TEST_F (LearningProcessor, SilenceNeverEndsLearningButAStopDoesWithTheTargetUnchanged)
{
    prepare();
    p().setReferenceDb (-27.5f);
    p().startLearning();

    for (int i = 0; i < 3000; ++i)     // 32 s of silence, far beyond ten seconds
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
    EXPECT_NEAR (p().referenceDb.load(), -20.0f, 0.5f);
}

TEST_F (LearningProcessor, StopInABlockThatCountsCountsItFirst)
{
    prepare();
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

    p().stopLearning();      // while idle: harmless, cleared by the next start
    p().startLearning();
    EXPECT_FALSE (p().learnFinished.load());
    EXPECT_FALSE (p().stopLearnRequested.load());
    EXPECT_TRUE (p().isLearning.load());

    block (0.1f);
    EXPECT_TRUE (p().isLearning.load());
}

TEST_F (LearningProcessor, RestartForgetsEarlierBlocks)
{
    prepare();
    p().startLearning();
    for (int i = 0; i < 50; ++i)
        block (0.01f);            // about -40..-41 dB: mostly not counted, quiet
    for (int i = 0; i < 50; ++i)
        block (0.3f);
    p().startLearning();
    for (int i = 0; i < 100; ++i)
        block (0.05f);

    // Only the last 100 blocks count: their fast level settles at -26 dB after a short
    // decay from the loud ones. With the 50 loud blocks kept it would be near -21 dB.
    EXPECT_NEAR (p().referenceDb.load(), -26.0f, 1.0f);
}

TEST (TargetWrites, SetReferenceDbWritesBothValuesUnclampedAndRefusesNonFinite)
{
    ProcessorHarness harness;
    harness->setReferenceDb (-90.0f);
    EXPECT_EQ (harness->referenceDb.load(), -90.0f);
    EXPECT_EQ (harness->publishedReferenceDb.load(), -90.0f);

    harness->setReferenceDb (std::numeric_limits<float>::quiet_NaN());
    harness->setReferenceDb (std::numeric_limits<float>::infinity());
    EXPECT_EQ (harness->referenceDb.load(), -90.0f);
    EXPECT_EQ (harness->publishedReferenceDb.load(), -90.0f);
}
} // namespace
