/*
 * Turns comparisons into counted, printed results. equal() compares two values, formats them
 * through printable() and hands the verdict to check(), which returns it so that a caller can act
 * on a failure. Skipped cases have their own counter and do not enter the checks or failures.
 */
#pragma once

#include <sstream>
#include <string>

namespace probe
{
/** Collects the outcome of every check and prints one line per check, so that
    the CTest log shows what a host would have seen. */
class Report
{
public:
    bool check (bool ok, const std::string& what, const std::string& detail = {});
    void skip (const std::string& what, const std::string& why);
    void note (const std::string& text);

    template <typename Actual, typename Expected>
    bool equal (const Actual& actual, const Expected& expected, const std::string& what)
    {
        const bool ok = (actual == expected);
        std::ostringstream detail;
        detail << "got " << printable (actual);
        if (! ok)
            detail << ", expected " << printable (expected);
        return check (ok, what, detail.str());
    }

    int failures() const noexcept { return numFailed; }
    int checks() const noexcept { return numChecks; }
    int skips() const noexcept { return numSkipped; }

private:
    template <typename T>
    static auto printable (const T& value)
    {
        // The branches return different types, which needs if constexpr. Quotes keep an empty
        // string visible, and a type smaller than four bytes, such as bool, is streamed as it is.
        if constexpr (std::is_convertible_v<T, std::string>)
            return "\"" + std::string (value) + "\"";
        else if constexpr (std::is_integral_v<T> && sizeof (T) >= 4)
            return hex (static_cast<unsigned long long> (value), static_cast<long long> (value));
        else
            return value;
    }

    static std::string hex (unsigned long long bits, long long value);

    int numChecks = 0, numFailed = 0, numSkipped = 0;
};
} // namespace probe
