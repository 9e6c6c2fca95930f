#pragma once

#include "CommandLine.h"
#include "RenderReport.h"

namespace sornave::render
{
/** One run of sornave-render: checks the files, renders, and writes output,
    plot and report, all or nothing. */
class RenderJob
{
public:
    explicit RenderJob (RenderOptions options);

    /** Throws RenderFailure; on success every requested file is in place. */
    ReportContents run();

    /** True when both name the same file (hard links and symlinks included),
        or would once the second is created. */
    static bool refersToSameFile (const juce::File& a, const juce::File& b);

private:
    void checkOutputs() const;

    RenderOptions options;
};
} // namespace sornave::render
