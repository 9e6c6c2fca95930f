#pragma once

#include "engine/SornaveAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>

namespace sornave::render
{
/** How the processor is set up for one render, as a host would set it up. */
struct ProcessorSetup
{
    double sampleRate = 48000.0;
    int numChannels = 2;
    int blockSize = 512;

    std::optional<float> targetDb; // restored through a saved-state block
    bool learn = false;            // startLearning() after prepareToPlay
    std::optional<float> zoneWidthDb;
    std::optional<float> pushDb;
};

/** What the processor published after one block. */
struct BlockReading
{
    float inputLevelDb = 0.0f;      // fast (30 ms), drives the rider
    float inputLevelSlowDb = 0.0f;  // meter, 300 ms
    float outputLevelSlowDb = 0.0f; // meter, 300 ms, after ride and transient stage
    float referenceDb = 0.0f;
    int zoneState = 0;
    bool signalPresent = false;
    bool isLearning = false;
    float rideGainDb = 0.0f;
};

/** Receives what the processor published after each block of the input. */
class BlockListener
{
public:
    virtual ~BlockListener() = default;

    /** One processed block that covers input [position, position + numInputSamples). */
    virtual void blockProcessed (juce::int64 position, int numInputSamples, const BlockReading& reading) = 0;
};

/** Drives one SornaveAudioProcessor as a host does: bus layout, restored
    state, parameters, prepareToPlay, then processBlock blocks of a fixed
    length. Lining the output up with the input is left to the caller, which
    drops the first getLatencySamples() samples of what comes out. */
class OfflineRenderer
{
public:
    /** Throws RenderFailure: badInput for a channel count the bus rule refuses,
        internal when the processor does not take the setup. */
    explicit OfflineRenderer (const ProcessorSetup& setup);
    ~OfflineRenderer();

    int getLatencySamples() const noexcept { return latency; }
    float getZoneWidthDb() const;
    float getPushDb() const;
    float getInitialTargetDb() const noexcept { return initialTargetDb; }
    bool wasTargetRestored() const noexcept { return setup.targetDb.has_value(); }

    /** Processes samples[0 .. numSamples) in place, in blocks of the set size
        (numSamples is whole blocks), as the stretch of the stream that starts at
        streamPosition. Reports the blocks that start inside the input. */
    void process (juce::AudioBuffer<float>& samples, int numSamples, juce::int64 streamPosition,
                  juce::int64 inputLength, BlockListener& listener);

    SornaveAudioProcessor& getProcessor() noexcept { return *processor; }

private:
    void applyBusLayout();
    void restoreTarget (float targetDb);
    void setParameter (const char* parameterId, float value);
    BlockReading readPublishedValues() const;

    ProcessorSetup setup;
    std::unique_ptr<SornaveAudioProcessor> processor;
    juce::MidiBuffer midi;
    int latency = 0;
    float initialTargetDb = 0.0f;
};
} // namespace sornave::render
