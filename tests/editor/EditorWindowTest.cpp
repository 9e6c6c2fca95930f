// The window itself: size, layout and stacking, the logo link, the opening
// animations, the factory, and every control working without pictures.

#include "EditorTestSupport.h"

#include <functional>

#include "platform/LinkOpener.h"

#include "PluginIdentity.h"

using namespace editortest;

namespace
{
// Opening the window is left to the test bodies, so a parameter can be stored before the editor is
// constructed and its opening animations start from that value.
class EditorWindowTest : public EditorFixture
{};

/** Captures what the window would open in the browser. */
class CapturedLinks
{
public:
    // The opener is global to the process and its lambda holds this object's address, so the
    // object must stay where it was built. The destructor installs an empty opener again, so no
    // later link call reaches a dead vector.
    CapturedLinks()
    {
        // Passing false to toString leaves the query parameters out, so the tests compare the
        // address without them.
        sornave::LinkOpener::setOpener ([this] (const juce::URL& url) { opened.push_back (url.toString (false)); });
    }
    ~CapturedLinks() { sornave::LinkOpener::setOpener ({}); }

    std::vector<juce::String> opened;
};

TEST_F (EditorWindowTest, WindowIs413By438AndCannotBeResized)
{
    auto& window = open();
    EXPECT_EQ (window.getWidth(), 413);
    EXPECT_EQ (window.getHeight(), 438);
    EXPECT_FALSE (window.isResizable());

    // A resizable JUCE editor can carry a corner grip as a child, so the children are searched as
    // well as the flag being checked.
    for (auto* child : window.getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr);
}

TEST_F (EditorWindowTest, FactoryMakesThisWindow)
{
    // createEditor() hands over a raw pointer that the caller owns. The unique_ptr deletes the
    // editor before the fixture's processor goes.
    std::unique_ptr<juce::AudioProcessorEditor> made (processor.createEditor());
    EXPECT_NE (dynamic_cast<SornaveAudioProcessorEditor*> (made.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());
}

TEST_F (EditorWindowTest, ChildrenSitInTheirSlotsStackedMeterWheelsLabelGlowThenButton)
{
    auto& window = open();
    EXPECT_EQ (window.getTargetWheel().getBounds(), juce::Rectangle<int> (96, 141, 52, 185));
    EXPECT_EQ (window.getZoneMeter().getBounds(), juce::Rectangle<int> (153, 141, 111, 185));
    EXPECT_EQ (window.getPushWheel().getBounds(), juce::Rectangle<int> (271, 141, 47, 185));
    EXPECT_EQ (window.getLearnButton().getBounds(), juce::Rectangle<int> (104, 332, 52, 23));

    ASSERT_NE (window.getGlowOverlay(), nullptr);
    // JUCE lists children from back to front, so the button comes last because it is frontmost.
    // The comparison covers the whole list: one extra child, or two swapped, fails it.
    const std::vector<const juce::Component*> expectedOrder { &window.getZoneMeter(),  &window.getTargetWheel(),
                                                              &window.getPushWheel(),  &window.getTooltipLabel(),
                                                              window.getGlowOverlay(), &window.getLearnButton() };
    std::vector<const juce::Component*> order (window.getChildren().begin(), window.getChildren().end());
    EXPECT_EQ (order, expectedOrder);

    for (auto* child : expectedOrder)
    {
        // The tooltip label is the one child that starts hidden, so the loop skips it and it gets
        // its own check afterwards.
        if (child != &window.getTooltipLabel())
        {
            EXPECT_TRUE (child->isVisible());
        }
    }
    EXPECT_FALSE (window.getTooltipLabel().isVisible());
}

struct LogoCase
{
    float x, y;
    bool opens;
};

// Expects one click at the given point to open one link or none. The pointer shape must agree with
// that result, so the hand cursor shows on exactly the points that respond.
class LogoLinkTest : public EditorFixture, public ::testing::WithParamInterface<LogoCase>
{};

TEST_P (LogoLinkTest, ClickInsideTheLogoOpensTheCatalogue)
{
    auto& window = openSettled();
    CapturedLinks links;
    SimulatedMouse mouse (window);

    mouse.moveTo (GetParam().x, GetParam().y);
    ASSERT_EQ (mouse.componentUnderPointer(), &window); // no child takes the click
    EXPECT_EQ (window.getMouseCursor() == juce::MouseCursor::PointingHandCursor, GetParam().opens);

    mouse.press();
    mouse.release();

    if (GetParam().opens)
    {
        ASSERT_EQ (links.opened.size(), 1u);
        EXPECT_EQ (links.opened.front(), sornave::identity::pluginCatalogueUrl);
        EXPECT_TRUE (links.opened.front().startsWith ("https://"));
        EXPECT_TRUE (links.opened.front().endsWith ("/all-plugins"));
    }
    else
    {
        EXPECT_TRUE (links.opened.empty());
    }
}

// The points pin down a rectangle whose edges count as inside: x from 186 to 225 and y from 23 to
// 87. The four misses lie one point beyond each side, at 185, 226, 22 and 88.
INSTANTIATE_TEST_SUITE_P (Corners, LogoLinkTest,
                          ::testing::Values (LogoCase { 186.0f, 23.0f, true }, LogoCase { 225.0f, 87.0f, true },
                                             LogoCase { 205.0f, 50.0f, true }, LogoCase { 185.0f, 50.0f, false },
                                             LogoCase { 226.0f, 50.0f, false }, LogoCase { 205.0f, 22.0f, false },
                                             LogoCase { 205.0f, 88.0f, false }));

// The release at y = 110 is below the logo's last row, 87, so a press alone must not open the
// link.
TEST_F (EditorWindowTest, PressInTheLogoReleasedOutsideOpensNothing)
{
    auto& window = openSettled();
    CapturedLinks links;
    SimulatedMouse mouse (window);
    mouse.moveTo (200.0f, 50.0f);
    mouse.press();
    mouse.moveTo (200.0f, 110.0f);
    mouse.release();
    EXPECT_TRUE (links.opened.empty());
}

// The wheel starts 2.7 below the stored 5.0, at 2.3, and eases out quadratically over 15 ticks.
// Only the display moves: the parameter keeps 5.0 and the host sees neither a change nor a
// gesture.
TEST_F (EditorWindowTest, PushSettlesOnTheStoredValueIn15TicksUnseenByTheHost)
{
    setParameter (processor, "push", 5.0f);
    // Created after setParameter, so the log holds only what the window itself causes.
    HostParameterLog host (processor);

    auto& window = open();
    auto& push = window.getPushWheel();
    EXPECT_NEAR (push.getValue(), 2.3, 1e-4);

    double previous = push.getValue();
    for (int t = 1; t <= 15; ++t)
    {
        tick();
        // At tick 1 this gives 2.3 + 2.7 * (1 - (14/15)^2) = 2.648, which the slider shows as 2.6.
        // That is why the tolerance is half a step.
        const auto expected = (1.0 - (1.0 - t / 15.0) * (1.0 - t / 15.0)) * 2.7 + 2.3;
        EXPECT_NEAR (push.getValue(), expected, 0.05 + 1e-4) << "tick " << t; // the slider's 0.1 step
        EXPECT_GE (push.getValue(), previous);
        previous = push.getValue();

        // Tick 12 computes 4.892, shown as 4.9. Tick 13 computes 4.952, which already rounds to
        // 5.0, so the strict comparison has to stop at 12.
        if (t <= 12)
        {
            EXPECT_LT (push.getValue(), 5.0); // later ticks are within the slider's 0.1 step
        }
    }

    EXPECT_NEAR (push.getValue(), 5.0, 1e-4);
    tick (5);
    EXPECT_NEAR (push.getValue(), 5.0, 1e-4);

    EXPECT_TRUE (host.changes.empty());
    EXPECT_EQ (host.gestureBegins, 0);
    EXPECT_FLOAT_EQ (parameterValue (processor, "push"), 5.0f);
}

// Starting 2.7 lower would mean -8.7, below the range's end at -6, so the wheel has to stand at -6
// from the first frame to the last.
TEST_F (EditorWindowTest, PushSettleFromTheBottomOfTheRangeStaysInRange)
{
    setParameter (processor, "push", -6.0f);
    HostParameterLog host (processor);
    auto& window = open();
    EXPECT_NEAR (window.getPushWheel().getValue(), -6.0, 1e-4);
    tick (15);
    EXPECT_NEAR (window.getPushWheel().getValue(), -6.0, 1e-4);
    EXPECT_TRUE (host.changes.empty());
}

TEST_F (EditorWindowTest, PushSettleRunsForAnyStoredValue)
{
    // Starting at -3.2 keeps the lowest opening position at -5.9, just inside the range, so the
    // full 2.7 climb fits for each value tried.
    for (float stored = -3.2f; stored <= 12.0f; stored += 0.7f)
    {
        setParameter (processor, "push", stored);
        // Read back rather than reusing the loop variable, because the parameter may hold a
        // slightly different number after conversion to 0..1 and back.
        const auto value = parameterValue (processor, "push");
        auto& window = open();
        tick (7); // halfway: 1 - (1 - 7/15)^2 of the 2.7 dB climb
        // After 7 ticks 2.7 * (8/15)^2 = 0.77 is still to climb, so the margin of 0.5 holds even
        // after rounding to the 0.1 step.
        EXPECT_LT (window.getPushWheel().getValue(), value - 0.5) << stored;
        tick (8);
        EXPECT_NEAR (window.getPushWheel().getValue(), value, 1e-4) << stored;
        // Closes this window before the next one opens. open() builds the new editor before the
        // assignment destroys the old one, so without this two would briefly share the processor.
        editor.reset();
    }
}

// Five ticks leave the 15-tick settle unfinished when the change arrives. The 20 that follow would
// expose an animation still heading for the old value.
TEST_F (EditorWindowTest, AHostChangeDuringThePushSettleEndsItOnTheNewValue)
{
    auto& window = open();
    tick (5);
    setParameter (processor, "push", 9.0f); // automation while the window opens
    tick (20);

    EXPECT_NEAR (window.getPushWheel().getValue(), 9.0, 1e-4);
    EXPECT_FLOAT_EQ (parameterValue (processor, "push"), 9.0f);
}

// No tick follows the change, so the wheel must follow the parameter directly and not wait for the
// timer.
TEST_F (EditorWindowTest, HostChangesReachThePushWheelOnceSettled)
{
    auto& window = openSettled();
    setParameter (processor, "push", -3.5f);
    EXPECT_NEAR (window.getPushWheel().getValue(), -3.5, 1e-4);
}

// The offset falls from 3 to 0 along a cubic curve, 3 * (1 - t/20)^3: at tick 10 it is 0.375. The
// counter then stays at 20, so further ticks do not restart the scroll.
TEST_F (EditorWindowTest, TargetScrollEasesOutOver20Ticks)
{
    auto& window = open();
    auto& wheel = window.getTargetWheel();
    EXPECT_TRUE (wheel.introActive);
    EXPECT_FLOAT_EQ (wheel.introOffset, 3.0f);

    for (int t = 1; t < 20; ++t)
    {
        tick();
        EXPECT_TRUE (wheel.introActive) << "tick " << t;
        EXPECT_NEAR (wheel.introOffset, 3.0f * std::pow (1.0f - t / 20.0f, 3.0f), 1e-5f) << "tick " << t;
    }

    tick();
    EXPECT_FALSE (wheel.introActive);
    EXPECT_FLOAT_EQ (wheel.introOffset, 0.0f);
    EXPECT_EQ (wheel.introTick, 20);
    tick (3);
    EXPECT_EQ (wheel.introTick, 20);
}

// The output level goes to the meter and the input level to the target wheel's indicator, so the
// two values differ to reveal a swap. Because tick() calls the callback directly, the last two
// checks are what show that a real timer is running.
TEST_F (EditorWindowTest, TimerFeedsTheMeterAndTheIndicator)
{
    auto& window = open();
    processor.outputLevelSlowDb = -27.0f;
    processor.inputLevelSlowDb = -33.0f;
    tick();
    EXPECT_FLOAT_EQ (window.getZoneMeter().outputLevelDb, -27.0f);
    EXPECT_FLOAT_EQ (window.getTargetWheel().indicatorLevelDb, -33.0f);
    EXPECT_TRUE (window.isTimerRunning());
    EXPECT_EQ (window.getTimerInterval(), 33);
}

//==============================================================================
class NoPicturesTest : public EditorFixture
{
protected:
    // As a fixture member it is installed before the test body opens the window, so no picture is
    // loaded from the start.
    ScopedImageLoader noPictures { ScopedImageLoader::noPictures() };
};

TEST_F (NoPicturesTest, EveryControlStillWorksThroughItsFallback)
{
    auto& window = openSettled();
    SimulatedMouse mouse (window);

    // Background: the plain window colour.
    auto image = snapshot (window);
    EXPECT_EQ (image.getPixelAt (20, 20), juce::Colour (0xffc8b9aa));
    EXPECT_EQ (image.getPixelAt (400, 430), juce::Colour (0xffc8b9aa));

    // Zone meter: the plain handles are drawn and can be dragged.
    auto& meter = window.getZoneMeter();
    const auto upper = meter.zoneEdges().first;
    EXPECT_GT (image.getPixelAt (meter.getX() + 6, meter.getY() + static_cast<int> (upper)).getBrightness(), 0.85f);
    // The width spans both sides of the centre, so 20 means 10 dB each way. With 185 points for 33
    // dB, the edge goes to 92.5 - 56.06 = 36.44.
    mouse.drag (inWindow (meter, 6.0f, upper),
                inWindow (meter, 6.0f, meter.getHeight() / 2.0f - 10.0f * meter.getHeight() / 33.0f));
    EXPECT_NEAR (parameterValue (processor, "bigBracketWidth"), 20.0f, 1e-3);

    // Push wheel: the plain bar at the value, and the drag works.
    auto& push = window.getPushWheel();
    // The range runs from -6 to 12, so a value of 4 lies 10/18 of the way up, at row 82. The image
    // predates the drags, so it still shows that value.
    const auto barRow = push.getY() + juce::roundToInt ((1.0 - (4.0 + 6.0) / 18.0) * 185.0);
    EXPECT_GT (image.getPixelAt (push.getX() + 20, barRow).getBrightness(), 0.9f);
    // Moving 30 points down at 0.1 dB a point takes 4 to 1.
    mouse.drag (centreOf (push), centreOf (push).translated (0.0f, 30.0f));
    EXPECT_NEAR (parameterValue (processor, "push"), 1.0f, 1e-4);

    // Target wheel.
    mouse.drag (centreOf (window.getTargetWheel()), centreOf (window.getTargetWheel()).translated (0.0f, -50.0f));
    EXPECT_NEAR (processor.referenceDb.load(), -36.0f, 1e-4);

    // Learn button: only the letter, and the click works.
    auto& learn = window.getLearnButton();
    // Cropped from the window rather than taken from the button alone, so the window colour shows
    // wherever the button paints nothing.
    const auto buttonImage = window.createComponentSnapshot (learn.getBounds());
    EXPECT_EQ (buttonImage.getPixelAt (1, 1), juce::Colour (0xffc8b9aa));
    mouse.clickAt (centreOf (learn).x, centreOf (learn).y);
    EXPECT_EQ (learn.getStateText(), "Learning...");
    EXPECT_TRUE (processor.isLearning.load());
}

TEST (EmbeddedImages, MissingResourceGivesANullImage)
{
    EXPECT_FALSE (sornave::EmbeddedImages::loadEmbedded ("no_such_picture_png").isValid());
}

struct EmbeddedCase
{
    const char* name;
    int width, height;
};

class EmbeddedPictureTest : public ::testing::TestWithParam<EmbeddedCase>
{};

TEST_P (EmbeddedPictureTest, HasTheSizeItIsDrawnFrom)
{
    const auto image = sornave::EmbeddedImages::loadEmbedded (GetParam().name);
    // Stops here on a null image, whose size checks would only add noise.
    ASSERT_TRUE (image.isValid()) << GetParam().name << " is not embedded; the window would use its fallback";

    EXPECT_EQ (image.getWidth(), GetParam().width);
    EXPECT_EQ (image.getHeight(), GetParam().height);
}

INSTANTIATE_TEST_SUITE_P (Artwork, EmbeddedPictureTest,
                          ::testing::Values (EmbeddedCase { sornave::EmbeddedImages::background, 826, 876 },
                                             EmbeddedCase { sornave::EmbeddedImages::glowMask, 325, 386 },
                                             EmbeddedCase { sornave::EmbeddedImages::bracket, 40, 22 },
                                             EmbeddedCase { sornave::EmbeddedImages::handle, 99, 47 },
                                             EmbeddedCase { sornave::EmbeddedImages::learnIdle, 99, 47 }));
/** A drag that the window's closing interrupts, the button still down. */
struct MidDragCase
{
    const char* parameterId;
    // A function rather than a fixed point, because the position depends on the layout of a window
    // that does not exist yet when the cases are listed. The result is in window coordinates.
    std::function<juce::Point<float> (SornaveAudioProcessorEditor&)> pressAt;
};

// Lets GoogleTest name the case by its parameter instead of dumping the struct's bytes.
std::ostream& operator<< (std::ostream& os, const MidDragCase& c) { return os << c.parameterId; }

class MidDragCloseTest : public EditorFixture, public ::testing::WithParamInterface<MidDragCase>
{};

TEST_P (MidDragCloseTest, ClosingTheWindowClosesTheHostGesture)
{
    auto& window = openSettled();
    HostParameterLog host (processor);
    SimulatedMouse mouse (window);
    const auto at = GetParam().pressAt (window);
    mouse.moveTo (at);
    mouse.press();
    mouse.moveTo (at.translated (0.0f, -15.0f));
    ASSERT_EQ (host.shapeOf (GetParam().parameterId), "begin change");

    const auto valueAtClose = parameterValue (processor, GetParam().parameterId);
    // Destroys the editor with the button still down, so the closing "end" can only come from its
    // teardown. The window reference dangles from here on, and the checks below read only the log
    // and the processor.
    editor.reset(); // as a host closes the window

    EXPECT_EQ (host.shapeOf (GetParam().parameterId), "begin change end");
    EXPECT_FLOAT_EQ (parameterValue (processor, GetParam().parameterId), valueAtClose);
}

INSTANTIATE_TEST_SUITE_P (
    Controls, MidDragCloseTest,
    ::testing::Values (MidDragCase { "push",
                                     [] (SornaveAudioProcessorEditor& w) {
                                         return w.getPushWheel().getBounds().toFloat().getCentre();
                                     } },
                       MidDragCase { "bigBracketWidth", [] (SornaveAudioProcessorEditor& w) {
                                        // zoneEdges() is relative to the meter, so the meter's
                                        // position is added. An x of 10 falls on the bracket
                                        // handle, which covers columns 5 to 24.
                                        const auto& meter = w.getZoneMeter();
                                        return meter.getPosition().toFloat()
                                            + juce::Point<float> (10.0f, meter.zoneEdges().first);
                                    } }));
} // namespace
