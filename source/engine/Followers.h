#pragma once

// One-pole followers whose coefficient depends on the direction of the input, stepped
// once per sample. Both outcomes are computed and one is picked with a mask: on audio
// the direction flips from sample to sample, and a branch there would mispredict. The
// arithmetic per outcome is exactly mix * input + coeff * state, as in the scalar form.

#if defined (__SSE2__) || defined (_M_X64) || defined (_M_AMD64)
 #include <emmintrin.h>
 #define SORNAVE_FOLLOWERS_SSE 1
#else
 #define SORNAVE_FOLLOWERS_SSE 0
#endif

namespace sornave
{
/** The fast and slow peak envelopes of the transient detector, stepped together:
    attack while the input is above the envelope, release otherwise. */
class EnvelopePair
{
public:
    EnvelopePair (float fast, float slow,
                  float fastAttack, float fastRelease, float slowAttack, float slowRelease) noexcept
    {
       #if SORNAVE_FOLLOWERS_SSE
        // lanes: fast attack, slow attack, fast release, slow release
        coeffs = _mm_setr_ps (fastAttack, slowAttack, fastRelease, slowRelease);
        mixes = _mm_setr_ps (1.0f - fastAttack, 1.0f - slowAttack, 1.0f - fastRelease, 1.0f - slowRelease);
        state = _mm_setr_ps (fast, slow, fast, slow);
       #else
        fastState = fast;
        slowState = slow;
        fa = fastAttack; fr = fastRelease; sa = slowAttack; sr = slowRelease;
       #endif
    }

    void step (float x) noexcept
    {
       #if SORNAVE_FOLLOWERS_SSE
        const auto input = _mm_set1_ps (x);
        const auto outcomes = _mm_add_ps (_mm_mul_ps (mixes, input), _mm_mul_ps (coeffs, state));
        const auto rising = _mm_cmpgt_ps (input, state);
        const auto released = _mm_movehl_ps (outcomes, outcomes);
        const auto chosen = _mm_or_ps (_mm_and_ps (rising, outcomes), _mm_andnot_ps (rising, released));
        state = _mm_movelh_ps (chosen, chosen);
       #else
        fastState = x > fastState ? (1.0f - fa) * x + fa * fastState : (1.0f - fr) * x + fr * fastState;
        slowState = x > slowState ? (1.0f - sa) * x + sa * slowState : (1.0f - sr) * x + sr * slowState;
       #endif
    }

   #if SORNAVE_FOLLOWERS_SSE
    float fast() const noexcept { return _mm_cvtss_f32 (state); }
    float slow() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (state, state, _MM_SHUFFLE (1, 1, 1, 1))); }
   #else
    float fast() const noexcept { return fastState; }
    float slow() const noexcept { return slowState; }
   #endif

private:
   #if SORNAVE_FOLLOWERS_SSE
    __m128 coeffs, mixes, state;
   #else
    float fastState, slowState, fa, fr, sa, sr;
   #endif
};

/** The limiter gain: attack while it is above its target (falling), release otherwise. */
class GainFollower
{
public:
    GainFollower (float gain, float attack, float release) noexcept : value (gain)
    {
       #if SORNAVE_FOLLOWERS_SSE
        coeffs = _mm_setr_ps (attack, release, 0.0f, 0.0f);
        mixes = _mm_setr_ps (1.0f - attack, 1.0f - release, 0.0f, 0.0f);
       #else
        a = attack; r = release;
       #endif
    }

    float step (float target) noexcept
    {
       #if SORNAVE_FOLLOWERS_SSE
        const auto t = _mm_set1_ps (target);
        const auto g = _mm_set1_ps (value);
        const auto outcomes = _mm_add_ps (_mm_mul_ps (mixes, t), _mm_mul_ps (coeffs, g));
        const auto falling = _mm_cmpgt_ss (g, t);
        const auto released = _mm_shuffle_ps (outcomes, outcomes, _MM_SHUFFLE (1, 1, 1, 1));
        value = _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (falling, outcomes), _mm_andnot_ps (falling, released)));
       #else
        value = value > target ? (1.0f - a) * target + a * value : (1.0f - r) * target + r * value;
       #endif
        return value;
    }

    float get() const noexcept { return value; }

private:
    float value;
   #if SORNAVE_FOLLOWERS_SSE
    __m128 coeffs, mixes;
   #else
    float a, r;
   #endif
};
} // namespace sornave
