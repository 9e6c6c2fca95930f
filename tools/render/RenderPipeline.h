#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sornave::render
{
/** A run of consecutive samples of the processed stream, shared by the
    threads that look at it and recycled when the last of them is done. */
struct StreamChunk
{
    juce::AudioBuffer<float> samples; // processed in place
    juce::AudioBuffer<float> input;   // a copy of the input, kept when someone looks at it
    int numSamples = 0;
    juce::int64 streamPosition = 0; // of samples[0] in the processed stream
    std::atomic<int> holders { 0 };
};

/** A bounded hand-over of chunks between threads. pop() waits; after close()
    it drains what is left and then returns nothing. */
class ChunkQueue
{
public:
    void push (StreamChunk* chunk);
    StreamChunk* pop();
    void close();

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<StreamChunk*> chunks;
    bool closed = false;
};

/** Looks at the stream in order, on a thread of its own. */
class StreamConsumer
{
public:
    virtual ~StreamConsumer() = default;

    /** samples[start .. start + numSamples) are the stream from position on.
        Throwing stops the render; the pipeline passes the exception on. */
    virtual void consume (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 position) = 0;

    /** After the last piece, on the same thread. */
    virtual void finish() {}
};

/** Where the aligned output is written: a consumer that reports failure by
    returning false. */
class OutputSink
{
public:
    virtual ~OutputSink() = default;

    /** Returns false when the samples could not be stored. */
    virtual bool write (const juce::AudioBuffer<float>& samples, int start, int numSamples,
                        juce::int64 outputPosition) = 0;
};

/** A sink as a consumer: a refused write ends the render with a reason. */
class SinkConsumer : public StreamConsumer
{
public:
    explicit SinkConsumer (OutputSink& s)
        : sink (s)
    {}

    void consume (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 position) override;

private:
    OutputSink& sink;
};

/** Streams a file through a processor with a fixed lookahead.

    The processed stream is the input followed by enough silence to flush the
    lookahead, in whole blocks. One thread decodes it into chunks; each input
    consumer sees the input (positions 0 to the input's length) on a thread of
    its own; the calling thread processes each chunk in place; and each output
    consumer sees the part of every chunk that lines up with the input (stream
    positions latency to latency + input length), also on a thread of its own.
    The output therefore has the input's length, and input sample i comes out
    as output sample i. Chunks are recycled, so memory stays bounded whatever
    the file's length, and the slowest consumer sets the pace. */
class RenderPipeline
{
public:
    struct Layout
    {
        juce::int64 inputLength = 0;
        int latency = 0;
        int blockSize = 512;
        int chunkBlocks = 0; // blocks per chunk; 0 picks about 64k samples
        int numChunks = 8;
    };

    struct Consumers
    {
        std::vector<StreamConsumer*> input;
        std::vector<StreamConsumer*> output;
    };

    /** Processes samples[0 .. numSamples) in place; numSamples is whole blocks. */
    using ChunkProcessor =
        std::function<void (juce::AudioBuffer<float>& samples, int numSamples, juce::int64 streamPosition)>;

    /** Reports input samples processed so far, on the calling thread. */
    using ProgressCallback = std::function<void (juce::int64 samplesDone)>;

    RenderPipeline (juce::AudioFormatReader& reader, const Layout& layout, Consumers consumers);

    /** The common case: the sink is the one output consumer. */
    RenderPipeline (juce::AudioFormatReader& reader, OutputSink& sink, const Layout& layout);

    ~RenderPipeline();

    /** Called on the calling thread once the last chunk is processed, while
        the consumers may still be at work: a place for work that needs the
        processor's results but not the consumers'. */
    using ProcessingDone = std::function<void()>;

    /** Runs to the end. Throws RenderFailure when the sink refused samples;
        whatever the processor or a consumer throws passes through after the
        threads have stopped. */
    void run (const ChunkProcessor& process, const ProgressCallback& progress = {},
              const ProcessingDone& processingDone = {});

    juce::int64 getStreamLength() const noexcept { return streamLength; }

private:
    struct Lane
    {
        StreamConsumer* consumer = nullptr;
        bool seesInput = false;
        ChunkQueue queue;
        std::thread thread;
    };

    void addLane (StreamConsumer* consumer, bool seesInput);

    void start();
    void readAll();
    void consumeAll (Lane& lane);
    void release (StreamChunk* chunk);
    void failWith (std::exception_ptr error);
    void rethrowFailure();
    void stop();

    juce::AudioFormatReader& reader;
    const Layout layout;
    const juce::int64 streamLength;

    std::unique_ptr<StreamConsumer> sinkConsumer;
    std::vector<std::unique_ptr<StreamChunk>> storage;
    std::vector<std::unique_ptr<Lane>> lanes;
    int numInputLanes = 0, numOutputLanes = 0;

    ChunkQueue idle, toProcess;
    std::atomic<bool> stopping { false };
    std::mutex failureMutex;
    std::exception_ptr failure;
    std::thread readThread;
};

/** The sink for a file: an AudioFormatWriter, plus an optional look at every
    piece before it is written. */
class WriterSink : public OutputSink
{
public:
    using Observer = std::function<void (const juce::AudioBuffer<float>& samples, int start, int numSamples,
                                         juce::int64 outputPosition)>;

    WriterSink (juce::AudioFormatWriter& writer, Observer observer = {});

    bool write (const juce::AudioBuffer<float>& samples, int start, int numSamples,
                juce::int64 outputPosition) override;

private:
    juce::AudioFormatWriter& writer;
    Observer observer;
};
} // namespace sornave::render
