#pragma once

#include "RenderReport.h"

namespace sornave::render::runTexts
{
/** " → ", between an input's figure and the output's. */
juce::String arrow();

/** A figure with one decimal, or "-" when there is none. */
juce::String figure (std::optional<double> value, int decimals = 1);

/** "-23.1 → -16.0 LUFS, LRA 9.8 → 4.2 LU, true peak -3.1 → -1.0 dBTP" */
juce::String loudnessInAndOut (const ReportContents& report);

/** "peak -1.02 dBFS, 0 samples over -1 dBFS" */
juce::String outputPeak (const ReportContents& report);

/** The line that ends a run on a terminal: time, speed, loudness and peak. */
juce::String closingLine (const ReportContents& report, double elapsedSeconds);

/** Why a --loudness request was missed, for stderr and the batch summary. */
juce::String loudnessMissed (const LoudnessTargetResult& result);
} // namespace sornave::render::runTexts
