// extractJsonStringValue on arbitrary entry text and keys. The first byte gives the
// length of the key, the key follows, and the rest is the entry's text; both become
// text as the reply's bytes do in the client's reader. The value must be exactly
// what the plain rule gives.
#include "announcements/AnnouncementReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "json string value fuzzer: %s\n", what);
    std::abort();
}

/** Bytes turned into text as the client's reader does it, from a buffer of its own. */
juce::String asReceived (const std::uint8_t* bytes, std::size_t count)
{
    juce::MemoryOutputStream received;
    received.write (bytes, count);
    return received.toString();
}

std::u32string codePoints (const juce::String& s)
{
    std::u32string out;
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        out.push_back ((char32_t) p.getAndAdvance());
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;

    const auto keyBytes = std::min<std::size_t> (data[0] % 24, size - 1);
    const auto key = asReceived (data + 1, keyBytes);
    const auto entry = asReceived (data + 1 + keyBytes, size - 1 - keyBytes);

    const auto value = codePoints (extractJsonStringValue (entry, key));

    const auto text = codePoints (entry);
    const auto pattern = U"\"" + codePoints (key) + U"\":\"";
    const auto found = text.find (pattern);
    std::u32string expected;

    if (found != std::u32string::npos)
    {
        const auto start = found + pattern.size();
        const auto end = text.find (U'"', start);
        if (end != std::u32string::npos)
            expected = text.substr (start, end - start);
    }

    if (value != expected)
        fail ("the value differs from the plain rule");

    if (value.find (U'"') != std::u32string::npos)
        fail ("a value holds a double quote");

    return 0;
}
