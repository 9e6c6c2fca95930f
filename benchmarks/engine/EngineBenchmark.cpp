// Cost of the audio engine per frame at 48 kHz, against the floor of the chain: a linear
// gain ramp plus the 2-channel, 240-sample lookahead delay line that every sample must
// pass through anyway. Run on demand: build/benchmarks/engine_benchmarks

#include "engine/DelayRing.h"
#include "engine/SornaveAudioProcessor.h"
#include "engine/support/ReferenceChain.h"
#include "engine/support/SpeechLikeSignal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

enum class Input
{
    speech,
    silence
};

/** Ten seconds of input, read block after block and wrapping around. */
struct InputFeed
{
    // The speech generator yields stereo, so a mono feed is made by resizing to one channel, which
    // drops the second. Silence is sized by hand to the same ten seconds: 10 * 48000 = 480000
    // frames.
    InputFeed (Input kind, int channels)
    {
        signal = kind == Input::speech ? sornave::testing::makeSpeechLikeStereo (sampleRate, 10.0, 99)
                                       : std::vector<std::vector<float>> (2, std::vector<float> (480000, 0.0f));
        signal.resize ((size_t) channels);
    }

    // Overwrites the buffer with the next block of the signal. The buffer may not have more
    // channels than the feed was built with, nor more frames than the whole signal, because the
    // copy is never split across the end.
    void fill (juce::AudioBuffer<float>& buffer)
    {
        const auto n = buffer.getNumSamples();
        // A block that would run past the end starts again at 0, and the tail is skipped. For the
        // 480000 frames of silence, blocks of 4096 fit 117 times (479232 frames), so the last 768
        // are never played.
        if (position + (size_t) n > signal[0].size())
            position = 0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            std::copy_n (signal[(size_t) ch].data() + position, n, buffer.getWritePointer (ch));

        position += (size_t) n;
    }

    std::vector<std::vector<float>> signal;
    size_t position = 0;
};

void reportPerFrame (benchmark::State& state, int blockSize)
{
    // kIsRate divides the frame count by the elapsed time and kInvert turns that over, giving
    // seconds per frame. For example, 1000 iterations of 512 frames in 10 ms come to about 19.5 ns
    // per frame.
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void processorBlock (benchmark::State& state, int channels, Input input)
{
    const auto blockSize = (int) state.range (0);
    // Declared ahead of the processor so that it is destroyed after it.
    juce::ScopedJuceInitialiser_GUI juceInit;

    SornaveAudioProcessor processor;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // The layout has to be in place before prepareToPlay, so that the processor prepares for the
    // channel count being measured.
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    InputFeed feed (input, channels);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // processBlock works in place, so the buffer needs fresh input each time. The copy is
        // inside the timed loop and counts towards the figure.
        feed.fill (buffer);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportPerFrame (state, blockSize);
}

void BM_ProcessorMonoSpeech (benchmark::State& s) { processorBlock (s, 1, Input::speech); }
void BM_ProcessorMonoSilence (benchmark::State& s) { processorBlock (s, 1, Input::silence); }
void BM_ProcessorStereoSpeech (benchmark::State& s) { processorBlock (s, 2, Input::speech); }
void BM_ProcessorStereoSilence (benchmark::State& s) { processorBlock (s, 2, Input::silence); }

/** The floor: a per-block linear gain ramp and the lookahead line, stereo. */
void BM_FloorKernelStereo (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    const auto delaySamples = (int) (sampleRate * 5.0 / 1000.0);

    sornave::DelayRing delay;
    delay.prepare (2, delaySamples);

    InputFeed feed (Input::speech, 2);
    juce::AudioBuffer<float> buffer (2, blockSize);
    float gain = 1.0f;
    float target = 0.5f;

    for (auto _ : state)
    {
        feed.fill (buffer);
        juce::ScopedNoDenormals noDenormals;

        // The target grows by 1% per block, passes 1.0 after about 70 blocks and drops back to
        // 0.5. It differs from the previous one each time, so the ramp always has a slope to
        // compute.
        target = target > 1.0f ? 0.5f : target * 1.01f;
        const auto step = (target - gain) / (float) blockSize;
        auto* left = buffer.getWritePointer (0);
        auto* right = buffer.getWritePointer (1);

        for (int k = 0; k < blockSize; ++k)
        {
            // Computed from k rather than accumulated, so rounding does not build up. The last
            // sample stops one step short of the target, which the next block then starts on.
            const auto g = gain + (float) k * step;
            left[k] *= g;
            right[k] *= g;
        }

        delay.process (left, right, blockSize);
        gain = target;
        benchmark::DoNotOptimize (left);
        benchmark::ClobberMemory();
    }

    reportPerFrame (state, blockSize);
}

/** The chain written out literally (every dB value every sample), for comparison. */
void BM_LiteralReferenceStereoSpeech (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    sornave::testing::ReferenceChain chain;
    chain.prepare (sampleRate, blockSize, true);

    InputFeed feed (Input::speech, 2);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        feed.fill (buffer);
        juce::ScopedNoDenormals noDenormals;
        chain.process (buffer.getArrayOfWritePointers(), false, blockSize, 4.0f, 4.0f);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    reportPerFrame (state, blockSize);
}

void blockSizes (benchmark::internal::Benchmark* b) { b->Arg (64)->Arg (512)->Arg (4096); }

BENCHMARK (BM_FloorKernelStereo)->Apply (blockSizes);
BENCHMARK (BM_ProcessorMonoSpeech)->Apply (blockSizes);
BENCHMARK (BM_ProcessorMonoSilence)->Apply (blockSizes);
BENCHMARK (BM_ProcessorStereoSpeech)->Apply (blockSizes);
BENCHMARK (BM_ProcessorStereoSilence)->Apply (blockSizes);
BENCHMARK (BM_LiteralReferenceStereoSpeech)->Apply (blockSizes);
} // namespace
