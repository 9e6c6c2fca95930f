// The tooltip line: which text each control shows, where, and when it goes away.

#include "EditorTestSupport.h"

#include "editor/TooltipTexts.h"

using namespace editortest;

namespace
{
// Adds nothing to the shared fixture; it only gives the unparameterised tests below a suite name
// of their own.
class TooltipTest : public EditorFixture
{};

// One push value and the exact line expected for it. The number is cut toward zero, while the plus
// sign depends on the value before the cut.
struct PushCase
{
    float pushDb;
    const char* text;
};

// WithParamInterface is mixed in because the fixture is already a gtest Test; deriving from
// TestWithParam as well would bring in a second Test base.
class PushTooltipTest : public EditorFixture, public ::testing::WithParamInterface<PushCase>
{};

TEST_P (PushTooltipTest, ShowsWholeDbWithSignOfUntruncatedValue)
{
    setParameter (processor, "push", GetParam().pushDb);
    auto& window = openSettled();
    // Stops here if the parameter did not reach the wheel, so a wrong text below can only come
    // from the formatting.
    ASSERT_FLOAT_EQ (static_cast<float> (window.getPushWheel().getValue()), GetParam().pushDb);

    SimulatedMouse mouse (window);
    mouse.moveTo (centreOf (window.getPushWheel()));

    EXPECT_TRUE (tooltipVisible());
    EXPECT_EQ (tooltipText(), GetParam().text);
    EXPECT_TRUE (tooltip().getFont().isBold());
}

// 0.5 is cut to 0 but is positive, so it reads "+0dB"; -0.5 is also cut to 0 and reads "0dB" with
// no sign. -2.9 gives -2, where rounding or flooring would give -3.
INSTANTIATE_TEST_SUITE_P (Values, PushTooltipTest,
                          ::testing::Values (PushCase { 0.5f, "louder +0dB" }, PushCase { -0.5f, "louder 0dB" },
                                             PushCase { -2.9f, "louder -2dB" }, PushCase { 12.0f, "louder +12dB" },
                                             PushCase { 2.0f, "louder +2dB" }, PushCase { -6.0f, "louder -6dB" }));

TEST_F (TooltipTest, PushTextFollowsTheDrag)
{
    auto& window = openSettled(); // push at its default 4 dB
    SimulatedMouse mouse (window);
    const auto start = centreOf (window.getPushWheel());

    mouse.moveTo (start);
    mouse.press();
    EXPECT_EQ (tooltipText(), "louder +4dB");

    // Ten pixels count as one dB, so 31 pixels up takes the wheel from 4 to 7.1 dB, which is cut
    // to +7.
    mouse.moveTo (start.translated (0.0f, -31.0f)); // 3.1 dB up
    tick();
    EXPECT_EQ (tooltipText(), "louder +7dB");
    mouse.release();
}

// -23.7 must read -23; flooring or rounding would both give -24.
TEST_F (TooltipTest, TargetTextTruncatesTowardZero)
{
    processor.setReferenceDb (-23.7f);
    auto& window = openSettled();
    SimulatedMouse mouse (window);

    mouse.moveTo (centreOf (window.getTargetWheel()));

    EXPECT_EQ (tooltipText(), "target -23dB");
    EXPECT_TRUE (tooltip().getFont().isBold());
    // The one-line bold value sits at 341, while the two-line indicator text is placed at 345. The
    // tests below use this difference to tell the two layouts apart.
    EXPECT_EQ (tooltip().getY(), 341);
}

// The full width of the zone in dB, and the text that shows half of it on either side of the
// target.
struct ZoneCase
{
    float widthDb;
    const char* text;
};

class RideZoneTooltipTest : public EditorFixture, public ::testing::WithParamInterface<ZoneCase>
{};

TEST_P (RideZoneTooltipTest, HoveringABracketShowsHalfTheWidthOnTheNextTick)
{
    setParameter (processor, "bigBracketWidth", GetParam().widthDb);
    auto& window = openSettled();
    auto& meter = window.getZoneMeter();
    SimulatedMouse mouse (window);

    // The second zone edge is the lower bracket's, and x = 8 lies within the bracket's hover area;
    // at x = 25 the same height would count as meter body.
    mouse.moveTo (inWindow (meter, 8.0f, meter.zoneEdges().second));
    EXPECT_EQ (meter.hoverMode, ZoneMeterHit::lowerBracket);
    EXPECT_FALSE (tooltipVisible()); // a hover only marks the meter; the timer shows the text

    tick();
    EXPECT_TRUE (tooltipVisible());
    EXPECT_EQ (tooltipText(), juce::String (juce::CharPointer_UTF8 (GetParam().text)));
    EXPECT_TRUE (tooltip().getFont().isBold());
}

// The literals are split after the UTF-8 plus-minus sign because a hex escape takes in every hex
// digit that follows, and "2dB" consists only of such digits. A width of 2.5 has a half of 1.25,
// which is cut to 1.
INSTANTIATE_TEST_SUITE_P (Widths, RideZoneTooltipTest,
                          ::testing::Values (ZoneCase { 4.0f,
                                                        "ride zone \xc2\xb1"
                                                        "2dB" },
                                             ZoneCase { 30.0f,
                                                        "ride zone \xc2\xb1"
                                                        "15dB" },
                                             ZoneCase { 2.5f,
                                                        "ride zone \xc2\xb1"
                                                        "1dB" }));

// A press can take hold of a bracket further in than a hover can, and its text must appear without
// waiting for a tick. The expected 2 dB is half the default zone width.
TEST_F (TooltipTest, PressingABracketShowsTheZoneTextAtOnce)
{
    auto& window = openSettled();
    auto& meter = window.getZoneMeter();
    SimulatedMouse mouse (window);

    mouse.moveTo (inWindow (meter, 25.0f, meter.zoneEdges().first)); // past the hover area
    tick();
    EXPECT_FALSE (tooltipVisible()); // meter body, input quiet

    mouse.press();
    EXPECT_TRUE (tooltipVisible());
    EXPECT_EQ (tooltipText(),
               juce::String (juce::CharPointer_UTF8 ("ride zone \xc2\xb1"
                                                     "2dB")));
    mouse.release();
}

// At -40 dB the input is loud enough for the explanation on hover, but a held button takes
// priority and shows the value. Text, font and position have to change together each way.
TEST_F (TooltipTest, TargetWheelWithAudibleInputExplainsTheIndicatorThenShowsTheTargetWhilePressed)
{
    processor.inputLevelSlowDb = -40.0f;
    auto& window = openSettled();
    SimulatedMouse mouse (window);

    mouse.moveTo (centreOf (window.getTargetWheel()));
    EXPECT_EQ (tooltipText(), sornave::tooltipTexts::targetWheelIndicator);
    EXPECT_TRUE (tooltipText().containsChar ('\n'));
    EXPECT_EQ (tooltip().getY(), 345);
    EXPECT_FALSE (tooltip().getFont().isBold());
    // A tick works out the line again for the hovered wheel, and must not move it back to the
    // one-line position.
    tick();
    EXPECT_EQ (tooltip().getY(), 345);

    mouse.press();
    EXPECT_EQ (tooltipText(), "target -31dB");
    EXPECT_EQ (tooltip().getY(), 341);
    EXPECT_TRUE (tooltip().getFont().isBold());
    tick();
    EXPECT_EQ (tooltipText(), "target -31dB"); // the timer sees the button down

    // The release clears the left-button flag, so the next tick chooses the explanation again.
    mouse.release();
    tick();
    EXPECT_EQ (tooltipText(), sornave::tooltipTexts::targetWheelIndicator);
    EXPECT_EQ (tooltip().getY(), 345);
}

// Only the global modifier flag is set and no mouseDown is sent, so the change must come from the
// timer reading the button state. The SimulatedMouse destructor clears the flag, which keeps it
// from leaking into later tests.
TEST_F (TooltipTest, ButtonHeldDownOnTheWheelSwitchesToTheTargetOnTheNextTick)
{
    processor.inputLevelSlowDb = -40.0f;
    auto& window = openSettled();
    SimulatedMouse mouse (window);
    mouse.moveTo (centreOf (window.getTargetWheel()));
    ASSERT_EQ (tooltip().getY(), 345);

    // The press went elsewhere (the host, say) but the button is down over the wheel.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    tick();
    EXPECT_EQ (tooltipText(), "target -31dB");
    EXPECT_EQ (tooltip().getY(), 341);
}

TEST_F (TooltipTest, QuietInputShowsTheTargetOnHover)
{
    processor.inputLevelSlowDb = -50.0f; // at -50 the indicator text is not offered
    auto& window = openSettled();
    SimulatedMouse mouse (window);

    mouse.moveTo (centreOf (window.getTargetWheel()));
    EXPECT_EQ (tooltipText(), "target -31dB");
}

TEST_F (TooltipTest, LearningShowsWhileNothingIsHoveredAndHidesOnTheFirstTickAfter)
{
    open();
    processor.isLearning = true;

    tick();
    EXPECT_TRUE (tooltipVisible());
    EXPECT_EQ (tooltipText(), "Learning...");
    EXPECT_FALSE (tooltip().getFont().isBold());

    // The line must outlast repeated ticks with no control under the mouse, since those ticks
    // could otherwise hide it.
    tick (5);
    EXPECT_TRUE (tooltipVisible());

    // The audio thread ends learning.
    processor.isLearning = false;
    // Both flags change before the tick, so a single tick has to notice the end of learning and
    // remove the line.
    processor.learnFinished = true;
    tick();
    EXPECT_FALSE (tooltipVisible());
    EXPECT_FALSE (tooltip().isVisible());
}

TEST_F (TooltipTest, LeavingAControlHidesTheLine)
{
    auto& window = openSettled();
    SimulatedMouse mouse (window);
    mouse.moveTo (centreOf (window.getPushWheel()));
    ASSERT_TRUE (tooltipVisible());

    // No tick follows, so the exit itself must hide the line and clear the hovered component.
    mouse.moveTo (30.0f, 400.0f); // the bare window
    EXPECT_FALSE (tooltipVisible());
    EXPECT_EQ (window.hoveredComponent, nullptr);
}

struct BodyCase
{
    float inputDb;
    bool shown;
};

class MeterBodyTooltipTest : public EditorFixture, public ::testing::WithParamInterface<BodyCase>
{};

TEST_P (MeterBodyTooltipTest, ExplainsTheBarsOnlyWhenInputIsAboveMinus50)
{
    processor.inputLevelSlowDb = GetParam().inputDb;
    auto& window = openSettled();
    SimulatedMouse mouse (window);

    mouse.moveTo (centreOf (window.getZoneMeter()));
    tick (2);

    // Checked in the quiet cases too, so that a missing line there is due to the level and not to
    // the pointer having missed the meter.
    EXPECT_EQ (window.getZoneMeter().hoverMode, ZoneMeterHit::meterBody);
    EXPECT_EQ (tooltipVisible(), GetParam().shown);
    if (GetParam().shown)
    {
        EXPECT_EQ (tooltipText(), sornave::tooltipTexts::meterBody);
        EXPECT_FALSE (tooltip().getFont().isBold());
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, MeterBodyTooltipTest,
                          ::testing::Values (BodyCase { -49.9f, true }, BodyCase { -50.0f, false },
                                             BodyCase { -60.0f, false }));

// With quiet input the meter body is a no-op: it neither replaces nor hides the line. The hover
// mode is set by hand and the call made directly, so no mouse exit can clear the earlier text
// first.
TEST_F (TooltipTest, QuietMeterBodyLeavesAShownLineAsItWas)
{
    processor.inputLevelSlowDb = -55.0f;
    auto& window = openSettled();
    window.showTooltipText ("earlier text", true);

    window.getZoneMeter().hoverMode = ZoneMeterHit::meterBody;
    window.showTooltipFor (&window.getZoneMeter(), false);

    EXPECT_TRUE (tooltipVisible());
    EXPECT_EQ (tooltipText(), "earlier text");
    EXPECT_TRUE (tooltip().getFont().isBold());
}

TEST_F (TooltipTest, OtherComponentsAndNullChangeNothing)
{
    auto& window = openSettled();
    // Never added to the window, so it matches none of the controls that have a text.
    juce::Component stranger;

    window.showTooltipFor (nullptr, false);
    window.showTooltipFor (&stranger, true);
    EXPECT_FALSE (tooltipVisible());
}

TEST_F (TooltipTest, ALaterLayoutDoesNotBringBackAHiddenLine)
{
    auto& window = openSettled();
    window.showTooltipText ("stale", false);
    window.hideTooltip();

    // Laying out again must respect the hidden state, even though a text was set earlier. The
    // second half checks the opposite, that a shown line survives a layout.
    window.resized();
    EXPECT_FALSE (tooltip().isVisible());

    window.showTooltipText ("current", false);
    window.resized();
    EXPECT_TRUE (tooltip().isVisible());
}

TEST_F (TooltipTest, LineIsCentredBelowTheSlotsAndLetsTheMouseThrough)
{
    auto& window = openSettled();
    EXPECT_EQ (tooltip().getBounds(), juce::Rectangle<int> (56, 341, 300, 36));
    EXPECT_EQ (tooltip().getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (tooltip().findColour (juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ (tooltip().findColour (juce::Label::backgroundColourId).getAlpha(), 0);

    // Over the line, the mouse reaches the window (or the Learn button), never the label.
    window.showTooltipText ("shown", false);
    bool labelTookTheMouse = false;
    // Samples a grid just inside the line's bounds, x from 57 to 351 and y from 342 to 372. The
    // line has to be showing for this, because getComponentAt skips hidden components and the
    // check would then pass without proving anything.
    for (float x = 57.0f; x < 356.0f; x += 7.0f)
        for (float y = 342.0f; y < 377.0f; y += 5.0f)
            labelTookTheMouse |= window.getComponentAt (juce::Point<float> (x, y)) == &tooltip();
    EXPECT_FALSE (labelTookTheMouse);
}
} // namespace
