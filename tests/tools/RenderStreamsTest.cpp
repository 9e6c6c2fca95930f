/*
 * Drives ReadAheadSource and WriteBehindSink against a reader and a writer that live in memory, so
 * that order, look-ahead and failure can be checked exactly. CountingReader gives samples values
 * that tell their channel and index; CollectingWriter keeps what arrives or turns it down past a
 * set count. The tests move audio in pieces of uneven size against small chunks, so pieces start
 * and end inside chunks.
 */
#include "AudioStreams.h"
#include "RenderFailure.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace sornave::render;

namespace
{
// 270 chunks of 37 samples make 9990, which leaves 17 samples for a last chunk that is not full.
constexpr int length = 10007;

/** A reader over memory whose every sample tells its own index and channel. */
class CountingReader : public juce::AudioFormatReader
{
public:
    CountingReader() : juce::AudioFormatReader (nullptr, "counting")
    {
        sampleRate = 48000.0;
        bitsPerSample = 32;
        lengthInSamples = length;
        numChannels = 2;
        usesFloatingPointData = true;
    }

    std::atomic<juce::int64> samplesRead { 0 };

    // Sample 37 is 37.0 in channel 0 and 37.5 in channel 1. A float holds such values exactly up
    // to 10006.5, so the tests can compare for equality.
    static float valueAt (int channel, juce::int64 index) { return (float) index + (channel == 0 ? 0.0f : 0.5f); }

    // JUCE passes integer pointers even to floating-point readers, hence the cast. A null channel
    // is skipped, and samples past the end are written as zeros rather than left as they were.
    bool readSamples (int* const* dest, int numDestChannels, int startOffset, juce::int64 start, int numSamples) override
    {
        samplesRead += numSamples;
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (auto* out = reinterpret_cast<float*> (dest[ch]))
                for (int i = 0; i < numSamples; ++i)
                    out[startOffset + i] = start + i < length ? valueAt (ch, start + i) : 0.0f;
        return true;
    }
};

/** Keeps what it is given, or refuses after a number of samples. */
class CollectingWriter : public juce::AudioFormatWriter
{
public:
    // A negative limit means that nothing is refused. No output stream is passed on, since write()
    // keeps the samples itself.
    explicit CollectingWriter (juce::int64 failAfterSamples = -1)
        : juce::AudioFormatWriter (nullptr, "collecting", 48000.0, 2, 32), failAfter (failAfterSamples)
    {
        usesFloatingPointData = true;
    }

    bool write (const int** samples, int numSamples) override
    {
        // A block that would cross the limit is refused whole: with a limit of 5000 and 4995
        // samples kept, a block of 37 adds nothing.
        if (failAfter >= 0 && (juce::int64) received[0].size() + numSamples > failAfter)
            return false;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                received[ch].push_back (reinterpret_cast<const float*> (samples[ch])[i]);
        return true;
    }

    std::vector<float> received[2];
    juce::int64 failAfter;
};

// Chunk sizes that do not divide the reads or the file.
constexpr int chunkSize = 37, numChunks = 3;
const int pieceSizes[] = { 1, 50, 333, 36, 37, 38, 1000 };
} // namespace

TEST (ReadAhead, DeliversEverySampleInOrderThenSilence)
{
    CountingReader reader;
    ReadAheadSource source (reader, length, chunkSize, numChunks);

    juce::AudioBuffer<float> piece (2, 1000);
    juce::int64 position = 0;

    // Seven rounds move 1495 samples, so the loop ends at 10516, with 509 samples of silence
    // checked after the end.
    for (int round = 0; position < length + 500; ++round)
    {
        const auto n = pieceSizes[(size_t) round % std::size (pieceSizes)];
        source.read (piece, n);

        for (int i = 0; i < n; ++i, ++position)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (piece.getSample (ch, i), position < length ? CountingReader::valueAt (ch, position) : 0.0f)
                    << "channel " << ch << " position " << position;
    }
}

TEST (ReadAhead, ReadsOnlyABoundedWayAheadAndStopsWhenAbandoned)
{
    CountingReader reader;
    {
        ReadAheadSource source (reader, length, chunkSize, numChunks);
        juce::AudioBuffer<float> piece (2, 10);
        source.read (piece, 10);
        juce::Thread::sleep (50); // time enough to read the whole file, were it unbounded
    } // the destructor must not wait for space that is never freed

    // That is 148 of the 10007 samples, one chunk more than the source is given to hold.
    EXPECT_LE (reader.samplesRead.load(), (juce::int64) (numChunks + 1) * chunkSize);
}

TEST (WriteBehind, WritesEverySampleInOrder)
{
    juce::AudioBuffer<float> source (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            source.setSample (ch, i, CountingReader::valueAt (ch, i));

    CollectingWriter writer;
    juce::int64 observedUpTo = 0;
    bool observedInOrder = true;
    {
        const auto observe = [&] (const juce::AudioBuffer<float>& samples, int numSamples, juce::int64 position) {
            // Position and content are checked together: a chunk at position 37 must begin with
            // 37.5 in channel 1.
            observedInOrder = observedInOrder && position == observedUpTo
                              && samples.getSample (1, 0) == CountingReader::valueAt (1, position);
            observedUpTo = position + numSamples;
        };
        WriteBehindSink sink (writer, 2, observe, chunkSize, numChunks);
        for (int start = 0, round = 0; start < length; ++round)
        {
            const auto n = std::min (pieceSizes[(size_t) round % std::size (pieceSizes)], length - start);
            sink.write (source, start, n);
            start += n;
        }
        sink.finish();
    }

    EXPECT_TRUE (observedInOrder) << "the observer sees each chunk, in order, at its position";
    EXPECT_EQ (observedUpTo, length);

    for (int ch = 0; ch < 2; ++ch)
    {
        ASSERT_EQ ((int) writer.received[ch].size(), length);
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (writer.received[ch][(size_t) i], CountingReader::valueAt (ch, i)) << "channel " << ch << " sample " << i;
    }
}

TEST (WriteBehind, AFailedWriteIsReportedNotLost)
{
    juce::AudioBuffer<float> source (2, length);
    source.clear();

    CollectingWriter writer (5000);
    WriteBehindSink sink (writer, 2, {}, chunkSize, numChunks);

    // The refusal may surface from a later write() or from finish(), so both stand inside the try.
    try
    {
        for (int start = 0; start < length; start += 100)
            sink.write (source, start, std::min (100, length - start));
        sink.finish();
        FAIL() << "the failure was swallowed";
    }
    catch (const RenderFailure& failure)
    {
        EXPECT_EQ (failure.code, ExitCode::badOutput);
        EXPECT_TRUE (juce::String (failure.what()).contains ("writing the output failed"));
    }
}
