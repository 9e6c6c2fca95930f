/*
 * Renders a list of input files into one folder on several threads and reports on each of them.
 * The constructor settles the thread count; run() checks folders and name clashes first, then
 * starts workers that draw indices from a shared atomic counter and store one Outcome per input.
 * The calling thread renders nothing itself: it waits for finished indices, prints failures and
 * loudness misses, and redraws the progress line. Finished outcomes are handed over under a mutex,
 * while seconds done travel through atomics. summaryLines() reads the stored outcomes, so it has
 * lines per file only once run() has filled them.
 */
#include "BatchRender.h"

#include "AudioFiles.h"
#include "ProgressLine.h"
#include "RenderJob.h"
#include "RunTexts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace sornave::render
{
namespace
{
juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

// An empty File stands for an option that was not given and passes. A given path must already be a
// folder, as nothing here creates it.
void checkFolder (const juce::File& folder, const char* option)
{
    if (folder == juce::File())
        return;
    if (! folder.exists())
        fail (ExitCode::badOutput, juce::String (option) + " folder " + quoted (folder) + " does not exist");
    if (! folder.isDirectory())
        fail (ExitCode::badOutput, juce::String (option) + " " + quoted (folder) + " is not a folder");
}

/** Seconds of audio in a file, 0 when it cannot be opened (its job says why). */
double durationOf (const juce::File& file)
{
    try
    {
        AudioFiles files;
        const auto reader = files.openInput (file);
        return (double) reader->lengthInSamples / reader->sampleRate;
    }
    catch (const RenderFailure&)
    {
        // Zero adds nothing to the progress total, and audioDone() skips such a file.
        return 0.0;
    }
}

double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }
} // namespace

BatchRender::BatchRender (RenderOptions s, BatchRequest r)
    : shared (std::move (s)),
      request (std::move (r))
{
    // Zero jobs means one per core, and there are never more threads than files: 8 cores and 3
    // inputs give 3. The lower bounds keep one worker even for an empty list.
    const auto cores = std::max (1, juce::SystemStats::getNumCpus());
    const auto files = std::max<int> (1, (int) request.inputs.size());
    jobs = std::min (request.jobs > 0 ? request.jobs : cores, files);
}

// Copies the shared options and fills in the names. 'take.wav' keeps its name in the output folder
// and becomes 'take.png' and 'take.json' in the plot and report folders; a folder that was not
// given leaves that File empty.
RenderOptions BatchRender::optionsFor (const juce::File& input) const
{
    auto options = shared;
    options.input = input;
    options.output = request.outputFolder.getChildFile (input.getFileName());
    options.plotFile = request.plotFolder == juce::File()
        ? juce::File()
        : request.plotFolder.getChildFile (input.getFileNameWithoutExtension() + ".png");
    options.reportFile = request.reportFolder == juce::File()
        ? juce::File()
        : request.reportFolder.getChildFile (input.getFileNameWithoutExtension() + ".json");
    options.quiet = true; // the batch draws the one progress line
    options.loudnessWorkers = RenderJob::loudnessWorkers (jobs);
    return options;
}

void BatchRender::checkBeforeStarting() const
{
    checkFolder (request.outputFolder, "--out-dir");
    checkFolder (request.plotFolder, "--plot");
    checkFolder (request.reportFolder, "--report");

    // Two inputs that would end up in one file: refuse before anything is written.
    std::map<juce::String, juce::File> claimed;
    // Output, plot and report paths share one map. 'a/take.wav' and 'b/take.wav' both claim
    // 'take.wav', while 'take.wav' and 'take.flac' clash only once plots or reports are asked for.
    // The same input listed twice is refused too.
    for (const auto& input : request.inputs)
    {
        const auto options = optionsFor (input);
        for (const auto* file : { &options.output, &options.plotFile, &options.reportFile })
        {
            if (*file == juce::File())
                continue;

            const auto [entry, isNew] = claimed.emplace (file->getFullPathName(), input);
            if (! isNew)
                fail (ExitCode::usage,
                      "the inputs " + quoted (entry->second) + " and " + quoted (input) + " would both be written to "
                          + quoted (*file));
        }
    }
}

int BatchRender::run (std::FILE* summary, std::FILE* messages)
{
    checkBeforeStarting();

    const auto count = request.inputs.size();
    // Sized before the workers start, so the vector does not reallocate while they write into it.
    outcomes.assign (count, {});

    std::vector<double> durations;
    for (const auto& input : request.inputs)
        durations.push_back (durationOf (input));
    double totalSeconds = 0.0;
    for (auto d : durations)
        totalSeconds += d;

    // A loudness target takes a measuring pass before the written one.
    const auto rendersPerFile = shared.loudnessLufs.has_value() ? 2.0 : 1.0;
    // Built at its final size because atomics cannot be moved. Each slot is written by the worker
    // that drew its index and read by the progress loop.
    std::vector<std::atomic<double>> passSecondsDone (count);
    for (auto& done : passSecondsDone)
        done.store (0.0);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<size_t> finishedOrder;
    std::atomic<size_t> next { 0 };

    // fetch_add hands out each index once: with 3 files, 0, 1 and 2 are rendered, and a worker
    // that draws 3 or more ends.
    const auto work = [&] {
        for (;;)
        {
            const auto index = next.fetch_add (1);
            if (index >= count)
                return;

            Outcome outcome;
            outcome.input = request.inputs[index];
            // An exception leaving a thread's function would terminate the program, so a failure
            // becomes part of the outcome and the worker goes on to the next file.
            try
            {
                outcome.report = RenderJob (optionsFor (outcome.input)).run ([&passSecondsDone, index] (double done) {
                    passSecondsDone[index].store (done);
                });
            }
            catch (const RenderFailure& failure)
            {
                outcome.code = failure.code;
                outcome.message = failure.what();
            }
            catch (const std::exception& error)
            {
                outcome.code = ExitCode::internal;
                outcome.message = juce::String ("internal error: ") + error.what();
            }

            {
                // Outcome and index are published under one lock, so whoever finds the index in
                // finishedOrder also sees the complete outcome.
                const std::lock_guard<std::mutex> lock (mutex);
                outcomes[index] = std::move (outcome);
                finishedOrder.push_back (index);
            }
            changed.notify_all();
        }
    };

    ProgressLine progress (
        ProgressLine::shouldShow (shared.quiet, totalSeconds, messages == stderr && ProgressLine::stderrIsTerminal()),
        totalSeconds, messages);
    const auto startTime = nowSeconds();
    // With a loudness target, 90 s reported for a 60 s file count as 90 / 2 = 45 s. The cap at the
    // file's length keeps the sum from passing totalSeconds.
    const auto audioDone = [&] {
        double done = 0.0;
        for (size_t i = 0; i < count; ++i)
            done += durations[i] > 0.0 ? std::min (durations[i], passSecondsDone[i].load() / rendersPerFile) : 0.0;
        return done;
    };

    std::vector<std::thread> workers;
    for (int i = 0; i < jobs; ++i)
        workers.emplace_back (work);

    size_t reported = 0;
    for (;;)
    {
        std::vector<size_t> newlyFinished;
        {
            std::unique_lock<std::mutex> lock (mutex);
            // The 100 ms limit wakes the loop even when no file has finished, so the progress line
            // keeps moving. The predicate also catches files that finished before the wait began.
            changed.wait_for (lock, std::chrono::milliseconds (100), [&] { return finishedOrder.size() > reported; });
            // Copies just the indices not handled yet, so messages are printed without the lock
            // and do not hold up the workers.
            newlyFinished.assign (finishedOrder.begin() + (std::ptrdiff_t) reported, finishedOrder.end());
            reported = finishedOrder.size();
        }

        for (const auto index : newlyFinished)
        {
            const auto& outcome = outcomes[index];
            // A missed loudness target gets a message like a failure, but its code stays success
            // and does not affect the exit status.
            juce::String message;
            if (outcome.code != ExitCode::success)
                message = outcome.message;
            else if (outcome.report->loudnessTarget.has_value() && ! outcome.report->loudnessTarget->withinTolerance)
                message = runTexts::loudnessMissed (*outcome.report->loudnessTarget);

            if (message.isNotEmpty())
            {
                progress.show ("", true); // a clean line for the message
                std::fprintf (messages, "sornave-render: %s: %s\n", outcome.input.getFileName().toRawUTF8(),
                              message.toRawUTF8());
                std::fflush (messages);
            }
        }

        const auto elapsed = nowSeconds() - startTime;
        const auto done = audioDone();
        progress.show (ProgressLine::formatBatch ((int) reported, (int) count, done, totalSeconds,
                                                  elapsed > 0.0 ? done / elapsed : 0.0),
                       reported == count);

        // Tested last, so the final messages and the finished progress line are out before the
        // loop ends.
        if (reported == count)
            break;
    }

    // The workers use this function's locals by reference and must be joined before those go out
    // of scope.
    for (auto& worker : workers)
        worker.join();
    progress.end();

    for (const auto& line : summaryLines())
        std::fprintf (summary, "%s\n", line.toRawUTF8());
    std::fflush (summary);

    // The largest code wins: files that ended with 0, 3 and 4 make the batch return 4.
    int worst = 0;
    for (const auto& outcome : outcomes)
        worst = std::max (worst, (int) outcome.code);
    return worst;
}

// A missed file still counts as rendered. Five inputs with one failure and one miss end in '4 of 5
// files rendered into' the folder, then '1 failed' and '1 missed the loudness asked for'.
juce::StringArray BatchRender::summaryLines() const
{
    int nameWidth = 0;
    for (const auto& outcome : outcomes)
        nameWidth = std::max (nameWidth, outcome.input.getFileName().length());

    juce::StringArray lines;
    int rendered = 0, failed = 0, missed = 0;

    for (const auto& outcome : outcomes)
    {
        const auto name = outcome.input.getFileName().paddedRight (' ', nameWidth);

        // The report is tested along with the code because the lines below dereference it.
        if (outcome.code != ExitCode::success || ! outcome.report.has_value())
        {
            ++failed;
            lines.add ("failed  " + name + "  exit " + juce::String ((int) outcome.code) + ": " + outcome.message);
            continue;
        }

        ++rendered;
        const auto& r = *outcome.report;
        const auto& in = r.inputLoudness;
        const auto& out = r.outputLoudness;
        const auto missedTarget = r.loudnessTarget.has_value() && ! r.loudnessTarget->withinTolerance;
        missed += missedTarget ? 1 : 0;

        auto line = juce::String (missedTarget ? "missed  " : "ok      ") + name + "  "
            + runTexts::figure (in.integratedLufs).paddedLeft (' ', 5) + runTexts::arrow()
            + runTexts::figure (out.integratedLufs).paddedLeft (' ', 5) + " LUFS  LRA "
            + runTexts::figure (in.rangeLu).paddedLeft (' ', 4) + runTexts::arrow()
            + runTexts::figure (out.rangeLu).paddedLeft (' ', 4) + " LU  " + runTexts::outputPeak (r) + ", true peak "
            + runTexts::figure (out.truePeakDbtp) + " dBTP";
        if (missedTarget)
            line += "  (" + runTexts::loudnessMissed (*r.loudnessTarget) + ")";
        lines.add (line);
    }

    auto total = juce::String (rendered) + " of " + juce::String ((int) outcomes.size()) + " files rendered into "
        + request.outputFolder.getFullPathName();
    if (failed > 0)
        total += ", " + juce::String (failed) + " failed";
    if (missed > 0)
        total += ", " + juce::String (missed) + " missed the loudness asked for";
    lines.add (total);
    return lines;
}
} // namespace sornave::render
