// Loads the built VST3 bundle through JUCE's own VST3 hosting, the way a
// JUCE-based host sees it.

#include "engine/SornaveAudioProcessor.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The bundle folder around the module: SORNAVE.vst3/Contents/<arch>/SORNAVE.so
const juce::String bundlePath =
    juce::File (SORNAVE_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();

// Returns null when the scan does not find exactly one type, or when creation fails. The creation
// error is reported with a non-fatal check, so callers still have to assert the pointer before
// using it.
std::unique_ptr<juce::AudioPluginInstance> loadBundle (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);
    if (types.size() != 1)
        return nullptr;

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

// One input bus and one output bus with the same channel set, so mono here means one channel in
// and one out.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}

// The plug-in's own state block inside the host's stored state.
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& instance)
{
    // The host state is binary-wrapped XML whose IComponent child carries the plug-in's block as
    // base64. If the XML or the child is missing, the returned block is empty, which referenceDbIn
    // then reports as -2000.
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    juce::MemoryBlock component;
    if (xml != nullptr)
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

// The inverse of componentStateOf: wraps a plug-in block in the XML layout that the hosted
// instance reads back. Only the IComponent child is written.
void setComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& component)
{
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock data;
    juce::AudioProcessor::copyXmlToBinary (hostState, data);
    instance.setStateInformation (data.getData(), (int) data.getSize());
}

// Two impossible levels tell failures apart: -1000 means the XML was read but has no referenceDb
// attribute, -2000 means the block was not readable as XML at all.
double referenceDbIn (const juce::MemoryBlock& pluginState)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), (int) pluginState.getSize());
    return xml != nullptr ? xml->getDoubleAttribute ("referenceDb", -1000.0) : -2000.0;
}
} // namespace

TEST (Vst3Hosting, ScanFindsOneEffectByTheMaker)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);
    // Fatal, because the first entry is dereferenced next.
    ASSERT_EQ (types.size(), 1);

    const auto& d = *types[0];
    EXPECT_EQ (d.name, "SORNAVE");
    EXPECT_EQ (d.manufacturerName, "TOLBARD AUDIO");
    EXPECT_EQ (d.version, "1.9.0");
    EXPECT_EQ (d.category, "Fx|Dynamics");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
}

TEST (Vst3Hosting, HostSeesPushZoneWidthAndItsOwnBypass)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    juce::StringArray names;
    for (auto* p : instance->getParameters())
        names.add (p->getName (100));

    // The order counts as well as the names: the check at the end of this test takes index 0 to be
    // Push.
    EXPECT_EQ (names, juce::StringArray ({ "Push", "Zone Width", "Bypass" }));

    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    // A fresh instance starts with bypass off.
    EXPECT_FLOAT_EQ (bypass->getValue(), 0.0f);

    EXPECT_EQ (instance->getParameters()[0]->getCurrentValueAsText(), "4.0 dB");
}

TEST (Vst3Hosting, OffersNoProgramList)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getNumPrograms(), 0);
}

TEST (Vst3Hosting, AcceptsMonoAndStereoAndRefusesSurround)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (juce::AudioChannelSet::mono())));
    EXPECT_TRUE (instance->checkBusesLayoutSupported (layoutOf (juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (instance->checkBusesLayoutSupported (layoutOf (juce::AudioChannelSet::create5point1())));

    // The accepted layouts are applied one after the other, mono giving 1 channel and stereo 2.
    // The refused surround layout must then leave the 2 channels in place.
    EXPECT_TRUE (instance->setBusesLayout (layoutOf (juce::AudioChannelSet::mono())));
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 1);
    EXPECT_TRUE (instance->setBusesLayout (layoutOf (juce::AudioChannelSet::stereo())));
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_FALSE (instance->setBusesLayout (layoutOf (juce::AudioChannelSet::create5point1())));
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
}

// An impulse at sample 0 must come out at sample 240, which is 5 ms at 48 kHz. The samples before
// it must be exactly zero, while those after it may carry a residue below 1e-6.
TEST (Vst3Hosting, StereoImpulseLeavesAfterTheReportedLookahead)
{
    auto instance = loadBundle (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);

    // The plug-in announces its new latency to the host asynchronously, on the message thread.
    sornave::test::runMessageLoopUntil ([&] { return instance->getLatencySamples() == 240; }, 2000);
    EXPECT_EQ (instance->getLatencySamples(), 240);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (1, 0, 0.5f);
    // One block is enough, since 512 samples hold the 240 of delay and the impulse itself.
    instance->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        for (int i = 0; i < 240; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f) << "sample " << i;
        EXPECT_GT (std::abs (buffer.getSample (ch, 240)), 0.1f);
        for (int i = 241; i < 512; ++i)
            ASSERT_LT (std::abs (buffer.getSample (ch, i)), 1.0e-6f) << "sample " << i;
    }

    instance->releaseResources();
}

// The target travels from a directly built processor into one hosted instance, out through that
// host's state, and into a second instance. -18.5 is exact in binary, so widening it from float to
// double changes nothing.
TEST (Vst3Hosting, HostStateSaveAndRestoreKeepsTheTarget)
{
    juce::MemoryBlock saved;
    {
        SornaveAudioProcessor direct;
        direct.setReferenceDb (-18.5f);
        direct.getStateInformation (saved);
    }
    ASSERT_DOUBLE_EQ (referenceDbIn (saved), -18.5);

    auto first = loadBundle();
    ASSERT_NE (first, nullptr);
    setComponentState (*first, saved);

    auto second = loadBundle();
    ASSERT_NE (second, nullptr);
    setComponentState (*second, componentStateOf (*first));

    EXPECT_DOUBLE_EQ (referenceDbIn (componentStateOf (*second)), -18.5);
}

namespace
{
/** Plays speech well above any target through a hosted instance for a number of seconds. */
void playLoudSpeech (juce::AudioPluginInstance& instance, double seconds)
{
    // Twelve seconds come to 12 * 48000 / 512 = 1125 blocks. The buffer is refilled before each
    // call because processBlock writes its output into it.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double phase = 0.0;

    for (int block = 0; block < (int) (seconds * 48000.0 / 512.0); ++block)
    {
        // phrases of a loud, buzzy tone with pauses: counted by learning, far from -25.85 dB
        const bool voiced = (block / 40) % 3 != 2;
        // The phase runs on through block borders and pauses, so the 180 Hz tone has no jump where
        // one block meets the next. With 40 blocks to a step, two steps sound and one is silent:
        // about 0.85 s of tone, then 0.43 s of pause.
        for (int k = 0; k < 512; ++k, phase += 2.0 * juce::MathConstants<double>::pi * 180.0 / 48000.0)
        {
            // While voiced, the left channel has an RMS of sqrt (0.3² / 2 + 0.1² / 2) = 0.224,
            // about -13 dB. The right channel is 0.8 times that, about 2 dB lower.
            const auto s = voiced ? (float) (0.3 * std::sin (phase) + 0.1 * std::sin (3.0 * phase)) : 0.0f;
            buffer.setSample (0, k, s);
            buffer.setSample (1, k, 0.8f * s);
        }
        instance.processBlock (buffer, midi);
    }
}

// Builds the block with a processor of its own, outside any host, so the target gets there without
// learning from audio.
juce::MemoryBlock stateWithTarget (float targetDb)
{
    SornaveAudioProcessor direct;
    direct.setReferenceDb (targetDb);
    juce::MemoryBlock saved;
    direct.getStateInformation (saved);
    return saved;
}

enum class HostStep
{
    prepare,
    restore
};

// Lets GoogleTest print the steps by name when a parameterised case fails.
void PrintTo (HostStep step, std::ostream* os) { *os << (step == HostStep::prepare ? "prepare" : "restore"); }

// Each parameter is a whole sequence of host steps, applied in order to one instance.
class Vst3RestoreOrder : public ::testing::TestWithParam<std::vector<HostStep>>
{};

// A session reload restores a target into a fresh instance; whether the host prepares the
// instance before or after the restore, the restored target stays and nothing relearns it.
TEST_P (Vst3RestoreOrder, KeepsTheRestoredTarget)
{
    const auto saved = stateWithTarget (-25.85f);
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);

    // All steps act on the same instance, and audio starts only after the last one, so the
    // sequence is the only thing that differs between cases.
    for (const auto step : GetParam())
    {
        if (step == HostStep::prepare)
            instance->prepareToPlay (48000.0, 512);
        else
            setComponentState (*instance, saved);
    }

    playLoudSpeech (*instance, 12.0);
    // -25.85 has no exact float form, so the expected value is the float widened to double;
    // comparing with the double literal would fail. A target learned from the tone would lie far
    // higher, near its -13 dB level.
    EXPECT_DOUBLE_EQ (referenceDbIn (componentStateOf (*instance)), (double) -25.85f);
    instance->releaseResources();
}

// The third case prepares again after the restore, so a second prepare must not discard the target
// either.
INSTANTIATE_TEST_SUITE_P (Orders, Vst3RestoreOrder,
                          ::testing::Values (std::vector<HostStep> { HostStep::restore, HostStep::prepare },
                                             std::vector<HostStep> { HostStep::prepare, HostStep::restore },
                                             std::vector<HostStep> { HostStep::prepare, HostStep::restore,
                                                                     HostStep::prepare }),
                          [] (const auto& caseInfo) {
                              // Joins the steps into a suffix such as PrepareRestore. GoogleTest
                              // needs these names to be unique and free of spaces and punctuation.
                              std::string name;
                              for (const auto step : caseInfo.param)
                                  name += step == HostStep::prepare ? "Prepare" : "Restore";
                              return name;
                          });

// A fresh instance the host only prepares still learns its target from the audio.
TEST (Vst3Hosting, AFreshInstanceLearnsItsTargetWhenNothingIsRestored)
{
    auto instance = loadBundle();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    playLoudSpeech (*instance, 12.0);

    const auto learned = referenceDbIn (componentStateOf (*instance));
    // The window surrounds the tone's level of roughly -13 dB and excludes the -25.85 dB that the
    // restore tests use, so the same audio shows learning here and its absence there.
    EXPECT_GT (learned, -20.0);
    EXPECT_LT (learned, -6.0);
    instance->releaseResources();
}
} // namespace

namespace
{
/** One stereo block with an impulse of 0.5 at sample 0; returns the left output. */
std::vector<float> impulseBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    buffer.setSample (1, 0, 0.5f);
    instance.processBlock (buffer, midi);
    // The two pointers select the vector's range constructor, which copies all 512 samples out
    // before the local buffer goes away.
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + 512 };
}

// The host's Bypass passes the audio through the same lookahead: the impulse still leaves
// at the reported latency, unchanged, so the host's compensation keeps it in time.
TEST (Vst3Hosting, BypassKeepsTheAudioInTime)
{
    auto instance = loadBundle (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);

    // Set before preparing, so the first block is already bypassed.
    bypass->setValueNotifyingHost (1.0f);
    instance->prepareToPlay (48000.0, 512);
    sornave::test::runMessageLoopUntil ([&] { return instance->getLatencySamples() == 240; }, 2000);

    // The second round shows that nothing of the first is left over: each block must hold its own
    // impulse at 240 and exact zeros elsewhere.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        const auto out = impulseBlock (*instance);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out[(size_t) i], i == 240 ? 0.5f : 0.0f) << "sample " << i;
    }
    EXPECT_EQ (instance->getLatencySamples(), 240);

    // switched off, the processed impulse leaves at the same place
    bypass->setValueNotifyingHost (0.0f);
    // This block spans the switch from bypass to processing, so its output is dropped and only the
    // following one is measured.
    impulseBlock (*instance);
    const auto processed = impulseBlock (*instance);
    EXPECT_GT (std::abs (processed[240]), 0.1f);
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ (processed[(size_t) i], 0.0f) << "sample " << i;

    instance->releaseResources();
}
} // namespace
