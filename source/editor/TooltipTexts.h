#pragma once

#include <juce_core/juce_core.h>

/** The texts of the window's tooltip line. Values are shown as whole dB,
    truncated toward zero, as the wheels' numbers are. */
namespace sornave::tooltipTexts
{
inline constexpr const char* learnIdle = "play audio then click to auto-set target level";
inline constexpr const char* learnRunning = "listening... click to lock in now";
inline constexpr const char* learnDone = "click to re-learn while playing audio";
inline constexpr const char* learning = "Learning...";
inline constexpr const char* targetWheelIndicator =
    "indicator light shows original input level\nset target to average input level";
inline constexpr const char* meterBody =
    "bold meter shows processed output level\nfaded meter shows original input level";

/** "target -23dB" for -23.7. */
juce::String target (double targetDb);

/** "louder +0dB" for 0.5, "louder 0dB" for -0.5: the sign comes from the untruncated value. */
juce::String push (double pushDb);

/** "ride zone ±2dB" for a zone 4 dB wide: half the width, truncated. */
juce::String rideZone (float zoneWidthDb);
} // namespace sornave::tooltipTexts
