#include "support/RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace sornave::render::testing;

namespace
{
constexpr double rate = 16000.0;
constexpr float loudDb = -20.0f, quietDb = -38.0f;

/** Loud and quiet phrases in turn: an input whose level a rider should even out. */
class RenderRiding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::vector<Phrase> phrases;
        for (int i = 0; i < 3; ++i)
        {
            phrases.push_back ({ loudDb, 2.0, 0.5 });
            phrases.push_back ({ quietDb, 2.0, 0.5 });
        }
        signal = makePhrases (rate, 1, phrases);
        writeAudio (input, signal.samples, rate);
    }

    struct Rendered
    {
        juce::var report;
        LoadedAudio audio;
    };

    Rendered render (const juce::StringArray& options)
    {
        const auto output = scratch / "out.wav";
        const auto report = scratch / "report.json";
        juce::StringArray arguments { input.getFullPathName(),
                                      output.getFullPathName(),
                                      "--report",
                                      report.getFullPathName(),
                                      "--force",
                                      "--quiet" };
        arguments.addArray (options);

        const auto run = runRenderer (arguments);
        EXPECT_EQ (run.exitCode, 0) << run.output;
        return { readJson (report), readAudio (output) };
    }

    /** Output minus input level over the settled end of phrase `index`. */
    float gainOfPhrase (const Rendered& rendered, size_t index) const
    {
        const auto tail = tailOf (signal.phraseRanges[index], 0.5, rate);
        return rmsDb (rendered.audio.samples, tail) - rmsDb (signal.samples, tail);
    }

    float outputLevelOfPhrase (const Rendered& rendered, size_t index) const
    {
        return rmsDb (rendered.audio.samples, tailOf (signal.phraseRanges[index], 0.5, rate));
    }

    ScratchFolder scratch;
    juce::File input = scratch / "in.wav";
    PhraseSignal signal;
};

float targetOf (const juce::var& report) { return (float) report["target"]["finalDb"]; }
} // namespace

TEST_F (RenderRiding, FreshInstanceLearnsTargetAndEvensOutPhrases)
{
    const auto rendered = render ({});
    const auto target = targetOf (rendered.report);

    EXPECT_EQ (rendered.report["target"]["mode"].toString(), "freshInstance");
    EXPECT_TRUE ((bool) rendered.report["target"]["learned"]);
    // The learned target is the average level of the audible blocks heard:
    // between the two phrase levels, away from the -31 dB it started at.
    EXPECT_GT (target, quietDb + 3.0f);
    EXPECT_LT (target, loudDb - 3.0f);
    EXPECT_GT (std::abs (target + 31.0f), 0.5f);

    // Over the last loud/quiet pair (after learning) quiet phrases gain much
    // more than loud ones, and the quiet one ends up nearer the target.
    const auto push = (float) rendered.report["settings"]["pushDb"];
    EXPECT_GT (gainOfPhrase (rendered, 5) - gainOfPhrase (rendered, 4), 9.0f);
    EXPECT_LT (std::abs (outputLevelOfPhrase (rendered, 5) - push - target), std::abs (quietDb - target) - 5.0f);
    EXPECT_LT (std::abs (outputLevelOfPhrase (rendered, 4) - push - target), std::abs (loudDb - target) - 3.0f);

    EXPECT_GT ((double) rendered.report["voicedAudio"]["outputInZoneShare"],
               (double) rendered.report["voicedAudio"]["inputInZoneShare"] + 0.2);
}

TEST_F (RenderRiding, RestoredTargetTurnsOffLearning)
{
    const auto rendered = render ({ "--target", "-24" });

    EXPECT_EQ (rendered.report["target"]["mode"].toString(), "restored");
    EXPECT_FLOAT_EQ (targetOf (rendered.report), -24.0f);
    EXPECT_FALSE ((bool) rendered.report["target"]["learned"]);
    EXPECT_FALSE ((bool) rendered.report["target"]["learningComplete"]);

    // From the first phrase on, the rider works towards -24 dB: the loud
    // phrase is brought down to the top of the zone (-22 dB) before Push.
    const auto push = (float) rendered.report["settings"]["pushDb"];
    EXPECT_NEAR (outputLevelOfPhrase (rendered, 0) - push, -22.0f, 1.5f);
}

TEST_F (RenderRiding, LearnOptionLearnsLikeAFreshInstance)
{
    const auto fresh = render ({});
    const auto learned = render ({ "--learn" });

    EXPECT_EQ (learned.report["target"]["mode"].toString(), "learn");
    EXPECT_TRUE ((bool) learned.report["target"]["learned"]);
    EXPECT_NEAR (targetOf (learned.report), targetOf (fresh.report), 0.01f);
}

namespace
{
struct ParameterCase
{
    const char* name;
    const char* zone;
    const char* push;
    float expectedZoneDb;
    float expectedPushDb;
    float expectedLoudGainDb; // on the loud phrases (-20 dBFS) against a -24 dB target
};

// Target -24: a 4 dB zone tops out at -22, so loud phrases lose 2 dB before
// Push; a 20 dB zone holds them as they are.
const ParameterCase parameterCases[] = {
    { "Defaults", nullptr, nullptr, 4.0f, 4.0f, 2.0f },
    { "PushZero", nullptr, "0", 4.0f, 0.0f, -2.0f },
    { "PushCut", nullptr, "-6", 4.0f, -6.0f, -8.0f },
    { "WideZone", "20", "0", 20.0f, 0.0f, 0.0f },
};

void PrintTo (const ParameterCase& c, std::ostream* out) { *out << c.name; }

class RenderParameters : public RenderRiding, public ::testing::WithParamInterface<ParameterCase>
{};
} // namespace

TEST_P (RenderParameters, ZoneAndPushReachTheProcessor)
{
    const auto& c = GetParam();
    juce::StringArray options { "--target", "-24" };
    if (c.zone != nullptr)
        options.addArray ({ "--zone", c.zone });
    if (c.push != nullptr)
        options.addArray ({ "--push", c.push });

    const auto rendered = render (options);

    EXPECT_FLOAT_EQ ((float) rendered.report["settings"]["zoneWidthDb"], c.expectedZoneDb);
    EXPECT_FLOAT_EQ ((float) rendered.report["settings"]["pushDb"], c.expectedPushDb);
    EXPECT_NEAR (gainOfPhrase (rendered, 2), c.expectedLoudGainDb, 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Cases, RenderParameters, ::testing::ValuesIn (parameterCases),
                          [] (const auto& test) { return std::string (test.param.name); });
