#pragma once

#include <optional>

namespace sornave::render
{
/** An upper bound on what libebur128's true-peak interpolator can output for a
    stretch of audio, from two cheap figures of the stretch: its largest
    magnitude and its largest step between neighbouring samples.

    libebur128 oversamples with a polyphase FIR (a Hann-windowed sinc, 49 taps,
    4 phases below 96 kHz, 2 phases below 192 kHz, none above). Each output is a
    weighted sum of the `historyLength` newest input samples, so

        |y| <= min (L1 * peak,  max over phases (|DC| * peak + S1 * step))

    where L1 is the largest sum of absolute weights of a phase, DC a phase's
    sum of weights and S1 the sum of |weight| times the distance from that
    phase's largest weight. (Writing each sample as the one under the largest
    weight plus the steps in between gives the second form; it is the tight one
    for smooth material such as speech.)

    The weights are those of the library's published design. forSampleRate()
    checks them against the library itself, by feeding it an impulse and a
    constant, and gives nothing when the library does not behave as described:
    the caller then measures everything. */
struct TruePeakBound
{
    int historyLength = 0; // input samples each output depends on (the newest included)
    double l1 = 1.0;       // largest sum of |weights| of a phase; 1 without oversampling

    struct Phase
    {
        double dc = 1.0; // |sum of weights|
        double s1 = 0.0; // sum of |weight| * distance from the largest weight
    };
    Phase phases[4];
    int numPhases = 1;

    /** The bound for a stretch whose largest magnitude is peak and whose
        largest step between neighbours is step, with a margin for the
        library's float rounding. */
    double of (double peak, double step) const noexcept;

    /** The bound from peak alone: what any samples can reach after a splice
        (where the step across the splice is not a step of the signal). */
    double ofPeakOnly (double peak) const noexcept;

    /** The bound for this rate, checked against the library; empty when the
        library's interpolator differs from the design above. */
    static std::optional<TruePeakBound> forSampleRate (unsigned long sampleRate);
};
} // namespace sornave::render
