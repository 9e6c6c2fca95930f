#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sornave
{
/** Parameter IDs, as hosts and saved sessions know them. */
namespace paramIds
{
inline constexpr const char* push            = "push";
inline constexpr const char* bigBracketWidth = "bigBracketWidth";
} // namespace paramIds

/** Host text of a dB parameter: one decimal and " dB", whatever length the host asks for. */
juce::String formatDecibelParameter (float value, int maximumStringLength);
} // namespace sornave
