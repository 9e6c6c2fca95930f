#pragma once

#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace sornave::lv2
{
/** The URIDs that reading an integer option needs, mapped once by the host's map. */
struct IntegerTypes
{
    explicit IntegerTypes (const LV2_URID_Map& map);

    LV2_URID atomInt, atomLong, maxBlockLength;
};

/** The value of an integer option: atom:Int or atom:Long stored in 1, 2, 4 or 8
    bytes. LV2 fixes the type, not the size, and hosts differ (one passes a
    64-bit size_t labelled atom:Int). Any other type or size reads as nothing. */
std::optional<int64_t> readIntegerOption (const LV2_Options_Option* option, const IntegerTypes& types);

/** A copy of a host's options array in which bufsz:maxBlockLength, when it is an
    integer of any size, is restated as one 64-bit atom:Long, the form that every
    reader accepts. Other options, and a maxBlockLength given as a float, pass
    through unchanged. A maxBlockLength that is zero, negative or beyond a 32-bit
    int cannot size a block, so the array is refused. */
class BlockLengthOptions
{
public:
    BlockLengthOptions (const LV2_Options_Option* hostOptions, const IntegerTypes& types);
    BlockLengthOptions (const BlockLengthOptions&) = delete; // the array points into this object
    BlockLengthOptions& operator= (const BlockLengthOptions&) = delete;

    /** Null when the array was refused; otherwise a null-terminated array valid
        for this object's lifetime. */
    const LV2_Options_Option* get() const noexcept { return refused ? nullptr : options.data(); }

private:
    std::vector<LV2_Options_Option> options;
    int64_t maxBlockLength = 0;
    bool refused = false;
};
} // namespace sornave::lv2
