/*
 * Draws a progress text over itself on one line and works out speed and time left from the time
 * elapsed. update() and show() both hold redraws at least 0.1 s apart through lastDrawTime, which
 * is negative until something has been drawn. finish() and end() close the line and switch it off,
 * so later calls draw nothing and the destructor adds no second newline.
 */
#include "ProgressLine.h"

#include <unistd.h>

namespace sornave::render
{
namespace
{
double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

juce::String clockTime (double seconds)
{
    // Minutes are not split into hours: 59.6 gives 1:00 and 3725 gives 62:05. Negative times show
    // as 0:00.
    const auto total = juce::jmax (0, juce::roundToInt (seconds));
    const auto minutes = total / 60, rest = total % 60;
    return juce::String (minutes) + ":" + juce::String (rest).paddedLeft ('0', 2);
}
} // namespace

bool ProgressLine::shouldShow (bool quiet, double audioSeconds, bool isTerminal)
{
    return ! quiet && isTerminal && audioSeconds > minimumSeconds;
}

bool ProgressLine::stderrIsTerminal() { return ::isatty (STDERR_FILENO) == 1; }

ProgressLine::ProgressLine (bool shouldBeEnabled, double totalAudioSeconds, std::FILE* output)
    : enabled (shouldBeEnabled),
      totalSeconds (totalAudioSeconds),
      stream (output),
      startTime (nowSeconds())
{}

ProgressLine::~ProgressLine()
{
    if (enabled && lastDrawTime >= 0.0)
    {
        std::fputc ('\n', stream);
        std::fflush (stream);
    }
}

juce::String ProgressLine::format (double fractionDone, double speed, double secondsLeft)
{
    // Cut off, not rounded: 0.996 shows as 99%, so 100% waits for the end.
    const auto percent = juce::jlimit (0, 100, (int) (fractionDone * 100.0));
    return "rendering " + juce::String (percent).paddedLeft (' ', 3) + "%   "
        + (speed > 0.0 ? juce::String (juce::roundToInt (speed)) + "x real time" : juce::String ("   ...")) + "   "
        + clockTime (secondsLeft) + " left";
}

void ProgressLine::update (double audioSecondsDone)
{
    lastAudioSeconds = audioSecondsDone;

    if (! enabled)
        return;

    const auto now = nowSeconds();
    if (lastDrawTime >= 0.0 && now - lastDrawTime < 0.1)
        return;

    draw (audioSecondsDone, now);
}

juce::String ProgressLine::formatBatch (int filesDone, int totalFiles, double audioDone, double audioTotal,
                                        double speed)
{
    return "rendering " + juce::String (filesDone) + " of " + juce::String (totalFiles) + " files done   "
        + clockTime (audioDone) + " of " + clockTime (audioTotal) + " audio   "
        + (speed > 0.0 ? juce::String (juce::roundToInt (speed)) + "x real time" : juce::String ("..."));
}

void ProgressLine::draw (double audioSecondsDone, double now)
{
    // With 30 of 120 s done after 2 s, the speed is 15 and 90 / 15 = 6 s are left. A speed of 0
    // skips the division, and an empty total counts as done.
    const auto elapsed = now - startTime;
    const auto speed = elapsed > 0.0 ? audioSecondsDone / elapsed : 0.0;
    const auto left = speed > 0.0 ? (totalSeconds - audioSecondsDone) / speed : 0.0;
    const auto fraction = totalSeconds > 0.0 ? audioSecondsDone / totalSeconds : 1.0;
    drawText (format (fraction, speed, left), now);
}

void ProgressLine::drawText (const juce::String& text, double now)
{
    lastDrawTime = now;

    // Back to the start and clear the line: a shorter line leaves nothing stale.
    std::fprintf (stream, "\r\033[K%s", text.toRawUTF8());
    // The text has no newline, so a line-buffered stream would hold it back without the flush.
    std::fflush (stream);
}

void ProgressLine::show (const juce::String& text, bool force)
{
    if (! enabled)
        return;

    const auto now = nowSeconds();
    // force passes over the time limit, but not over a line that is switched off.
    if (! force && lastDrawTime >= 0.0 && now - lastDrawTime < 0.1)
        return;

    drawText (text, now);
}

void ProgressLine::end()
{
    if (enabled && lastDrawTime >= 0.0)
    {
        std::fputc ('\n', stream);
        std::fflush (stream);
    }
    enabled = false;
}

void ProgressLine::finish()
{
    if (! enabled)
        return;

    // Calls draw() directly, since update() could drop the final state when the last redraw was
    // under 0.1 s ago.
    draw (totalSeconds, nowSeconds());
    std::fputc ('\n', stream);
    std::fflush (stream);
    enabled = false;
}
} // namespace sornave::render
