#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The LV2 atom headers are C: loop variables in parentheses, 0 for null, casts to aligned types.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wparentheses", "-Wzero-as-null-pointer-constant", "-Wcast-align")
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
#include <lv2/urid/urid.h>

#include <vector>

namespace sornave::lv2
{
/** Tells an LV2 host the current value of every parameter, as the patch:Set
    events that JUCE's wrapper sends only when a value changes. Without them a
    host shows the value it last heard, which for a fresh instance is none.
    Writing reads each parameter's atomic value and allocates nothing. */
class ParameterReport
{
public:
    ParameterReport (juce::AudioProcessor& processor, const LV2_URID_Map& map, const char* pluginUri);

    /** True when the sequence holds a patch:Get, the host's request for values. */
    bool isRequestedIn (const LV2_Atom_Sequence* controlInput) const noexcept;

    /** Appends one patch:Set per parameter to an output sequence that already
        holds `sequence->atom.size` bytes of events, within `capacity` bytes in
        all. Writes nothing and returns false when they do not fit. */
    bool appendTo (LV2_Atom_Sequence* sequence, uint32_t capacity) const noexcept;

private:
    struct Entry
    {
        LV2_URID property;
        const juce::RangedAudioParameter* parameter;
    };

    std::vector<Entry> entries;
    LV2_URID_Map map;
    LV2_Atom_Forge forgeTemplate;
    LV2_URID atomSequence, atomObject, atomBlank, atomFloat, atomUrid, patchGet, patchSet, patchProperty, patchValue;
};
} // namespace sornave::lv2
