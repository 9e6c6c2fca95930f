#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sornave::render
{
/** Sequential input for the renderer. */
class InputSource
{
public:
    virtual ~InputSource() = default;

    /** Fills dest[0 .. numSamples) with the next samples; silence past the end. */
    virtual void read (juce::AudioBuffer<float>& dest, int numSamples) = 0;
};

/** A bounded hand-over of chunks between two threads. pop() waits; after
    close() it drains what is left and then returns nothing. */
class ChunkQueue
{
public:
    struct Chunk
    {
        juce::AudioBuffer<float> samples;
        int numSamples = 0;
    };

    void push (std::unique_ptr<Chunk> chunk);
    std::unique_ptr<Chunk> pop();
    void close();

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Chunk>> chunks;
    bool closed = false;
};

/** Reads the file ahead of the processor on a thread of its own, so that
    decoding overlaps with processing. */
class ReadAheadSource : public InputSource
{
public:
    ReadAheadSource (juce::AudioFormatReader& reader, juce::int64 numSamples,
                     int chunkSize = 16384, int numChunks = 8);
    ~ReadAheadSource() override;

    void read (juce::AudioBuffer<float>& dest, int numSamples) override;

private:
    void readAll();

    juce::AudioFormatReader& reader;
    const juce::int64 totalSamples;
    ChunkQueue empty, filled;
    std::unique_ptr<ChunkQueue::Chunk> current;
    int currentOffset = 0;
    bool finished = false;
    std::thread thread;
};

/** Writes the output behind the processor on a thread of its own. A failed
    write is never lost: the next write() or finish() throws RenderFailure. */
class WriteBehindSink
{
public:
    /** Sees every chunk, in order, on the writing thread, before it is written. */
    using ChunkObserver = std::function<void (const juce::AudioBuffer<float>& samples, int numSamples, juce::int64 position)>;

    WriteBehindSink (juce::AudioFormatWriter& writer, int numChannels, ChunkObserver observer = {},
                     int chunkSize = 16384, int numChunks = 8);
    ~WriteBehindSink();

    void write (const juce::AudioBuffer<float>& source, int start, int numSamples);

    /** Writes what is left and waits for it; throws if any write failed. */
    void finish();

private:
    void writeAll();
    void throwIfFailed() const;
    void stop();

    juce::AudioFormatWriter& writer;
    ChunkObserver observer;
    juce::int64 writtenPosition = 0; // of the writing thread
    ChunkQueue empty, filled;
    std::unique_ptr<ChunkQueue::Chunk> current;
    std::atomic<bool> failed { false };
    std::thread thread;
};
} // namespace sornave::render
