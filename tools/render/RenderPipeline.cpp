#include "RenderPipeline.h"
#include "RenderFailure.h"

#include <algorithm>

namespace sornave::render
{
void ChunkQueue::push (std::unique_ptr<StreamChunk> chunk)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        chunks.push_back (std::move (chunk));
    }
    changed.notify_one();
}

std::unique_ptr<StreamChunk> ChunkQueue::pop()
{
    std::unique_lock<std::mutex> lock (mutex);
    changed.wait (lock, [this] { return closed || ! chunks.empty(); });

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

//==============================================================================
namespace
{
juce::int64 wholeBlocks (juce::int64 samples, int blockSize)
{
    return (samples + blockSize - 1) / blockSize * blockSize;
}

int chunkLength (const RenderPipeline::Layout& layout)
{
    const auto blocks = layout.chunkBlocks > 0 ? layout.chunkBlocks : std::max (1, 65536 / layout.blockSize);
    return blocks * layout.blockSize;
}
} // namespace

RenderPipeline::RenderPipeline (juce::AudioFormatReader& source, OutputSink& output, const Layout& l)
    : reader (source), sink (output), layout (l),
      streamLength (l.inputLength + l.latency > 0 ? wholeBlocks (l.inputLength + l.latency, l.blockSize) : 0)
{
    const auto length = chunkLength (layout);

    for (int i = 0; i < layout.numChunks; ++i)
    {
        auto chunk = std::make_unique<StreamChunk>();
        chunk->samples.setSize ((int) reader.numChannels, length);
        idle.push (std::move (chunk));
    }

    readThread = std::thread ([this] { readAll(); });
    writeThread = std::thread ([this] { writeAll(); });
}

RenderPipeline::~RenderPipeline()
{
    stop();
}

void RenderPipeline::stop()
{
    stopping.store (true);
    idle.close();
    toProcess.close();
    toWrite.close();

    if (readThread.joinable())
        readThread.join();
    if (writeThread.joinable())
        writeThread.join();
}

void RenderPipeline::readAll()
{
    for (juce::int64 position = 0; position < streamLength && ! stopping.load();)
    {
        auto chunk = idle.pop();
        if (chunk == nullptr)
            break;

        auto& samples = chunk->samples;
        chunk->streamPosition = position;
        chunk->numSamples = (int) std::min<juce::int64> (samples.getNumSamples(), streamLength - position);

        // Input where there is some, silence after it to flush the lookahead.
        const auto fromFile = (int) std::clamp<juce::int64> (layout.inputLength - position, 0, chunk->numSamples);
        if (fromFile > 0)
            reader.read (&samples, 0, fromFile, position, true, true);
        for (int ch = 0; ch < samples.getNumChannels(); ++ch)
            samples.clear (ch, fromFile, chunk->numSamples - fromFile);

        position += chunk->numSamples;
        toProcess.push (std::move (chunk));
    }

    toProcess.close();
}

void RenderPipeline::writeAll()
{
    const auto alignedStart = (juce::int64) layout.latency;
    const auto alignedEnd = alignedStart + layout.inputLength;

    while (auto chunk = toWrite.pop())
    {
        // The part of this chunk that lines up with the input.
        const auto from = std::max (chunk->streamPosition, alignedStart);
        const auto to = std::min (chunk->streamPosition + chunk->numSamples, alignedEnd);

        if (from < to && ! stopping.load() && ! writeFailed.load())
        {
            try
            {
                if (! sink.write (chunk->samples, (int) (from - chunk->streamPosition), (int) (to - from), from - alignedStart))
                    writeFailed.store (true);
            }
            catch (...)
            {
                writeFailed.store (true);
            }
        }

        idle.push (std::move (chunk));
    }
}

void RenderPipeline::run (const ChunkProcessor& process, const ProgressCallback& progress)
{
    const auto throwIfWriteFailed = [this] {
        if (writeFailed.load())
            fail (ExitCode::badOutput, "writing the output failed (is the disk full?)");
    };

    while (auto chunk = toProcess.pop())
    {
        throwIfWriteFailed();
        process (chunk->samples, chunk->numSamples, chunk->streamPosition);

        const auto done = std::clamp<juce::int64> (chunk->streamPosition + chunk->numSamples - layout.latency, 0, layout.inputLength);
        toWrite.push (std::move (chunk));

        if (progress)
            progress (done);
    }

    // Let the writer finish what it holds, then look at how it went.
    toWrite.close();
    if (writeThread.joinable())
        writeThread.join();
    throwIfWriteFailed();
}

//==============================================================================
WriterSink::WriterSink (juce::AudioFormatWriter& w, Observer o) : writer (w), observer (std::move (o)) {}

bool WriterSink::write (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 outputPosition)
{
    if (observer)
        observer (samples, start, numSamples, outputPosition);

    return writer.writeFromAudioSampleBuffer (samples, start, numSamples);
}
} // namespace sornave::render
