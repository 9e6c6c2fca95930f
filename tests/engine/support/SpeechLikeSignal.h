#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace sornave::testing
{
/** A deterministic stand-in for a dry vocal: phrases of voiced syllables (a gliding,
    slightly jittered harmonic tone under a syllable envelope), fricative noise, hard
    plosive onsets that reach full scale, and pauses with a faint room noise. Phrase
    loudness wanders over roughly 25 dB so that the rider has work in both directions. */
class SpeechLikeSignal
{
public:
    SpeechLikeSignal (double sampleRate, std::uint32_t seed)
        : rate (sampleRate),
          state (seed | 1u)
    {}

    /** Mono samples, in [-1, 1]. */
    std::vector<float> generate (double seconds)
    {
        const auto total = (std::size_t) (seconds * rate);
        std::vector<float> out;
        out.reserve (total);

        while (out.size() < total)
        {
            const auto phraseGain = dbToGain (uniform (-30.0, -6.0));
            const int syllables = 2 + (int) (uniform (0.0, 6.0));

            for (int s = 0; s < syllables && out.size() < total; ++s)
            {
                if (uniform (0.0, 1.0) < 0.35)
                    appendFricative (out, phraseGain * 0.4, uniform (0.04, 0.14));

                if (uniform (0.0, 1.0) < 0.3)
                    appendPlosive (out, std::min (1.0, phraseGain * 12.0));

                appendVowel (out, phraseGain, uniform (0.08, 0.32));
            }

            appendPause (out, uniform (0.08, 0.7));
        }

        out.resize (total);
        return out;
    }

private:
    static double dbToGain (double db) { return std::pow (10.0, db / 20.0); }

    double uniform (double lo, double hi)
    {
        state = state * 1664525u + 1013904223u; // LCG: the same sequence everywhere
        return lo + (hi - lo) * ((double) (state >> 8) / 16777216.0);
    }

    double noise() { return uniform (-1.0, 1.0); }

    void appendVowel (std::vector<float>& out, double gain, double seconds)
    {
        const auto n = (int) (seconds * rate);
        const auto f0Start = uniform (95.0, 230.0);
        const auto f0End = f0Start * uniform (0.8, 1.25);
        const auto attack = uniform (0.008, 0.03) * rate;
        const auto release = uniform (0.03, 0.08) * rate;
        const double twoPi = 6.283185307179586;

        for (int i = 0; i < n; ++i)
        {
            const auto t = (double) i / (double) n;
            const auto f0 = (f0Start + (f0End - f0Start) * t) * (1.0 + 0.004 * noise());
            phase += twoPi * f0 / rate;

            if (phase > twoPi)
                phase -= twoPi;

            double v = 0.0;
            for (int h = 1; h <= 10; ++h)
            {
                // a rough formant hump around the third harmonic
                const auto weight = (1.0 / h) * (h >= 2 && h <= 4 ? 1.8 : 1.0);
                v += weight * std::sin (phase * h);
            }

            auto env = 1.0;
            if (i < attack)
                env = 0.5 - 0.5 * std::cos (3.141592653589793 * i / attack);
            else if (i > n - release)
                env = 0.5 - 0.5 * std::cos (3.141592653589793 * (n - i) / release);

            out.push_back ((float) (gain * 0.45 * env * v + gain * 0.01 * noise()));
        }
    }

    void appendFricative (std::vector<float>& out, double gain, double seconds)
    {
        const auto n = (int) (seconds * rate);
        double hp = 0.0, previous = 0.0;

        for (int i = 0; i < n; ++i)
        {
            const auto white = noise();
            hp = 0.7 * (hp + white - previous); // crude high-pass: hiss
            previous = white;
            const auto env = std::sin (3.141592653589793 * i / n);
            out.push_back ((float) (gain * env * hp));
        }
    }

    void appendPlosive (std::vector<float>& out, double peak)
    {
        const auto n = (int) (0.012 * rate);

        for (int i = 0; i < n; ++i)
        {
            const auto env = std::exp (-6.0 * i / n);
            out.push_back ((float) (peak * env * (i < 4 ? 1.0 : noise())));
        }
    }

    void appendPause (std::vector<float>& out, double seconds)
    {
        const auto n = (int) (seconds * rate);
        const auto floorGain = dbToGain (-72.0);

        for (int i = 0; i < n; ++i)
            out.push_back ((float) (floorGain * noise()));
    }

    double rate;
    std::uint32_t state;
    double phase = 0.0;
};

/** Two related but different channels: the right one a quieter copy with its own noise. */
inline std::vector<std::vector<float>> makeSpeechLikeStereo (double sampleRate, double seconds, std::uint32_t seed)
{
    auto left = SpeechLikeSignal (sampleRate, seed).generate (seconds);
    auto other = SpeechLikeSignal (sampleRate, seed * 7919u + 17u).generate (seconds);
    std::vector<float> right (left.size());

    for (std::size_t i = 0; i < left.size(); ++i)
        right[i] = 0.8f * left[i] + 0.05f * other[i];

    return { std::move (left), std::move (right) };
}
} // namespace sornave::testing
