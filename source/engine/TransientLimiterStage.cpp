#include "engine/TransientLimiterStage.h"
#include "engine/Followers.h"
#include "engine/LevelMath.h"
#include "engine/TransientLaw.h"

#include <algorithm>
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

} // namespace

void TransientLimiterStage::prepare (const juce::dsp::ProcessSpec& processSpec)
{
    jassert (processSpec.numChannels == 2);

    const auto sampleRate = processSpec.sampleRate;
    lookaheadSamples = (int) (sampleRate * lookaheadMs / 1000.0);

    lookaheadDelay.prepare (processSpec);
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
    const bool stereo = right != nullptr && right != left;
    BlockSums sums;

    for (int done = 0; done < numSamples; done += chunkLength)
    {
        const auto n = std::min (chunkLength, numSamples - done);

        if (stereo)
            runChunk<true> (left + done, right + done, n, sums);
        else
            runChunk<false> (left + done, nullptr, n, sums);
    }

    if (! stereo)
        sums.right = sums.left;

    return sums;
}

template <bool stereo>
void TransientLimiterStage::runChunk (float* left, float* right, int numSamples, BlockSums& sums) noexcept
{
    using namespace transientLaw;

    // Locals rather than members: stores into the buffer could otherwise alias them and
    // force a reload every sample.
    EnvelopePair envelopes (fastEnvelope, slowEnvelope, fastAttackCoeff, fastReleaseCoeff, slowAttackCoeff, slowReleaseCoeff);
    GainFollower limiter (limiterGain, limiterAttackCoeff, limiterReleaseCoeff);
    auto transient = transientGain;
    auto push = pushGain;
    auto* gains = limiterGains;

    double sumL = 0.0, sumR = 0.0;

    // Pass 1: detectors, transient gain, level sums, Push and the limiter gain. The
    // samples after Push go back into the buffer, ready for the lookahead line.
    for (int k = 0; k < numSamples; ++k)
    {
        const auto l = left[k];
        const auto r = stereo ? right[k] : l;

        const auto x = (std::abs (l) + std::abs (r)) * 0.5f;
        envelopes.step (x);
        const auto fast = envelopes.fast();
        const auto slow = envelopes.slow();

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

        // Peak above the ceiling: the gain that brings it to -1 dBFS, as ceiling / peak.
        const auto peak = stereo ? std::max (std::abs (l2), std::abs (r2)) : std::abs (l2);
        auto limiterTarget = 1.0f;

        if (peak > limiterLaw::ceilingGain)
            limiterTarget = peak >= limiterLaw::zeroGainPeak ? 0.0f : limiterLaw::ceilingGain / peak;

        const auto limiterNow = limiter.step (limiterTarget);

        left[k] = l2;
        if constexpr (stereo)
            right[k] = r2;
        gains[k] = limiterNow;
    }

    // Pass 2: through the lookahead line (push before pop, so exactly d samples late),
    // scaled by the gain worked out up to the undelayed sample.
    for (int k = 0; k < numSamples; ++k)
    {
        lookaheadDelay.pushSample (0, left[k]);
        left[k] = lookaheadDelay.popSample (0) * gains[k];
    }

    if constexpr (stereo)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            lookaheadDelay.pushSample (1, right[k]);
            right[k] = lookaheadDelay.popSample (1) * gains[k];
        }
    }

    fastEnvelope = envelopes.fast();
    slowEnvelope = envelopes.slow();
    limiterGain = limiter.get();
    transientGain = transient;
    pushGain = push;

    sums.left += sumL;
    sums.right += sumR;
}
} // namespace sornave
