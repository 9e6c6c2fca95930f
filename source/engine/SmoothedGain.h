#pragma once

#include "engine/LevelMath.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace sornave
{
/** A linearly ramped gain. A new target within float tolerance of the current one is
    ignored rather than restarting the ramp (JUCE's own smoother only ignores exact
    repeats). Copyable, so a per-sample loop can work on a local copy. */
class SmoothedGain
{
public:
    /** Sets the ramp length and jumps to unity. */
    void prepare (int rampLengthInSamples) noexcept
    {
        value.reset (rampLengthInSamples);
        value.setCurrentAndTargetValue (1.0f);
    }

    /** Jumps to a value with no ramp; the ramp length stays. */
    void jumpTo (float newValue) noexcept { value.setCurrentAndTargetValue (newValue); }

    void setTarget (float newTarget) noexcept
    {
        const auto current = value.getTargetValue();

        if (newTarget != current && ! nearlyEqualForSmoothing (newTarget, current))
            value.setTargetValue (newTarget);
    }

    float next() noexcept { return value.getNextValue(); }

    /** Multiplies a block in place by the gain, one step of the ramp per frame; right may
        be null (mono). Once the ramp is over the rest is one constant multiply, skipped
        at unity. */
    void applyTo (float* left, float* right, int numSamples) noexcept
    {
        int k = 0;

        for (; k < numSamples && value.isSmoothing(); ++k)
        {
            const auto g = value.getNextValue();
            left[k] *= g;
            if (right != nullptr)
                right[k] *= g;
        }

        const auto g = value.getTargetValue();
        if (g == 1.0f)
            return;

        for (int i = k; i < numSamples; ++i)
            left[i] *= g;
        if (right != nullptr)
            for (int i = k; i < numSamples; ++i)
                right[i] *= g;
    }
    float getCurrent() const noexcept { return value.getCurrentValue(); }
    float getTarget() const noexcept { return value.getTargetValue(); }
    bool isRamping() const noexcept { return value.isSmoothing(); }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> value { 1.0f };
};
} // namespace sornave
