#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace sornave
{
/** Every address the window opens goes through here, so that tests can see what
    would be opened without starting a browser. */
class LinkOpener
{
public:
    using Function = std::function<void (const juce::URL&)>;

    /** Opens the address with the active opener (the system browser by default),
        unless isSafeToOpen refuses it. */
    static void open (const juce::URL& url);

    /** True for an absolute http or https address with a host, at most
        maxAddressBytes long, and nothing that the system's launcher could read as
        more than an address: no control characters, white space, quotes,
        backslashes, dollar signs or back-quotes. On Linux the launcher hands the
        address to a shell inside double quotes. */
    static bool isSafeToOpen (const juce::String& address);

    /** The longest address opened, in UTF-8 bytes. Longer ones would fail
        silently in the launcher (on Linux, past the limit of a command line). */
    static constexpr int maxAddressBytes = 2048;

    /** Replaces the opener; an empty function restores the system browser. */
    static void setOpener (Function opener);
};
} // namespace sornave
