#pragma once

// One-pole followers whose coefficient depends on the direction of their input, stepped
// once per sample. The arithmetic per outcome is exactly mix * input + coeff * state.

#include "engine/Sse.h"

namespace sornave
{
/** The fast and slow peak envelopes of the transient detector, stepped together:
    attack while the input is above the envelope, release otherwise.

    Branches, not selects: the direction holds over runs of samples on speech, so they
    are well predicted and leave only the multiply and the add on the recurrence's path
    (a select after both outcomes adds its own latency to every step). */
class EnvelopePair
{
public:
    EnvelopePair (float fast, float slow, float fastAttack, float fastRelease, float slowAttack,
                  float slowRelease) noexcept
        : fastState (fast),
          slowState (slow),
          fa (fastAttack),
          fr (fastRelease),
          sa (slowAttack),
          sr (slowRelease),
          mfa (1.0f - fastAttack),
          mfr (1.0f - fastRelease),
          msa (1.0f - slowAttack),
          msr (1.0f - slowRelease)
    {}

    void step (float x) noexcept
    {
        if (x > fastState)
            fastState = mfa * x + fa * fastState;
        else
            fastState = mfr * x + fr * fastState;

        if (x > slowState)
            slowState = msa * x + sa * slowState;
        else
            slowState = msr * x + sr * slowState;
    }

    float fast() const noexcept { return fastState; }
    float slow() const noexcept { return slowState; }

private:
    float fastState, slowState;
    float fa, fr, sa, sr;
    float mfa, mfr, msa, msr;
};

/** The limiter's reduction, its distance below unity gain, in double: it rises with the
    attack coefficient while below its target (the gain falling) and falls with the
    release coefficient otherwise. Kept as a reduction in double so that the release
    ends at unity instead of stalling, as a float gain does, some 1e-4 short of it. */
class ReductionFollower
{
public:
    ReductionFollower (double reduction, double attack, double release) noexcept
        : value (reduction)
    {
#if SORNAVE_SSE2
        coeffs = _mm_setr_pd (attack, release);
        mixes = _mm_setr_pd (1.0 - attack, 1.0 - release);
#else
        a = attack;
        r = release;
#endif
    }

    double step (double target) noexcept
    {
#if SORNAVE_SSE2
        const auto t = _mm_set1_pd (target);
        const auto h = _mm_set1_pd (value);
        const auto outcomes = _mm_add_pd (_mm_mul_pd (mixes, t), _mm_mul_pd (coeffs, h));
        const auto rising = _mm_cmplt_sd (h, t);
        const auto released = _mm_unpackhi_pd (outcomes, outcomes);
        value = _mm_cvtsd_f64 (_mm_or_pd (_mm_and_pd (rising, outcomes), _mm_andnot_pd (rising, released)));
#else
        value = value < target ? (1.0 - a) * target + a * value : (1.0 - r) * target + r * value;
#endif
        return value;
    }

    double get() const noexcept { return value; }

private:
    double value;
#if SORNAVE_SSE2
    __m128d coeffs, mixes;
#else
    double a, r;
#endif
};
} // namespace sornave
