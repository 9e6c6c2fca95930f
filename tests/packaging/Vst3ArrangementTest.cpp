// Bus negotiation as hosts really do it: the built VST3 loaded through JUCE's
// hosting, then driven through the component's own VST3 interfaces - first an
// arrangement the plug-in accepts, then one its bus rule refuses, then blocks
// with the channel counts the host had before. Ardour does exactly this on
// mono tracks with strict I/O (stereo in, mono out, then two channels each way).

#include "engine/support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int lookahead = 240;

const juce::String bundlePath =
    juce::File (SORNAVE_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();

struct Arrangement
{
    const char* name;
    Vst::SpeakerArrangement input, output;
};

void PrintTo (const Arrangement& a, std::ostream* os) { *os << a.name; }

constexpr Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono, stereo = Vst::SpeakerArr::kStereo;

/** A JUCE-hosted instance, seen through the VST3 interfaces of its component. */
class RawVst3
{
public:
    RawVst3()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundlePath);
        if (types.size() != 1)
            return;

        juce::String error;
        instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        if (instance == nullptr)
            return;

        struct ComponentFinder : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { found = client.getIComponentPtr(); }
            Vst::IComponent* found = nullptr;
        } finder;
        instance->getExtensions (finder);
        if (finder.found == nullptr)
            return;

        finder.found->queryInterface (Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        finder.found->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }

    ~RawVst3()
    {
        if (active)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
            component->release();
    }

    bool valid() const { return component != nullptr && processor != nullptr; }

    tresult arrange (Vst::SpeakerArrangement input, Vst::SpeakerArrangement output)
    {
        return processor->setBusArrangements (&input, 1, &output, 1);
    }

    Vst::SpeakerArrangement arrangementOf (Vst::BusDirection direction)
    {
        Vst::SpeakerArrangement arrangement = 0;
        processor->getBusArrangement (direction, 0, arrangement);
        return arrangement;
    }

    /** Activates, then runs the signal through in blocks with `channels` channels
        each way, the same signal on every input channel; returns output channel 0. */
    std::vector<float> process (const std::vector<float>& signal, int channels)
    {
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);
        active = true;

        std::vector<std::vector<float>> in ((size_t) channels, std::vector<float> (blockSize)),
            out ((size_t) channels, std::vector<float> (blockSize));
        std::vector<float*> inPointers, outPointers;
        for (int ch = 0; ch < channels; ++ch)
        {
            inPointers.push_back (in[(size_t) ch].data());
            outPointers.push_back (out[(size_t) ch].data());
        }

        std::vector<float> result;
        for (size_t start = 0; start + blockSize <= signal.size(); start += blockSize)
        {
            for (auto& channel : in)
                std::copy (signal.begin() + (long) start, signal.begin() + (long) start + blockSize, channel.begin());

            Vst::AudioBusBuffers inputBus {}, outputBus {};
            inputBus.numChannels = channels;
            inputBus.channelBuffers32 = inPointers.data();
            outputBus.numChannels = channels;
            outputBus.channelBuffers32 = outPointers.data();

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = blockSize;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inputBus;
            data.outputs = &outputBus;
            processor->process (data);

            result.insert (result.end(), out[0].begin(), out[0].end());
        }
        return result;
    }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    bool active = false;
};

const std::vector<float>& speech()
{
    static const auto signal = sornave::testing::SpeechLikeSignal (sampleRate, 7).generate (4.0);
    return signal;
}

double peak (const std::vector<float>& samples, size_t from = 0)
{
    double result = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        result = std::max (result, (double) std::abs (samples[i]));
    return result;
}

/** Output channel 0 of a stereo instance that was only ever offered stereo/stereo. */
const std::vector<float>& plainStereoOutput()
{
    static const auto output = [] {
        RawVst3 plugin;
        EXPECT_TRUE (plugin.valid());
        EXPECT_EQ (plugin.arrange (stereo, stereo), kResultTrue);
        return plugin.process (speech(), 2);
    }();
    return output;
}
} // namespace

class RefusedArrangements : public testing::TestWithParam<Arrangement>
{};

// The refusal leaves stereo/stereo in force, says so when asked, and the host's
// two channels each way are processed exactly as if nothing had been asked.
TEST_P (RefusedArrangements, LeaveTheBusesAsTheyWereAndTheAudioFlowing)
{
    RawVst3 plugin;
    ASSERT_TRUE (plugin.valid());
    ASSERT_EQ (plugin.arrange (stereo, stereo), kResultTrue);

    EXPECT_NE (plugin.arrange (GetParam().input, GetParam().output), kResultTrue);
    EXPECT_EQ (plugin.arrangementOf (Vst::kInput), stereo);
    EXPECT_EQ (plugin.arrangementOf (Vst::kOutput), stereo);

    const auto output = plugin.process (speech(), 2);
    ASSERT_GT (peak (plainStereoOutput(), lookahead), 0.01);
    ASSERT_EQ (output.size(), plainStereoOutput().size());
    for (size_t i = 0; i < output.size(); ++i)
        ASSERT_EQ (output[i], plainStereoOutput()[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P (BusRule, RefusedArrangements,
                          testing::Values (Arrangement { "StereoInMonoOut", stereo, mono },
                                           Arrangement { "MonoInStereoOut", mono, stereo },
                                           Arrangement { "Surround", Vst::SpeakerArr::k51, Vst::SpeakerArr::k51 },
                                           Arrangement { "LeftOnly", Vst::kSpeakerL, Vst::kSpeakerL }),
                          [] (const testing::TestParamInfo<Arrangement>& param) {
                              return std::string (param.param.name);
                          });

// What the bus rule accepts is still taken as asked, and processed at that width.
TEST (AcceptedArrangements, MonoAndStereoAreTakenAsAsked)
{
    for (const auto& [arrangement, channels] : { std::pair { mono, 1 }, std::pair { stereo, 2 } })
    {
        SCOPED_TRACE (channels);
        RawVst3 plugin;
        ASSERT_TRUE (plugin.valid());
        ASSERT_EQ (plugin.arrange (stereo, stereo), kResultTrue);
        EXPECT_EQ (plugin.arrange (arrangement, arrangement), kResultTrue);
        EXPECT_EQ (plugin.arrangementOf (Vst::kInput), arrangement);
        EXPECT_EQ (plugin.arrangementOf (Vst::kOutput), arrangement);
        EXPECT_GT (peak (plugin.process (speech(), channels), lookahead), 0.01);
    }
}
