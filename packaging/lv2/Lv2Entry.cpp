// The plug-in's LV2 entry point. It wraps the descriptor of JUCE's LV2 wrapper
// (renamed at build time, see Lv2.cmake) to mend two things at the host's edge
// without touching JUCE: the block-length option is accepted in every integer
// form LV2 allows, and the host hears every parameter's value when it starts,
// after a state restore and whenever it sends a patch:Get.

#include "lv2/BlockLengthOption.h"
#include "lv2/ParameterReport.h"
#include "vst3/Vst3Extensions.h"

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);

namespace sornave::lv2
{
namespace
{
const LV2_Descriptor& juceDescriptor() { return *juceLv2Descriptor (0); }

const LV2_State_Interface& juceStateInterface()
{
    return *static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
}

template <typename Data>
Data findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return static_cast<Data> ((*feature)->data);

    return nullptr;
}

/** Our handle: JUCE's, and what the report needs around it. */
struct Instance
{
    LV2_Handle juce = nullptr;
    std::unique_ptr<ParameterReport> report;
    uint32_t controlInputPort = UINT32_MAX, controlOutputPort = UINT32_MAX;
    const LV2_Atom_Sequence* controlInput = nullptr;
    LV2_Atom_Sequence* controlOutput = nullptr;
    std::atomic<bool> reportPending { true };
};

Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                        const LV2_Feature* const* features)
{
    const auto* map = findFeature<const LV2_URID_Map*> (features, LV2_URID__map);
    const auto* hostOptions = findFeature<const LV2_Options_Option*> (features, LV2_OPTIONS__options);

    if (map == nullptr || hostOptions == nullptr)
        return nullptr;

    const BlockLengthOptions options (hostOptions, IntegerTypes (*map));

    if (options.get() == nullptr)
        return nullptr;

    // The same features, with our copy of the options in place of the host's.
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options.get()) };
    std::vector<const LV2_Feature*> forwarded;

    for (auto* const* feature = features; *feature != nullptr; ++feature)
        forwarded.push_back (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) == 0 ? &optionsFeature : *feature);

    forwarded.push_back (nullptr);

    auto instance = std::make_unique<Instance>();
    vst3::forgetLastPluginInstance();
    instance->juce = juceDescriptor().instantiate (&juceDescriptor(), sampleRate, bundlePath, forwarded.data());

    if (instance->juce == nullptr)
        return nullptr;

    if (auto* processor = vst3::lastPluginInstanceMadeOnThisThread())
    {
        instance->report = std::make_unique<ParameterReport> (*processor, *map, juceDescriptor().URI);

        // JUCE numbers the audio ports first, then the control input and output.
        const auto audioPorts =
            (uint32_t) (processor->getTotalNumInputChannels() + processor->getTotalNumOutputChannels());
        instance->controlInputPort = audioPorts;
        instance->controlOutputPort = audioPorts + 1;
    }

    return instance.release();
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    auto& self = instanceOf (handle);

    if (port == self.controlInputPort)
        self.controlInput = static_cast<const LV2_Atom_Sequence*> (data);
    else if (port == self.controlOutputPort)
        self.controlOutput = static_cast<LV2_Atom_Sequence*> (data);

    juceDescriptor().connect_port (self.juce, port, data);
}

void activate (LV2_Handle handle) { juceDescriptor().activate (instanceOf (handle).juce); }

void run (LV2_Handle handle, uint32_t sampleCount)
{
    auto& self = instanceOf (handle);

    // The host states the output's capacity in its size before every run; JUCE overwrites it with what it wrote.
    const auto outputCapacity = self.controlOutput != nullptr ? self.controlOutput->atom.size : 0;

    if (self.report != nullptr && self.report->isRequestedIn (self.controlInput))
        self.reportPending.store (true);

    juceDescriptor().run (self.juce, sampleCount);

    if (self.report != nullptr && outputCapacity > 0 && self.reportPending.load())
        if (self.report->appendTo (self.controlOutput, outputCapacity))
            self.reportPending.store (false);
}

void deactivate (LV2_Handle handle) { juceDescriptor().deactivate (instanceOf (handle).juce); }

void cleanup (LV2_Handle handle)
{
    std::unique_ptr<Instance> self (&instanceOf (handle));
    juceDescriptor().cleanup (self->juce);
}

LV2_State_Status saveState (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
                            const LV2_Feature* const* features)
{
    return juceStateInterface().save (instanceOf (handle).juce, store, state, flags, features);
}

LV2_State_Status restoreState (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                               uint32_t flags, const LV2_Feature* const* features)
{
    auto& self = instanceOf (handle);
    const auto status = juceStateInterface().restore (self.juce, retrieve, state, flags, features);
    self.reportPending.store (true);
    return status;
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface stateInterface { saveState, restoreState };

    if (std::strcmp (uri, LV2_STATE__interface) == 0)
        return &stateInterface;

    // JUCE's only other answer is its description writer, which takes no instance.
    return juceDescriptor().extension_data (uri);
}
} // namespace
} // namespace sornave::lv2

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    using namespace sornave::lv2;

    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor { juceDescriptor().URI, instantiate, connectPort,  activate, run,
                                             deactivate,           cleanup,     extensionData };
    return &descriptor;
}
