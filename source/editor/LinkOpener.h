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

    /** Opens the address with the active opener (the system browser by default). */
    static void open (const juce::URL& url);

    /** Replaces the opener; an empty function restores the system browser. */
    static void setOpener (Function opener);
};
} // namespace sornave
