#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
/** A mouse driven by the test: it finds the component under the pointer in a tree
    that is not on screen, as JUCE's dispatch would (children that let the mouse
    through are skipped), and calls that component's handlers with synthesised
    events: enter and exit when the component under the pointer changes, move,
    down, drag to the pressed component, up. The left-button flag of
    juce::ModifierKeys::currentModifiers follows the button. */
class SimulatedMouse
{
public:
    /** The root is shown, as the host's window would show it; hidden components
        take no mouse. */
    explicit SimulatedMouse (juce::Component& rootComponent)
        : root (rootComponent)
    {
        root.setVisible (true);
    }

    ~SimulatedMouse() { juce::ModifierKeys::currentModifiers = {}; }

    /** Moves to a point in root coordinates (a drag while the button is down). */
    void moveTo (juce::Point<float> position)
    {
        pointer = position;

        if (pressed != nullptr)
        {
            pressed->mouseDrag (eventFor (*pressed, true));
            dragged = true;
            return;
        }

        updateHover();

        if (hovered != nullptr)
            hovered->mouseMove (eventFor (*hovered, false));
    }

    void moveTo (float x, float y) { moveTo ({ x, y }); }

    void press()
    {
        updateHover();
        pressed = hovered;
        pressPosition = pointer;
        dragged = false;
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

        if (pressed != nullptr)
            pressed->mouseDown (eventFor (*pressed, false));
    }

    void release()
    {
        juce::ModifierKeys::currentModifiers = {};

        if (auto* target = pressed.getComponent())
        {
            pressed = nullptr;
            target->mouseUp (eventFor (*target, false));
        }

        updateHover();
    }

    void clickAt (float x, float y)
    {
        moveTo (x, y);
        press();
        release();
    }

    /** Press at one point, drag through to another, release there. */
    void drag (juce::Point<float> from, juce::Point<float> to, int steps = 4)
    {
        moveTo (from);
        press();

        for (int i = 1; i <= steps; ++i)
            moveTo (from + (to - from) * (static_cast<float> (i) / static_cast<float> (steps)));

        release();
    }

    /** Leaves the root altogether. */
    void leave()
    {
        pointer = { -1000.0f, -1000.0f };
        updateHover();
    }

    juce::Component* componentUnderPointer() const { return hovered.getComponent(); }

    /** Where the pointer is, in root coordinates. */
    juce::Point<float> position() const noexcept { return pointer; }

    bool isPressed() const noexcept { return pressed != nullptr; }

private:
    juce::Component& root;
    juce::Point<float> pointer { -1000.0f, -1000.0f };
    juce::Point<float> pressPosition;
    juce::Component::SafePointer<juce::Component> hovered;
    juce::Component::SafePointer<juce::Component> pressed;
    bool dragged = false;

    juce::Component* findTarget() const
    {
        const auto rounded = pointer.roundToInt();

        if (! root.getLocalBounds().contains (rounded))
            return nullptr;

        return root.getComponentAt (pointer);
    }

    void updateHover()
    {
        auto* target = findTarget();

        if (target == hovered.getComponent())
            return;

        if (auto* old = hovered.getComponent())
        {
            hovered = nullptr;
            old->mouseExit (eventFor (*old, false));
        }

        hovered = target;

        if (target != nullptr)
            target->mouseEnter (eventFor (*target, false));
    }

    juce::MouseEvent eventFor (juce::Component& target, bool isDrag) const
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                 target.getLocalPoint (&root, pointer), juce::ModifierKeys::currentModifiers,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &target, &target, now,
                                 target.getLocalPoint (&root, pressPosition), now, 1, isDrag && dragged);
    }
};
/** One turn of the mouse wheel over a component's centre, as it receives it. */
inline void turnMouseWheel (juce::Component& target, float deltaY)
{
    static auto time = juce::Time::getCurrentTime();
    time += juce::RelativeTime::milliseconds (50); // a slider ignores repeats of one event
    const auto at = target.getLocalBounds().getCentre().toFloat();
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    target.mouseWheelMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f,
                                             0.0f, 0.0f, 0.0f, &target, &target, time, at, time, 1, false),
                           details);
}
} // namespace editortest
