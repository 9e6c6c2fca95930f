#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>
#include <vector>

namespace sornave::render::testing
{
/** A fresh folder under the system's temporary folder, removed afterwards. */
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }
    const juce::File& get() const noexcept { return folder; }

    /** Paths of everything inside, relative and at any depth, hidden files included, sorted. */
    juce::StringArray listing() const;

private:
    juce::File folder;
};

struct RunResult
{
    int exitCode = -1;
    juce::String output; // stdout or stderr, as asked for
};

enum class Capture
{
    standardError,
    standardOutput
};

/** The built sornave-render and its arguments as execv takes them. */
class ProgramArguments
{
public:
    explicit ProgramArguments (const juce::StringArray& arguments);
    char* const* get() noexcept { return pointers.data(); }

private:
    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

/** Runs the built sornave-render with the arguments and waits for it. */
RunResult runRenderer (const juce::StringArray& arguments, Capture capture = Capture::standardError);

struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 0;
    juce::String formatName;
};

/** Writes WAV, AIFF or FLAC, chosen by the file's extension. */
void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits = 24);
LoadedAudio readAudio (const juce::File& file);

/** A harmonic, voice-like tone per phrase at a set RMS level, with pauses. */
struct Phrase
{
    float rmsDb;
    double seconds;
    double pauseAfterSeconds;
};

struct PhraseSignal
{
    juce::AudioBuffer<float> samples;
    std::vector<juce::Range<int>> phraseRanges; // sample ranges of the phrases
};

PhraseSignal makePhrases (double sampleRate, int numChannels, const std::vector<Phrase>& phrases,
                          double leadInSeconds = 0.3);

/** RMS over all channels of samples [range), in dBFS (-200 for silence). */
float rmsDb (const juce::AudioBuffer<float>& samples, juce::Range<int> range);

/** The last `seconds` of a range, where the rider has settled. */
juce::Range<int> tailOf (juce::Range<int> range, double seconds, double sampleRate);

juce::var readJson (const juce::File& file);
} // namespace sornave::render::testing
