#pragma once

#include "AudioStreams.h"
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

/** Receives the render as it goes. Positions count input samples from 0. */
class RenderListener
{
public:
    virtual ~RenderListener() = default;

    /** One processed block that covers input [position, position + numInputSamples). */
    virtual void blockProcessed (juce::int64 position, int numInputSamples, const BlockReading& reading) = 0;

    /** Output aligned with the input: buffer[start .. start + numSamples) belongs
        at output position `position`. */
    virtual void outputReady (const juce::AudioBuffer<float>& buffer, int start, int numSamples,
                              juce::int64 position) = 0;
};

/** Drives one SornaveAudioProcessor over a whole file as a host does:
    bus layout, restored state, parameters, prepareToPlay, then processBlock
    blocks of a fixed length. The lookahead is compensated so the output has
    the input's length and timing. */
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

    /** Renders numSamples from the source through the processor. */
    void render (InputSource& source, juce::int64 numSamples, RenderListener& listener);

    SornaveAudioProcessor& getProcessor() noexcept { return *processor; }

private:
    void applyBusLayout();
    void restoreTarget (float targetDb);
    void setParameter (const char* parameterId, float value);
    BlockReading readPublishedValues() const;

    ProcessorSetup setup;
    std::unique_ptr<SornaveAudioProcessor> processor;
    int latency = 0;
    float initialTargetDb = 0.0f;
};
} // namespace sornave::render
