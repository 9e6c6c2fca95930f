#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>

namespace sornave::testing
{
/** The level rider written out literally, formula by formula and in block order, with no
    shortcuts: every dB value computed every sample, the smoothers and the delay line used
    exactly as described, the limiter's window searched in full. It shares no code with
    the engine, so the engine's faster linear-domain decisions, block-wise delay and
    monotonic queue can be checked against it.

    The limiter: each sample's target is the gain that brings its peak to -1 dBFS (1 when
    it is at or below); the gain follows the smallest target of the d + 1 newest undelayed
    samples (smoothed as its reduction below unity, in double); the delayed output is
    bounded at the ceiling. The block-rate smoothers take
    their coefficients from each block's own length, as the ride glide does. */
class ReferenceChain
{
public:
    struct Published
    {
        float inputLevelDb = -60.0f, inputLevelSlowDb = -60.0f, outputLevelSlowDb = -60.0f;
        float referenceDb = -31.0f;
        int zoneState = 0;
        bool signalPresent = false;
        bool isLearning = false, learnFinished = false;
    };

    Published published;
    float rideGain = 1.0f;
    long transientEngagedSamples = 0;
    long limiterEngagedSamples = 0;
    long hardBoundSamples = 0;

    void prepare (double sr, int maxBlock, bool learnAtStart)
    {
        const juce::dsp::ProcessSpec processSpec { sr, (juce::uint32) maxBlock, 2 };
        currentSampleRate = sr;

        d = (int) (sr * 5.0 / 1000.0);
        lookaheadDelay.prepare (processSpec);
        lookaheadDelay.setMaximumDelayInSamples (d + 1);
        lookaheadDelay.setDelay ((float) d);
        lookaheadDelay.reset();

        auto coeff = [sr] (double t) { return std::exp (-1.0f / (float) (sr * t)); };
        fastAttackCoeff = coeff (0.001);
        fastReleaseCoeff = coeff (0.02);
        slowAttackCoeff = coeff (0.025);
        slowReleaseCoeff = coeff (0.15);
        limiterAttackCoeffD = std::exp (-1.0 / (sr * 0.0005));
        limiterReleaseCoeffD = std::exp (-1.0 / (sr * 0.05));

        recentLimiterTargets.clear();
        recentTargetsBelowUnity = 0;

        inputRmsFast = inputRmsSlow = outputRmsSlow = 0.0f;
        fastEnvelope = slowEnvelope = 0.0f;
        rideGain = 1.0f;
        limiterGain = 1.0f;
        limiterReduction = 0.0;

        transientGain.reset ((int) std::floor (sr * 0.015));
        transientGain.setCurrentAndTargetValue (1.0f);
        pushGain.reset ((int) std::floor (sr * 0.02));
        pushGain.setCurrentAndTargetValue (1.0f);

        learnSampleLimit = (std::int64_t) (sr * 10.0);
        if (learnAtStart)
            startLearning();
    }

    void startLearning()
    {
        learnSumDb = 0.0f;
        learnBlockCount = 0;
        learnSampleCount = 0;
        published.learnFinished = false;
        published.isLearning = true;
    }

    /** One block: channels[1] is ignored when mono. */
    void process (float* const* channels, bool mono, int n, float p, float w)
    {
        setTarget (pushGain, juce::Decibels::decibelsToGain (p));

        const auto T = (10.0f + 10.0f * (w - 2.0f) / 28.0f) / 1000.0f;
        const auto r = (float) currentSampleRate / (float) n;
        const auto rideCoeff = std::exp (-1.0f / (r * T));
        const auto inputFastCoeff = std::exp (-1.0f / std::max (r * 0.03f, 1.0f));
        const auto meterSlowCoeff = std::exp (-1.0f / (r * 0.3f));

        float* left = channels[0];
        float* right = mono ? channels[0] : channels[1];

        const auto m = std::max (rms (left, n), rms (right, n));
        inputRmsFast = (1.0f - inputFastCoeff) * m + inputFastCoeff * inputRmsFast;
        published.inputLevelDb = readout (inputRmsFast);
        inputRmsSlow = (1.0f - meterSlowCoeff) * m + meterSlowCoeff * inputRmsSlow;
        published.inputLevelSlowDb = readout (inputRmsSlow);

        const auto L = published.inputLevelDb;

        if (published.isLearning)
        {
            if (L > -40.0f)
            {
                learnBlockCount += 1;
                learnSumDb += L;
                learnSampleCount += n;
                const auto avg = learnSumDb / (float) learnBlockCount;
                published.referenceDb = avg < -60.0f ? -60.0f : std::min (avg, -6.0f);
            }

            if (learnSampleCount >= learnSampleLimit)
            {
                published.isLearning = false;
                published.learnFinished = true;
            }
        }

        const auto Tref = published.referenceDb;
        const auto gStar = zoneAndGain (L, Tref, w);

        const auto gNew = gStar * (1.0f - rideCoeff) + rideCoeff * rideGain;
        const auto step = (gNew - rideGain) / (float) n;
        for (int k = 0; k < n; ++k)
        {
            left[k] *= rideGain + (float) k * step;
            if (! mono)
                right[k] *= rideGain + (float) k * step;
        }
        rideGain = gNew;

        double sumL = 0.0, sumR = 0.0;

        for (int k = 0; k < n; ++k)
        {
            const auto l = left[k];
            const auto rr = right[k];
            const auto x = (std::abs (l) + std::abs (rr)) * 0.5f;

            auto c = x > fastEnvelope ? fastAttackCoeff : fastReleaseCoeff;
            fastEnvelope = (1.0f - c) * x + c * fastEnvelope;
            c = x > slowEnvelope ? slowAttackCoeff : slowReleaseCoeff;
            slowEnvelope = (1.0f - c) * x + c * slowEnvelope;

            auto tg = 1.0f;
            if (fastEnvelope > 0.000001f && slowEnvelope > 0.000001f)
            {
                const auto delta =
                    juce::Decibels::gainToDecibels (fastEnvelope) - juce::Decibels::gainToDecibels (slowEnvelope);
                if (delta > 8.0f)
                {
                    const auto over = delta - 8.0f;
                    const auto knee = over < 4.0f ? over * 0.25f : 1.0f;
                    const auto red = std::min (12.0f, over * 0.667f * knee);
                    tg = juce::Decibels::decibelsToGain (-red);
                    ++transientEngagedSamples;
                }
            }

            setTarget (transientGain, tg);
            const auto a = transientGain.getNextValue();

            sumL += (double) ((a * l) * (a * l));
            sumR += (double) ((a * rr) * (a * rr));

            const auto pg = pushGain.getNextValue();
            const auto l2 = a * l * pg;
            const auto r2 = mono ? l2 : a * rr * pg;

            lookaheadDelay.pushSample (0, l2);
            lookaheadDelay.pushSample (1, r2);

            const auto peak = std::max (std::abs (l2), std::abs (r2));
            // The gain that brings the peak to -1 dBFS. Written as a ratio, not through the
            // peak's dB value: the gain follows its target with a 0.5 ms one-pole, which can
            // settle up to (time constant in samples) / 2 float steps away from it, so two
            // roundings of the same target would part by far more than one rounding step.
            const auto ceiling = juce::Decibels::decibelsToGain (-1.0f);
            auto lg = 1.0f;
            if (peak > ceiling)
            {
                lg = peak >= ceiling * 1.0e5f ? 0.0f : ceiling / peak; // -100 dB or less reads as 0
                ++limiterEngagedSamples;
            }

            recentLimiterTargets.push_back (lg);
            recentTargetsBelowUnity += lg < 1.0f ? 1 : 0;
            if ((int) recentLimiterTargets.size() > d + 1)
            {
                recentTargetsBelowUnity -= recentLimiterTargets.front() < 1.0f ? 1 : 0;
                recentLimiterTargets.pop_front();
            }

            // (a window of unity targets has the minimum 1; the count only spares the search)
            const auto windowTarget = recentTargetsBelowUnity > 0
                ? *std::min_element (recentLimiterTargets.begin(), recentLimiterTargets.end())
                : 1.0f;

            // the gain smoothed as its reduction below unity, in double
            const auto targetReduction = 1.0 - (double) windowTarget;
            const auto cl = limiterReduction < targetReduction ? limiterAttackCoeffD : limiterReleaseCoeffD;
            limiterReduction = (1.0 - cl) * targetReduction + cl * limiterReduction;
            limiterGain = (float) (1.0 - limiterReduction);

            auto outL = lookaheadDelay.popSample (0) * limiterGain;
            auto outR = lookaheadDelay.popSample (1) * limiterGain;

            for (auto* out : { &outL, mono ? nullptr : &outR })
            {
                if (out == nullptr)
                    continue;

                if (std::abs (*out) > ceiling)
                {
                    *out = std::copysign (ceiling, *out);
                    ++hardBoundSamples;
                }
            }

            left[k] = outL;
            if (! mono)
                right[k] = outR;
        }

        const auto mOut = std::max ((float) std::sqrt (sumL / n), (float) std::sqrt (sumR / n));
        outputRmsSlow = (1.0f - meterSlowCoeff) * mOut + meterSlowCoeff * outputRmsSlow;
        published.outputLevelSlowDb = readout (outputRmsSlow);
        published.signalPresent = L > -50.0f;
    }

    float limiterGain = 1.0f;

private:
    static float readout (float x) { return x > 0.0f ? std::max (20.0f * std::log10 (x), -100.0f) : -70.0f; }

    static float rms (const float* x, int n)
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double) x[i] * (double) x[i];
        return (float) std::sqrt (sum / n);
    }

    /** The newer JUCE smoother's tolerance test before a new ramp. */
    static void setTarget (juce::SmoothedValue<float>& s, float v)
    {
        const auto old = s.getTargetValue();
        const auto diff = std::abs (v - old);
        if (diff <= std::numeric_limits<float>::min()
            || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (v), std::abs (old)))
            return;
        s.setTargetValue (v);
    }

    float zoneAndGain (float L, float Tref, float w)
    {
        const auto lo = Tref - w / 2.0f, hi = Tref + w / 2.0f;
        float C;
        // clang-format off
        if (L < lo - 24.0f)        C = 24.0f + (lo - 24.0f - L) / 1.2f;
        else if (L < lo)           C = lo - L;
        else if (L <= hi)          C = 0.0f;
        else if (L <= hi + 24.0f)  C = -(L - hi);
        else                       C = -(24.0f + (L - (hi + 24.0f)) / 1.2f);
        // clang-format on

        if (C > 0.0f)
        {
            float W;
            if (L >= lo)
                W = 1.0f;
            else if (L > -58.0f)
                W = std::pow (1.0f - (lo - L) / std::max (1.0f, lo + 58.0f), 0.5f);
            else
                W = 0.0f;
            C *= W;
        }

        C = std::clamp (C, -24.0f, 24.0f);

        if (L < -58.0f)
        {
            published.zoneState = 3;
            return 1.0f;
        }

        if (L < lo - 24.0f || L > hi + 24.0f)
            published.zoneState = 2;
        else if (L < lo || L > hi)
            published.zoneState = 1;
        else
            published.zoneState = 0;

        return juce::Decibels::decibelsToGain (C);
    }

    double currentSampleRate = 44100.0;
    int d = 0;
    float fastAttackCoeff = 0, fastReleaseCoeff = 0, slowAttackCoeff = 0, slowReleaseCoeff = 0;
    double limiterAttackCoeffD = 0, limiterReleaseCoeffD = 0, limiterReduction = 0;
    float inputRmsFast = 0, inputRmsSlow = 0, outputRmsSlow = 0;
    float fastEnvelope = 0, slowEnvelope = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> transientGain, pushGain;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> lookaheadDelay;
    std::deque<float> recentLimiterTargets;
    int recentTargetsBelowUnity = 0;
    float learnSumDb = 0.0f;
    int learnBlockCount = 0;
    std::int64_t learnSampleCount = 0, learnSampleLimit = 441000;
};
} // namespace sornave::testing
