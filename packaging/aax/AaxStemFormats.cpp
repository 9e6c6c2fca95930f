/*
 * Maps each AAX stem format to a readable name and a JUCE channel set, and a channel set back to
 * its format. One table feeds the candidate list and the lookups in both directions, so they share
 * its rows and its order. The index and channel count come instead from the bits of the enum value
 * itself. StemFormat::none has no row, so it is dealt with outside the table.
 */
#include "aax/AaxStemFormats.h"

namespace sornave::aax
{
namespace
{
struct StemFormatEntry
{
    StemFormat format;
    const char* name;
    // A function rather than a stored set, so each channel set is built when asked for and not
    // during static initialisation.
    juce::AudioChannelSet (*channelSet)();
};

// In the order JUCE's AAX layer tries them.
// clang-format off
const StemFormatEntry stemFormatTable[] = {
    { StemFormat::mono,           "Mono",        [] { return juce::AudioChannelSet::mono(); } },
    { StemFormat::stereo,         "Stereo",      [] { return juce::AudioChannelSet::stereo(); } },
    { StemFormat::lcr,            "LCR",         [] { return juce::AudioChannelSet::createLCR(); } },
    { StemFormat::lcrs,           "LCRS",        [] { return juce::AudioChannelSet::createLCRS(); } },
    { StemFormat::quad,           "Quad",        [] { return juce::AudioChannelSet::quadraphonic(); } },
    { StemFormat::surround50,     "5.0",         [] { return juce::AudioChannelSet::create5point0(); } },
    { StemFormat::surround51,     "5.1",         [] { return juce::AudioChannelSet::create5point1(); } },
    { StemFormat::surround60,     "6.0",         [] { return juce::AudioChannelSet::create6point0(); } },
    { StemFormat::surround61,     "6.1",         [] { return juce::AudioChannelSet::create6point1(); } },
    { StemFormat::surround70Sdds, "7.0 SDDS",    [] { return juce::AudioChannelSet::create7point0SDDS(); } },
    { StemFormat::surround71Sdds, "7.1 SDDS",    [] { return juce::AudioChannelSet::create7point1SDDS(); } },
    { StemFormat::surround70Dts,  "7.0 DTS",     [] { return juce::AudioChannelSet::create7point0(); } },
    { StemFormat::surround71Dts,  "7.1 DTS",     [] { return juce::AudioChannelSet::create7point1(); } },
    { StemFormat::surround702,    "7.0.2",       [] { return juce::AudioChannelSet::create7point0point2(); } },
    { StemFormat::surround712,    "7.1.2",       [] { return juce::AudioChannelSet::create7point1point2(); } },
    { StemFormat::ambisonics1,    "Ambisonics 1", [] { return juce::AudioChannelSet::ambisonic (1); } },
    { StemFormat::ambisonics2,    "Ambisonics 2", [] { return juce::AudioChannelSet::ambisonic (2); } },
    { StemFormat::ambisonics3,    "Ambisonics 3", [] { return juce::AudioChannelSet::ambisonic (3); } },
};
// clang-format on

const StemFormatEntry* findEntry (StemFormat format)
{
    // Matches on the format, since a row's position is not its index: 7.0.2 has index 20 but sits
    // before 7.1.2, which has 13.
    for (auto& entry : stemFormatTable)
        if (entry.format == format)
            return &entry;
    return nullptr;
}
} // namespace

int stemFormatIndex (StemFormat format) noexcept
{
    // The cast to a signed 16-bit value brings back the sign: none is stored as 0xFF9C0000, the
    // shift leaves 0xFF9C, and that reads as -100. Without it the result would be 65436.
    return static_cast<std::int16_t> (static_cast<std::uint32_t> (format) >> 16);
}

int stemFormatChannelCount (StemFormat format) noexcept
{
    return static_cast<int> (static_cast<std::uint32_t> (format) & 0xFFFFu);
}

const std::vector<StemFormat>& candidateStemFormats()
{
    static const std::vector<StemFormat> formats = [] {
        std::vector<StemFormat> result;
        for (auto& entry : stemFormatTable)
            result.push_back (entry.format);
        return result;
    }();
    return formats;
}

juce::AudioChannelSet channelSetForStemFormat (StemFormat format)
{
    if (auto* entry = findEntry (format))
        return entry->channelSet();
    return juce::AudioChannelSet::disabled();
}

std::optional<StemFormat> stemFormatForChannelSet (const juce::AudioChannelSet& set)
{
    // Checked first because no row stands for a disabled set; the search would otherwise end in
    // nullopt, which means AAX has no such format.
    if (set.isDisabled())
        return StemFormat::none;

    for (auto& entry : stemFormatTable)
        if (entry.channelSet() == set)
            return entry.format;

    return std::nullopt;
}

const char* stemFormatName (StemFormat format) noexcept
{
    if (format == StemFormat::none)
        return "None";
    if (auto* entry = findEntry (format))
        return entry->name;
    return "unknown";
}
} // namespace sornave::aax
