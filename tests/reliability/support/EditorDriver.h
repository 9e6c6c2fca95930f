#pragma once

// The message thread's side of a host: opens and closes the window, runs the message
// loop (the window's timers among it), paints the window offscreen and moves the
// mouse over it, all without a window on screen.

#include "editor/SornaveAudioProcessorEditor.h"
#include "engine/SornaveAudioProcessor.h"
#include "platform/LinkOpener.h"
#include "reliability/support/HostChecks.h"
#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace sornave::reliability
{
/** Captures every address the window would open, for the lifetime of the object. */
struct NoBrowser
{
    NoBrowser()
    {
        sornave::LinkOpener::setOpener ([this] (const juce::URL&) { ++opened; });
    }
    ~NoBrowser() { sornave::LinkOpener::setOpener ({}); }
    int opened = 0;
};

class EditorDriver
{
public:
    explicit EditorDriver (SornaveAudioProcessor& p)
        : processor (p)
    {}
    ~EditorDriver() { close(); }

    juce::AudioProcessorEditor* open()
    {
        close();
        editor.reset (processor.createEditorIfNeeded());
        return editor.get();
    }

    /** Closes the window the way JUCE's format wrappers do: the processor hears of it first. */
    void close()
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }

        sornave::test::dispatchPendingMessages();
    }

    juce::AudioProcessorEditor* get() const noexcept { return editor.get(); }

    /** Runs the message loop for about the given time: timers, posted calls, updates. */
    static void runMessageLoop (int milliseconds)
    {
        sornave::test::runMessageLoopUntil ([] { return false; }, milliseconds);
    }

    /** The whole window, children and overlay included, as a host's compositor would get it. */
    juce::Image paintOffscreen() const
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    }

    /** A press, a drag in a few steps and a release, at random places on the component. */
    static void drag (juce::Component& c, TestRandom& random)
    {
        const auto w = (float) juce::jmax (1, c.getWidth()), h = (float) juce::jmax (1, c.getHeight());
        const juce::Point<float> start { random.uniform (0.0f, w), random.uniform (0.0f, h) };
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        const auto pressedAt = juce::Time::getCurrentTime();

        const auto event = [&] (juce::Point<float> at, juce::ModifierKeys mods, bool dragged) {
            return juce::MouseEvent (
                juce::Desktop::getInstance().getMainMouseSource(), at, mods, juce::MouseInputSource::defaultPressure,
                juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &c, &c,
                juce::Time::getCurrentTime(), start, pressedAt, 1, dragged);
        };

        c.mouseEnter (event (start, {}, false));
        c.mouseMove (event (start, {}, false));
        juce::ModifierKeys::currentModifiers = left;
        c.mouseDown (event (start, left, false));

        auto at = start;
        for (int step = random.between (1, 6); step > 0; --step)
        {
            at = { juce::jlimit (-10.0f, w + 10.0f, at.x + random.uniform (-20.0f, 20.0f)),
                   juce::jlimit (-10.0f, h + 10.0f, at.y + random.uniform (-40.0f, 40.0f)) };
            c.mouseDrag (event (at, left, true));
        }

        juce::ModifierKeys::currentModifiers = {};
        c.mouseUp (event (at, {}, true));
        c.mouseExit (event (at, {}, false));
    }

    /** A single press and release: the Learn button starts or stops learning on the press. */
    static void click (juce::Component& c)
    {
        const juce::Point<float> centre { (float) c.getWidth() * 0.5f, (float) c.getHeight() * 0.5f };
        const auto now = juce::Time::getCurrentTime();
        const auto event = [&] (juce::ModifierKeys mods) {
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods,
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, &c, &c, now, centre, now, 1, false);
        };

        c.mouseEnter (event ({}));
        c.mouseDown (event (juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
        c.mouseUp (event ({}));
        c.mouseExit (event ({}));
    }

    /** One thing a user does with the open window, chosen at random. */
    void actAtRandom (TestRandom& random)
    {
        auto* window = dynamic_cast<SornaveAudioProcessorEditor*> (editor.get());

        if (window == nullptr)
        {
            // Any other editor: drag whatever child is there.
            if (editor != nullptr && editor->getNumChildComponents() > 0)
                drag (*editor->getChildComponent (random.between (0, editor->getNumChildComponents() - 1)), random);
            return;
        }

        switch (random.between (0, 5))
        {
            case 0: drag (window->getTargetWheel(), random); break;
            case 1: drag (window->getPushWheel(), random); break;
            case 2:
            case 3: drag (window->getZoneMeter(), random); break; // the brackets and the meter body
            case 4: click (window->getLearnButton()); break;      // starts or stops learning
            default: drag (*window, random); break;               // the background, the logo
        }
    }

private:
    SornaveAudioProcessor& processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
} // namespace sornave::reliability
