/*
 * Opens input files and creates writers through one juce::AudioFormatManager, turning problems
 * into fail() calls with an exit code and a readable reason. The intended path is openInput, then
 * formatOf on its reader, then checkExtensionMatches and createWriter with that format, so that
 * the output keeps the input's format.
 */
#include "AudioFiles.h"
#include "RenderFailure.h"

namespace sornave::render
{
namespace
{
juce::String shortName (const juce::AudioFormat& format)
{
    // JUCE names them "WAV file", "AIFF file", "FLAC file".
    return format.getFormatName().upToFirstOccurrenceOf (" file", false, true);
}
} // namespace

AudioFiles::AudioFiles()
{
    // The manager takes ownership of the formats. The flag marks WAV as its default format.
    manager.registerFormat (new juce::WavAudioFormat(), true);
    manager.registerFormat (new juce::AiffAudioFormat(), false);
#if JUCE_USE_FLAC
    manager.registerFormat (new juce::FlacAudioFormat(), false);
#endif
}

juce::String AudioFiles::formatNames() const
{
    juce::StringArray names;
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
        names.add (shortName (*manager.getKnownFormat (i)));

    // With fewer than two names there is nothing to put "or" between.
    if (names.size() < 2)
        return names.joinIntoString ("");

    // The last name is split off to follow "or": WAV, AIFF, FLAC becomes "WAV, AIFF or FLAC".
    const auto last = names[names.size() - 1];
    names.remove (names.size() - 1);
    return names.joinIntoString (", ") + " or " + last;
}

std::unique_ptr<juce::AudioFormatReader> AudioFiles::openInput (const juce::File& file)
{
    const auto path = file.getFullPathName();

    // Directories are tested first because existsAsFile() is false for them too and would report
    // "no such file".
    if (file.isDirectory())
        fail (ExitCode::badInput, "cannot read '" + path + "': it is a directory");
    if (! file.existsAsFile())
        fail (ExitCode::badInput, "cannot read '" + path + "': no such file");
    if (! file.hasReadAccess())
        fail (ExitCode::badInput, "cannot read '" + path + "': permission denied");

    std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));

    if (reader == nullptr)
        fail (ExitCode::badInput, "cannot read '" + path + "': not a " + formatNames() + " file, or damaged");

    // A length of zero passes: an empty file is valid input.
    if (reader->numChannels < 1 || reader->sampleRate <= 0.0 || reader->lengthInSamples < 0)
        fail (ExitCode::badInput, "cannot read '" + path + "': the file's header is invalid");

    return reader;
}

juce::AudioFormat& AudioFiles::formatOf (const juce::AudioFormatReader& reader)
{
    // The reader does not point back to its format, so the two are matched by name. The reference
    // returned belongs to the manager and is valid only as long as this object lives.
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
        if (manager.getKnownFormat (i)->getFormatName() == reader.getFormatName())
            return *manager.getKnownFormat (i);

    fail (ExitCode::internal, "no writer for the input's format " + reader.getFormatName());
}

void AudioFiles::checkExtensionMatches (juce::AudioFormat& format, const juce::File& output) const
{
    if (format.canHandleFile (output))
        return;

    fail (ExitCode::badOutput,
          "'" + output.getFullPathName() + "' must end in " + format.getFileExtensions().joinIntoString (" or ")
              + ": the output keeps the input's format (" + shortName (format) + ")");
}

std::unique_ptr<juce::AudioFormatWriter> AudioFiles::createWriter (juce::AudioFormat& format, const juce::File& file,
                                                                   double sampleRate, int numChannels, int bitDepth)
{
    // Checked before the stream is made, so that an unsupported bit depth does not leave a new
    // file behind.
    if (! format.getPossibleBitDepths().contains (bitDepth))
        fail (ExitCode::badOutput, shortName (format) + " cannot be written at " + juce::String (bitDepth) + " bits");

    // A large buffer keeps the write calls few; the file is written in one pass.
    auto stream = std::make_unique<juce::FileOutputStream> (file, 1 << 20);

    if (stream->failedToOpen())
        fail (ExitCode::badOutput,
              "cannot write '" + file.getParentDirectory().getFullPathName()
                  + "': " + stream->getStatus().getErrorMessage());

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels, bitDepth, {}, 0));

    // On failure the stream still belongs to the unique_ptr, which closes it as fail() throws.
    // Only a writer that exists may take it over.
    if (writer == nullptr)
        fail (ExitCode::badOutput,
              shortName (format) + " cannot be written with " + juce::String (numChannels) + " channels at "
                  + juce::String (sampleRate) + " Hz, " + juce::String (bitDepth) + " bits");

    stream.release(); // the writer owns it now
    return writer;
}
} // namespace sornave::render
