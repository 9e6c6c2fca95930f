// State blocks as a damaged or truncated project file hands them back: text that
// stops inside a multi-byte character or an entity, broken UTF-8, a length beyond
// the data, markup our saves never contain. The restore must refuse them without
// reading outside the block (the sanitizer build checks that) or hanging, and leave
// the instance as it was.

#include "reliability/support/HostChecks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

using namespace sornave::reliability;

namespace
{
/** A block with JUCE's header and the given text bytes; declaredLength 0 means the text's own length. */
std::vector<std::uint8_t> blockWithText (const std::string& text, std::uint32_t declaredLength = 0,
                                         bool terminate = false)
{
    const auto length = declaredLength != 0 ? declaredLength : (std::uint32_t) text.size();
    std::vector<std::uint8_t> block;
    block.reserve (text.size() + 9);

    for (const auto byte : { 0x56u, 0x43u, 0x32u, 0x21u, length, length >> 8, length >> 16, length >> 24 })
        block.push_back ((std::uint8_t) byte);

    for (const auto c : text)
        block.push_back ((std::uint8_t) c);

    if (terminate)
        block.push_back (0);

    return block;
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

struct DamagedCase
{
    const char* name;
    std::vector<std::uint8_t> block;
};

void PrintTo (const DamagedCase& c, std::ostream* os) { *os << c.name; }

const DamagedCase damagedCases[] = {
    // The first one is what the state fuzzer found: JUCE's XML reader steps over the
    // end of the text when it ends in the lead byte of a two-byte character.
    { "EndsInATwoByteLead", blockWithText ("<P\xca", 0x3fca5487) },
    { "EndsInsideAThreeByteChar", blockWithText (declaration + "<PARAMETERS referenceDb=\"-20.0\"\xe2\x82") },
    { "EndsInsideAFourByteChar", blockWithText (declaration + "<PARAMETERS note=\"\xf0\x9f\x8e") },
    { "CutInsideACharByTheLength",
      blockWithText (declaration + "<PARAMETERS referenceDb=\"-12.0\" note=\"\xe2\x9c\x93\"/>",
                     (std::uint32_t) (declaration.size() + 40)) },
    { "LeadBytesBeforeTheEnd",
      blockWithText (declaration + "<PARAMETERS referenceDb=\"-12.0\"><PARAM id=\"push\" value=\"1.0\"/>\xc3", 0,
                     true) },
    { "LoneContinuationBytes",
      blockWithText (declaration + "<PARAMETERS \x80\x80\x80 referenceDb=\"-12.0\"", 0, true) },
    { "OverlongSlash", blockWithText (declaration + "<PARAMETERS referenceDb=\"-12.0\"\xc0\xaf", 0, true) },
    { "OnlyALeadByte", blockWithText ("\xf4") },
    // Found by the fuzzer next: a "&#x" entity that the text's end cuts short makes the
    // reader step over the end as well, whatever the encoding.
    { "EndsInsideAHexEntity", blockWithText (declaration + "<PARAMETERS referenceDb=\"-12.0\">note &#x4") },
    { "EndsInsideAHexEntityInAnAttribute", blockWithText (declaration + "<PARAMETERS referenceDb=\"-12.0&#x4") },
    // And then: a processing instruction followed by text inside an element sends the
    // reader round in a loop that never ends. The text is even well-formed XML.
    { "ProcessingInstructionBeforeText",
      blockWithText (declaration + "<PARAMETERS referenceDb=\"-12.0\"><?note x?> text</PARAMETERS>", 0, true) },
    // An unknown entity comes back as its own name, and a name that starts with "<" is
    // read again as markup, from a string that has no end the reader respects.
    { "MarkupInsideAnEntity",
      blockWithText (declaration + "<PARAMETERS referenceDb=\"-12.0\">&<PARAM id=\"push\">x&#x4;</PARAMETERS>", 0,
                     true) },
    { "EntityDeclaredInADoctype",
      blockWithText (declaration
                         + "<!DOCTYPE PARAMETERS [<!ENTITY e \"<PARAM id='push\">]><PARAMETERS "
                           "referenceDb=\"-12.0\">&e;</PARAMETERS>",
                     0, true) },
};

class DamagedState : public ::testing::TestWithParam<DamagedCase>
{};

/** setStateInformation with a deadline: a reader that loops forever would hang the
    host's project load, and here the whole test run, so it ends the run instead. */
void restoreWithin (SornaveAudioProcessor& p, const std::vector<std::uint8_t>& block, const char* name)
{
    auto restoring = std::async (std::launch::async, [&] { p.setStateInformation (block.data(), (int) block.size()); });

    if (restoring.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
    {
        std::fprintf (stderr, "setStateInformation did not return within 20 s for the block %s\n", name);
        std::fflush (stderr);
        std::abort();
    }
}
} // namespace

TEST_P (DamagedState, IsRefusedAndTheInstanceKeepsItsState)
{
    SornaveAudioProcessor p;
    setParameterNotifyingHost (p, "push", 6.5f);
    setParameterNotifyingHost (p, "bigBracketWidth", 11.0f);
    p.setReferenceDb (-27.5f);
    juce::MemoryBlock before;
    p.getStateInformation (before);

    restoreWithin (p, GetParam().block, GetParam().name);

    EXPECT_FLOAT_EQ (parameterValue (p, "push"), 6.5f);
    EXPECT_FLOAT_EQ (parameterValue (p, "bigBracketWidth"), 11.0f);
    EXPECT_EQ (p.referenceDb.load(), -27.5f);

    juce::MemoryBlock after;
    p.getStateInformation (after);
    EXPECT_EQ (after, before);
}

INSTANTIATE_TEST_SUITE_P (Blocks, DamagedState, ::testing::ValuesIn (damagedCases),
                          [] (const auto& tested) { return std::string (tested.param.name); });

//==============================================================================
namespace
{
const char* const notPlainNumbers[] = { "nan", "NaN", "-nan", "nan0", "inf", "-inf", "1e999", "-1e999" };

class StoredParameterText : public ::testing::TestWithParam<const char*>
{};
} // namespace

// JUCE reads "nan" as NaN, and a parameter's range cannot limit NaN: without care the
// host would be handed a parameter whose value is not a number. Found by the state fuzzer.
TEST_P (StoredParameterText, NeverMakesAParameterValueThatIsNotANumber)
{
    const std::string value = GetParam();
    const auto block =
        blockWithText (declaration + "<PARAMETERS referenceDb=\"-20.0\"><PARAM id=\"push\" value=\"" + value
                           + "\"/><PARAM id=\"bigBracketWidth\" value=\"" + value + "\"/></PARAMETERS>",
                       0, true);
    SornaveAudioProcessor p;
    restoreWithin (p, block, value.c_str());

    for (auto* parameter : p.getParameters())
    {
        const auto normalised = parameter->getValue();
        EXPECT_TRUE (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f)
            << parameter->getName (40) << " reads " << normalised << " after a stored \"" << value << "\"";
    }

    // What is saved next is a state of plain numbers again.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value"))) << child->toString().toStdString();
}

INSTANTIATE_TEST_SUITE_P (Values, StoredParameterText, ::testing::ValuesIn (notPlainNumbers), [] (const auto& tested) {
    std::string name;
    for (const auto c : std::string (tested.param))
        name += std::isalnum ((unsigned char) c) ? c : '_';
    return name;
});

// The parameter tree binds a parameter to any child whose "id" names it, whatever the
// child's tag, so a NaN under another tag reaches the parameter just the same.
// Found by the state fuzzer.
TEST (StoredParameterText, NotANumberUnderAnotherTagNeverReachesTheParameter)
{
    const auto block = blockWithText (declaration
                                          + "<PARAMETERS referenceDb=\"-20.0\"><OTHER id=\"push\" value=\"nan\"/>"
                                            "<PARAM id=\"bigBracketWidth\" value=\"5.0\"/></PARAMETERS>",
                                      0, true);
    SornaveAudioProcessor p;
    restoreWithin (p, block, "OTHER with nan");

    const auto normalised = p.parameters.getParameter ("push")->getValue();
    EXPECT_TRUE (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f) << "push reads " << normalised;

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    SornaveAudioProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (parameterValue (reopened, "push"), parameterValue (p, "push"));
}
