#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace sornave::render
{
/** A run of consecutive samples of the processed stream. */
struct StreamChunk
{
    juce::AudioBuffer<float> samples;
    int numSamples = 0;
    juce::int64 streamPosition = 0; // of samples[0] in the processed stream
};

/** A bounded hand-over of chunks between two threads. pop() waits; after
    close() it drains what is left and then returns nothing. */
class ChunkQueue
{
public:
    void push (std::unique_ptr<StreamChunk> chunk);
    std::unique_ptr<StreamChunk> pop();
    void close();

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<StreamChunk>> chunks;
    bool closed = false;
};

/** Where the aligned output goes; called on the writing thread, in order. */
class OutputSink
{
public:
    virtual ~OutputSink() = default;

    /** Returns false when the samples could not be stored. */
    virtual bool write (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 outputPosition) = 0;
};

/** Streams a file through a processor with a fixed lookahead, on three threads.

    The processed stream is the input followed by enough silence to flush the
    lookahead, in whole blocks. One thread decodes it into chunks, the calling
    thread processes each chunk in place, and a third thread hands the part of
    every chunk that lines up with the input (stream positions latency to
    latency + input length) to the sink. The output therefore has the input's
    length, and input sample i comes out as output sample i. Chunks are
    recycled, so memory stays bounded whatever the file's length. */
class RenderPipeline
{
public:
    struct Layout
    {
        juce::int64 inputLength = 0;
        int latency = 0;
        int blockSize = 512;
        int chunkBlocks = 0;   // blocks per chunk; 0 picks about 64k samples
        int numChunks = 8;
    };

    /** Processes samples[0 .. numSamples) in place; numSamples is whole blocks. */
    using ChunkProcessor = std::function<void (juce::AudioBuffer<float>& samples, int numSamples, juce::int64 streamPosition)>;

    /** Reports output samples written so far, on the calling thread. */
    using ProgressCallback = std::function<void (juce::int64 outputSamplesDone)>;

    RenderPipeline (juce::AudioFormatReader& reader, OutputSink& sink, const Layout& layout);
    ~RenderPipeline();

    /** Runs to the end. Throws RenderFailure when the sink refused samples;
        whatever process throws passes through after the threads have stopped. */
    void run (const ChunkProcessor& process, const ProgressCallback& progress = {});

    juce::int64 getStreamLength() const noexcept { return streamLength; }

private:
    void readAll();
    void writeAll();
    void stop();

    juce::AudioFormatReader& reader;
    OutputSink& sink;
    const Layout layout;
    const juce::int64 streamLength;

    ChunkQueue idle, toProcess, toWrite;
    std::atomic<bool> stopping { false }, writeFailed { false };
    std::thread readThread, writeThread;
};

/** The sink for a file: an AudioFormatWriter, plus an optional look at every
    piece before it is written. */
class WriterSink : public OutputSink
{
public:
    using Observer = std::function<void (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 outputPosition)>;

    WriterSink (juce::AudioFormatWriter& writer, Observer observer = {});

    bool write (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 outputPosition) override;

private:
    juce::AudioFormatWriter& writer;
    Observer observer;
};
} // namespace sornave::render
