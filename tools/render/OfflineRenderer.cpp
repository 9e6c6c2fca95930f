/*
 * Sets up one processor the way a host would and runs it over a stream block by block, in place.
 * The constructor does the whole setup in a fixed order and throws where the processor refuses a
 * step. process() is then called with consecutive stretches of the stream and hands the listener a
 * snapshot of the published values after each block that starts inside the input. Nothing here
 * resets the processor between calls, so a fresh pass needs a new renderer.
 */
#include "OfflineRenderer.h"
#include "RenderFailure.h"

#include "engine/LevelMath.h"
#include "engine/ParameterLayout.h"
#include "engine/StateFormat.h"

#include <algorithm>

namespace sornave::render
{
namespace
{
// Counts other than 1 and 2 become a discrete layout, which leaves the refusal to the processor's
// own bus rule in applyBusLayout().
juce::AudioChannelSet channelSetFor (int numChannels)
{
    switch (numChannels)
    {
        case 1: return juce::AudioChannelSet::mono();
        case 2: return juce::AudioChannelSet::stereo();
        default: return juce::AudioChannelSet::discreteChannels (numChannels);
    }
}
} // namespace

OfflineRenderer::OfflineRenderer (const ProcessorSetup& s)
    : setup (s),
      processor (std::make_unique<SornaveAudioProcessor>())
{
    // Comes before state and parameters, so an input with a refused channel count ends here with
    // its own message and exit code.
    applyBusLayout();

    // A restored session comes first; the parameters are then set on top of it,
    // as a host applies its automation after loading a project.
    if (setup.targetDb.has_value())
        restoreTarget (*setup.targetDb);

    if (setup.zoneWidthDb.has_value())
        setParameter (zoneWidthParameter.id, *setup.zoneWidthDb);
    if (setup.pushDb.has_value())
        setParameter (pushParameter.id, *setup.pushDb);

    processor->setNonRealtime (true);
    // In JUCE prepareToPlay() does not store the rate and block size itself; the caller has to set
    // them, as a host does.
    processor->setRateAndBufferSizeDetails (setup.sampleRate, setup.blockSize);
    processor->prepareToPlay (setup.sampleRate, setup.blockSize);

    if (setup.learn)
        processor->startLearning();

    // Read only after prepareToPlay(), since a processor may set its latency there.
    latency = processor->getLatencySamples();
    // The target before the first block; the final one is compared with it to tell whether
    // learning moved it.
    initialTargetDb = processor->referenceDb.load();

    if (latency < 0)
        fail (ExitCode::internal, "the processor reported a negative latency");
}

OfflineRenderer::~OfflineRenderer() { processor->releaseResources(); }

void OfflineRenderer::applyBusLayout()
{
    const auto channels = channelSetFor (setup.numChannels);

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channels);
    layout.outputBuses.add (channels);

    if (! processor->setBusesLayout (layout))
        fail (ExitCode::badInput,
              "the input has " + juce::String (setup.numChannels)
                  + " channels, but SORNAVE accepts mono or stereo only");
}

void OfflineRenderer::restoreTarget (float targetDb)
{
    // Build the block a host would hand back from a saved session: the
    // processor's own state with the stored target changed.
    juce::MemoryBlock state;
    // Starting from the processor's own state keeps its other properties as they are.
    processor->getStateInformation (state);

    const auto stateType = processor->parameters.state.getType();
    const auto xml = savedState::readStateBlock (state.getData(), (int) state.getSize(), stateType);

    if (xml == nullptr)
        fail (ExitCode::internal, "the processor's saved state could not be read");

    auto tree = juce::ValueTree::fromXml (*xml);
    tree.setProperty (savedState::ids::referenceDb, (double) targetDb, nullptr);

    juce::MemoryBlock restored;
    savedState::writeStateBlock (tree, restored);
    processor->setStateInformation (restored.getData(), (int) restored.getSize());

    // The target has been through a double and a state block, so a small difference is allowed:
    // -18.00005 passes for -18, -18.001 does not.
    if (std::abs (processor->referenceDb.load() - targetDb) > 1.0e-4f)
        fail (ExitCode::internal, "the processor did not take the restored target");
}

void OfflineRenderer::setParameter (const char* parameterId, float value)
{
    auto* parameter = processor->parameters.getParameter (parameterId);

    if (parameter == nullptr)
        fail (ExitCode::internal, juce::String ("the processor has no parameter '") + parameterId + "'");

    // JUCE takes values normalised to 0..1; convertTo0to1() maps the value through the parameter's
    // own range.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float OfflineRenderer::getZoneWidthDb() const
{
    // Read back from the parameter, so the figure also holds where the setup gave none.
    return processor->parameters.getRawParameterValue (zoneWidthParameter.id)->load();
}

float OfflineRenderer::getPushDb() const
{
    return processor->parameters.getRawParameterValue (pushParameter.id)->load();
}

// The values are loaded one by one; they belong together because process() calls this between two
// blocks.
BlockReading OfflineRenderer::readPublishedValues() const
{
    BlockReading reading;
    reading.inputLevelDb = processor->inputLevelDb.load();
    reading.inputLevelSlowDb = processor->inputLevelSlowDb.load();
    reading.outputLevelSlowDb = processor->outputLevelSlowDb.load();
    reading.referenceDb = processor->referenceDb.load();
    reading.zoneState = processor->zoneState.load();
    reading.signalPresent = processor->signalPresent.load();
    reading.isLearning = processor->isLearning.load();
    reading.rideGainDb = dbFromGain (processor->getRideGain());
    return reading;
}

void OfflineRenderer::process (juce::AudioBuffer<float>& samples, int numSamples, juce::int64 streamPosition,
                               juce::int64 inputLength, BlockListener& listener)
{
    jassert (numSamples % setup.blockSize == 0 && samples.getNumChannels() == setup.numChannels);

    // With blocks of 512, a chunk of 2048 gives offsets 0, 512, 1024 and 1536. A length that is
    // not whole blocks would make the last view reach past numSamples.
    for (int offset = 0; offset < numSamples; offset += setup.blockSize)
    {
        // A view of the block inside the chunk: processed in place, no copies.
        juce::AudioBuffer<float> block (samples.getArrayOfWritePointers(), setup.numChannels, offset, setup.blockSize);
        processor->processBlock (block, midi);

        const auto position = streamPosition + offset;
        // An input of 1200 samples in blocks of 512 is reported as 512, 512 and 176; blocks from
        // 1536 on are processed but not reported.
        if (position < inputLength)
            listener.blockProcessed (position, (int) std::min<juce::int64> (setup.blockSize, inputLength - position),
                                     readPublishedValues());
    }
}
} // namespace sornave::render
