#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sornave
{
/** The window's one-line tooltip area as its controls see it: a control marks itself
    hovered while the mouse is over it and asks for its text; the window picks the
    text and keeps the line current. */
class TooltipLine
{
public:
    virtual ~TooltipLine() = default;

    /** Shows the text that fits the child (and whether the mouse button is down); a
        null child does nothing. */
    virtual void showTooltipFor (juce::Component* child, bool mouseIsDown) = 0;

    virtual void hideTooltip() = 0;

    /** The child whose tooltip is wanted; written by the children themselves. */
    juce::Component* hoveredComponent = nullptr;

protected:
    TooltipLine() = default;

    JUCE_DECLARE_NON_COPYABLE (TooltipLine)
};
} // namespace sornave
