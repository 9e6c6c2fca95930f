#include "engine/StateFormat.h"

#include <algorithm>
#include <cmath>

namespace sornave::savedState
{
namespace
{
float readFiniteFloat (const juce::ValueTree& state, const juce::Identifier& id, float fallback)
{
    const auto value = (float) (double) state.getProperty (id, (double) fallback);
    return std::isfinite (value) ? value : fallback;
}

// JUCE 7's XML reader runs past the end of its text on a truncated UTF-8 sequence and
// does not return from a processing instruction inside an element. A saved state never
// holds either, so such text is refused before it is parsed.
constexpr int paddingAfterText = 64;

// Well-formed UTF-8 up to the first zero byte: complete sequences in their shortest
// form, no surrogates, nothing above U+10FFFF. JUCE's own check lets overlong forms
// through, and its reader and writer then disagree about the text.
bool hasOnlyCompleteCharacters (const char* text, int length)
{
    const auto* p = reinterpret_cast<const juce::uint8*> (text);
    const auto* end = p + length;

    while (p < end && *p != 0)
    {
        const auto lead = *p++;

        if (lead < 0x80)
            continue;

        int extra = 0;
        juce::uint32 codePoint = 0, smallest = 0;

        if ((lead & 0xe0) == 0xc0)
        {
            extra = 1;
            codePoint = lead & 0x1fu;
            smallest = 0x80;
        }
        else if ((lead & 0xf0) == 0xe0)
        {
            extra = 2;
            codePoint = lead & 0x0fu;
            smallest = 0x800;
        }
        else if ((lead & 0xf8) == 0xf0)
        {
            extra = 3;
            codePoint = lead & 0x07u;
            smallest = 0x10000;
        }
        else
            return false;

        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i, ++p)
        {
            if ((*p & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (*p & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }

    return true;
}

bool hasProcessingInstructionInBody (const juce::String& xmlText)
{
    auto body = xmlText;

    if (xmlText.startsWith ("<?xml"))
    {
        const auto declarationEnd = xmlText.indexOf ("?>");

        if (declarationEnd < 0)
            return true;

        body = xmlText.substring (declarationEnd + 2);
    }

    return body.contains ("<?");
}

// JUCE writes only the five named entities and numeric character references. Anything
// else after an "&" (an unknown name, a reference without its ";") sends JUCE 7's reader
// into markup it re-reads without bounds, and a document type can declare such entities.
bool hasOnlyWrittenEntitiesAndNoDoctype (const juce::String& xmlText)
{
    if (xmlText.containsIgnoreCase ("<!DOCTYPE") || xmlText.containsIgnoreCase ("<!ENTITY"))
        return false;

    for (auto ampersand = xmlText.indexOfChar ('&'); ampersand >= 0;
         ampersand = xmlText.indexOfChar (ampersand + 1, '&'))
    {
        const auto rest = xmlText.substring (ampersand + 1, ampersand + 13);

        if (rest.startsWith ("amp;") || rest.startsWith ("lt;") || rest.startsWith ("gt;") || rest.startsWith ("quot;")
            || rest.startsWith ("apos;"))
            continue;

        const bool hex = rest.startsWith ("#x") || rest.startsWith ("#X");
        const auto digits =
            rest.substring (hex ? 2 : 1).initialSectionContainingOnly (hex ? "0123456789abcdefABCDEF" : "0123456789");
        const auto afterDigits = (hex ? 2 : 1) + digits.length();

        if (! rest.startsWithChar ('#') || digits.isEmpty() || digits.length() > 8 || rest[afterDigits] != ';')
            return false;
    }

    return true;
}

// Repeated attribute names are not XML; JUCE reads them, but binds a parameter to one
// copy and saves the other, so such a state would not survive its next round trip.
bool hasRepeatedAttributes (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        for (int j = i + 1; j < element.getNumAttributes(); ++j)
            if (element.getAttributeName (i) == element.getAttributeName (j))
                return true;

    for (auto* child : element.getChildIterator())
        if (hasRepeatedAttributes (*child))
            return true;

    return false;
}
} // namespace

void writeStoredValues (juce::ValueTree& state, const StoredValues& values)
{
    state.setProperty (ids::transientThresholdDb, (double) values.transientThresholdDb, nullptr);
    state.setProperty (ids::upwardCompThresholdDb, (double) values.upwardCompThresholdDb, nullptr);
    state.setProperty (ids::referenceDb, (double) values.referenceDb, nullptr);
}

StoredValues readStoredValues (const juce::ValueTree& state)
{
    const StoredValues defaults;
    StoredValues values;
    values.transientThresholdDb = readFiniteFloat (state, ids::transientThresholdDb, defaults.transientThresholdDb);
    values.upwardCompThresholdDb = readFiniteFloat (state, ids::upwardCompThresholdDb, defaults.upwardCompThresholdDb);
    values.referenceDb = readFiniteFloat (state, ids::referenceDb, defaults.referenceDb);
    return values;
}

namespace
{
const juce::Identifier parameterIdKey { "id" };
const juce::Identifier parameterValueKey { "value" };
const juce::Identifier parameterChildType { "PARAM" };
} // namespace

void orderParameterChildren (juce::ValueTree& state, const std::vector<ParameterValue>& parametersInOrder)
{
    int nextIndex = 0;

    for (const auto& parameter : parametersInOrder)
    {
        const auto child = state.getChildWithProperty (parameterIdKey, parameter.id);
        if (! child.isValid())
            continue;

        const auto index = state.indexOf (child);
        if (index != nextIndex)
            state.moveChild (index, nextIndex, nullptr);

        ++nextIndex;
    }
}

void addChildrenForUnnamedParameters (juce::ValueTree& restored, const std::vector<ParameterValue>& current)
{
    for (const auto& parameter : current)
    {
        if (restored.getChildWithProperty (parameterIdKey, parameter.id).isValid())
            continue;

        juce::ValueTree child (parameterChildType);
        child.setProperty (parameterIdKey, parameter.id, nullptr);
        child.setProperty (parameterValueKey, (double) parameter.value, nullptr);
        restored.appendChild (child, nullptr);
    }
}

void dropNonFiniteParameterValues (juce::ValueTree& restored, const std::vector<ParameterValue>& parameters)
{
    // The parameter tree binds a parameter to any child whose id names it, whatever its tag.
    auto namesAParameter = [&parameters] (const juce::ValueTree& child) {
        const auto id = child.getProperty (parameterIdKey).toString();
        return std::any_of (parameters.begin(), parameters.end(), [&id] (const auto& p) { return p.id == id; });
    };

    for (auto child : restored)
    {
        if (! child.hasProperty (parameterValueKey) || ! namesAParameter (child))
            continue;

        const auto value = (double) child.getProperty (parameterValueKey);

        if (! std::isfinite (value) || ! std::isfinite ((float) value))
            child.removeProperty (parameterValueKey, nullptr);
    }
}

void writeStateBlock (const juce::ValueTree& state, juce::MemoryBlock& destData)
{
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& stateType)
{
    // The same unwrapping as juce::AudioProcessor::getXmlFromBinary, done here so that
    // the text can be checked before JUCE's XML reader sees it.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magicXmlNumber)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declaredLength <= 0)
        return {};

    const auto length = juce::jmin (sizeInBytes - 8, declaredLength);

    if (! hasOnlyCompleteCharacters (bytes + 8, length))
        return {};

    const auto text = juce::String::fromUTF8 (bytes + 8, length);

    if (hasProcessingInstructionInBody (text) || ! hasOnlyWrittenEntitiesAndNoDoctype (text))
        return {};

    // JUCE's reader can step one character past the end of text that stops inside an
    // entity or a tag; trailing blanks give it room, and are ignored after the root.
    auto xml = juce::parseXML (text + juce::String::repeatedString (" ", paddingAfterText));

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()) || hasRepeatedAttributes (*xml))
        return {};

    return xml;
}
} // namespace sornave::savedState
