#include "engine/TransientLimiterStage.h"
#include "engine/LevelMath.h"
#include "engine/TransientLaw.h"

#include <cmath>

namespace sornave
{
namespace
{
constexpr double lookaheadMs = 5.0;

constexpr double fastAttackSeconds = 0.001;
constexpr double fastReleaseSeconds = 0.02;
constexpr double slowAttackSeconds = 0.025;
constexpr double slowReleaseSeconds = 0.15;
constexpr double limiterAttackSeconds = 0.0005;
constexpr double limiterReleaseSeconds = 0.05;

constexpr double transientRampSeconds = 0.015;
constexpr double pushRampSeconds = 0.02;

float perSampleCoefficient (double sampleRate, double seconds) noexcept
{
    return onePoleCoefficient ((float) (sampleRate * seconds));
}

/** One step of a one-pole follower whose coefficient depends on the direction. */
inline float follow (float input, float state, bool useFirst,
                     float firstCoeff, float firstMix, float secondCoeff, float secondMix) noexcept
{
    const auto coeff = useFirst ? firstCoeff : secondCoeff;
    const auto mix   = useFirst ? firstMix : secondMix;
    return mix * input + coeff * state;
}
} // namespace

void TransientLimiterStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.numChannels == 2);

    const auto sampleRate = spec.sampleRate;
    lookaheadSamples = (int) (sampleRate * lookaheadMs / 1000.0);

    lookaheadDelay.prepare (spec);
    lookaheadDelay.setMaximumDelayInSamples (lookaheadSamples + 1);
    lookaheadDelay.setDelay ((float) lookaheadSamples);
    lookaheadDelay.reset();

    fastAttackCoeff     = perSampleCoefficient (sampleRate, fastAttackSeconds);
    fastReleaseCoeff    = perSampleCoefficient (sampleRate, fastReleaseSeconds);
    slowAttackCoeff     = perSampleCoefficient (sampleRate, slowAttackSeconds);
    slowReleaseCoeff    = perSampleCoefficient (sampleRate, slowReleaseSeconds);
    limiterAttackCoeff  = perSampleCoefficient (sampleRate, limiterAttackSeconds);
    limiterReleaseCoeff = perSampleCoefficient (sampleRate, limiterReleaseSeconds);

    transientGain.prepare ((int) std::floor (sampleRate * transientRampSeconds));
    pushGain.prepare ((int) std::floor (sampleRate * pushRampSeconds));

    reset();
}

void TransientLimiterStage::reset() noexcept
{
    fastEnvelope = 0.0f;
    slowEnvelope = 0.0f;
    limiterGain = 1.0f;
    transientGain.jumpTo (1.0f);
    pushGain.jumpTo (1.0f);
    lookaheadDelay.reset();
}

TransientLimiterStage::BlockSums TransientLimiterStage::process (float* left, float* right, int numSamples) noexcept
{
    if (right == nullptr || right == left)
        return run<false> (left, nullptr, numSamples);

    return run<true> (left, right, numSamples);
}

template <bool stereo>
TransientLimiterStage::BlockSums TransientLimiterStage::run (float* left, float* right, int numSamples) noexcept
{
    using namespace transientLaw;

    // Locals rather than members: stores into the buffer could otherwise alias them and
    // force a reload every sample.
    auto fast = fastEnvelope;
    auto slow = slowEnvelope;
    auto limiter = limiterGain;
    auto transient = transientGain;
    auto push = pushGain;

    const auto fastAttack = fastAttackCoeff, fastAttackMix = 1.0f - fastAttackCoeff;
    const auto fastRelease = fastReleaseCoeff, fastReleaseMix = 1.0f - fastReleaseCoeff;
    const auto slowAttack = slowAttackCoeff, slowAttackMix = 1.0f - slowAttackCoeff;
    const auto slowRelease = slowReleaseCoeff, slowReleaseMix = 1.0f - slowReleaseCoeff;
    const auto limAttack = limiterAttackCoeff, limAttackMix = 1.0f - limiterAttackCoeff;
    const auto limRelease = limiterReleaseCoeff, limReleaseMix = 1.0f - limiterReleaseCoeff;

    double sumL = 0.0, sumR = 0.0;

    for (int k = 0; k < numSamples; ++k)
    {
        const auto l = left[k];
        const auto r = stereo ? right[k] : l;

        const auto x = (std::abs (l) + std::abs (r)) * 0.5f;
        fast = follow (x, fast, x > fast, fastAttack, fastAttackMix, fastRelease, fastReleaseMix);
        slow = follow (x, slow, x > slow, slowAttack, slowAttackMix, slowRelease, slowReleaseMix);

        // Fast over slow by more than 8 dB, decided on the linear envelopes (with the dB
        // reading's -100 dB floor); the dB difference is only needed for the reduction.
        auto transientTarget = 1.0f;

        if (fast > silenceGain && slow > silenceGain
            && std::max (fast, dbFloorGain) > std::max (slow, dbFloorGain) * thresholdRatio)
        {
            const auto deltaDb = dbFromGain (fast) - dbFromGain (slow);

            if (deltaDb > thresholdDb)
                transientTarget = gainFromDb (-reductionDb (deltaDb));
        }

        transient.setTarget (transientTarget);
        const auto a = transient.next();

        const auto al = a * l;
        const auto ar = a * r;
        sumL += (double) al * (double) al;

        if constexpr (stereo)
            sumR += (double) ar * (double) ar;

        const auto p = push.next();
        const auto l2 = al * p;
        const auto r2 = ar * p;

        lookaheadDelay.pushSample (0, l2);

        if constexpr (stereo)
            lookaheadDelay.pushSample (1, r2);

        // Peak above the ceiling: the gain that brings it to -1 dBFS, as ceiling / peak.
        const auto peak = stereo ? std::max (std::abs (l2), std::abs (r2)) : std::abs (l2);
        auto limiterTarget = 1.0f;

        if (peak > limiterLaw::ceilingGain)
            limiterTarget = peak >= limiterLaw::zeroGainPeak ? 0.0f : limiterLaw::ceilingGain / peak;

        limiter = follow (limiterTarget, limiter, limiter > limiterTarget, limAttack, limAttackMix, limRelease, limReleaseMix);

        left[k] = lookaheadDelay.popSample (0) * limiter;

        if constexpr (stereo)
            right[k] = lookaheadDelay.popSample (1) * limiter;
    }

    fastEnvelope = fast;
    slowEnvelope = slow;
    limiterGain = limiter;
    transientGain = transient;
    pushGain = push;

    return { sumL, stereo ? sumR : sumL };
}
} // namespace sornave
