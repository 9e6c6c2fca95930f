#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter", "-Wextra-semi",
                                     "-Wzero-as-null-pointer-constant", "-Wdeprecated-copy-with-dtor", "-Wdeprecated")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace sornave::vst3
{
/** The IAudioProcessor that VST3 hosts get: JUCE's, except that a bus
    arrangement the processor refuses leaves the buses as they were.

    JUCE answers a refused arrangement by switching to the nearest layout it
    supports (stereo in with mono out becomes mono/mono) and then blanks every
    block whose channel counts differ from that layout. A host that goes on
    with the channels it had - Ardour does, on mono tracks with strict I/O -
    then gets silence. Keeping the previous, accepted arrangement lets such a
    host's audio through, and a host that asks getBusArrangement after the
    refusal still learns the layout in force.

    It lives inside the processor, which JUCE's component owns, so counting
    references is the component's job: addRef and release go to it. */
class ArrangementGuard final : public Steinberg::Vst::IAudioProcessor
{
public:
    explicit ArrangementGuard (const juce::AudioProcessor& owner)
        : processor (owner)
    {}

    /** Hands over JUCE's own IAudioProcessor, which every call is passed on to. */
    void attach (Steinberg::Vst::IAudioProcessor& juceProcessor) noexcept { inner = &juceProcessor; }
    bool isAttached() const noexcept { return inner != nullptr; }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID targetIid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
                                                      Steinberg::int32 numIns,
                                                      Steinberg::Vst::SpeakerArrangement* outputs,
                                                      Steinberg::int32 numOuts) override;
    Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                     Steinberg::Vst::SpeakerArrangement& arr) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
    Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

private:
    const juce::AudioProcessor& processor;
    Steinberg::Vst::IAudioProcessor* inner = nullptr;
};
} // namespace sornave::vst3
