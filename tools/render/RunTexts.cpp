/*
 * Builds the one-line texts that sum up a render or explain a missed loudness target. Figures that
 * may be missing go through figure(), and closingLine() joins the loudness and peak texts behind
 * the run's time and speed. No state is kept, so the calls need no order.
 */
#include "RunTexts.h"

#include "engine/LookaheadLimiter.h"

namespace sornave::render::runTexts
{
juce::String arrow() { return juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 ")); }

juce::String figure (std::optional<double> value, int decimals)
{
    // NaN and infinities count as missing too, such as the minus infinity that silence has in
    // decibels.
    if (! value.has_value() || ! std::isfinite (*value))
        return "-";
    const auto text = juce::String (*value, decimals);
    // A small negative value rounds to a signed zero: -0.04 with one decimal gives "-0.0", which
    // is returned as "0.0".
    return text == "-" + juce::String (0.0, decimals) ? juce::String (0.0, decimals) : text;
}

juce::String loudnessInAndOut (const ReportContents& r)
{
    const auto& in = r.inputLoudness;
    const auto& out = r.outputLoudness;
    return figure (in.integratedLufs) + arrow() + figure (out.integratedLufs) + " LUFS, LRA " + figure (in.rangeLu)
        + arrow() + figure (out.rangeLu) + " LU, true peak " + figure (in.truePeakDbtp) + arrow()
        + figure (out.truePeakDbtp) + " dBTP";
}

juce::String outputPeak (const ReportContents& r)
{
    const auto over = r.statistics.outputSamplesOverCeiling;
    return "peak " + figure ((double) r.statistics.outputPeakDbfs, 2) + " dBFS, " + juce::String (over)
        + (over == 1 ? " sample" : " samples") + " over " + juce::String (LookaheadLimiter::ceilingDb, 0) + " dBFS";
}

juce::String closingLine (const ReportContents& r, double elapsedSeconds)
{
    // An elapsed time of zero gives speed 0, which leaves the phrase out; 600 s rendered in 4 s
    // reads "150x real time".
    const auto speed = elapsedSeconds > 0.0 ? r.durationSeconds / elapsedSeconds : 0.0;
    return "done in " + juce::String (elapsedSeconds, 1) + " s"
        + (speed > 0.0 ? ", " + juce::String (juce::roundToInt (speed)) + "x real time" : juce::String()) + ": "
        + loudnessInAndOut (r) + "; " + outputPeak (r);
}

juce::String loudnessMissed (const LoudnessTargetResult& t)
{
    return "reached " + figure (t.reachedLufs) + " LUFS, not the " + juce::String (t.requestedLufs, 1)
        + " LUFS asked for: " + t.reason;
}
} // namespace sornave::render::runTexts
