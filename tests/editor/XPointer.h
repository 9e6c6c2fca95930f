#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace editortest
{
/** The real pointer of the X server the test runs on, driven through the XTest
    extension as a user's mouse would drive it: the server finds the window under
    the pointer and delivers the events to whichever program owns it. Use it only
    on an X server of the test's own: it moves the pointer for everyone. */
class XPointer
{
public:
    XPointer();
    ~XPointer();

    /** False without an X display or without the XTest extension. */
    bool isAvailable() const noexcept;

    void moveTo (juce::Point<int> screenPosition);
    void press (int button = 1);
    void release (int button = 1);

    /** Every window below the given one, at any depth. */
    std::vector<unsigned long> descendantsOf (unsigned long window) const;

    /** A window's bounds in screen coordinates, empty when it is not mapped. */
    juce::Rectangle<int> screenBoundsOf (unsigned long window) const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace editortest
