/*
 * Builds the tooltip strings from dB values, with wholeDb() doing the truncation for the target
 * and push texts.
 */
#include "editor/TooltipTexts.h"

namespace sornave::tooltipTexts
{
namespace
{
// Through float first, so that a slider value like 1.9999999999999996 reads 2.
juce::String wholeDb (double db) { return juce::String (static_cast<int> (static_cast<float> (db))); }
} // namespace

juce::String target (double targetDb) { return "target " + wholeDb (targetDb) + "dB"; }

juce::String push (double pushDb)
{
    // Only the plus is added here; a minus comes from the number itself, so -3.7 reads "-3".
    const juce::String sign = static_cast<float> (pushDb) >= 0.0f ? "+" : "";
    return "louder " + sign + wholeDb (pushDb) + "dB";
}

juce::String rideZone (float zoneWidthDb)
{
    return juce::String ("ride zone ") + juce::String (juce::CharPointer_UTF8 ("\xc2\xb1"))
        + juce::String (static_cast<int> (zoneWidthDb / 2.0f)) + "dB";
}
} // namespace sornave::tooltipTexts
