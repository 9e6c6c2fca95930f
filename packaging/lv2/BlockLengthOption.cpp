/*
 * Rebuilds a host's LV2 options array so that an integer maxBlockLength becomes a 64-bit atom:Long
 * whatever size it came in. The constructor copies the entries one by one, has readIntegerOption
 * decode the block length, and points the copy at its own member. A refusal sets a flag that makes
 * get() return null.
 */
#include "lv2/BlockLengthOption.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <cstring>
#include <limits>

namespace sornave::lv2
{
IntegerTypes::IntegerTypes (const LV2_URID_Map& map)
    : atomInt (map.map (map.handle, LV2_ATOM__Int)),
      atomLong (map.map (map.handle, LV2_ATOM__Long)),
      maxBlockLength (map.map (map.handle, LV2_BUF_SIZE__maxBlockLength))
{}

template <typename Stored>
static int64_t readStored (const void* value)
{
    Stored stored;
    std::memcpy (&stored, value, sizeof (stored)); // options carry no alignment promise
    return (int64_t) stored;
}

std::optional<int64_t> readIntegerOption (const LV2_Options_Option* option, const IntegerTypes& types)
{
    if (option == nullptr || option->value == nullptr)
        return std::nullopt;

    if (option->type != types.atomInt && option->type != types.atomLong)
        return std::nullopt;

    // The size alone picks the width, whatever the type says: an atom:Int of size 8 is read as all
    // eight bytes.
    switch (option->size)
    {
        case 1: return readStored<int8_t> (option->value);
        case 2: return readStored<int16_t> (option->value);
        case 4: return readStored<int32_t> (option->value);
        case 8: return readStored<int64_t> (option->value);
        default: return std::nullopt;
    }
}

BlockLengthOptions::BlockLengthOptions (const LV2_Options_Option* hostOptions, const IntegerTypes& types)
{
    if (hostOptions == nullptr)
    {
        refused = true;
        return;
    }

    bool seenMaxBlockLength = false;

    // The array ends at the first entry without a value, where JUCE's reader stops too.
    for (auto* option = hostOptions; option->value != nullptr; ++option)
    {
        auto copy = *option;

        // Only the first maxBlockLength counts, as for any reader that stops at the first match.
        if (option->key == types.maxBlockLength && ! seenMaxBlockLength)
        {
            seenMaxBlockLength = true;

            if (option->type == types.atomInt || option->type == types.atomLong)
            {
                const auto value = readIntegerOption (option, types);

                // Storage is read as signed, so a 64-bit unsigned value above the int64_t range
                // turns negative and is refused here too.
                if (! value.has_value() || *value < 1 || *value > std::numeric_limits<int32_t>::max())
                {
                    refused = true;
                    // The vector may be half filled and has no terminator at this point, so get()
                    // must check the flag before handing it out.
                    return;
                }

                maxBlockLength = *value;
                copy.size = sizeof (maxBlockLength);
                copy.type = types.atomLong;
                copy.value = &maxBlockLength;
            }
        }

        options.push_back (copy);
    }

    // The loop stops before the host's own terminator, so the copy needs one; an empty host array
    // yields just this entry.
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
}
} // namespace sornave::lv2
