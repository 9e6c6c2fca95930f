/*
 * Checks what a host sees of the processor without playing any audio: its parameters, bus layouts,
 * program, fixed answers and editor. Each test builds its own processor, so changes to parameters
 * do not leak from one to the next. Parameters store normalised values from 0 to 1, and the
 * helpers convert to and from plain decibels so that the tests can be written in the units a user
 * sees.
 */
#include "engine/SornaveAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

// A fatal assertion can't be used in a function that returns a value, so an unknown id is reported
// with EXPECT. Callers pass one of the two declared ids.
juce::RangedAudioParameter& param (SornaveAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    EXPECT_NE (parameter, nullptr) << id;
    return *parameter;
}

// For push, whose range is -6 to 12, a stored 0.5556 reads as -6 + 0.5556 * 18 = 4 dB.
float valueOf (juce::RangedAudioParameter& parameter) { return parameter.convertFrom0to1 (parameter.getValue()); }

// The conversion snaps the plain value to the parameter's range and interval before normalising
// it, so out-of-range requests are allowed here.
void setValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
}

Layout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST (ProcessorShell, ParametersAreDeclaredInOrderWithHostFacingNames)
{
    SornaveAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 2);

    // The cast is needed to reach the public range, and the fixed indices pin the declaration
    // order.
    auto* push = dynamic_cast<juce::AudioParameterFloat*> (params[0]);
    auto* width = dynamic_cast<juce::AudioParameterFloat*> (params[1]);
    ASSERT_NE (push, nullptr);
    ASSERT_NE (width, nullptr);

    EXPECT_EQ (push->getParameterID(), "push");
    EXPECT_EQ (push->getName (100), "Push");
    EXPECT_EQ (width->getParameterID(), "bigBracketWidth");
    EXPECT_EQ (width->getName (100), "Zone Width");

    for (auto* f : { push, width })
    {
        EXPECT_TRUE (f->isAutomatable());
        EXPECT_FALSE (f->isMetaParameter());
        // The value text already ends in "dB", so a label would make a host that appends it show
        // the unit twice.
        EXPECT_EQ (f->getLabel(), "");
        EXPECT_EQ (f->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_FLOAT_EQ (f->range.interval, 0.1f);
        EXPECT_FLOAT_EQ (f->range.skew, 1.0f);
    }

    EXPECT_FLOAT_EQ (push->range.start, -6.0f);
    EXPECT_FLOAT_EQ (push->range.end, 12.0f);
    EXPECT_FLOAT_EQ (width->range.start, 2.0f);
    EXPECT_FLOAT_EQ (width->range.end, 30.0f);
    EXPECT_EQ (p.parameters.state.getType().toString(), "PARAMETERS");
}

TEST (ProcessorShell, FreshInstanceDefaultsReadFourDecibels)
{
    SornaveAudioProcessor p;
    for (auto* id : { "push", "bigBracketWidth" })
    {
        auto& parameter = param (p, id);
        // The current value, its text and the stored default are checked separately, because a
        // default could be right while the starting value is not.
        EXPECT_FLOAT_EQ (valueOf (parameter), 4.0f) << id;
        EXPECT_EQ (parameter.getCurrentValueAsText(), "4.0 dB") << id;
        EXPECT_FLOAT_EQ (parameter.convertFrom0to1 (parameter.getDefaultValue()), 4.0f) << id;
    }
}

// A plain value, the length limit the host asks for, and the text it should get.
struct TextCase
{
    const char* id;
    float value;
    int maximumLength;
    const char* expected;
};

class ParameterText : public testing::TestWithParam<TextCase>
{};

TEST_P (ParameterText, HostTextHasOneDecimalAndUnitWhateverTheLengthLimit)
{
    const auto c = GetParam();
    SornaveAudioProcessor p;
    auto& parameter = param (p, c.id);
    // The limit is not applied: "4.0 dB" comes back in full even when only 2 characters are asked
    // for, so the unit is never cut off.
    EXPECT_EQ (parameter.getText (parameter.convertTo0to1 (c.value), c.maximumLength), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Cases, ParameterText,
                          testing::Values (TextCase { "push", -6.0f, 100, "-6.0 dB" },
                                           TextCase { "push", 12.0f, 100, "12.0 dB" },
                                           TextCase { "push", 4.0f, 2, "4.0 dB" },
                                           TextCase { "push", 0.0f, 100, "0.0 dB" },
                                           TextCase { "bigBracketWidth", 30.0f, 100, "30.0 dB" },
                                           TextCase { "bigBracketWidth", 2.0f, 2, "2.0 dB" },
                                           TextCase { "bigBracketWidth", 17.3f, 100, "17.3 dB" }));

// A value as requested and the one the parameter should settle on, both in dB.
struct SnapCase
{
    const char* id;
    float requested;
    float expected;
};

class ParameterSnapping : public testing::TestWithParam<SnapCase>
{};

TEST_P (ParameterSnapping, ValuesSnapToTheTenthAndStayInRange)
{
    const auto c = GetParam();
    SornaveAudioProcessor p;
    auto& parameter = param (p, c.id);
    setValue (parameter, c.requested);
    // The value has been through a normalised float and back, so it can miss the exact tenth by a
    // rounding error.
    EXPECT_NEAR (valueOf (parameter), c.expected, 1.0e-4f);
}

// Steps are counted from the start of the range: for push, 4.26 lies 102.6 steps above -6 and
// rounds to 103, which is 4.3, while 4.24 lies 102.4 steps above and rounds to 102, which is 4.2.
// Requests beyond either end land on that end.
INSTANTIATE_TEST_SUITE_P (Cases, ParameterSnapping,
                          testing::Values (SnapCase { "push", 4.26f, 4.3f }, SnapCase { "push", 4.24f, 4.2f },
                                           SnapCase { "push", -20.0f, -6.0f }, SnapCase { "push", 40.0f, 12.0f },
                                           SnapCase { "bigBracketWidth", 4.26f, 4.3f },
                                           SnapCase { "bigBracketWidth", 0.0f, 2.0f },
                                           SnapCase { "bigBracketWidth", 99.0f, 30.0f }));

TEST (ProcessorShell, TypedTextIsParsedAsTheLeadingNumber)
{
    SornaveAudioProcessor p;
    auto& push = param (p, "push");
    // getValueForText returns a normalised value, so it is converted back before comparing.
    EXPECT_NEAR (push.convertFrom0to1 (push.getValueForText ("-3.5 dB")), -3.5f, 1.0e-4f);
}

// An input and output channel set and whether the pair is accepted; the name labels a failure.
struct LayoutCase
{
    const char* name;
    juce::AudioChannelSet in, out;
    bool accepted;
};

TEST (ProcessorShell, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    // clang-format off
    const LayoutCase cases[] = {
        { "mono/mono",         juce::AudioChannelSet::mono(),          juce::AudioChannelSet::mono(),          true },
        { "stereo/stereo",     juce::AudioChannelSet::stereo(),        juce::AudioChannelSet::stereo(),        true },
        { "mono/stereo",       juce::AudioChannelSet::mono(),          juce::AudioChannelSet::stereo(),        false },
        { "stereo/mono",       juce::AudioChannelSet::stereo(),        juce::AudioChannelSet::mono(),          false },
        { "disabled/disabled", juce::AudioChannelSet::disabled(),      juce::AudioChannelSet::disabled(),      false },
        { "5.1/5.1",           juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        { "LCR/LCR",           juce::AudioChannelSet::createLCR(),     juce::AudioChannelSet::createLCR(),     false },
    };
    // clang-format on

    SornaveAudioProcessor p;
    for (const auto& c : cases)
    {
        // The first call is JUCE's own entry point, which compares the number of buses and then
        // asks the processor; the second asks the processor directly. The disabled pair shows that
        // matching sets are not enough on their own.
        EXPECT_EQ (p.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted) << c.name;
        EXPECT_EQ (p.isBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted) << c.name;
    }

    // Asked directly, because checkBusesLayoutSupported would turn down the differing bus count
    // before the processor had a say.
    EXPECT_FALSE (p.isBusesLayoutSupported (Layout {})) << "no buses at all";
}

TEST (ProcessorShell, StartsAsStereoInAndOut)
{
    SornaveAudioProcessor p;
    // These are fatal because the buses are dereferenced below.
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorShell, OneNamelessProgramThatNothingChanges)
{
    SornaveAudioProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    // An index beyond the only program also gives an empty name.
    EXPECT_EQ (p.getProgramName (7), "");

    // 7.5 differs from the default of 4, so a program change that reset the parameters would be
    // noticed.
    setValue (param (p, "push"), 7.5f);
    p.setCurrentProgram (3);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_NEAR (valueOf (param (p, "push")), 7.5f, 1.0e-4f);
}

TEST (ProcessorShell, FixedAnswersToTheHost)
{
    SornaveAudioProcessor p;
    EXPECT_EQ (p.getName(), "SORNAVE");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    // The tail length is already known before prepare is called.
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 0.013);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
}

TEST (ProcessorShell, EditorsComeOneAfterAnotherWithoutTouchingParameters)
{
    SornaveAudioProcessor p;
    setValue (param (p, "push"), -2.0f);
    setValue (param (p, "bigBracketWidth"), 12.0f);

    // createEditor hands ownership to the caller. The pointer is declared after the processor, so
    // the editor is destroyed first even if an assertion ends the test early.
    std::unique_ptr<juce::AudioProcessorEditor> first (p.createEditor());
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (&first->processor, &p);
    // The first editor is gone before the second is created, as when a user closes and reopens the
    // window.
    first.reset();

    std::unique_ptr<juce::AudioProcessorEditor> second (p.createEditor());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (&second->processor, &p);
    second.reset();

    // Both values were set away from their defaults, so an editor that wrote defaults back on
    // opening or closing would fail here.
    EXPECT_NEAR (valueOf (param (p, "push")), -2.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (param (p, "bigBracketWidth")), 12.0f, 1.0e-4f);
}
