/*
 * Feeds state blocks, good and damaged, into a processor and checks which of its values change.
 * Blocks come either from the processor's own save or from blockFromText(), which lays out the
 * same bytes by hand so that the length, the root name or single attributes can be set freely.
 * Results are read back in two ways: from the live parameters and reference level, and from the
 * XML of a fresh save. Where prepare() follows a restore, the order matters, because the check is
 * whether automatic learning still begins afterwards.
 */
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace
{
using sornave::testing::ProcessorHarness;

juce::MemoryBlock saveState (SornaveAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restoreState (SornaveAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A state block built by hand: magic, length, text, zero byte. */
juce::MemoryBlock blockFromText (const std::string& text, int claimedLength = -1)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt (claimedLength >= 0 ? claimedLength : (int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    // Trims the block to the bytes written. The stream is still alive at the return and may have
    // grown the block beyond them, which would add stray bytes after the closing zero.
    out.flush();
    return block;
}

// Builds the XML for both parameters, with rootExtras placed as raw attribute text in the root
// tag. std::to_string writes six decimals, so 1.0f becomes "1.000000"; tests that compare saved
// text exactly therefore write their XML out themselves. An empty rootExtras leaves just a space
// before the bracket, which is still well-formed.
std::string stateText (float push, float width, const std::string& rootExtras, const std::string& root = "PARAMETERS")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + " " + rootExtras
        + ">"
          "<PARAM id=\"push\" value=\""
        + std::to_string (push)
        + "\"/>"
          "<PARAM id=\"bigBracketWidth\" value=\""
        + std::to_string (width) + "\"/></" + root + ">";
}

// Needs an id that the processor has, since the returned pointer is dereferenced directly.
float parameterValue (SornaveAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

juce::String savedXmlText (const juce::MemoryBlock& block)
{
    // Four bytes of magic, four of length and the closing zero make nine bytes around the text.
    // The block must hold at least that many, as the subtraction is unsigned.
    const auto n = (size_t) block.getSize() - 9;
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) n);
}

//==============================================================================
TEST (StateFormat, NewInstanceWritesTheExactBlock)
{
    ProcessorHarness harness;
    const auto block = saveState (*harness);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    const auto size = block.getSize();

    // Has to stop the test here: the checks below index the header and subtract 9 from the size.
    ASSERT_GT (size, 9u);
    // The magic 0x21324356 is stored with its lowest byte first, so 0x56 leads.
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);

    // Assembled by hand from the lowest byte up, so the check does not depend on the byte order of
    // the host. Widening to uint32 before the shift keeps a high top byte out of the sign bit of
    // an int.
    const auto length = (juce::uint32) bytes[4] | ((juce::uint32) bytes[5] << 8) | ((juce::uint32) bytes[6] << 16)
        | ((juce::uint32) bytes[7] << 24);
    EXPECT_EQ (length, size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    // Compared as text, so the attribute order, the child order and the "6.0" style of the numbers
    // are all part of the format.
    EXPECT_EQ (savedXmlText (block),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
               "<PARAMETERS transientThresholdDb=\"6.0\" upwardCompThresholdDb=\"-36.0\" referenceDb=\"-31.0\">"
               "<PARAM id=\"push\" value=\"4.0\"/><PARAM id=\"bigBracketWidth\" value=\"4.0\"/>"
               "</PARAMETERS>");
}

TEST (StateFormat, SavedValuesAreThoseOfTheMoment)
{
    ProcessorHarness harness;
    harness.setParameter ("push", -2.5f);
    harness.setParameter ("bigBracketWidth", 12.0f);
    harness->setReferenceDb (-18.5f);

    // Saves twice, once for the pointer and once for the size. Both temporary blocks live until
    // the call returns, and nothing changes the state in between, so the size fits the data.
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (saveState (*harness).getData(), (int) saveState (*harness).getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("referenceDb"), "-18.5");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "push");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("value"), "-2.5");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("id"), "bigBracketWidth");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("value"), "12.0");
}

TEST (StateFormat, RoundTripIntoANewInstance)
{
    ProcessorHarness first;
    const auto block = saveState (*first);

    ProcessorHarness second;
    // Moves the second instance away from the saved values first; otherwise a restore that did
    // nothing could pass on the defaults alone.
    second.setParameter ("push", 9.0f);
    second->setReferenceDb (-50.0f);
    restoreState (*second, block);
    second.prepare (48000.0, 512);

    EXPECT_EQ (parameterValue (*second, "push"), 4.0f);
    EXPECT_EQ (parameterValue (*second, "bigBracketWidth"), 4.0f);
    EXPECT_EQ (second->referenceDb.load(), -31.0f);
    EXPECT_FALSE (second->isLearning.load());
}

TEST (StateFormat, TargetOfMinus18Point5IsRestoredAtOnceAndSavedAgain)
{
    ProcessorHarness harness;
    restoreState (*harness, blockFromText (stateText (1.0f, 6.0f, "referenceDb=\"-18.5\"")));

    // Read without any prepare() or audio in between: the restore itself has to set both the
    // reference and its published copy. Exact comparison works because -18.5 has an exact float
    // form.
    EXPECT_EQ (harness->referenceDb.load(), -18.5f);
    EXPECT_EQ (harness->publishedReferenceDb.load(), -18.5f);
    EXPECT_EQ (parameterValue (*harness, "push"), 1.0f);
    EXPECT_EQ (parameterValue (*harness, "bigBracketWidth"), 6.0f);

    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (saveState (*harness).getData(), (int) saveState (*harness).getSize());
    EXPECT_EQ (xml->getStringAttribute ("referenceDb"), "-18.5");
}

TEST (StateFormat, RestoredAttributesKeepTheirOrderAndUnknownChildrenStay)
{
    ProcessorHarness harness;
    // The root attributes stand in the reverse of the order a new instance writes, and "retired"
    // matches no parameter. A save that rebuilt its tree from the known parameters would lose
    // both.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
        "<PARAMETERS referenceDb=\"-20.0\" upwardCompThresholdDb=\"-40.0\" transientThresholdDb=\"2.5\">"
        "<PARAM id=\"push\" value=\"0.0\"/><PARAM id=\"bigBracketWidth\" value=\"4.0\"/>"
        "<PARAM id=\"retired\" value=\"1.0\"/></PARAMETERS>";
    restoreState (*harness, blockFromText (text));

    EXPECT_EQ (savedXmlText (saveState (*harness)),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
               "<PARAMETERS referenceDb=\"-20.0\" upwardCompThresholdDb=\"-40.0\" transientThresholdDb=\"2.5\">"
               "<PARAM id=\"push\" value=\"0.0\"/><PARAM id=\"bigBracketWidth\" value=\"4.0\"/>"
               "<PARAM id=\"retired\" value=\"1.0\"/></PARAMETERS>");
}

//==============================================================================
// Blocks that must change nothing but the automatic learning.

juce::MemoryBlock randomBlock (size_t size, unsigned seed)
{
    // The standard fixes the output of mt19937 for a given seed, so a failing block is the same on
    // every run.
    std::mt19937 rng (seed);
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) (rng() & 0xff);
    return block;
}

juce::MemoryBlock headerOnly()
{
    auto block = blockFromText ("");
    // An empty text gives nine bytes; cutting to eight drops the closing zero and leaves a valid
    // magic with length 0 and nothing behind it.
    block.setSize (8);
    return block;
}

struct UnusableCase
{
    const char* name;
    // A plain function pointer, which the captureless lambdas of the case list convert to. The
    // block is thus built inside the running test.
    juce::MemoryBlock (*make)();
};

// Found by googletest through the argument's namespace, so it must stay beside the struct.
// Failures then show the case name instead of raw bytes.
void PrintTo (const UnusableCase& c, std::ostream* os) { *os << c.name; }

class UnusableState : public ::testing::TestWithParam<UnusableCase>
{};

TEST_P (UnusableState, LeavesEverythingButCancelsAutomaticLearning)
{
    ProcessorHarness harness;
    // 7 and -44 differ from the defaults 4 and -31 and from the 1 and -3 inside the readable
    // blocks, so both a reset and an accidental restore would show.
    harness.setParameter ("push", 7.0f);
    harness->setReferenceDb (-44.0f);

    restoreState (*harness, GetParam().make());
    // Comes after the restore on purpose: even an unusable block has to keep prepare() from
    // starting to learn.
    harness.prepare (48000.0, 512);

    EXPECT_EQ (parameterValue (*harness, "push"), 7.0f);
    EXPECT_EQ (parameterValue (*harness, "bigBracketWidth"), 4.0f);
    EXPECT_EQ (harness->referenceDb.load(), -44.0f);
    EXPECT_FALSE (harness->isLearning.load());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Blocks, UnusableState, ::testing::Values (
    UnusableCase { "empty",         [] { return juce::MemoryBlock(); } },
    UnusableCase { "eightBytes",    [] { return headerOnly(); } },
    UnusableCase { "random",        [] { return randomBlock (200, 7); } },
    UnusableCase { "randomLarge",   [] { return randomBlock (5000, 99); } },
    UnusableCase { "zeroLength",    [] { return blockFromText (stateText (1, 5, "referenceDb=\"-3.0\""), 0); } },
    UnusableCase { "wrongMagic",    [] { auto b = blockFromText (stateText (1, 5, "")); static_cast<char*> (b.getData())[0] = 'X'; return b; } },
    UnusableCase { "notXml",        [] { return blockFromText ("this is not xml"); } },
    UnusableCase { "otherRoot",     [] { return blockFromText (stateText (1, 5, "referenceDb=\"-3.0\"", "SETTINGS")); } }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
// clang-format on

TEST (StateFormat, NegativeLengthIsRefused)
{
    ProcessorHarness harness;
    auto block = blockFromText (stateText (1.0f, 5.0f, "referenceDb=\"-3.0\""));
    const juce::uint8 minusOne[] = { 0xff, 0xff, 0xff, 0xff };
    // Overwrites the length field at offset 4 with minus one. This must be told apart from a
    // length that is merely too large, which is tolerated: read as unsigned, these bytes would
    // pass for such a length and bring in the -3 dB.
    std::memcpy (static_cast<char*> (block.getData()) + 4, minusOne, 4);
    restoreState (*harness, block);
    EXPECT_EQ (harness->referenceDb.load(), -31.0f);
}

TEST (StateFormat, NullDataIsRefused)
{
    ProcessorHarness harness;
    // Claims 100 bytes behind a null pointer, so the size alone must not lead to a read.
    harness->setStateInformation (nullptr, 100);
    harness.prepare (48000.0, 512);
    EXPECT_EQ (harness->referenceDb.load(), -31.0f);
    EXPECT_FALSE (harness->isLearning.load());
}

//==============================================================================

TEST (StateFormat, LowerCaseRootIsAccepted)
{
    ProcessorHarness harness;
    // The root name is matched without regard to case, whereas a different name such as "SETTINGS"
    // is refused.
    restoreState (*harness, blockFromText (stateText (2.0f, 8.0f, "referenceDb=\"-25.0\"", "parameters")));
    EXPECT_EQ (harness->referenceDb.load(), -25.0f);
    EXPECT_EQ (parameterValue (*harness, "push"), 2.0f);
}

TEST (StateFormat, MissingPushKeepsItsValueAndTheOtherIsRestored)
{
    ProcessorHarness harness;
    harness.setParameter ("push", -3.0f);
    // The text also has no XML declaration, which is accepted. With no child for push, the
    // parameter stays at -3 instead of going to its default of 4.
    restoreState (*harness,
                  blockFromText (
                      "<PARAMETERS referenceDb=\"-30.0\"><PARAM id=\"bigBracketWidth\" value=\"20.0\"/></PARAMETERS>"));

    EXPECT_EQ (parameterValue (*harness, "push"), -3.0f);
    EXPECT_EQ (parameterValue (*harness, "bigBracketWidth"), 20.0f);

    // the new tree gains a child for push again
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (saveState (*harness).getData(), (int) saveState (*harness).getSize());
    EXPECT_NE (xml->getChildByAttribute ("id", "push"), nullptr);
}

TEST (StateFormat, MissingValueResetsThatParameterToItsDefault)
{
    ProcessorHarness harness;
    harness.setParameter ("push", 10.0f);
    harness.setParameter ("bigBracketWidth", 25.0f);
    // Here the child for push exists but has no value, and that does reset it: 10 becomes 4. An
    // absent child and an absent value are thus different cases.
    restoreState (
        *harness,
        blockFromText ("<PARAMETERS><PARAM id=\"push\"/><PARAM id=\"bigBracketWidth\" value=\"3.0\"/></PARAMETERS>"));

    EXPECT_EQ (parameterValue (*harness, "push"), 4.0f);
    EXPECT_EQ (parameterValue (*harness, "bigBracketWidth"), 3.0f);
}

TEST (StateFormat, LengthBeyondTheDataAndTrailingBytesAreTolerated)
{
    ProcessorHarness harness;
    const auto text = stateText (5.0f, 9.0f, "referenceDb=\"-12.0\"");
    // The length field promises 1000 bytes more than the block holds, so reading has to end with
    // the data.
    restoreState (*harness, blockFromText (text, (int) text.size() + 1000));
    EXPECT_EQ (harness->referenceDb.load(), -12.0f);

    auto withTail = blockFromText (stateText (5.0f, 9.0f, "referenceDb=\"-13.0\""));
    // Adds 20 bytes after the closing zero. The length field still ends the text before them, so
    // they must not reach the XML parser.
    withTail.append ("tail: another record", 20);
    restoreState (*harness, withTail);
    EXPECT_EQ (harness->referenceDb.load(), -13.0f);
}

//==============================================================================
// Stored numbers: missing ones take their defaults; finite ones are kept unclamped; ones
// that are not finite floats would reach the audio and fall back to their defaults.

struct StoredNumberCase
{
    const char* name;
    const char* rootAttributes;
    float referenceDb;
    const char* savedTransient;
    const char* savedUpward;
};

void PrintTo (const StoredNumberCase& c, std::ostream* os) { *os << c.name; }

class StoredNumbers : public ::testing::TestWithParam<StoredNumberCase>
{};

TEST_P (StoredNumbers, AreRestoredAsTheRulesSay)
{
    const auto& c = GetParam();
    ProcessorHarness harness;
    // A start value that no case expects. It shows that a missing reference goes to -31 and does
    // not keep what was set before, unlike a missing parameter child.
    harness->setReferenceDb (-44.0f);
    restoreState (*harness, blockFromText (stateText (4.0f, 4.0f, c.rootAttributes)));

    EXPECT_EQ (harness->referenceDb.load(), c.referenceDb);
    // The published copy must follow in the fallback cases too. For example, "-1e39" is finite as
    // a double but too large for a float, so both values become -31.
    EXPECT_EQ (harness->publishedReferenceDb.load(), c.referenceDb);

    const auto block = saveState (*harness);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    EXPECT_EQ (xml->getStringAttribute ("transientThresholdDb"), c.savedTransient);
    EXPECT_EQ (xml->getStringAttribute ("upwardCompThresholdDb"), c.savedUpward);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, StoredNumbers, ::testing::Values (
    StoredNumberCase { "allMissing",       "",                              -31.0f, "6.0", "-36.0" },
    StoredNumberCase { "minus90Kept",      "referenceDb=\"-90\"",           -90.0f, "6.0", "-36.0" },
    StoredNumberCase { "thresholdsUnclamped", "transientThresholdDb=\"40.0\" upwardCompThresholdDb=\"-100.5\"",
                                                                            -31.0f, "40.0", "-100.5" },
    StoredNumberCase { "textIsZero",       "referenceDb=\"loud\"",            0.0f, "6.0", "-36.0" },
    StoredNumberCase { "leadingNumber",    "referenceDb=\"-22.5 dB\"",      -22.5f, "6.0", "-36.0" },
    StoredNumberCase { "nanTarget",        "referenceDb=\"nan\"",           -31.0f, "6.0", "-36.0" },
    StoredNumberCase { "infTarget",        "referenceDb=\"inf\"",           -31.0f, "6.0", "-36.0" },
    StoredNumberCase { "minusInfTarget",   "referenceDb=\"-inf\"",          -31.0f, "6.0", "-36.0" },
    StoredNumberCase { "beyondFloatRange", "referenceDb=\"-1e39\"",         -31.0f, "6.0", "-36.0" },
    StoredNumberCase { "nanThresholds",    "transientThresholdDb=\"nan\" upwardCompThresholdDb=\"-inf\"",
                                                                            -31.0f, "6.0", "-36.0" }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
// clang-format on

TEST (StateFormat, RestoreWhileTheUserLearnsDoesNotStopIt)
{
    ProcessorHarness harness;
    // Keeps prepare() from starting to learn by itself, so the learning that has to survive the
    // restore is the one begun by startLearning().
    harness.skipAutomaticLearning();
    harness.prepare (48000.0, 512);
    harness->startLearning();
    restoreState (*harness, blockFromText (stateText (4.0f, 4.0f, "referenceDb=\"-20.0\"")));
    EXPECT_TRUE (harness->isLearning.load());
}
} // namespace
