#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <string>

namespace sornave::render
{
/** Process exit codes; --help lists them. */
enum class ExitCode : int
{
    success = 0,
    internal = 1, // the processor or the machine let us down
    usage = 2,    // bad or conflicting options
    badInput = 3, // missing, unreadable or unsupported input
    badOutput = 4 // output refused or not writable
};

/** Thrown for anything that ends the run; main prints the message and exits
    with the code. Nothing is written by then: outputs are staged until the end. */
class RenderFailure : public std::runtime_error
{
public:
    RenderFailure (ExitCode exitCode, const std::string& message)
        : std::runtime_error (message),
          code (exitCode)
    {}

    ExitCode code;
};

[[noreturn]] inline void fail (ExitCode code, const juce::String& message)
{
    throw RenderFailure (code, message.toStdString());
}
} // namespace sornave::render
