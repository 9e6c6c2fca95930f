#pragma once

#include "engine/SornaveAudioProcessor.h"

#include <memory>

namespace sornave::vst3
{
class RootUnitInfo;
class ArrangementGuard;

/** The processor as the format wrappers create it. For VST3 hosts it answers the
    unit-info query itself: with its single nameless program the plug-in offers
    no program list, so hosts and validators see just the root unit. It also
    hands hosts an IAudioProcessor that keeps the buses as they were when an
    arrangement is refused (see ArrangementGuard). */
class PluginInstance final : public SornaveAudioProcessor, public juce::VST3ClientExtensions
{
public:
    PluginInstance();
    ~PluginInstance() override;

    int32_t queryIEditController (const Steinberg::TUID iid, void** obj) override;
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** obj) override;

private:
    std::unique_ptr<RootUnitInfo> unitInfo;
    std::unique_ptr<ArrangementGuard> arrangementGuard;
};

/** The instance that createPluginFilter made last on the calling thread, or null.
    JUCE's LV2 wrapper makes its processor inside instantiate and hands it to no
    one; the LV2 entry point calls forgetLastPluginInstance, then JUCE's
    instantiate, then reads the processor from here. */
PluginInstance* lastPluginInstanceMadeOnThisThread() noexcept;
void forgetLastPluginInstance() noexcept;
} // namespace sornave::vst3
