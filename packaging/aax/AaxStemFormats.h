#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace sornave::aax
{
/** AAX stem formats as the AAX host numbers them: a format index in the upper
    16 bits and the channel count in the lower 16. */
constexpr std::uint32_t stemFormatCode (int index, int channels)
{
    return (static_cast<std::uint32_t> (static_cast<std::uint16_t> (index)) << 16)
        | (static_cast<std::uint32_t> (channels) & 0xFFFFu);
}

enum class StemFormat : std::uint32_t
{
    // clang-format off
    mono          = stemFormatCode (0, 1),
    stereo        = stemFormatCode (1, 2),
    lcr           = stemFormatCode (2, 3),
    lcrs          = stemFormatCode (3, 4),
    quad          = stemFormatCode (4, 4),
    surround50    = stemFormatCode (5, 5),
    surround51    = stemFormatCode (6, 6),
    surround60    = stemFormatCode (7, 6),
    surround61    = stemFormatCode (8, 7),
    surround70Sdds = stemFormatCode (9, 7),
    surround71Sdds = stemFormatCode (10, 8),
    surround70Dts = stemFormatCode (11, 7),
    surround71Dts = stemFormatCode (12, 8),
    surround712   = stemFormatCode (13, 10),
    ambisonics1   = stemFormatCode (14, 4),
    ambisonics2   = stemFormatCode (18, 9),
    ambisonics3   = stemFormatCode (19, 16),
    surround702   = stemFormatCode (20, 9),
    none          = stemFormatCode (-100, 0)
    // clang-format on
};

/** The index part of a stem format (signed: "none" has a negative one). */
int stemFormatIndex (StemFormat format) noexcept;
int stemFormatChannelCount (StemFormat format) noexcept;

/** The formats JUCE's AAX layer tries for the main input and output, in its order. */
const std::vector<StemFormat>& candidateStemFormats();

/** The channel set JUCE uses for a stem format (disabled for "none"). */
juce::AudioChannelSet channelSetForStemFormat (StemFormat format);

/** The stem format of a channel set, or nothing when AAX has none for it. */
std::optional<StemFormat> stemFormatForChannelSet (const juce::AudioChannelSet& set);

/** A short readable name, for messages. */
const char* stemFormatName (StemFormat format) noexcept;
} // namespace sornave::aax
