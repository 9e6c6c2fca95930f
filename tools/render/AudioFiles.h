#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace sornave::render
{
/** The file formats the renderer reads and writes (WAV, AIFF and, where libFLAC
    is linked, FLAC) and the checks that go with opening them. */
class AudioFiles
{
public:
    AudioFiles();

    /** Opens INPUT; throws RenderFailure (badInput) with a readable reason. */
    std::unique_ptr<juce::AudioFormatReader> openInput (const juce::File& file);

    /** The format that produced the reader, so the output can use the same one. */
    juce::AudioFormat& formatOf (const juce::AudioFormatReader& reader);

    /** Throws RenderFailure (badOutput) unless the file's extension belongs to
        the format: writing WAV data into "x.flac" would mislead every later reader. */
    void checkExtensionMatches (juce::AudioFormat& format, const juce::File& output) const;

    /** A writer into file (usually a staging file); throws RenderFailure (badOutput). */
    std::unique_ptr<juce::AudioFormatWriter> createWriter (juce::AudioFormat& format, const juce::File& file,
                                                           double sampleRate, int numChannels, int bitDepth);

    juce::String formatNames() const;

private:
    juce::AudioFormatManager manager;
};
} // namespace sornave::render
