// The built VST3 in JUCE's own hosting, its window open on an X server of the
// test's own, driven with the real pointer: what the host's parameters see of a
// drag is one change gesture around the drag's changes (begin, values, end), as
// a host needs it to record touch automation and to group its undo.
//
// Run under a private X server (the test command wraps it in xvfb-run): the
// pointer moves for every window of that server.

#include "HostParameterLog.h"
#include "XPointer.h"
#include "support/MessageLoop.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <functional>

using namespace editortest;

namespace
{
constexpr int editorWidth = 413;
constexpr int editorHeight = 438;

// Window points of the controls (the editor's layout).
const juce::Point<int> upperBracket { 153 + 10, 141 + 81 }; // zone 4 dB wide: upper edge 81.29 in the meter
const juce::Point<int> pushWheelCentre { 271 + 23, 141 + 92 };
const juce::Point<int> targetWheelCentre { 96 + 26, 141 + 92 };

const juce::String bundlePath =
    juce::File (SORNAVE_VST3_MODULE).getParentDirectory().getParentDirectory().getParentDirectory().getFullPathName();

/** Lets both sides, the host's JUCE and the plug-in's own, handle what is pending. */
void settle (int milliseconds = 60)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    sornave::test::runMessageLoopUntil ([&] { return juce::Time::getMillisecondCounter() >= end; },
                                        milliseconds + 1000);
}

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! pointer.isAvailable())
            GTEST_SKIP() << "no X display with the XTest extension";

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundlePath);
        ASSERT_EQ (types.size(), 1);

        juce::String error;
        instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;

        hostWindow.reset (instance->createEditorIfNeeded());
        ASSERT_NE (hostWindow, nullptr);
        hostWindow->setTopLeftPosition (60, 50);
        hostWindow->addToDesktop (0);
        hostWindow->setVisible (true);

        // The plug-in's own window appears inside the host's, at the editor's size.
        const auto found = sornave::test::runMessageLoopUntil ([&] { return findPluginWindow(); }, 10000);
        ASSERT_TRUE (found) << "the plug-in's window did not appear in the host's";
        settle (300);

        host = std::make_unique<HostParameterLog> (*instance);
    }

    void TearDown() override
    {
        host.reset();
        hostWindow.reset();
        settle();
        instance.reset();
    }

    bool findPluginWindow()
    {
        auto* peer = hostWindow->getPeer();

        if (peer == nullptr)
            return false;

        for (auto window : pointer.descendantsOf ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle()))
        {
            const auto bounds = pointer.screenBoundsOf (window);

            if (bounds.getWidth() == editorWidth && bounds.getHeight() == editorHeight)
                pluginOrigin = bounds.getPosition();
        }

        return ! pluginOrigin.isOrigin();
    }

    /** Moves the pointer to a point of the plug-in's window, in steps as a hand does. */
    void moveTo (juce::Point<int> inEditor)
    {
        pointer.moveTo (pluginOrigin + inEditor);
        settle (30);
    }

    void dragBy (juce::Point<int> from, int dy, int steps = 5)
    {
        moveTo (from);
        pointer.press();
        settle();

        for (int i = 1; i <= steps; ++i)
            moveTo (from.translated (0, dy * i / steps));

        pointer.release();
        settle();
    }

    /** The shape once it is what the test expects, or what it is after a few
        seconds: on a busy machine the events may take a while to arrive. */
    std::string shapeOnceSettled (const juce::String& name, const std::string& expected)
    {
        sornave::test::runMessageLoopUntil ([&] { return host->shapeOf (name) == expected; }, 3000);
        settle();
        return host->shapeOf (name);
    }

    XPointer pointer;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> hostWindow;
    std::unique_ptr<HostParameterLog> host;
    juce::Point<int> pluginOrigin;
};

TEST_F (HostedEditor, ABracketDragIsOneGestureAroundItsChanges)
{
    dragBy (upperBracket, -30);

    EXPECT_EQ (shapeOnceSettled ("Zone Width", "begin change end"), "begin change end");
    EXPECT_EQ (host->shapeOf ("Push"), "");
    // Up 30 points from the edge of a 4 dB zone: the edge is 7.4 dB above the centre.
    EXPECT_NEAR (host->lastValueOf ("Zone Width"), (14.8f - 2.0f) / 28.0f, 0.002f);
}

TEST_F (HostedEditor, APushDragIsOneGestureAroundItsChanges)
{
    dragBy (pushWheelCentre, -20);

    EXPECT_EQ (shapeOnceSettled ("Push", "begin change end"), "begin change end");
    EXPECT_EQ (host->shapeOf ("Zone Width"), "");
    EXPECT_NEAR (host->lastValueOf ("Push"), (6.0f + 6.0f) / 18.0f, 0.002f); // 4 dB up 2 dB
}

TEST_F (HostedEditor, TwoDragsAreTwoGestures)
{
    dragBy (pushWheelCentre, -10);
    dragBy (pushWheelCentre, 10);

    EXPECT_EQ (shapeOnceSettled ("Push", "begin change end begin change end"), "begin change end begin change end");
}

TEST_F (HostedEditor, AMouseWheelStepOverThePushIsAGestureOfItsOwn)
{
    moveTo (pushWheelCentre);
    pointer.press (4);
    pointer.release (4);
    settle();

    EXPECT_EQ (shapeOnceSettled ("Push", "begin change end"), "begin change end");
    EXPECT_GT (host->lastValueOf ("Push"), 10.0f / 18.0f);
}

TEST_F (HostedEditor, TheTargetWheelIsNoHostParameter)
{
    dragBy (targetWheelCentre, 25);

    EXPECT_TRUE (host->events.empty()) << host->events.size() << " events";
}

TEST_F (HostedEditor, ClosingTheWindowMidDragEndsTheGesture)
{
    moveTo (upperBracket);
    pointer.press();
    settle();
    moveTo (upperBracket.translated (0, -10));
    moveTo (upperBracket.translated (0, -20));
    ASSERT_EQ (shapeOnceSettled ("Zone Width", "begin change"), "begin change");

    hostWindow.reset(); // the host closes the plug-in's window, the button still down
    settle();
    pointer.release();
    settle();

    EXPECT_EQ (shapeOnceSettled ("Zone Width", "begin change end"), "begin change end");
}
} // namespace
