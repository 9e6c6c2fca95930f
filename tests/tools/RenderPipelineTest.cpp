#include "RenderFailure.h"
#include "RenderPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace sornave::render;

namespace
{
/** A reader whose every sample tells its own index and channel. */
class CountingReader : public juce::AudioFormatReader
{
public:
    // There is no stream behind this reader, hence the nullptr; its samples come from valueAt().
    explicit CountingReader (juce::int64 length)
        : juce::AudioFormatReader (nullptr, "counting")
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        lengthInSamples = length;
        numChannels = 2;
        // Tells JUCE that the int pointers given to readSamples() really hold floats, so it does
        // not convert the samples from integers afterwards.
        usesFloatingPointData = true;
    }

    // Index 9 gives 10.0 in channel 0 and 10.5 in channel 1. Starting at 1 keeps real samples
    // apart from the zeros of the delay and of the space past the end. Halves are exact in a float
    // below 2^23, well above the lengths used here, so tests may compare with ==.
    static float valueAt (int channel, juce::int64 index)
    {
        return 1.0f + (float) index + (channel == 0 ? 0.0f : 0.5f);
    }

    bool readSamples (int* const* dest, int numDestChannels, int startOffset, juce::int64 start,
                      int numSamples) override
    {
        // Counts what was asked for, including samples past the end of the input.
        samplesRead += numSamples;
        // A null destination means that the caller does not want that channel.
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (auto* out = reinterpret_cast<float*> (dest[ch]))
                for (int i = 0; i < numSamples; ++i)
                    out[startOffset + i] = start + i < lengthInSamples ? valueAt (ch, start + i) : 0.0f;
        return true;
    }

    // Atomic because one test loads it inside the processing callback while reading may still be
    // going on.
    std::atomic<juce::int64> samplesRead { 0 };
};

/** Keeps what it is given, in order, or refuses from a given position on. */
class CollectingSink : public OutputSink
{
public:
    // Any negative position, such as the default, switches refusal off.
    explicit CollectingSink (juce::int64 refuseFrom = -1)
        : refuseAt (refuseFrom)
    {}

    bool write (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 position) override
    {
        // Refuses a chunk whole as soon as its end passes the limit, and stores none of it. With a
        // limit of 30000, 256 samples at position 29952 would end at 30208 and are turned away.
        if (refuseAt >= 0 && position + numSamples > refuseAt)
            return false;

        // Each write must start where the samples received so far end, so a gap and a repeat both
        // show. Once false it stays false, and it has to be worked out before the new samples are
        // appended.
        inOrder = inOrder && position == (juce::int64) received[0].size();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                received[ch].push_back (samples.getSample (ch, start + i));
        return true;
    }

    juce::int64 refuseAt;
    bool inOrder = true;
    std::vector<float> received[2];
};

/** Stands in for the processor: a pure delay of `latency` samples, carried
    across chunks, so a correctly aligned output equals the input. */
class DelayingProcessor
{
public:
    DelayingProcessor (int latencySamples, int blockSize)
        : latency (latencySamples),
          block (blockSize)
    {}

    void operator() (juce::AudioBuffer<float>& samples, int numSamples, juce::int64 position)
    {
        // A chunk must start where the previous one ended and hold a whole number of blocks.
        contiguous = contiguous && position == expectedPosition && numSamples % block == 0;
        expectedPosition = position + numSamples;

        for (int ch = 0; ch < 2; ++ch)
        {
            auto& line = lines[ch];
            for (int i = 0; i < numSamples; ++i)
            {
                // The queue holds the last `latency` samples. With a latency of 2, inputs a, b, c
                // come out as 0, 0, a. With a latency of 0 each sample goes in and straight out
                // again. The front may be erased only after setSample() has read it.
                line.push_back (samples.getSample (ch, i));
                samples.setSample (ch, i, (int) line.size() > latency ? line.front() : 0.0f);
                if ((int) line.size() > latency)
                    line.erase (line.begin());
            }
        }
    }

    int latency, block;
    // Where the next chunk must start. After the last one it is the number of samples processed,
    // which the test compares with the length of the stream.
    juce::int64 expectedPosition = 0;
    bool contiguous = true;
    std::vector<float> lines[2];
};

struct PipelineCase
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    juce::int64 inputLength;
    int latency;
    int blockSize;
    // Blocks in one chunk. 0 leaves the size to the pipeline, since chunks of no blocks could
    // never carry the 200000 samples of the last case.
    int chunkBlocks;
    // How many chunks circulate, which also limits how far reading can run ahead of processing.
    int numChunks;
};

// clang-format off
const PipelineCase pipelineCases[] = {
    { "NoLatency",               1000,   0, 16, 3, 2 },
    { "LatencyAcrossChunks",     5003,  37, 16, 2, 3 },
    { "LatencyLongerThanChunk",  4000, 240, 64, 1, 2 },
    { "InputShorterThanLatency",   50, 100, 64, 2, 2 },
    { "EmptyInput",                 0, 240, 512, 0, 8 },
    { "DefaultChunks",         200000, 240, 512, 0, 8 },
};
// clang-format on

void PrintTo (const PipelineCase& c, std::ostream* out) { *out << c.name; }

class RenderPipelineCases : public ::testing::TestWithParam<PipelineCase>
{};
} // namespace

TEST_P (RenderPipelineCases, OutputIsTheInputAlignedAndComplete)
{
    const auto& c = GetParam();
    CountingReader reader (c.inputLength);
    CollectingSink sink;
    DelayingProcessor processor (c.latency, c.blockSize);
    juce::int64 lastProgress = 0;

    RenderPipeline pipeline (reader, sink, { c.inputLength, c.latency, c.blockSize, c.chunkBlocks, c.numChunks });
    // Passed by reference because the checks below look at this object's state; a copy would keep
    // its findings to itself.
    pipeline.run (std::ref (processor), [&] (juce::int64 done) { lastProgress = done; });

    EXPECT_TRUE (processor.contiguous) << "whole blocks, in stream order";
    EXPECT_EQ (processor.expectedPosition, pipeline.getStreamLength());
    // Together with the two bounds below this leaves one possible length: input plus latency,
    // rounded up to a whole block. An input of 50 with a latency of 100 and blocks of 64 needs at
    // least 150 and less than 214 samples, so it must be 192.
    EXPECT_EQ (pipeline.getStreamLength() % c.blockSize, 0);
    EXPECT_GE (pipeline.getStreamLength(), c.inputLength + (c.inputLength + c.latency > 0 ? c.latency : 0));
    EXPECT_LT (pipeline.getStreamLength(), c.inputLength + c.latency + c.blockSize);
    // Progress counts input samples, so the extra samples that flush out the latency do not push
    // it beyond the input's length.
    EXPECT_EQ (lastProgress, c.inputLength);

    EXPECT_TRUE (sink.inOrder);
    for (int ch = 0; ch < 2; ++ch)
    {
        // The size is asserted first because the loop indexes up to the input's length. Inside the
        // loop an ASSERT stops at the first wrong sample instead of reporting thousands.
        ASSERT_EQ ((juce::int64) sink.received[ch].size(), c.inputLength);
        for (juce::int64 i = 0; i < c.inputLength; ++i)
            ASSERT_EQ (sink.received[ch][(size_t) i], CountingReader::valueAt (ch, i))
                << "channel " << ch << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, RenderPipelineCases, ::testing::ValuesIn (pipelineCases),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (RenderPipeline, AFailedWriteIsReportedNotLost)
{
    CountingReader reader (100000);
    // Refuses well before the end of the input, so the write fails while the render is still under
    // way.
    CollectingSink sink (30000);
    RenderPipeline pipeline (reader, sink, { 100000, 0, 64, 4, 3 });

    try
    {
        pipeline.run ([] (juce::AudioBuffer<float>&, int, juce::int64) {});
        FAIL() << "the failure was swallowed";
    }
    catch (const RenderFailure& failure)
    {
        EXPECT_EQ (failure.code, ExitCode::badOutput);
        EXPECT_TRUE (juce::String (failure.what()).contains ("writing the output failed"));
    }
}

TEST (RenderPipeline, AProcessingErrorStopsTheThreadsAndPassesThrough)
{
    // Far more input than the five chunks that get processed, so work is still outstanding when
    // the processor throws.
    CountingReader reader (1000000);
    CollectingSink sink;
    int chunksSeen = 0;

    {
        RenderPipeline pipeline (reader, sink, { 1000000, 10, 64, 4, 3 });
        EXPECT_THROW (pipeline.run ([&] (juce::AudioBuffer<float>&, int, juce::int64) {
            if (++chunksSeen == 5)
                throw std::runtime_error ("processor failed");
        }),
                      std::runtime_error);
    } // the destructor must not hang on threads waiting for chunks

    // The callback is not called again after it has thrown.
    EXPECT_EQ (chunksSeen, 5);
    EXPECT_LT (sink.received[0].size(), (size_t) 1000000) << "nothing after the failure is written";
}

TEST (RenderPipeline, ReadsOnlyABoundedWayAhead)
{
    CountingReader reader (1000000);
    CollectingSink sink;
    juce::int64 readAtFirstChunk = -1;

    RenderPipeline pipeline (reader, sink, { 1000000, 0, 64, 4, 3 });
    pipeline.run ([&] (juce::AudioBuffer<float>&, int, juce::int64) {
        if (readAtFirstChunk < 0)
        {
            juce::Thread::sleep (50); // time enough to read everything, were reading unbounded
            // The callback still holds the first chunk here, so no chunk has come back to be
            // filled again. At most all three can have been read: 3 * 4 * 64 = 768 samples.
            readAtFirstChunk = reader.samplesRead.load();
        }
    });

    EXPECT_LE (readAtFirstChunk, 3 * 4 * 64) << "three chunks of four 64-sample blocks";
    // The limit only delays reading; in the end the whole input still gets through.
    EXPECT_EQ (sink.received[0].size(), (size_t) 1000000);
}

namespace
{
/** Keeps channel 0 of what it sees, checking that it comes in order. */
class RecordingConsumer : public StreamConsumer
{
public:
    explicit RecordingConsumer (juce::int64 failFrom = -1)
        : failAt (failFrom)
    {}

    void consume (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 position) override
    {
        // consume() returns nothing, so throwing is how a consumer reports a failure. As in
        // CollectingSink, the chunk that would pass the limit is not recorded at all.
        if (failAt >= 0 && position + numSamples > failAt)
            throw std::runtime_error ("consumer failed");

        inOrder = inOrder && position == (juce::int64) seen.size();
        for (int i = 0; i < numSamples; ++i)
            seen.push_back (samples.getSample (0, start + i));
    }

    // A count and not a flag, so that a second call would show as well.
    void finish() override { ++finishCalls; }

    juce::int64 failAt;
    bool inOrder = true;
    int finishCalls = 0;
    std::vector<float> seen;
};
} // namespace

TEST (RenderPipeline, InputConsumersSeeTheInputAndOutputConsumersTheAlignedOutput)
{
    // A processor that negates and delays: what the input lanes see must be
    // untouched by it, what the output lanes see must be its aligned result.
    constexpr juce::int64 length = 70001;
    // Chunks are 5 * 16 = 80 samples, and 70001 is one more than 875 of them, so the end of the
    // input falls just inside a new chunk.
    CountingReader reader (length);
    // Latency and block size must match those given to the pipeline below, or the output would be
    // misaligned.
    DelayingProcessor delay (37, 16);
    RecordingConsumer before1, before2, after1, after2;

    {
        RenderPipeline pipeline (reader, { length, 37, 16, 5, 3 }, { { &before1, &before2 }, { &after1, &after2 } });
        // The sign tells the two sides apart: samples are at least 1, so a negated one can never
        // pass for an input sample, nor the other way round.
        pipeline.run ([&] (juce::AudioBuffer<float>& samples, int numSamples, juce::int64 position) {
            delay (samples, numSamples, position);
            for (int ch = 0; ch < samples.getNumChannels(); ++ch)
                juce::FloatVectorOperations::negate (samples.getWritePointer (ch), samples.getReadPointer (ch),
                                                     numSamples);
        });
    }

    for (auto* consumer : { &before1, &before2, &after1, &after2 })
    {
        EXPECT_TRUE (consumer->inOrder);
        EXPECT_EQ (consumer->finishCalls, 1);
        ASSERT_EQ ((juce::int64) consumer->seen.size(), length);
    }
    for (juce::int64 i = 0; i < length; ++i)
    {
        ASSERT_EQ (before1.seen[(size_t) i], CountingReader::valueAt (0, i)) << i;
        ASSERT_EQ (before2.seen[(size_t) i], CountingReader::valueAt (0, i)) << i;
        ASSERT_EQ (after1.seen[(size_t) i], -CountingReader::valueAt (0, i)) << i;
        ASSERT_EQ (after2.seen[(size_t) i], -CountingReader::valueAt (0, i)) << i;
    }
}

TEST (RenderPipeline, AFailingConsumerStopsTheRenderWithItsError)
{
    // One failure on each side of the processor, since input and output consumers are fed at
    // different stages.
    for (const auto failingIsInput : { true, false })
    {
        CountingReader reader (1000000);
        RecordingConsumer healthy, failing (20000);
        RenderPipeline::Consumers consumers;
        (failingIsInput ? consumers.input : consumers.output).push_back (&failing);
        consumers.output.push_back (&healthy);

        RenderPipeline pipeline (reader, { 1000000, 10, 64, 4, 3 }, consumers);
        EXPECT_THROW (pipeline.run ([] (juce::AudioBuffer<float>&, int, juce::int64) {}), std::runtime_error);
        EXPECT_LT (reader.samplesRead.load(), 1000000) << "reading stops too";
        // finish() marks a complete stream, so even a consumer that had no trouble itself must not
        // get the call.
        EXPECT_EQ (healthy.finishCalls, 0) << "a failed render is not finished";
    }
}
