#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>

namespace sornave::render
{
/** One self-overwriting line on stderr: percent done, speed as a multiple of
    real time and the time left. Silent unless enabled (see shouldShow). */
class ProgressLine
{
public:
    /** Shown for inputs longer than this while stderr is a terminal. */
    static constexpr double minimumSeconds = 5.0;

    static bool shouldShow (bool quiet, double audioSeconds, bool stderrIsTerminal);
    static bool stderrIsTerminal();

    ProgressLine (bool enabled, double totalAudioSeconds, std::FILE* stream = stderr);

    /** Ends a line left unfinished (a failed run), so an error message starts clean. */
    ~ProgressLine();

    /** Cheap to call per block: redraws at most ten times a second. */
    void update (double audioSecondsDone);

    /** Draws the final state and ends the line. */
    void finish();

    /** Ends the line as it stands. */
    void end();

    /** More work turned up (another pass): the line counts against this total. */
    void extendTotal (double totalAudioSeconds) noexcept { totalSeconds = std::max (totalSeconds, totalAudioSeconds); }

    /** The text of one line, without the carriage return. */
    static juce::String format (double fractionDone, double speedTimesRealTime, double secondsLeft);

    /** The text for a batch: files done, audio done and speed. */
    static juce::String formatBatch (int filesDone, int totalFiles, double audioSecondsDone, double totalAudioSeconds,
                                     double speedTimesRealTime);

    /** Draws text as the line, at most ten times a second unless forced. */
    void show (const juce::String& text, bool force = false);

private:
    void draw (double audioSecondsDone, double now);
    void drawText (const juce::String& text, double now);

    bool enabled;
    double totalSeconds;
    std::FILE* stream;
    double startTime;
    double lastDrawTime = -1.0;
    double lastAudioSeconds = 0.0;
};
} // namespace sornave::render
