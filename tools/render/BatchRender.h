#pragma once

#include "CommandLine.h"
#include "RenderFailure.h"
#include "RenderReport.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace sornave::render
{
/** sornave-render --out-dir: every input rendered with the same options into
    one folder, several at once. A file that fails is reported and skipped;
    the others go on. */
class BatchRender
{
public:
    BatchRender (RenderOptions shared, BatchRequest request);

    struct Outcome
    {
        juce::File input;
        ExitCode code = ExitCode::success;
        juce::String message;                 // why it failed
        std::optional<ReportContents> report; // when it was rendered
    };

    /** Checks the folders and names, then renders. Throws RenderFailure for a
        batch that cannot start (a folder missing, two inputs with one output
        name); otherwise returns the worst file's exit status. Failures go to
        messages as they happen, the summary to summary at the end; a progress
        line is drawn on messages when it is a terminal and the options allow. */
    int run (std::FILE* summary = stdout, std::FILE* messages = stderr);

    const std::vector<Outcome>& getOutcomes() const noexcept { return outcomes; }

    /** The options one input is rendered with. */
    RenderOptions optionsFor (const juce::File& input) const;

    /** The summary's lines, as run() prints them. */
    juce::StringArray summaryLines() const;

    int getJobs() const noexcept { return jobs; }

private:
    void checkBeforeStarting() const;

    RenderOptions shared;
    BatchRequest request;
    int jobs = 1;
    std::vector<Outcome> outcomes;
};
} // namespace sornave::render
