#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace sornave
{
/** SHA-256 (FIPS 180-4) of a block of bytes. The plug-in does not link JUCE's
    cryptography module, and the device fingerprint needs a one-way hash. */
class Sha256
{
public:
    using Digest = std::array<std::uint8_t, 32>;

    static Digest of (const void* data, size_t numBytes);

    /** Digest of the string's UTF-8 bytes, as 64 lower-case hexadecimal digits. */
    static juce::String hexOf (const juce::String& text);
};
} // namespace sornave
