/*
 * Finds patch:Get requests in a control input and writes the parameters' current values to a
 * control output as patch:Set events. The constructor does the URI mapping and pairs each ranged
 * parameter with its property URID, so the other two methods work with ready-made numbers. The
 * entries hold plain pointers to the processor's parameters, which must outlive the report.
 */
#include "lv2/ParameterReport.h"

#include <lv2/patch/patch.h>

namespace sornave::lv2
{
ParameterReport::ParameterReport (juce::AudioProcessor& processor, const LV2_URID_Map& mapIn, const char* pluginUri)
    : map (mapIn)
{
    auto urid = [this] (const char* uri) { return map.map (map.handle, uri); };
    atomSequence = urid (LV2_ATOM__Sequence);
    atomObject = urid (LV2_ATOM__Object);
    atomBlank = urid (LV2_ATOM__Blank);
    atomFloat = urid (LV2_ATOM__Float);
    atomUrid = urid (LV2_ATOM__URID);
    patchGet = urid (LV2_PATCH__Get);
    patchSet = urid (LV2_PATCH__Set);
    patchProperty = urid (LV2_PATCH__property);
    patchValue = urid (LV2_PATCH__value);

    // The forge maps its URIs when initialised, which a host's map may do with a lock: here, not on the audio thread.
    lv2_atom_forge_init (&forgeTemplate, &map);

    // The property URIs that JUCE's wrapper declares: the plug-in URI, a colon, the parameter ID.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            entries.push_back (
                { urid ((juce::String (pluginUri) + ":" + ranged->getParameterID()).toRawUTF8()), ranged });
}

bool ParameterReport::isRequestedIn (const LV2_Atom_Sequence* controlInput) const noexcept
{
    if (controlInput == nullptr || controlInput->atom.type != atomSequence)
        return false;

    for (auto* event = lv2_atom_sequence_begin (&controlInput->body);
         ! lv2_atom_sequence_is_end (&controlInput->body, controlInput->atom.size, event);
         event = lv2_atom_sequence_next (event))
    {
        // Blank is an older type for the same object layout; the cast below is valid only for
        // these two types.
        if (event->body.type != atomObject && event->body.type != atomBlank)
            continue;

        if (reinterpret_cast<const LV2_Atom_Object*> (&event->body)->body.otype == patchGet)
            return true;
    }

    return false;
}

bool ParameterReport::appendTo (LV2_Atom_Sequence* sequence, uint32_t capacity) const noexcept
{
    // An atom's size leaves out its 8-byte header, while capacity is counted here from the start
    // of the sequence. With a size of 20, padded to 24, writing starts at byte 32.
    const auto used = (uint32_t) sizeof (LV2_Atom) + lv2_atom_pad_size (sequence->atom.size);

    if (used >= capacity)
        return false;

    auto forge = forgeTemplate;
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (sequence) + used, capacity - used);

    // The forge returns 0 once the space runs out; the sequence keeps its old size then.
    bool fitted = true;

    for (const auto& entry : entries)
    {
        LV2_Atom_Forge_Frame frame;
        // getValue() is normalised, so it is converted to the parameter's own units: 0.5 on a
        // linear 20 to 120 range goes out as 70.
        fitted = fitted && lv2_atom_forge_frame_time (&forge, 0) != 0
            && lv2_atom_forge_object (&forge, &frame, 0, patchSet) != 0
            && lv2_atom_forge_key (&forge, patchProperty) != 0 && lv2_atom_forge_urid (&forge, entry.property) != 0
            && lv2_atom_forge_key (&forge, patchValue) != 0
            && lv2_atom_forge_float (&forge, entry.parameter->convertFrom0to1 (entry.parameter->getValue())) != 0;

        // The frame lives for one turn of the loop, so it has to leave the forge's stack even
        // after a failed write. The stack is null if the object was never begun.
        if (forge.stack != nullptr)
            lv2_atom_forge_pop (&forge, &frame);

        if (! fitted)
            return false;
    }

    // Raised only once everything fitted, so a partial batch stays beyond the stated end. Each
    // event takes 72 bytes: two parameters after a size of 8 give 152.
    sequence->atom.size = lv2_atom_pad_size (sequence->atom.size) + forge.offset;
    return true;
}
} // namespace sornave::lv2
