/*
 * Moves file reading and writing onto threads of their own. Both classes circulate a fixed set of
 * chunks between two queues: empty chunks go to the side that fills them, filled ones to the side
 * that uses them, and then back. Memory therefore stays bounded, and a side that runs ahead waits
 * in pop(). Closing a queue is how a thread learns that no more will come.
 */
#include "AudioStreams.h"
#include "RenderFailure.h"

namespace sornave::render
{
void ChunkQueue::push (std::unique_ptr<Chunk> chunk)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        chunks.push_back (std::move (chunk));
    }
    changed.notify_one();
}

std::unique_ptr<ChunkQueue::Chunk> ChunkQueue::pop()
{
    std::unique_lock<std::mutex> lock (mutex);
    // The condition is tested again after each wake-up, and close() also ends the wait.
    changed.wait (lock, [this] { return closed || ! chunks.empty(); });

    // Empty at this point means closed as well. Chunks queued before close() are still handed out
    // first.
    if (chunks.empty())
        return nullptr;

    auto chunk = std::move (chunks.front());
    chunks.pop_front();
    return chunk;
}

void ChunkQueue::close()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closed = true;
    }
    changed.notify_all();
}

namespace
{
void fillPool (ChunkQueue& pool, int numChannels, int chunkSize, int numChunks)
{
    for (int i = 0; i < numChunks; ++i)
    {
        auto chunk = std::make_unique<ChunkQueue::Chunk>();
        chunk->samples.setSize (numChannels, chunkSize);
        pool.push (std::move (chunk));
    }
}
} // namespace

//==============================================================================
ReadAheadSource::ReadAheadSource (juce::AudioFormatReader& source, juce::int64 numSamples, int chunkSize, int numChunks)
    : reader (source), totalSamples (numSamples)
{
    fillPool (empty, (int) reader.numChannels, chunkSize, numChunks);
    // Started last, once the pool is filled and the other members are ready for the new thread.
    thread = std::thread ([this] { readAll(); });
}

ReadAheadSource::~ReadAheadSource()
{
    empty.close(); // a reader still waiting for space gives up
    filled.close();
    // The thread may still fill chunks left in the empty queue before it ends, so the reader
    // passed in must outlive this object.
    thread.join();
}

void ReadAheadSource::readAll()
{
    for (juce::int64 position = 0; position < totalSamples;)
    {
        auto chunk = empty.pop();
        if (chunk == nullptr)
            break;

        // The last chunk is usually partial: 40000 samples in chunks of 16384 give 16384, 16384
        // and 7232.
        chunk->numSamples = (int) std::min<juce::int64> (chunk->samples.getNumSamples(), totalSamples - position);
        reader.read (&chunk->samples, 0, chunk->numSamples, position, true, true);
        position += chunk->numSamples;
        filled.push (std::move (chunk));
    }

    // Lets read() see the end once it has used up the queued chunks.
    filled.close();
}

void ReadAheadSource::read (juce::AudioBuffer<float>& dest, int numSamples)
{
    int done = 0;

    while (done < numSamples)
    {
        if (current == nullptr || currentOffset == current->numSamples)
        {
            // The used chunk goes back before waiting for the next; with a pool of one, keeping it
            // would block both threads.
            if (current != nullptr)
                empty.push (std::move (current));

            current = finished ? nullptr : filled.pop();
            currentOffset = 0;

            if (current == nullptr)
            {
                finished = true;
                for (int ch = 0; ch < dest.getNumChannels(); ++ch)
                    dest.clear (ch, done, numSamples - done);
                return;
            }
        }

        // Limited by both sides: with 500 samples wanted and 200 left in the chunk, 200 are copied
        // now and 300 come from the next.
        const auto count = std::min (numSamples - done, current->numSamples - currentOffset);
        for (int ch = 0; ch < dest.getNumChannels(); ++ch)
            dest.copyFrom (ch, done, current->samples, ch, currentOffset, count);

        done += count;
        currentOffset += count;
    }
}

//==============================================================================
WriteBehindSink::WriteBehindSink (juce::AudioFormatWriter& output, int numChannels, ChunkObserver chunkObserver,
                                  int chunkSize, int numChunks)
    : writer (output), observer (std::move (chunkObserver))
{
    fillPool (empty, numChannels, chunkSize, numChunks);
    // One chunk stays with the producer, so numChunks must be at least 1 or this waits forever.
    current = empty.pop();
    thread = std::thread ([this] { writeAll(); });
}

WriteBehindSink::~WriteBehindSink()
{
    stop();
}

void WriteBehindSink::stop()
{
    // finish() and the destructor both come here; the second call finds the thread already joined.
    if (! thread.joinable())
        return;

    filled.close();
    thread.join();
}

void WriteBehindSink::writeAll()
{
    while (auto chunk = filled.pop())
    {
        // After a failure keep taking chunks, so the producer never blocks.
        if (! failed.load())
        {
            try
            {
                // The observer runs inside the try as well: an exception leaving the thread
                // function would end the program, so it counts as a failed write.
                if (observer)
                    observer (chunk->samples, chunk->numSamples, writtenPosition);

                if (! writer.writeFromAudioSampleBuffer (chunk->samples, 0, chunk->numSamples))
                    failed.store (true);
            }
            catch (...)
            {
                failed.store (true);
            }
        }

        writtenPosition += chunk->numSamples;

        // Reset before reuse, because write() appends at numSamples.
        chunk->numSamples = 0;
        empty.push (std::move (chunk));
    }
}

void WriteBehindSink::throwIfFailed() const
{
    if (failed.load())
        fail (ExitCode::badOutput, "writing the output failed (is the disk full?)");
}

void WriteBehindSink::write (const juce::AudioBuffer<float>& source, int start, int numSamples)
{
    while (numSamples > 0)
    {
        const auto count = std::min (numSamples, current->samples.getNumSamples() - current->numSamples);
        for (int ch = 0; ch < current->samples.getNumChannels(); ++ch)
            current->samples.copyFrom (ch, current->numSamples, source, ch, start, count);

        current->numSamples += count;
        start += count;
        numSamples -= count;

        // Only full chunks are handed over, so a failed write shows up here when a chunk fills, or
        // else in finish(). The pop() then waits if the writing thread has not yet returned a
        // chunk.
        if (current->numSamples == current->samples.getNumSamples())
        {
            throwIfFailed();
            filled.push (std::move (current));
            current = empty.pop();
        }
    }
}

void WriteBehindSink::finish()
{
    // Only this call queues a partly filled chunk; the destructor alone drops it. Afterwards
    // current may be null, so no write() may follow.
    if (current != nullptr && current->numSamples > 0)
        filled.push (std::move (current));

    stop();
    // Checked after the join, so that a failure in the very last chunk is seen too.
    throwIfFailed();
}
} // namespace sornave::render
