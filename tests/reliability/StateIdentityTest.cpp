// A project saved, reopened and saved again must not change: hosts compare state
// blocks to decide whether a project is modified, and users lose settings when a
// round trip drifts.

#include "engine/ParameterLayout.h"
#include "reliability/support/HostChecks.h"
#include "reliability/support/SpeechSource.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>

using namespace sornave::reliability;

namespace
{
juce::MemoryBlock save (SornaveAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (SornaveAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// The text is parsed and written out again by JUCE, so its exact bytes are not kept. Text that
// does not parse gives an empty block.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    juce::MemoryBlock block;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** A state block around the text exactly as given, as a host hands back stored bytes. */
juce::MemoryBlock wrapText (const std::string& xmlText)
{
    // The text skips parseXML, so malformed input reaches the processor unchanged. What follows is
    // the layout that JUCE's getXmlFromBinary reads: a header number, the length, the text and a
    // closing zero byte, which the length does not include.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + xmlText;
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// Used in failure messages. The size is added because blocks can differ in bytes that do not show
// up as text.
std::string bytesOf (const juce::MemoryBlock& block)
{
    return block.toString().toStdString() + " (" + std::to_string (block.getSize()) + " bytes)";
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The function receives a newly constructed processor and brings it into the state to be saved.
struct StartingPoint
{
    const char* name;
    std::function<void (SornaveAudioProcessor&)> arrange;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StartingPoint. Without it a failure would print the raw bytes of the struct.
void PrintTo (const StartingPoint& s, std::ostream* os) { *os << s.name; }

const StartingPoint startingPoints[] = {
    { "FreshInstance", [] (SornaveAudioProcessor&) {} },
    { "EditedParameters",
      [] (SornaveAudioProcessor& p) {
          setParameterNotifyingHost (p, "push", -2.3f);
          setParameterNotifyingHost (p, "bigBracketWidth", 17.9f);
      } },
    { "TargetSetByTheWheel", [] (SornaveAudioProcessor& p) { p.setReferenceDb (-37.3f); } },
    { "TargetLearnedFromSpeech",
      [] (SornaveAudioProcessor& p) {
          prepareLikeAHost (p, 48000.0, 480); // the first prepare starts learning
          SpeechSource speech (48000.0, 3.0, 17);
          juce::AudioBuffer<float> buffer (2, 480);
          juce::MidiBuffer midi;
          // 300 blocks of 480 samples are 144000 samples, three seconds at 48 kHz.
          for (int b = 0; b < 300; ++b)
          {
              speech.fill (buffer, 480);
              p.processBlock (buffer, midi);
          }
      } },
    { "RestoredFromAnOlderLayout",
      [] (SornaveAudioProcessor& p) {
          // The children and attributes are in a different order from the next case. The saved
          // block need not reproduce this text, because comparison starts with the first save.
          restore (
              p,
              wrap ("<PARAMETERS referenceDb=\"-27.0\" upwardCompThresholdDb=\"-40.5\" transientThresholdDb=\"3.25\">"
                    "<PARAM id=\"bigBracketWidth\" value=\"9.0\"/><PARAM id=\"push\" value=\"1.0\"/></PARAMETERS>"));
      } },
    { "RestoredWithUnknownChildren",
      [] (SornaveAudioProcessor& p) {
          // A PARAM with an unknown id and a nested element that is no PARAM at all: the saves
          // must agree on both.
          restore (
              p,
              wrap ("<PARAMETERS transientThresholdDb=\"6.0\" upwardCompThresholdDb=\"-36.0\" referenceDb=\"-31.0\">"
                    "<PARAM id=\"push\" value=\"5.0\"/><PARAM id=\"laterParameter\" value=\"0.25\"/>"
                    "<PARAM id=\"bigBracketWidth\" value=\"6.0\"/><ANALYSIS mode=\"fast\"><BAND f=\"100\"/></ANALYSIS>"
                    "</PARAMETERS>"));
      } },
    { "RestoredLowerCaseRootWithTextValues",
      [] (SornaveAudioProcessor& p) {
          // A number with a unit and two texts that are no numbers. The test does not say how they
          // are read, only that whatever the first save makes of them stays the same from then on.
          restore (
              p,
              wrap (
                  "<parameters referenceDb=\"-20.0dB\" transientThresholdDb=\"abc\">"
                  "<PARAM id=\"push\" value=\"3.14159\"/><PARAM id=\"bigBracketWidth\" value=\"loud\"/></parameters>"));
      } },
};

// Used by the TEST_P alone. The plain TESTs below share the name but derive from testing::Test,
// and the parameterised suite is listed separately as States/StateIdentity.
class StateIdentity : public ::testing::TestWithParam<StartingPoint>
{};
} // namespace

TEST_P (StateIdentity, SaveRestoreSaveIsByteIdentical)
{
    SornaveAudioProcessor original;
    GetParam().arrange (original);
    // This save is the reference for every later one. It is not compared with what arrange
    // restored, since reading an older or odd block may legitimately rewrite it.
    const auto first = save (original);

    SornaveAudioProcessor reopened;
    restore (reopened, first);
    const auto second = save (reopened);
    EXPECT_EQ (first, second) << "first:  " << bytesOf (first) << "\nsecond: " << bytesOf (second);

    // Restoring into the same instance, as a host's undo does, changes nothing either.
    restore (original, first);
    // Unlike the new instance above, this one already holds the state, so a restore that added to
    // it instead of replacing it would show up here as repeated children.
    EXPECT_EQ (save (original), first);

    // And the bytes are stable over further rounds.
    SornaveAudioProcessor third;
    // Starts from the second block, which makes a chain of three instances, and compares with the
    // very first save so that small changes cannot add up unnoticed.
    restore (third, second);
    EXPECT_EQ (save (third), first);
}

INSTANTIATE_TEST_SUITE_P (States, StateIdentity, ::testing::ValuesIn (startingPoints),
                          [] (const auto& tested) { return std::string (tested.param.name); });

TEST (StateIdentity, RandomParameterValuesSurviveARoundTripToTheTenthOfADecibel)
{
    TestRandom random (2024);

    for (int i = 0; i < 300; ++i)
    {
        // The drawn values are mostly off the 0.1 dB grid, so the original instance has to round
        // them before it saves.
        const auto push = random.uniform (sornave::pushParameter.minimum, sornave::pushParameter.maximum);
        const auto width = random.uniform (sornave::zoneWidthParameter.minimum, sornave::zoneWidthParameter.maximum);

        SornaveAudioProcessor original;
        setParameterNotifyingHost (original, "push", push);
        setParameterNotifyingHost (original, "bigBracketWidth", width);

        SornaveAudioProcessor reopened;
        restore (reopened, save (original));

        // 3.14159 becomes 31.4159, rounds to 31 and is expected as 3.1. This counts the grid from
        // zero, whereas the parameter may count from its minimum; the two agree as long as the
        // minimum is itself a multiple of 0.1.
        EXPECT_NEAR (parameterValue (reopened, "push"), std::round (push * 10.0f) / 10.0f, 1.0e-4f) << "push " << push;
        EXPECT_NEAR (parameterValue (reopened, "bigBracketWidth"), std::round (width * 10.0f) / 10.0f, 1.0e-4f)
            << "width " << width;
        // Exact equality here: the original has already rounded, so the trip through the saved
        // text may not move the value again, not even by one float step.
        EXPECT_EQ (parameterValue (reopened, "push"), parameterValue (original, "push"));
        EXPECT_EQ (parameterValue (reopened, "bigBracketWidth"), parameterValue (original, "bigBracketWidth"));
    }
}

TEST (StateIdentity, TheTargetSurvivesARoundTripExactly)
{
    // The list reaches far outside ordinary levels and includes values that need many digits. The
    // neighbours of -20 are only about 0.0000019 away from it, so a save with five decimals would
    // turn both into -20.
    std::vector<float> targets { -31.0f,
                                 -60.0f,
                                 -6.0f,
                                 -18.5f,
                                 -90.0f,
                                 -23.7f,
                                 0.0f,
                                 1.0e-30f,
                                 -1.0e30f,
                                 FLT_MIN,
                                 -FLT_MAX,
                                 std::nextafter (-20.0f, 0.0f),
                                 std::nextafter (-20.0f, -100.0f),
                                 -1.0f / 3.0f };
    TestRandom random (7);
    for (int i = 0; i < 200; ++i)
        targets.push_back (
            random.uniform (sornave::TargetLearner::lowestTargetDb, sornave::TargetLearner::highestTargetDb));

    for (const auto target : targets)
    {
        SornaveAudioProcessor original;
        original.setReferenceDb (target);

        SornaveAudioProcessor reopened;
        restore (reopened, save (original));

        const auto restored = reopened.referenceDb.load();
        // Compared exactly, and printed as hexadecimal floats, because two values one step apart
        // could look the same in decimal.
        EXPECT_EQ (restored, target) << std::hexfloat << target << " came back as " << restored;
        // Neither instance is prepared or processes a block, so the restore alone has to bring
        // this second copy up to date.
        EXPECT_EQ (reopened.publishedReferenceDb.load(), target);
    }
}

TEST (StateIdentity, UnknownParamChildrenSurviveEveryRoundTrip)
{
    SornaveAudioProcessor first;
    // Two of the four children have ids that the processor does not know, and one of those also
    // carries an additional attribute.
    restore (first,
             wrap ("<PARAMETERS transientThresholdDb=\"6.0\" upwardCompThresholdDb=\"-36.0\" referenceDb=\"-25.0\">"
                   "<PARAM id=\"push\" value=\"2.0\"/><PARAM id=\"bigBracketWidth\" value=\"8.0\"/>"
                   "<PARAM id=\"deEsser\" value=\"0.6\" extra=\"kept\"/><PARAM id=\"sidechainMode\" value=\"2.0\"/>"
                   "</PARAMETERS>"));

    // Through three instances, with the known parameters edited on the way.
    SornaveAudioProcessor second;
    restore (second, save (first));
    // The edit falls between two saves, so the next block has to combine a changed known value
    // with unknown children carried over from the restore.
    setParameterNotifyingHost (second, "push", 7.0f);
    SornaveAudioProcessor third;
    restore (third, save (second));

    const auto block = save (third);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);

    const auto* deEsser = xml->getChildByAttribute ("id", "deEsser");
    const auto* sidechain = xml->getChildByAttribute ("id", "sidechainMode");
    ASSERT_NE (deEsser, nullptr);
    ASSERT_NE (sidechain, nullptr);
    EXPECT_EQ (deEsser->getTagName(), "PARAM");
    // Compared as text, because the unknown values must come back as written: 0.6 must not turn
    // into 0.60000002, nor 2.0 into 2.
    EXPECT_EQ (deEsser->getStringAttribute ("value"), "0.6");
    EXPECT_EQ (deEsser->getStringAttribute ("extra"), "kept");
    EXPECT_EQ (sidechain->getStringAttribute ("value"), "2.0");
    // Two known and two unknown children. A higher count would mean that a round trip had
    // duplicated one.
    EXPECT_EQ (xml->getNumChildElements(), 4);

    // Push comes from the edit in the second instance, while the width and the target still come
    // from the block given to the first.
    EXPECT_FLOAT_EQ (parameterValue (third, "push"), 7.0f);
    EXPECT_FLOAT_EQ (parameterValue (third, "bigBracketWidth"), 8.0f);
    EXPECT_EQ (third.referenceDb.load(), -25.0f);
}

TEST (StateIdentity, OverlongCharactersInARestoredStateChangeNothingOnTheNextRoundTrip)
{
    // "\xc1\xad" is an overlong form of "m": not UTF-8, but JUCE's own check lets it
    // through, and its reader and writer then disagree about the element's name.
    // Found by the state fuzzer.
    SornaveAudioProcessor first;
    // wrapText is needed because wrap would parse and rewrite these bytes. The literal is split
    // after \xad because the A that follows is a hex digit and would otherwise be taken as part of
    // the escape.
    restore (first,
             wrapText ("<PARAMETERS referenceDb=\"-20.0\"><P\xc1\xad"
                       "A id=\"push\" value=\"9.0\"/>"
                       "<PARAM id=\"bigBracketWidth\" value=\"5.0\"/></PARAMETERS>"));
    // Nothing is claimed about what push became. Only this save and the one after the next restore
    // must agree.
    const auto saved = save (first);

    SornaveAudioProcessor second;
    restore (second, saved);
    EXPECT_EQ (save (second), saved) << "first:  " << bytesOf (saved) << "\nsecond: " << bytesOf (save (second));
}

TEST (StateIdentity, RepeatedAttributesInARestoredStateLoseNothingOnTheNextRoundTrip)
{
    // Not well-formed XML, but JUCE's reader takes it, and its value tree keeps both
    // "id" attributes: the parameter binds to the first, the save writes the last.
    // Found by the state fuzzer.
    SornaveAudioProcessor first;
    restore (first,
             wrapText ("<PARAMETERS referenceDb=\"-20.0\"><PARAM id=\"push\" id=\"other\" value=\"9.0\"/>"
                       "<PARAM id=\"bigBracketWidth\" value=\"5.0\"/></PARAMETERS>"));
    const auto saved = save (first);

    SornaveAudioProcessor second;
    restore (second, saved);

    // The live values are compared as well as the bytes. If the save kept only the id "other", the
    // second instance would have no value for push to restore, and equal blocks alone might not
    // reveal that.
    EXPECT_EQ (parameterValue (second, "push"), parameterValue (first, "push"));
    EXPECT_EQ (parameterValue (second, "bigBracketWidth"), parameterValue (first, "bigBracketWidth"));
    EXPECT_EQ (second.referenceDb.load(), first.referenceDb.load());
    EXPECT_EQ (save (second), saved) << "first:  " << bytesOf (saved) << "\nsecond: " << bytesOf (save (second));
}
