/*
 * Derives the true-peak bound from a rebuilt copy of libebur128's interpolator. designFor()
 * computes the filter weights, libraryMatchesDesign() compares them with what the library really
 * reports, and forSampleRate() reduces them to a few sums per phase. After that, of() and
 * ofPeakOnly() need just a few multiplications and no library state.
 */
#include "TruePeakBound.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace sornave::render
{
namespace
{
// The library's float output and double sums stay far inside this.
constexpr double roundingMargin = 1.0 + 1.0e-6;

/** The interpolator's design: one weight per (phase, age of the input sample). */
struct Design
{
    int factor = 1;
    int historyLength = 1;
    std::vector<std::vector<double>> weights; // [phase][age], 0 where the design has no tap
};

int oversamplingFactor (unsigned long sampleRate) { return sampleRate < 96000 ? 4 : sampleRate < 192000 ? 2 : 1; }

// Deals the taps out in turn: tap j belongs to phase j % factor and age j / factor. With factor 4
// the centre tap 24 lands in phase 0 at age 6.
Design designFor (unsigned long sampleRate)
{
    constexpr int taps = 49;
    constexpr double ignoredBelow = 0.000001;

    Design design;
    design.factor = oversamplingFactor (sampleRate);

    if (design.factor == 1)
    {
        // Without oversampling the output is the input, so the bound comes down to the peak and
        // the rounding margin.
        design.weights = { { 1.0 } };
        return design;
    }

    const auto factor = design.factor;
    design.historyLength = (taps + factor - 1) / factor;
    design.weights.assign ((size_t) factor, std::vector<double> ((size_t) design.historyLength, 0.0));

    for (int j = 0; j < taps; ++j)
    {
        const auto m = (double) j - (double) (taps - 1) / 2.0;
        // The sinc is 0/0 at its centre, where its limit 1 is used. Its zeros fall on the other
        // taps of the centre's phase, so that phase just passes a sample through.
        auto c = std::abs (m) > ignoredBelow ? std::sin (m * M_PI / factor) / (m * M_PI / factor) : 1.0;
        c *= 0.5 * (1.0 - std::cos (2.0 * M_PI * j / (taps - 1)));

        if (std::abs (c) > ignoredBelow)
            design.weights[(size_t) (j % factor)][(size_t) (j / factor)] = c;
    }

    // Ages no phase uses do not count as history.
    while (design.historyLength > 1)
    {
        // The Hann window is zero at the last tap. With factor 4 that tap alone has age 12, so the
        // history shrinks from 13 to 12.
        const auto age = (size_t) design.historyLength - 1;
        if (std::any_of (design.weights.begin(), design.weights.end(), [age] (const auto& w) { return w[age] != 0.0; }))
            break;
        --design.historyLength;
    }
    for (auto& w : design.weights)
        w.resize ((size_t) design.historyLength);

    return design;
}

struct StateDeleter
{
    // The library wants the address of the pointer, which it sets to null; here that is only the
    // local copy.
    void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
};
using State = std::unique_ptr<ebur128_state, StateDeleter>;

/** What the library reports as the true peak of each call, one call per frame
    for the impulse and one call for the whole step. */
bool libraryMatchesDesign (const Design& design, unsigned long sampleRate)
{
    // The tolerance is absolute up to an expected value of 1 and relative above it.
    const auto close = [] (double measured, double expected) {
        return std::abs (measured - expected) <= 1.0e-6 * std::max (1.0, std::abs (expected));
    };
    // A failed query gives -1, which can match no expected value because those are zero or more.
    const auto peakOfLastCall = [] (ebur128_state* state) {
        double peak = -1.0;
        return ebur128_prev_true_peak (state, 0, &peak) == EBUR128_SUCCESS ? peak : -1.0;
    };

    // An impulse: every later frame shows the largest weight of that age.
    {
        State state (ebur128_init (1, sampleRate, EBUR128_MODE_TRUE_PEAK));
        if (state == nullptr)
            return false;

        // Three calls beyond the history expect 0, so an interpolator with a longer memory than
        // the design is noticed.
        for (int age = 0; age < design.historyLength + 3; ++age)
        {
            const float sample = age == 0 ? 1.0f : 0.0f;
            if (ebur128_add_frames_float (state.get(), &sample, 1) != EBUR128_SUCCESS)
                return false;

            double expected = age == 0 ? 1.0 : 0.0; // the first call holds the sample itself
            if (age < design.historyLength)
                for (const auto& w : design.weights)
                    expected = std::max (expected, std::abs (w[(size_t) age]));

            if (! close (peakOfLastCall (state.get()), expected))
                return false;
        }
    }

    // A step: the largest partial sum of any phase (the interpolator's overshoot).
    {
        State state (ebur128_init (1, sampleRate, EBUR128_MODE_TRUE_PEAK));
        if (state == nullptr)
            return false;

        // Enough samples to fill the history, so the one call passes through every partial sum.
        // After k ones, a phase outputs the sum of its first k weights.
        const std::vector<float> ones ((size_t) design.historyLength + 16, 1.0f);
        if (ebur128_add_frames_float (state.get(), ones.data(), ones.size()) != EBUR128_SUCCESS)
            return false;

        double expected = 1.0;
        for (const auto& w : design.weights)
        {
            double partial = 0.0;
            for (auto weight : w)
                expected = std::max (expected, std::abs (partial += weight));
        }

        if (! close (peakOfLastCall (state.get()), expected))
            return false;
    }

    return true;
}
} // namespace

// Both forms are upper bounds, so the smaller one holds too. The step must cover all neighbours
// within the inputs an output depends on, including those before the stretch; across a splice use
// ofPeakOnly(), which is never below this for the same peak.
double TruePeakBound::of (double peak, double step) const noexcept
{
    double smooth = 0.0;
    for (int f = 0; f < numPhases; ++f)
        smooth = std::max (smooth, phases[f].dc * peak + phases[f].s1 * step);

    return std::min (l1 * peak, smooth) * roundingMargin;
}

double TruePeakBound::ofPeakOnly (double peak) const noexcept { return l1 * peak * roundingMargin; }

std::optional<TruePeakBound> TruePeakBound::forSampleRate (unsigned long sampleRate)
{
    const auto design = designFor (sampleRate);

    if (! libraryMatchesDesign (design, sampleRate))
        return std::nullopt;

    TruePeakBound bound;
    bound.historyLength = design.historyLength;
    bound.numPhases = (int) design.weights.size();
    // Starts at 1 so that the bound from peak alone cannot fall below the largest sample itself.
    bound.l1 = 1.0;

    for (int f = 0; f < bound.numPhases; ++f)
    {
        const auto& w = design.weights[(size_t) f];
        // The sample under the largest weight serves as the reference for the others, which keeps
        // the distances of the heavy weights, and so s1, small.
        const auto largest = (int) (std::max_element (w.begin(), w.end(),
                                                      [] (double a, double b) { return std::abs (a) < std::abs (b); })
                                    - w.begin());
        double sum = 0.0, l1 = 0.0, s1 = 0.0;
        for (int age = 0; age < (int) w.size(); ++age)
        {
            sum += w[(size_t) age];
            l1 += std::abs (w[(size_t) age]);
            // A sample n places from the reference differs from it by at most n steps: three
            // places away with a step of 0.01, it adds at most 0.03 times its weight.
            s1 += std::abs (w[(size_t) age]) * std::abs (age - largest);
        }

        bound.phases[f] = { std::abs (sum), s1 };
        bound.l1 = std::max (bound.l1, l1);
    }

    return bound;
}
} // namespace sornave::render
