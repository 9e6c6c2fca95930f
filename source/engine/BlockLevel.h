#pragma once

namespace sornave
{
/** Largest input magnitude the chain takes (+120 dBFS): far above any real signal, and
    small enough that the ride and push gains can never overflow a float downstream. */
inline constexpr float maxInputMagnitude = 1.0e6f;

/** The level of a block: the larger RMS of its two sides (right null: mono, the left's).
    Non-finite samples are first replaced by 0 in place and larger ones limited to
    maxInputMagnitude, so a single NaN, Inf or wild value from the host cannot poison the
    level smoothers or reach the output as Inf or NaN. Costs nothing extra unless such a
    sample is present. */
float measureBlockRms (float* left, float* right, int numSamples) noexcept;

/** Sum of the squares of a block, in double: finite for any finite float samples. */
double sumOfSquares (const float* samples, int numSamples) noexcept;

/** The sums of squares of two channels in one pass (y null: x only, sumY 0); each is
    exactly what sumOfSquares gives for its channel. */
void sumsOfSquares (const float* x, const float* y, int numSamples, double& sumX, double& sumY) noexcept;

/** RMS from a sum of squares over numSamples samples. */
float rmsFromSumOfSquares (double sumOfSquares, int numSamples) noexcept;

/** One-pole smoother of block levels (linear RMS), one update per block. Its time
    constant is in seconds: the coefficient is worked out from the length of the block
    being smoothed, so blocks of any length give the same time behaviour. */
class BlockLevelSmoother
{
public:
    /** fastestIsOneBlock: never smooth over less than one block (for time constants that
        a long block could undercut). */
    explicit BlockLevelSmoother (float timeConstantSeconds, bool fastestIsOneBlock = false) noexcept
        : seconds (timeConstantSeconds),
          atLeastOneBlock (fastestIsOneBlock)
    {}

    /** The coefficient for blocks of numSamples at sampleRate: exp(-1 / blocks), where
        blocks is the time constant counted in such blocks. */
    float coefficientFor (double sampleRate, int numSamples) const noexcept;

    /** Sets the coefficient for blocks of numSamples; nothing is recomputed while the
        length stays the same. */
    void setBlockLength (double sampleRate, int numSamples) noexcept
    {
        if (numSamples != blockLength || sampleRate != rate)
        {
            coefficient = coefficientFor (sampleRate, numSamples);
            blockLength = numSamples;
            rate = sampleRate;
        }
    }

    float getCoefficient() const noexcept { return coefficient; }

    void reset() noexcept { state = 0.0f; }

    float process (float blockRms) noexcept
    {
        state = (1.0f - coefficient) * blockRms + coefficient * state;
        return state;
    }

    float getState() const noexcept { return state; }

private:
    float seconds;
    bool atLeastOneBlock;
    float coefficient = 0.0f;
    float state = 0.0f;
    int blockLength = 0;
    double rate = 0.0;
};
} // namespace sornave
