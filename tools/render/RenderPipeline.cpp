/*
 * Moves a file's samples from a decoding thread, through the caller's processor, to consumers on
 * threads of their own, in a fixed set of recycled chunks. The constructor starts the threads, so
 * decoding begins before run() is called. readAll() takes a chunk from idle, fills it and queues
 * it for the input lanes and for run(), which processes it and passes it to the output lanes; the
 * last holder to let go puts it back in idle. The first failure on a worker thread is stored, and
 * run() rethrows it after joining the threads.
 */
#include "RenderPipeline.h"
#include "RenderFailure.h"

#include <algorithm>

#include <pthread.h>

namespace sornave::render
{
void ChunkQueue::push (StreamChunk* chunk)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        chunks.push_back (chunk);
    }
    changed.notify_one();
}

StreamChunk* ChunkQueue::pop()
{
    std::unique_lock<std::mutex> lock (mutex);
    changed.wait (lock, [this] { return closed || ! chunks.empty(); });

    // Empty here means closed as well, so null marks the end; chunks queued before close() are
    // still handed out first.
    if (chunks.empty())
        return nullptr;

    auto* chunk = chunks.front();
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

//==============================================================================
namespace
{
juce::int64 wholeBlocks (juce::int64 samples, int blockSize)
{
    // Rounds up by integer division: 1000 samples in blocks of 512 give 1511 / 512 = 2 blocks,
    // 1024 samples, and 1024 stays 1024.
    return (samples + blockSize - 1) / blockSize * blockSize;
}

int chunkLength (const RenderPipeline::Layout& layout)
{
    const auto blocks = layout.chunkBlocks > 0 ? layout.chunkBlocks : std::max (1, 65536 / layout.blockSize);
    return blocks * layout.blockSize;
}
} // namespace

// The consumers are kept as plain pointers, so they must outlive the pipeline. An input of 1000
// samples with latency 100 and blocks of 512 makes a stream of 1536.
RenderPipeline::RenderPipeline (juce::AudioFormatReader& source, const Layout& l, Consumers consumers)
    : reader (source),
      layout (l),
      streamLength (l.inputLength + l.latency > 0 ? wholeBlocks (l.inputLength + l.latency, l.blockSize) : 0)
{
    for (auto* consumer : consumers.input)
        addLane (consumer, true);
    for (auto* consumer : consumers.output)
        addLane (consumer, false);

    start();
}

RenderPipeline::RenderPipeline (juce::AudioFormatReader& source, OutputSink& sink, const Layout& l)
    : reader (source),
      layout (l),
      streamLength (l.inputLength + l.latency > 0 ? wholeBlocks (l.inputLength + l.latency, l.blockSize) : 0),
      sinkConsumer (std::make_unique<SinkConsumer> (sink))
{
    addLane (sinkConsumer.get(), false);
    start();
}

void RenderPipeline::addLane (StreamConsumer* consumer, bool seesInput)
{
    // Input lanes come first: the reader hands chunks to lanes[0 .. numInputLanes).
    jassert (! seesInput || numOutputLanes == 0);

    auto lane = std::make_unique<Lane>();
    lane->consumer = consumer;
    lane->seesInput = seesInput;
    lanes.push_back (std::move (lane));
    ++(seesInput ? numInputLanes : numOutputLanes);
}

void RenderPipeline::start()
{
    const auto length = chunkLength (layout);

    // These are the only chunks there are. Once they are all in use the reader waits in
    // idle.pop(), which is what bounds the memory.
    for (int i = 0; i < layout.numChunks; ++i)
    {
        auto chunk = std::make_unique<StreamChunk>();
        chunk->samples.setSize ((int) reader.numChannels, length);
        if (numInputLanes > 0)
            chunk->input.setSize ((int) reader.numChannels, length);
        idle.push (chunk.get());
        storage.push_back (std::move (chunk));
    }

    // Named, so that a profiler tells the stages apart.
    for (size_t i = 0; i < lanes.size(); ++i)
        lanes[i]->thread = std::thread ([this, l = lanes[i].get(), i] {
            ::pthread_setname_np (::pthread_self(),
                                  ((l->seesInput ? "render-in-" : "render-out-") + std::to_string (i)).c_str());
            consumeAll (*l);
        });
    readThread = std::thread ([this] {
        ::pthread_setname_np (::pthread_self(), "render-read");
        readAll();
    });
}

RenderPipeline::~RenderPipeline() { stop(); }

// Also covers a pipeline whose run() threw or was never called: the output lanes' queues are then
// still open, and joining without closing them would wait forever.
void RenderPipeline::stop()
{
    // Set before the queues close, since a closed queue still hands out its remaining chunks and
    // the flag is what makes the threads give up on them.
    stopping.store (true);
    idle.close();
    toProcess.close();
    for (auto& lane : lanes)
        lane->queue.close();

    if (readThread.joinable())
        readThread.join();
    for (auto& lane : lanes)
        if (lane->thread.joinable())
            lane->thread.join();
}

void RenderPipeline::failWith (std::exception_ptr error)
{
    {
        const std::lock_guard<std::mutex> lock (failureMutex);
        if (failure == nullptr)
            failure = error;
    }

    // Wake the reader and the processing thread; the consumers drain their
    // queues without looking at what is in them.
    stopping.store (true);
    idle.close();
    toProcess.close();
}

void RenderPipeline::rethrowFailure()
{
    std::exception_ptr error;
    {
        const std::lock_guard<std::mutex> lock (failureMutex);
        error = failure;
    }
    if (error != nullptr)
        std::rethrow_exception (error);
}

void RenderPipeline::release (StreamChunk* chunk)
{
    // fetch_sub returns the count before the decrement, so exactly one holder sees 1 and recycles
    // the chunk.
    if (chunk->holders.fetch_sub (1) == 1)
        idle.push (chunk);
}

void RenderPipeline::readAll()
{
    try
    {
        for (juce::int64 position = 0; position < streamLength && ! stopping.load();)
        {
            auto* chunk = idle.pop();
            if (chunk == nullptr)
                break;

            auto& samples = chunk->samples;
            chunk->streamPosition = position;
            chunk->numSamples = (int) std::min<juce::int64> (samples.getNumSamples(), streamLength - position);

            // Input where there is some, silence after it to flush the lookahead.
            const auto fromFile = (int) std::clamp<juce::int64> (layout.inputLength - position, 0, chunk->numSamples);
            if (fromFile > 0)
                reader.read (&samples, 0, fromFile, position, true, true);
            // A recycled chunk still holds old samples. With 1000 input samples in a chunk of
            // 1536, the last 536 are cleared.
            for (int ch = 0; ch < samples.getNumChannels(); ++ch)
                samples.clear (ch, fromFile, chunk->numSamples - fromFile);

            // Copied before the hand-over, because run() overwrites samples in place while the
            // input lanes read. Beyond fromFile the copy keeps stale data, which consumeAll() does
            // not pass on.
            if (numInputLanes > 0)
                for (int ch = 0; ch < samples.getNumChannels(); ++ch)
                    chunk->input.copyFrom (ch, 0, samples, ch, 0, fromFile);

            // The input lanes and the processing thread each hold it.
            chunk->holders.store (numInputLanes + 1);
            // The count is complete before the first push: a lane may release the chunk at once,
            // and a lower count could recycle it while others still need it.
            for (int i = 0; i < numInputLanes; ++i)
                lanes[(size_t) i]->queue.push (chunk);

            position += chunk->numSamples;
            toProcess.push (chunk);
        }
    }
    catch (...)
    {
        failWith (std::current_exception());
    }

    toProcess.close();
    for (int i = 0; i < numInputLanes; ++i)
        lanes[(size_t) i]->queue.close();
}

void RenderPipeline::consumeAll (Lane& lane)
{
    // With latency 100 and 1000 input samples, the output lanes want stream positions 100 to 1100.
    // From a chunk covering 0 to 1536 they get start 100, 1000 samples, position 0.
    const auto alignedStart = (juce::int64) layout.latency;
    const auto alignedEnd = alignedStart + layout.inputLength;

    while (auto* chunk = lane.queue.pop())
    {
        if (! stopping.load())
        {
            try
            {
                if (lane.seesInput)
                {
                    const auto to = std::min (chunk->streamPosition + chunk->numSamples, layout.inputLength);
                    if (chunk->streamPosition < to)
                        lane.consumer->consume (chunk->input, 0, (int) (to - chunk->streamPosition),
                                                chunk->streamPosition);
                }
                else
                {
                    // The part of this chunk that lines up with the input.
                    const auto from = std::max (chunk->streamPosition, alignedStart);
                    const auto to = std::min (chunk->streamPosition + chunk->numSamples, alignedEnd);
                    if (from < to)
                        lane.consumer->consume (chunk->samples, (int) (from - chunk->streamPosition), (int) (to - from),
                                                from - alignedStart);
                }
            }
            catch (...)
            {
                failWith (std::current_exception());
            }
        }

        release (chunk);
    }

    // finish() is skipped after a failure, so a consumer cannot count on it being called.
    if (! stopping.load())
    {
        try
        {
            lane.consumer->finish();
        }
        catch (...)
        {
            failWith (std::current_exception());
        }
    }
}

void RenderPipeline::run (const ChunkProcessor& process, const ProgressCallback& progress,
                          const ProcessingDone& processingDone)
{
    while (auto* chunk = toProcess.pop())
    {
        if (stopping.load())
        {
            release (chunk);
            break;
        }

        try
        {
            process (chunk->samples, chunk->numSamples, chunk->streamPosition);
        }
        catch (...)
        {
            release (chunk);
            throw; // the destructor stops the threads
        }

        // Worked out before the release, after which the reader may refill the chunk. Output lags
        // by the latency: a chunk ending at 1536 with latency 100 gives 1436, held to an input
        // length of 1000.
        const auto done =
            std::clamp<juce::int64> (chunk->streamPosition + chunk->numSamples - layout.latency, 0, layout.inputLength);

        // The output lanes take over this thread's hold.
        chunk->holders.fetch_add (numOutputLanes);
        // The added holds come before the pushes and before this thread's own release, so the
        // count cannot reach zero while a lane has yet to see the chunk.
        for (int i = numInputLanes; i < (int) lanes.size(); ++i)
            lanes[(size_t) i]->queue.push (chunk);
        release (chunk);

        if (progress)
            progress (done);
    }

    // Let every consumer finish what it holds, then look at how it went.
    for (int i = numInputLanes; i < (int) lanes.size(); ++i)
        lanes[(size_t) i]->queue.close();

    if (processingDone && ! stopping.load())
        processingDone();

    // A consumer can still fail in its last pieces or in finish(), so the failure is read only
    // after the joins.
    if (readThread.joinable())
        readThread.join();
    for (auto& lane : lanes)
        if (lane->thread.joinable())
            lane->thread.join();

    rethrowFailure();
}

//==============================================================================
void SinkConsumer::consume (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 position)
{
    if (! sink.write (samples, start, numSamples, position))
        fail (ExitCode::badOutput, "writing the output failed (is the disk full?)");
}

WriterSink::WriterSink (juce::AudioFormatWriter& w, Observer o)
    : writer (w),
      observer (std::move (o))
{}

// The position goes only to the observer; the writer appends, so pieces must arrive in order and
// without gaps, as a lane delivers them.
bool WriterSink::write (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 outputPosition)
{
    if (observer)
        observer (samples, start, numSamples, outputPosition);

    return writer.writeFromAudioSampleBuffer (samples, start, numSamples);
}
} // namespace sornave::render
