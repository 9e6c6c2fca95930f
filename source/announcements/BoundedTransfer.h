#pragma once

#include "announcements/BoundedGet.h"

namespace sornave
{
/** The state of one BoundedGet as the platform's side of it (libcurl, WinHTTP
    or juce::URL) fills it in. */
struct BoundedTransfer
{
    size_t maxBodyBytes = 0;
    bool stopAfterHeaders = false; // a report: done once the reply's headers are in
    long status = 0;               // of the reply, once its headers are in
    juce::MemoryBlock body;
};

/** Runs the exchange on the calling thread; true when it ended normally (for
    a report, also when it was stopped after the headers). A body that is cut
    short, larger than maxBodyBytes or not over by the deadline makes it false.
    A redirect reply ends it at its headers. */
bool runBoundedExchange (const BoundedGet& request, BoundedTransfer& transfer);
} // namespace sornave
