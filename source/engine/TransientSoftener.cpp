#include "engine/TransientSoftener.h"
#include "engine/BlockKernels.h"
#include "engine/Chunks.h"
#include "engine/Followers.h"
#include "engine/LevelMath.h"
#include "engine/TransientLaw.h"

#include <algorithm>
#include <cmath>

namespace sornave
{
namespace
{
constexpr double fastAttackSeconds = 0.001;
constexpr double fastReleaseSeconds = 0.02;
constexpr double slowAttackSeconds = 0.025;
constexpr double slowReleaseSeconds = 0.15;
constexpr double rampSeconds = 0.015;

float perSampleCoefficient (double sampleRate, double seconds) noexcept
{
    return onePoleCoefficient ((float) (sampleRate * seconds));
}

/** Fast over slow by more than 8 dB, as the linear envelopes show it (with the dB
    reading's -100 dB floor): the frames for which the dB difference is worth computing. */
inline bool mayLead (float fast, float slow) noexcept
{
    using namespace transientLaw;
    return fast > silenceGain && slow > silenceGain
        && std::max (fast, dbFloorGain) > std::max (slow, dbFloorGain) * thresholdRatio;
}

/** Whether any frame of a chunk may show the lead (mayLead), four frames at a time. */
bool anyMayLead (const float* fast, const float* slow, int n) noexcept
{
    using namespace transientLaw;
    int k = 0;

#if SORNAVE_SSE2
    const auto silence = _mm_set1_ps (silenceGain), floor = _mm_set1_ps (dbFloorGain),
               ratio = _mm_set1_ps (thresholdRatio);
    auto any = _mm_setzero_ps();

    for (; k + 4 <= n; k += 4)
    {
        const auto f = _mm_loadu_ps (fast + k), s = _mm_loadu_ps (slow + k);
        const auto audible = _mm_and_ps (_mm_cmpgt_ps (f, silence), _mm_cmpgt_ps (s, silence));
        const auto leads = _mm_cmpgt_ps (_mm_max_ps (f, floor), _mm_mul_ps (_mm_max_ps (s, floor), ratio));
        any = _mm_or_ps (any, _mm_and_ps (audible, leads));
    }

    if (_mm_movemask_ps (any) != 0)
        return true;
#endif

    for (; k < n; ++k)
        if (mayLead (fast[k], slow[k]))
            return true;

    return false;
}

void multiply (float* samples, float gain, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        samples[k] *= gain;
}
} // namespace

void TransientSoftener::prepare (double sampleRate) noexcept
{
    fastAttackCoeff = perSampleCoefficient (sampleRate, fastAttackSeconds);
    fastReleaseCoeff = perSampleCoefficient (sampleRate, fastReleaseSeconds);
    slowAttackCoeff = perSampleCoefficient (sampleRate, slowAttackSeconds);
    slowReleaseCoeff = perSampleCoefficient (sampleRate, slowReleaseSeconds);

    gain.prepare ((int) std::floor (sampleRate * rampSeconds));
    reset();
}

void TransientSoftener::reset() noexcept
{
    fastEnvelope = 0.0f;
    slowEnvelope = 0.0f;
    gain.jumpTo (1.0f);
}

void TransientSoftener::process (float* left, float* right, int numSamples) noexcept
{
    forEachChunk<chunkLength> (left, right, numSamples, [this] (auto stereo, float* l, float* r, int n) {
        processChunk<decltype (stereo)::value> (l, r, n);
    });
}

template <bool stereo>
void TransientSoftener::processChunk (float* left, float* right, int n) noexcept
{
    using namespace transientLaw;

    // The detector input, the mean magnitude of the two sides (in mono, the magnitude).
    for (int k = 0; k < n; ++k)
        detector[k] = stereo ? (std::abs (left[k]) + std::abs (right[k])) * 0.5f : std::abs (left[k]);

    // Digital silence on settled envelopes leaves them at 0.
    const bool silent = fastEnvelope == 0.0f && slowEnvelope == 0.0f && largestOf (detector, n) == 0.0f;

    if (silent)
    {
        std::fill (fastEnvelopes, fastEnvelopes + n, 0.0f);
        std::fill (slowEnvelopes, slowEnvelopes + n, 0.0f);
    }
    else
    {
        // The envelopes: the one serial recurrence, kept free of everything else.
        EnvelopePair envelopes (fastEnvelope, slowEnvelope, fastAttackCoeff, fastReleaseCoeff, slowAttackCoeff,
                                slowReleaseCoeff);

        for (int k = 0; k < n; ++k)
        {
            envelopes.step (detector[k]);
            fastEnvelopes[k] = envelopes.fast();
            slowEnvelopes[k] = envelopes.slow();
        }

        fastEnvelope = envelopes.fast();
        slowEnvelope = envelopes.slow();
    }

    const bool anyLead = ! silent && anyMayLead (fastEnvelopes, slowEnvelopes, n);

    if (! anyLead)
    {
        // Every frame asks for unity. Unless that starts a ramp (as it would at the first
        // frame), the gain holds one value over the whole chunk.
        gain.setTarget (1.0f);

        if (! gain.isRamping())
        {
            const auto settled = gain.getTarget();

            if (settled != 1.0f)
            {
                multiply (left, settled, n);
                if constexpr (stereo)
                    multiply (right, settled, n);
            }
            return;
        }
    }

    auto smoothed = gain; // a local copy: stores into the buffer cannot alias it

    for (int k = 0; k < n; ++k)
    {
        const auto fast = fastEnvelopes[k], slow = slowEnvelopes[k];
        auto target = 1.0f;

        if (mayLead (fast, slow))
        {
            const auto deltaDb = dbFromGain (fast) - dbFromGain (slow);

            if (deltaDb > thresholdDb)
                target = gainFromDb (-reductionDb (deltaDb));
        }

        smoothed.setTarget (target);
        const auto a = smoothed.next();

        left[k] *= a;
        if constexpr (stereo)
            right[k] *= a;
    }

    gain = smoothed;
}
} // namespace sornave
