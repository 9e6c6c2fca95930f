/*
 * Makes test signals of known level, stores them as audio files, runs the renderer as a child
 * process, and reads its audio and JSON back for measuring. makePhrases() returns the sample
 * ranges that tailOf() and rmsDb() later take, so input and output can be compared over the same
 * stretch. Problems met on the way are recorded as GoogleTest failures and not thrown, so a caller
 * may go on with an empty result.
 */
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace sornave::render::testing
{
ScratchFolder::ScratchFolder()
{
    // Test processes run in parallel: the name carries the process id, and
    // mkdir itself decides between two that picked the same random suffix.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::Random random;

    for (;;)
    {
        folder = temp.getChildFile ("sornave-render-test-" + juce::String (::getpid()) + "-"
                                    + juce::String::toHexString (random.nextInt()));
        // Mode 0700 leaves the folder to its owner. A name already taken gives EEXIST and another
        // round; other errors end the loop.
        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            return;

        if (errno != EEXIST)
        {
            ADD_FAILURE() << "cannot create " << folder.getFullPathName() << ": " << std::strerror (errno);
            return;
        }
    }
}

ScratchFolder::~ScratchFolder()
{
    // SORNAVE_KEEP_TEST_FILES=1 keeps the files of a run for a closer look.
    if (std::getenv ("SORNAVE_KEEP_TEST_FILES") == nullptr)
        folder.deleteRecursively();
    else
        std::printf ("kept %s\n", folder.getFullPathName().toRawUTF8());
}

juce::StringArray ScratchFolder::listing() const
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                            juce::File::findFilesAndDirectories)) // hidden files too
        names.add (entry.getFile().getRelativePathFrom (folder));
    // A case-sensitive sort, so that the list does not depend on the order in which the file
    // system gives its entries.
    names.sort (false);
    return names;
}

// The pointers refer to the strings in storage, so all strings are added before the first pointer
// is taken: a growing vector would move them. The object must outlive the use of get(), and the
// closing null ends the list for execv.
ProgramArguments::ProgramArguments (const juce::StringArray& arguments)
    : storage { SORNAVE_RENDER_EXECUTABLE }
{
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());
    for (auto& s : storage)
        pointers.push_back (s.data());
    pointers.push_back (nullptr);
}

RunResult runRenderer (const juce::StringArray& arguments, Capture capture)
{
    juce::StringArray command { SORNAVE_RENDER_EXECUTABLE };
    command.addArray (arguments);

    juce::ChildProcess process;
    const auto flags =
        capture == Capture::standardError ? juce::ChildProcess::wantStdErr : juce::ChildProcess::wantStdOut;

    RunResult result;
    if (! process.start (command, flags))
    {
        ADD_FAILURE() << "could not start " << SORNAVE_RENDER_EXECUTABLE;
        return result;
    }

    // Read to the end before waiting: a child that fills the pipe would otherwise block and never
    // exit.
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

namespace
{
std::unique_ptr<juce::AudioFormat> formatFor (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".aif" || extension == ".aiff")
        return std::make_unique<juce::AiffAudioFormat>();
    if (extension == ".flac")
        return std::make_unique<juce::FlacAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}
} // namespace

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits)
{
    // A FileOutputStream adds to the end of an existing file, so the old one goes first.
    file.deleteFile();
    auto format = formatFor (file);
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk()) << file.getFullPathName();

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bits, {}, 0));
    ASSERT_NE (writer, nullptr) << file.getFullPathName();
    // The writer owns the stream from here. Released any earlier, the stream would leak when no
    // writer is made.
    stream.release();

    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()));
}

LoadedAudio readAudio (const juce::File& file)
{
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));

    LoadedAudio loaded;
    if (reader == nullptr)
    {
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
        return loaded;
    }

    loaded.sampleRate = reader->sampleRate;
    loaded.bitsPerSample = (int) reader->bitsPerSample;
    loaded.formatName = reader->getFormatName();
    loaded.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&loaded.samples, 0, (int) reader->lengthInSamples, 0, true, true);
    return loaded;
}

// Lays the phrases out one after another, with the same signal in every channel. At 16 kHz, a
// lead-in of 0.3 s, a phrase of 2 s and a pause of 0.5 s put the first range at [4800, 36800) and
// the next start at 44800.
PhraseSignal makePhrases (double sampleRate, int numChannels, const std::vector<Phrase>& phrases, double leadInSeconds)
{
    auto total = leadInSeconds;
    for (const auto& p : phrases)
        total += p.seconds + p.pauseAfterSeconds;

    PhraseSignal signal;
    signal.samples.setSize (numChannels, (int) std::ceil (total * sampleRate));
    signal.samples.clear();

    auto position = (int) std::round (leadInSeconds * sampleRate);

    for (const auto& phrase : phrases)
    {
        const auto length = (int) std::round (phrase.seconds * sampleRate);
        const auto fade = (int) (0.01 * sampleRate);
        std::vector<float> tone ((size_t) length);

        // A 160 Hz voice-like tone with falling harmonics and a slow wobble.
        double sumOfSquares = 0.0;
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / sampleRate;
            const auto f0 = 160.0 * (1.0 + 0.02 * std::sin (2.0 * juce::MathConstants<double>::pi * 5.0 * t));
            double value = 0.0;
            for (int harmonic = 1; harmonic <= 6; ++harmonic)
                value += std::sin (2.0 * juce::MathConstants<double>::pi * f0 * harmonic * t + harmonic) / harmonic;

            // Ramps of 10 ms, 160 samples at 16 kHz, soften both edges; the first and last samples
            // are zero.
            const auto envelope = std::min ({ 1.0, (double) i / fade, (double) (length - 1 - i) / fade });
            tone[(size_t) i] = (float) (value * envelope);
            sumOfSquares += value * value * envelope * envelope;
        }

        // The level is measured with the ramps included, so the whole range has the wanted RMS:
        // for -20 dB the gain is 0.1, and a tone measured at 0.8 is scaled by 0.125.
        const auto scale =
            (float) (juce::Decibels::decibelsToGain ((double) phrase.rmsDb) / std::sqrt (sumOfSquares / length));
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < length; ++i)
                signal.samples.setSample (ch, position + i, tone[(size_t) i] * scale);

        signal.phraseRanges.push_back ({ position, position + length });
        position += length + (int) std::round (phrase.pauseAfterSeconds * sampleRate);
    }

    return signal;
}

// Works on the mean square, so the factor is 10 and not 20: a mean of 0.01 gives -20 dB. An empty
// range divides zero by zero, and the resulting NaN fails the comparison and gives -200 as well.
float rmsDb (const juce::AudioBuffer<float>& samples, juce::Range<int> range)
{
    double sum = 0.0;
    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
        for (int i = range.getStart(); i < range.getEnd(); ++i)
            sum += (double) samples.getSample (ch, i) * samples.getSample (ch, i);

    const auto mean = sum / ((double) samples.getNumChannels() * range.getLength());
    return mean > 0.0 ? (float) (10.0 * std::log10 (mean)) : -200.0f;
}

// At 16 kHz the last 0.5 s of [4800, 36800) is [28800, 36800). The start is not clamped, so
// `seconds` should not exceed the range.
juce::Range<int> tailOf (juce::Range<int> range, double seconds, double sampleRate)
{
    return range.withStart (range.getEnd() - (int) std::round (seconds * sampleRate));
}

juce::var readJson (const juce::File& file)
{
    juce::var parsed;
    const auto result = juce::JSON::parse (file.loadFileAsString(), parsed);
    // EXPECT and not ASSERT, which returns without a value and so cannot stand in a function that
    // has a result.
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return parsed;
}
} // namespace sornave::render::testing
