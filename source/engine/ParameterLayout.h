#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sornave
{
/** One host parameter, as everything that lays it out, shows, sets or falls back
    on it knows it. */
struct ParameterDescription
{
    const char* id;   // as hosts and saved sessions know it
    const char* name; // as hosts show it
    float minimum;
    float maximum;
    double step; // as written: the controls snap in double, the parameter in float
    float defaultValue;
    float whenUnbound; // what the audio uses before the parameter is bound, or for a value that is not a number
};

inline constexpr ParameterDescription pushParameter { "push", "Push", -6.0f, 12.0f, 0.1, 4.0f, 0.0f };
inline constexpr ParameterDescription zoneWidthParameter {
    "bigBracketWidth", "Zone Width", 2.0f, 30.0f, 0.1, 4.0f, 4.0f
};

/** Host text of a dB parameter: one decimal and " dB", whatever length the host asks for. */
juce::String formatDecibelParameter (float value, int maximumStringLength);
} // namespace sornave
