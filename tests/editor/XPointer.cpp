/*
 * Opens a private Xlib connection, sends pointer motion and button events through XTest, and reads
 * window positions from the server. The constructor swaps in a lenient error handler and connects,
 * and the destructor undoes both. Callers must check isAvailable() first, because the other
 * methods use the display pointer without testing it.
 */
#include "XPointer.h"

// After JUCE: Xlib's macros (None, Bool, Status) would spoil JUCE's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace editortest
{
namespace
{
// Outside an application JUCE leaves Xlib's default handler in place, which ends
// the process on any error; without a window manager some of JUCE's property
// reads fail harmlessly (there is no WM_STATE). Hosts ignore such errors too.
int ignoreError (Display*, XErrorEvent*) { return 0; }
} // namespace

struct XPointer::Connection
{
    Display* display = nullptr;
    XErrorHandler previousHandler = nullptr;
};

XPointer::XPointer()
    : connection (std::make_unique<Connection>())
{
    // The handler is process-wide, so it also covers JUCE's own connection. The old one is kept
    // for the destructor.
    connection->previousHandler = XSetErrorHandler (ignoreError);
    connection->display = XOpenDisplay (nullptr);

    if (connection->display != nullptr)
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;

        // Without XTest the connection is dropped, so a null display stands for both failures.
        if (! XTestQueryExtension (connection->display, &eventBase, &errorBase, &major, &minor))
        {
            XCloseDisplay (connection->display);
            connection->display = nullptr;
        }
    }
}

XPointer::~XPointer()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);

    // Runs even when no display was opened, since the constructor had already replaced the
    // handler.
    XSetErrorHandler (connection->previousHandler);
}

bool XPointer::isAvailable() const noexcept { return connection->display != nullptr; }

void XPointer::moveTo (juce::Point<int> p)
{
    // Screen -1 means the screen the pointer is on. XSync then waits until the server has handled
    // the request, and False keeps queued events.
    XTestFakeMotionEvent (connection->display, -1, p.x, p.y, CurrentTime);
    XSync (connection->display, False);
}

void XPointer::press (int button)
{
    XTestFakeButtonEvent (connection->display, (unsigned int) button, True, CurrentTime);
    XSync (connection->display, False);
}

void XPointer::release (int button)
{
    XTestFakeButtonEvent (connection->display, (unsigned int) button, False, CurrentTime);
    XSync (connection->display, False);
}

std::vector<unsigned long> XPointer::descendantsOf (unsigned long window) const
{
    std::vector<unsigned long> found;
    Window rootWindow = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // A zero status, for instance for a window already destroyed, gives an empty list.
    if (XQueryTree (connection->display, (Window) window, &rootWindow, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        found.push_back (children[i]);

        // Depth first: a child is followed by its own descendants before its next sibling.
        for (auto below : descendantsOf (children[i]))
            found.push_back (below);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

juce::Rectangle<int> XPointer::screenBoundsOf (unsigned long window) const
{
    XWindowAttributes attributes {};

    // IsViewable also requires mapped ancestors, so a mapped window inside an unmapped parent
    // gives an empty rectangle too.
    if (XGetWindowAttributes (connection->display, (Window) window, &attributes) == 0
        || attributes.map_state != IsViewable)
        return {};

    int x = 0, y = 0;
    Window child = 0;
    // The attributes' own x and y are relative to the parent, so the window's origin is translated
    // to the root instead.
    XTranslateCoordinates (connection->display, (Window) window, attributes.root, 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}
} // namespace editortest
