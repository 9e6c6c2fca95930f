#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/Announcement.h"
#include "engine/AlignedBypass.h"
#include "engine/BlockLevel.h"
#include "engine/RideGain.h"
#include "engine/StateFormat.h"
#include "engine/TargetLearner.h"
#include "engine/TransientLimiterStage.h"
#include "engine/ZoneState.h"

#include <atomic>
#include <cstdint>
#include <vector>

/** The root object of one plug-in instance: parameters, signal chain, published
    values for the editor, saved state and the announcement list. */
class SornaveAudioProcessor : public juce::AudioProcessor
{
public:
    SornaveAudioProcessor();
    ~SornaveAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass (the VST3 and LV2 wrappers call this while theirs is on): the
        input leaves delayed by the reported latency, and a switch crossfades. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Target and learning, called from the editor on the message thread.
    void setReferenceDb (float db);
    void startLearning();
    void stopLearning();

    // For offline rendering, between blocks on the processing thread.
    /** Linear ride gain reached at the end of the last processed block. */
    float getRideGain() const noexcept;
    /** Lookahead of the limiter in samples, the latency reported by prepareToPlay
        (until the first prepareToPlay: that of 44.1 kHz, 220). */
    int getLookaheadSamples() const noexcept;
    /** Output samples (per channel) that the limiter's hard bound at the ceiling has
        changed since the last prepareToPlay. */
    std::int64_t getHardBoundCount() const noexcept;

    // Announcements, called from the editor on the message thread.
    void fetchAnnouncements();
    void trackAnnouncement (const juce::String& announcementId, const juce::String& action);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Published for the editor: single atomics, stored once per block.
    std::atomic<float> inputLevelDb { -60.0f };
    std::atomic<float> inputLevelSlowDb { -60.0f };
    std::atomic<float> outputLevelSlowDb { -60.0f };
    std::atomic<float> publishedReferenceDb { -31.0f };
    std::atomic<float> referenceDb { -31.0f };
    std::atomic<int> zoneState { ZoneState::inZone };
    std::atomic<bool> signalPresent { false };

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    std::atomic<float>* pushParam = nullptr;
    std::atomic<float>* bigBracketWidthParam = nullptr;

public:
    std::vector<Announcement> announcements;

    std::atomic<bool> isLearning { false };
    std::atomic<bool> learnFinished { false };
    std::atomic<bool> stopLearnRequested { false };

private:
    juce::int64 lastAnnouncementFetchMs = 0;

    // Carried by the saved state only; no stage reads them.
    float transientThresholdDb = 6.0f;
    float upwardCompThresholdDb = -36.0f;

    // Signal chain, in block order.
    sornave::BlockLevelSmoother inputFast { 0.03f, true }; // drives zone, learning and signalPresent
    sornave::BlockLevelSmoother inputSlow { 0.3f };        // input meter
    sornave::BlockLevelSmoother outputSlow { 0.3f };       // processed meter
    sornave::RideGain rideGain;
    sornave::TransientLimiterStage transientLimiter;
    sornave::AlignedBypass bypass;

    double currentSampleRate = 44100.0;

    sornave::TargetLearner learner;

    // Written by a state restore on the message thread, read by prepareToPlay on the
    // host's setup thread.
    std::atomic<bool> autoLearnPending { true };

    // Set while the learning that the first prepareToPlay started runs; a state restore
    // ends that learning. inLearningStep brackets the audio thread's learning step, so the
    // restore can wait for a step that had already seen learning on.
    std::atomic<bool> learningIsAutomatic { false };
    std::atomic<bool> inLearningStep { false };

    void process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept;
    void processChain (float* left, float* right, int numSamples, float inputRms) noexcept;

    std::vector<sornave::savedState::ParameterValue> currentParameterValues();
    void restoreState (const void* data, int sizeInBytes);
    void beginLearning (bool automatic);
    bool endAutomaticLearning() noexcept;
    void learningStep (float levelDb, int numSamples) noexcept;
    void storeReferenceDb (float db) noexcept;

    // Lets calls still queued for the window see that the instance has gone (declared
    // last, so it is cleared first).
    JUCE_DECLARE_WEAK_REFERENCEABLE (SornaveAudioProcessor)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SornaveAudioProcessor)
};
