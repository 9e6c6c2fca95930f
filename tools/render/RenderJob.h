#pragma once

#include "CommandLine.h"
#include "RenderReport.h"

#include <functional>

namespace sornave::render
{
/** One run of sornave-render on one file: checks the files, renders (twice
    or more for a loudness target), and writes output, plot and report, all
    or nothing. */
class RenderJob
{
public:
    explicit RenderJob (RenderOptions options);

    /** Input seconds processed so far, all passes counted; called on the
        thread that runs the job. */
    using ProgressCallback = std::function<void (double audioSecondsDone)>;

    /** Throws RenderFailure; on success every requested file is in place.
        Without a callback, a progress line shows on a terminal as the options say. */
    ReportContents run (const ProgressCallback& progress = {});

    /** True when both name the same file (hard links and symlinks included),
        or would once the second is created. */
    static bool refersToSameFile (const juce::File& a, const juce::File& b);

    /** Threads for each stream's integrated loudness and range when this
        many files are rendered at once (1: a file has the machine to itself). */
    static int loudnessWorkers (int filesAtOnce = 1);

    /** Renders at most this many times for a loudness target, the measuring pass included. */
    static constexpr int maximumLoudnessRenders = 4;

private:
    void checkOutputs() const;

    RenderOptions options;
};
} // namespace sornave::render
