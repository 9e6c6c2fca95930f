/*
 * Counts each check's outcome and prints it at once, flushing stdout after every line so that what
 * was printed is kept if the process dies later.
 */
#include "ProbeReport.h"

#include <cstdio>

namespace probe
{
bool Report::check (bool ok, const std::string& what, const std::string& detail)
{
    ++numChecks;
    if (! ok)
        ++numFailed;

    std::printf ("%s  %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    std::fflush (stdout);
    return ok;
}

void Report::skip (const std::string& what, const std::string& why)
{
    ++numSkipped;
    std::printf ("SKIP  %s: %s\n", what.c_str(), why.c_str());
    std::fflush (stdout);
}

void Report::note (const std::string& text)
{
    std::printf ("      %s\n", text.c_str());
    std::fflush (stdout);
}

std::string Report::hex (unsigned long long bits, long long value)
{
    char text[64];
    // The mask keeps the low 32 bits: -1 prints as "-1 (0xFFFFFFFF)" instead of with sixteen
    // digits.
    std::snprintf (text, sizeof (text), "%lld (0x%llX)", value, bits & 0xFFFFFFFFull);
    return text;
}
} // namespace probe
