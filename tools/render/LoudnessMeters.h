#pragma once

#include "TruePeakBound.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <memory>
#include <optional>
#include <vector>

namespace sornave::render
{
/** Loudness of one stream as libebur128 measures it (EBU R 128 / ITU-R BS.1770).
    A figure is empty when the library has nothing to say: integrated loudness
    of audio that never passes the -70 LUFS gate, the true peak of digital
    silence, or a sample rate the library does not take. */
struct LoudnessFigures
{
    std::optional<double> integratedLufs;
    std::optional<double> rangeLu;
    std::optional<double> truePeakDbtp;
};

namespace detail
{
struct Ebur128Deleter
{
    void operator() (ebur128_state* state) const;
};
using Ebur128State = std::unique_ptr<ebur128_state, Ebur128Deleter>;
} // namespace detail

/** Integrated loudness and, when asked for, loudness range of a mono or
    stereo stream. Samples are handed over in order, in pieces of any length. */
class ProgramLoudnessMeter
{
public:
    enum class Measures
    {
        integrated,
        integratedAndRange
    };

    ProgramLoudnessMeter (int numChannels, double sampleRate, Measures measures);

    void add (const juce::AudioBuffer<float>& samples, int start, int numSamples);

    std::optional<double> getIntegratedLufs() const;
    std::optional<double> getRangeLu() const; // empty unless asked for

private:
    detail::Ebur128State state;
    int numChannels;
    bool measuresRange;
    std::vector<float> interleaved;
};

/** The true peak of one channel, through libebur128, which feeds only the
    stretches that can raise the peak found so far.

    The interpolator costs far more than the rest of a render, and most of any
    recording lies well below its peak. Blocks whose interpolated output cannot
    exceed the peak found so far (TruePeakBound) are left out; the library sees
    every other block with its true history, and after a left-out stretch it
    resumes only where the history it holds and the samples that replace it are
    both too quiet for the splice to matter. The figure is therefore the one
    the library gives when fed everything, to the last bit (the tests hold it
    to that). Where the library's interpolator is not the one the bound
    describes, everything is fed. */
class TruePeakMeter
{
public:
    static constexpr int blockLength = 32;

    explicit TruePeakMeter (double sampleRate);

    void add (const float* samples, int numSamples);

    /** Decides the last, incomplete block; call once after the last add(). */
    void finish();

    /** Linear: the larger of the oversampled peak and the sample peak. */
    std::optional<double> getTruePeak() const;

    /** How many samples went through the library, and how many were seen. */
    juce::int64 getSamplesFed() const noexcept { return samplesFed; }
    juce::int64 getSamplesSeen() const noexcept { return samplesSeen; }
    bool isScreening() const noexcept { return bound.has_value(); }

    /** The same meter without the screening, for comparison. */
    static TruePeakMeter feedingEverything (double sampleRate);

private:
    TruePeakMeter (double sampleRate, bool screen);

    void decideBlock (juce::int64 start, juce::int64 end);
    void feedThrough (juce::int64 end);
    void flush();
    void trimKept();
    float sampleAt (juce::int64 position) const noexcept; // 0 before the stream's start

    detail::Ebur128State state;
    std::optional<TruePeakBound> bound;

    // Samples from keptStart on, as far as they have been seen.
    std::vector<float> kept;
    juce::int64 keptStart = 0;
    juce::int64 samplesSeen = 0;
    juce::int64 decidedUntil = 0;

    bool feeding = true;
    juce::int64 fedUntil = 0;     // the library holds [.., fedUntil) as its history
    juce::int64 pendingUntil = 0; // [fedUntil, pendingUntil) is to be fed at the next flush
    juce::int64 resumeAt = 0;     // while not feeding: where feeding may start again
    double running = 0.0;         // the library's peak so far
    juce::int64 samplesFed = 0;
};

} // namespace sornave::render
