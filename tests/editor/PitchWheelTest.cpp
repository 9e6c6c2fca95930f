// The target wheel and the push wheel: drags, clamps, scale and handle drawing,
// and the target wheel's opening scroll.

#include "EditorTestSupport.h"

#include "engine/ParameterLayout.h"

#include <functional>

using namespace editortest;

namespace
{
constexpr float wheelHeight = 185.0f;
// The wheel's full height shows 30 dB, so one dB is 185 / 30 = 6.17 points. Positions grow
// downwards and levels upwards, hence the minus signs wherever the tests turn dB into a height.
constexpr float pointsPerDb = wheelHeight / 30.0f;

/** A number of the target wheel's scale as found in the pixels. */
struct ScaleMark
{
    // Measured from the wheel's top edge, so a number drawn above the wheel has a negative value.
    float centreY; // in wheel points
    // The strongest pixel of the number. Antialiased edges are fainter than the colour asked for,
    // so a mean would not give the opacity the number was drawn with.
    int maxAlpha;
};

/** Paints the target wheel at four times its size on a canvas that keeps what is
    drawn outside its bounds, and returns the number marks from top to bottom. */
std::vector<ScaleMark> findScaleMarks (PitchWheelComponent& wheel)
{
    // The margin has to exceed the distance that numbers run on past the wheel, or the outermost
    // ones would be lost or cut and their centres shifted.
    constexpr int margin = 40;
    constexpr float scale = 4.0f;
    const auto canvas = paintOnCanvas (wheel, margin, scale);

    // The numbers' column, x 12 to 36 in wheel points.
    const juce::Rectangle<int> column (juce::roundToInt ((margin + 12) * scale), 0, juce::roundToInt (24 * scale),
                                       canvas.getHeight());
    std::vector<ScaleMark> marks;
    int bandStart = -1, bandAlpha = 0;

    // Each unbroken run of rows with ink in the column becomes one mark, so numbers must be parted
    // by at least one empty row. The loop goes one row past the canvas, where alpha counts as 0,
    // to close a run that touches the bottom edge.
    for (int row = 0; row <= canvas.getHeight(); ++row)
    {
        const auto alpha = row < canvas.getHeight() ? maxAlphaIn (canvas, column.withY (row).withHeight (1)) : 0;

        if (alpha > 0 && bandStart < 0)
        {
            bandStart = row;
            bandAlpha = 0;
        }

        if (alpha > 0)
            bandAlpha = juce::jmax (bandAlpha, alpha);

        if (alpha == 0 && bandStart >= 0)
        {
            // Here row is the first empty row after the run. A run from 400 to 439 closes at row
            // 440: (400 + 440) / 2 / 4 = 105 canvas points, less the margin of 40, puts the centre
            // at 65 in the wheel.
            const auto centreInCanvas = (static_cast<float> (bandStart + row) / 2.0f) / scale;
            marks.push_back ({ centreInCanvas - static_cast<float> (margin), bandAlpha });
            bandStart = -1;
        }
    }

    return marks;
}

/** The dB value a mark stands for, from where it is drawn. */
int markDb (const ScaleMark& mark, float shownDb)
{
    // Goes by position alone and does not read the digits. With -23.7 shown, a mark at 69.68 lies
    // (92.5 - 69.68) / 6.17 = 3.7 dB above the centre, which gives -20. Rounding to the nearest 5
    // absorbs errors of up to about 2.5 dB, or 15 points.
    return juce::roundToInt ((shownDb + (wheelHeight / 2.0f - mark.centreY) / pointsPerDb) / 5.0f) * 5;
}

class PitchWheelTest : public EditorFixture
{};

struct WheelDragCase
{
    bool target;
    // In points, positive downwards.
    float distance;
    // The value after the drag, counted from the settled start of -31 for the target and 4 for
    // push.
    double expectedDb;
};

// The fixture is already a test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second ::testing::Test base.
class WheelDragTest : public EditorFixture, public ::testing::WithParamInterface<WheelDragCase>
{};

TEST_P (WheelDragTest, TenthOfADbPerPointDownRaisesTheTargetAndLowersThePush)
{
    auto& window = openSettled(); // target -31, push 4
    auto& wheel = GetParam().target ? window.getTargetWheel() : window.getPushWheel();
    SimulatedMouse mouse (window);
    const auto start = centreOf (wheel);

    mouse.drag (start, start.translated (0.0f, GetParam().distance));

    EXPECT_NEAR (wheel.getValue(), GetParam().expectedDb, 1e-4);

    if (GetParam().target)
    {
        // The processor holds the target twice, as a working value and a published one, and a drag
        // has to reach both. Push is read back as a parameter instead.
        EXPECT_NEAR (processor.referenceDb.load(), GetParam().expectedDb, 1e-4);
        EXPECT_NEAR (processor.publishedReferenceDb.load(), GetParam().expectedDb, 1e-4);
    }
    else
    {
        EXPECT_NEAR (parameterValue (processor, "push"), GetParam().expectedDb, 1e-4);
    }
}

// At 0.1 dB per point, 10 points are 1 dB, and 2000 points are 200 dB, far past either end of both
// ranges. The last case moves 0.33 dB to -30.67, which the step rounds to -30.7.
INSTANTIATE_TEST_SUITE_P (
    Drags, WheelDragTest,
    ::testing::Values (WheelDragCase { true, 10.0f, -30.0 }, WheelDragCase { false, 10.0f, 3.0 },
                       WheelDragCase { true, -10.0f, -32.0 }, WheelDragCase { false, -10.0f, 5.0 },
                       WheelDragCase { true, 2000.0f, sornave::TargetLearner::highestTargetDb }, // clamps
                       WheelDragCase { true, -2000.0f, sornave::TargetLearner::lowestTargetDb },
                       WheelDragCase { false, 2000.0f, sornave::pushParameter.minimum },
                       WheelDragCase { false, -2000.0f, sornave::pushParameter.maximum },
                       WheelDragCase { true, 3.3f, -30.7 })); // the 0.1 step

TEST_F (PitchWheelTest, TargetNeverLeavesItsRangeDuringALongDrag)
{
    auto& window = openSettled();
    SimulatedMouse mouse (window);
    const auto start = centreOf (window.getTargetWheel());
    mouse.moveTo (start);
    mouse.press();

    // Each move adds 2.5 dB. From -31 the upper limit of -6 is reached at 250 points, so the
    // remaining moves up to 600 push against the clamp with the button still held.
    for (float d = 0.0f; d <= 600.0f; d += 25.0f)
    {
        mouse.moveTo (start.translated (0.0f, d));
        EXPECT_LE (processor.referenceDb.load(), -6.0f);
        EXPECT_GE (processor.referenceDb.load(), -60.0f);
    }

    // Still the same drag: 600 points above the start asks for -31 - 60 = -91 dB, so the value
    // must stop at the lower limit exactly.
    mouse.moveTo (start.translated (0.0f, -600.0f));
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), -60.0f);
    mouse.release();
}

TEST_F (PitchWheelTest, APushDragIsOneHostGestureAroundItsChanges)
{
    auto& window = openSettled();
    // Created after the window has opened and settled, so that the log holds the drag and nothing
    // from the opening.
    HostParameterLog host (processor);
    SimulatedMouse mouse (window);
    const auto start = centreOf (window.getPushWheel());

    mouse.drag (start, start.translated (0.0f, -20.0f));

    // An assertion that ends the test, because front() and back() below need a log with events in
    // it. Those two look at the whole log, so an event of another parameter outside the gesture
    // would show there too.
    ASSERT_EQ (host.shapeOf ("push"), "begin change end");
    EXPECT_EQ (host.events.front().kind, HostParameterLog::Kind::begin);
    EXPECT_EQ (host.events.back().kind, HostParameterLog::Kind::end);
    // 20 points up are 2 dB, from 4 to 6.
    EXPECT_NEAR (parameterValue (processor, "push"), 6.0f, 1e-4);
    EXPECT_EQ (host.shapeOf ("bigBracketWidth"), "");
}

/** What a user does with the wheels, and what the host sees of "push". */
struct WheelGestureCase
{
    const char* what;
    std::function<void (SimulatedMouse&, SornaveAudioProcessorEditor&)> act;
    // The expected events of "push" in order, separated by spaces; empty when the host should see
    // none.
    const char* pushShape;
};

// Lets GoogleTest name a failing case by its description; without it the parameter would be
// printed as raw bytes.
std::ostream& operator<< (std::ostream& os, const WheelGestureCase& c) { return os << c.what; }

class WheelGestureTest : public EditorFixture, public ::testing::WithParamInterface<WheelGestureCase>
{};

TEST_P (WheelGestureTest, HostSeesOneGesturePerPushDragAndNoneForTheTarget)
{
    auto& window = openSettled();
    HostParameterLog host (processor);
    {
        SimulatedMouse mouse (window);
        GetParam().act (mouse, window);
    }
    EXPECT_EQ (host.shapeOf ("push"), GetParam().pushShape);
    EXPECT_EQ (host.shapeOf ("bigBracketWidth"), "");
    EXPECT_EQ (host.gestureBegins, host.gestureEnds) << "every gesture is closed";
}

// A point dy below the push wheel's centre, in the coordinates of the wheel's parent. It stands at
// namespace scope so that the case lambdas can use it without capturing anything.
const auto pushAt = [] (SornaveAudioProcessorEditor& w, float dy) {
    return w.getPushWheel().getBounds().toFloat().getCentre().translated (0.0f, dy);
};

// The cases are built before any fixture exists, so each action receives the mouse and the window
// as arguments when its test runs.
INSTANTIATE_TEST_SUITE_P (
    Drags, WheelGestureTest,
    ::testing::Values (WheelGestureCase { "push dragged down",
                                          [] (SimulatedMouse& mouse, SornaveAudioProcessorEditor& w) {
                                              mouse.drag (pushAt (w, 0.0f), pushAt (w, 30.0f));
                                          },
                                          "begin change end" },
                       WheelGestureCase { "push pressed and released without moving",
                                          [] (SimulatedMouse& mouse, SornaveAudioProcessorEditor& w) {
                                              // The press alone opens the gesture and the release
                                              // closes it. The value stays where it was, so there
                                              // is no change between them.
                                              mouse.moveTo (pushAt (w, 0.0f));
                                              mouse.press();
                                              mouse.release();
                                          },
                                          "begin end" },
                       WheelGestureCase { "two push drags, two gestures",
                                          [] (SimulatedMouse& mouse, SornaveAudioProcessorEditor& w) {
                                              // Both drags start at the same point. Since a drag
                                              // moves the value relative to where it stands, push
                                              // goes from 4 to 5 and then back to 4, and each drag
                                              // makes a change.
                                              mouse.drag (pushAt (w, 0.0f), pushAt (w, -10.0f));
                                              mouse.drag (pushAt (w, 0.0f), pushAt (w, 10.0f));
                                          },
                                          "begin change end begin change end" },
                       WheelGestureCase { "a mouse-wheel step is a gesture of its own",
                                          [] (SimulatedMouse&, SornaveAudioProcessorEditor& w) {
                                              // The step is sent to the wheel itself, with no
                                              // button pressed, so the simulated mouse is not
                                              // needed.
                                              turnMouseWheel (w.getPushWheel(), 0.5f);
                                          },
                                          "begin change end" },
                       WheelGestureCase { "the target wheel dragged: not a host parameter",
                                          [] (SimulatedMouse& mouse, SornaveAudioProcessorEditor& w) {
                                              const auto c = w.getTargetWheel().getBounds().toFloat().getCentre();
                                              mouse.drag (c, c.translated (0.0f, 25.0f));
                                          },
                                          "" }));

TEST_F (PitchWheelTest, DoubleClickChangesNothing)
{
    auto& window = openSettled();
    SimulatedMouse mouse (window);
    const auto start = centreOf (window.getPushWheel());
    // Both wheels are first moved off their opening values. A double click that reset a wheel to
    // where it started would otherwise go unnoticed.
    mouse.drag (start, start.translated (0.0f, -20.0f)); // push 6
    mouse.drag (centreOf (window.getTargetWheel()), centreOf (window.getTargetWheel()).translated (0.0f, 30.0f));

    for (auto* wheel : { &window.getPushWheel(), &window.getTargetWheel() })
    {
        const auto before = wheel->getValue();
        const auto at = wheel->getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        // Handed straight to the wheel as a second click without a drag, at the wheel's own
        // centre. Button, pen angle and rotation are left neutral.
        wheel->mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f,
                                                   0.0f, 0.0f, 0.0f, 0.0f, wheel, wheel, now, at, now, 2, false));
        EXPECT_DOUBLE_EQ (wheel->getValue(), before);
    }

    // What the processor holds must be untouched as well: 4 + 2 for push and -31 + 3 for the
    // target.
    EXPECT_NEAR (parameterValue (processor, "push"), 6.0f, 1e-4);
    EXPECT_NEAR (processor.referenceDb.load(), -28.0f, 1e-4);
}

TEST_F (PitchWheelTest, MouseWheelMovesAFractionOfTheRangeAtLeastOneStep)
{
    auto& window = openSettled();
    HostParameterLog host (processor);

    // The step scales with the range of the wheel: 0.15 * 54 = 8.1 dB, from -31 to -22.9.
    turnMouseWheel (window.getTargetWheel(), 1.0f); // 0.15 of 54 dB
    EXPECT_NEAR (processor.referenceDb.load(), -31.0f + 8.1f, 1e-4);

    // The range from -6 to 12 gives 0.01 * 0.15 * 18 = 0.027 dB, which would round away to
    // nothing, so the wheel moves a full 0.1 dB.
    turnMouseWheel (window.getPushWheel(), -0.01f); // far less than a step: one step
    EXPECT_NEAR (parameterValue (processor, "push"), 3.9f, 1e-4);
    // One gesture in all, although two wheels were turned: the target's step adds none.
    EXPECT_EQ (host.gestureBegins, 1); // the attachment wraps each wheel step in a gesture
    EXPECT_EQ (host.gestureEnds, 1);
}

TEST_F (PitchWheelTest, TargetWheelOpensOnThePublishedTargetAndStoresIt)
{
    // Both values are set before the window opens, and they differ, so the result tells which of
    // them the wheel took. Opening then overwrites the working -40.
    processor.publishedReferenceDb = -27.5f;
    processor.referenceDb = -40.0f; // a working target that the last block has not published

    auto& window = open();
    EXPECT_NEAR (window.getTargetWheel().getValue(), -27.5, 1e-4);
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), -27.5f);
}

TEST_F (PitchWheelTest, ScaleNumbersForMinus23Point7)
{
    // A target off the 5 dB grid, so that no number falls on the wheel's centre and the fraction
    // has to show in the positions. It is set before opening, so the wheel starts on it.
    processor.setReferenceDb (-23.7f);
    auto& wheel = openSettled().getTargetWheel();
    const auto marks = findScaleMarks (wheel);

    // -20 at 92.5 - 3.7 * 185 / 30 = 69.68, -25 at 100.52; numbers every 5 dB, 30.83 points apart.
    const auto minus20 =
        std::find_if (marks.begin(), marks.end(), [] (auto& m) { return std::abs (m.centreY - 69.7f) < 3.0f; });
    const auto minus25 =
        std::find_if (marks.begin(), marks.end(), [] (auto& m) { return std::abs (m.centreY - 100.5f) < 3.0f; });
    // Both must be found before they are dereferenced below.
    ASSERT_NE (minus20, marks.end());
    ASSERT_NE (minus25, marks.end());
    // As bytes, 0.9 * 255 = 229.5 and 0.6 * 255 = 153, which is why a difference of 1 is allowed.
    EXPECT_NEAR (minus20->maxAlpha, 230, 1); // multiples of 10 at 0.9
    EXPECT_NEAR (minus25->maxAlpha, 153, 1); // the others at 0.6
    EXPECT_EQ (markDb (*minus20, -23.7f), -20);
    EXPECT_EQ (markDb (*minus25, -23.7f), -25);

    for (size_t i = 1; i < marks.size(); ++i)
        EXPECT_NEAR (marks[i].centreY - marks[i - 1].centreY, 5.0f * pointsPerDb, 1.0f);
}

struct ExtremeCase
{
    float targetDb;
    int topDb;
    int bottomDb;
};

class ScaleExtremesTest : public EditorFixture, public ::testing::WithParamInterface<ExtremeCase>
{};

TEST_P (ScaleExtremesTest, NumbersRunOnPastTheSettableRange)
{
    processor.setReferenceDb (GetParam().targetDb);
    auto& wheel = openSettled().getTargetWheel();
    const auto marks = findScaleMarks (wheel);

    // Half the height plus 20 points is 112.5 points, or 18.2 dB to either side. Around -6 that
    // reaches from 12.2 to -24.2, which holds the multiples of 5 from 10 to -20, seven in all.
    // Around -60 it holds -45 to -75, also seven.
    ASSERT_EQ (marks.size(), 7u); // 20 points either side of the wheel, every 5 dB
    EXPECT_EQ (markDb (marks.front(), GetParam().targetDb), GetParam().topDb);
    EXPECT_EQ (markDb (marks.back(), GetParam().targetDb), GetParam().bottomDb);
}

INSTANTIATE_TEST_SUITE_P (Extremes, ScaleExtremesTest,
                          ::testing::Values (ExtremeCase { -6.0f, 10, -20 }, ExtremeCase { -60.0f, -45, -75 }));

struct IndicatorCase
{
    // Positive for an input louder than the target, which puts the light above the centre.
    float dbFromShown;
    bool drawn;
};

class IndicatorTest : public EditorFixture, public ::testing::WithParamInterface<IndicatorCase>
{};

TEST_P (IndicatorTest, LightShowsTheInputOnTheScaleOnlyWithin15Db)
{
    auto& window = openSettled(); // -31 shown
    // The level is set in the processor and not on the wheel, so the tick has to carry it there
    // before the wheel is painted.
    processor.inputLevelSlowDb = -31.0f + GetParam().dbFromShown;
    tick();
    auto& wheel = window.getTargetWheel();

    // The margin matters for the cases that are not drawn: at 15.5 dB the light would sit at -3.1,
    // just above the wheel, where a picture cut to the wheel's bounds would hide it.
    const auto canvas = paintOnCanvas (wheel, 40);
    const auto expectedY = wheelHeight / 2.0f - GetParam().dbFromShown * pointsPerDb;

    // White, at x = W / 2 + 20 = 46; the numbers are dark and lie left of x = 36.
    int whiteRows = 0;
    float whiteRowSum = 0.0f;
    for (int row = 0; row < canvas.getHeight(); ++row)
    {
        const auto pixel = canvas.getPixelAt (40 + 46, row);
        if (pixel.getAlpha() > 0 && pixel.getBrightness() > 0.9f)
        {
            ++whiteRows;
            // Row 40 of the canvas is the wheel's top, and the half moves to the middle of the
            // pixel row. The mean of these rows is the light's centre.
            whiteRowSum += static_cast<float> (row - 40) + 0.5f;
        }
    }

    EXPECT_EQ (whiteRows > 0, GetParam().drawn);
    // Without white rows the mean would be 0 / 0.
    if (GetParam().drawn)
    {
        EXPECT_NEAR (whiteRowSum / static_cast<float> (whiteRows), expectedY, 0.6f);
    }
}

// 15 dB is half the wheel's height, 92.5 points. The cases lie half a dB to either side of that
// limit, above and below the centre.
INSTANTIATE_TEST_SUITE_P (Distances, IndicatorTest,
                          ::testing::Values (IndicatorCase { 0.0f, true }, IndicatorCase { 14.5f, true },
                                             IndicatorCase { -14.5f, true }, IndicatorCase { 15.5f, false },
                                             IndicatorCase { -15.5f, false }, IndicatorCase { 40.0f, false }));

struct HandleCase
{
    float pushDb;
    // The first row of the handle: (12 - value) / 18 * 162.5 + 2, cut to a whole number. For -6
    // that is 164.5, so 164.
    int top;
};

class PushHandleTest : public ::testing::TestWithParam<HandleCase>
{
protected:
    // Declared before the wheel, which is built with it; members are destroyed in reverse, so the
    // wheel goes first.
    SornaveAudioProcessor processor;
    PitchWheelComponent wheel { false, processor };
};

TEST_P (PushHandleTest, HandleTopTravelsFrom2At12DbTo164AtMinus6)
{
    wheel.setSize (47, 185);
    // One flat colour, so that rows of the handle can be told from the rest by comparing colours.
    wheel.handleImage = SyntheticArtwork::solid (99, 47, SyntheticArtwork::handleArgb);
    wheel.setValue (GetParam().pushDb, juce::dontSendNotification);

    const auto image = snapshot (wheel);
    const juce::Colour handle (SyntheticArtwork::handleArgb);
    // The top stays at -1 when no row matches. Rows are counted separately, so a gap inside the
    // handle would show as a count that is too small.
    int top = -1, rows = 0;
    for (int row = 0; row < image.getHeight(); ++row)
        if (sameColour (image.getPixelAt (20, row), handle))
        {
            if (top < 0)
                top = row;
            ++rows;
        }

    EXPECT_EQ (top, GetParam().top);
    // At 164 only 185 - 164 = 21 rows are left of the 23.
    EXPECT_EQ (rows, juce::jmin (23, 185 - GetParam().top)); // 23 points high, clipped at the bottom
    EXPECT_TRUE (sameColour (image.getPixelAt (1, GetParam().top + 5), handle));  // x from 1...
    EXPECT_TRUE (sameColour (image.getPixelAt (46, GetParam().top + 5), handle)); // ...49 wide, cut at 47
    EXPECT_EQ (image.getPixelAt (0, GetParam().top + 5).getAlpha(), 0);
}

INSTANTIATE_TEST_SUITE_P (Values, PushHandleTest,
                          ::testing::Values (HandleCase { 12.0f, 2 }, HandleCase { -6.0f, 164 },
                                             HandleCase { 3.0f, 83 })); // trunc (0.5 * 162.5 + 2)

TEST (PushWheelWithoutPicture, DrawsAPlainBarAtTheValue)
{
    SornaveAudioProcessor processor;
    PitchWheelComponent wheel { false, processor };
    wheel.setSize (47, 185);
    wheel.setValue (3.0, juce::dontSendNotification); // halfway: bar from 91 to 94

    const auto image = snapshot (wheel);
    // Rows 92 and 93 lie inside the bar, and columns 0 and 46 show that it spans the full width of
    // 47. Rows 89 and 95 are clear of it on both sides.
    EXPECT_EQ (image.getPixelAt (20, 92).getAlpha(), 230);
    EXPECT_EQ (image.getPixelAt (0, 93).getAlpha(), 230);
    EXPECT_EQ (image.getPixelAt (46, 92).getAlpha(), 230);
    EXPECT_EQ (image.getPixelAt (20, 89).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (20, 95).getAlpha(), 0);
}

TEST_F (PitchWheelTest, OpeningScrollMovesTheNumbersWhileTheTargetStays)
{
    // The window is left unsettled here, because the scroll has to be caught at its start; the
    // first marks are taken before any tick.
    auto& window = open();
    auto& wheel = window.getTargetWheel();
    ASSERT_TRUE (wheel.introActive);

    const auto opening = findScaleMarks (wheel);
    tick (10);
    // Ten of the twenty ticks are over, and 0.125 is a half cubed: 0.375 dB of the 3 are left, so
    // the scroll is fast at first and slows towards the end.
    EXPECT_NEAR (wheel.introOffset, 3.0f * 0.125f, 1e-5f);
    tick (10);
    const auto settled = findScaleMarks (wheel);

    EXPECT_FALSE (wheel.introActive);
    EXPECT_FLOAT_EQ (wheel.introOffset, 0.0f);
    EXPECT_NEAR (wheel.getValue(), -31.0, 1e-4);
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), -31.0f);

    // The scale opened 3 dB off: every number sat 18.5 points lower and eased up.
    ASSERT_FALSE (opening.empty());
    ASSERT_FALSE (settled.empty());
    const auto& first = settled.front();
    // Matched by position and not by index, because the offset brings another number into view at
    // the top. Settled on -31 the first mark is -15, at -6.2; at the opening it sits at 12.3, with
    // -10 above it at -18.5.
    const auto moved = std::find_if (opening.begin(), opening.end(), [&] (auto& m) {
        return std::abs (m.centreY - first.centreY - 3.0f * pointsPerDb) < 1.0f;
    });
    EXPECT_NE (moved, opening.end());
}

TEST_F (PitchWheelTest, WheelsAreVerticalWithoutTextBoxAndDoNotSnapToTheMouse)
{
    auto& window = open();

    for (auto* wheel : { &window.getTargetWheel(), &window.getPushWheel() })
    {
        EXPECT_EQ (wheel->getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (wheel->getTextBoxPosition(), juce::Slider::NoTextBox);
        // The interval is compared loosely, while the ends of the ranges below must match exactly.
        EXPECT_NEAR (wheel->getInterval(), 0.1, 1e-6);
    }

    // The target wheel spans what learning can reach; the push wheel, what the parameter can hold.
    EXPECT_DOUBLE_EQ (window.getTargetWheel().getMinimum(), sornave::TargetLearner::lowestTargetDb);
    EXPECT_DOUBLE_EQ (window.getTargetWheel().getMaximum(), sornave::TargetLearner::highestTargetDb);
    const auto& pushRange = processor.parameters.getParameterRange (sornave::pushParameter.id);
    EXPECT_DOUBLE_EQ (window.getPushWheel().getMinimum(), pushRange.start);
    EXPECT_DOUBLE_EQ (window.getPushWheel().getMaximum(), pushRange.end);

    // A press does not move the value to the mouse.
    SimulatedMouse mouse (window);
    // Five points below the top edge, far from the place of -31 on the wheel. A slider that
    // snapped to the mouse would jump close to one end of its range.
    mouse.moveTo (window.getTargetWheel().getBounds().toFloat().getTopLeft().translated (20.0f, 5.0f));
    mouse.press();
    mouse.release();
    EXPECT_NEAR (window.getTargetWheel().getValue(), -31.0, 1e-4);
}

TEST_F (PitchWheelTest, EnteringAWheelShowsTheUpDownCursor)
{
    auto& window = openSettled();
    SimulatedMouse mouse (window);
    mouse.moveTo (centreOf (window.getTargetWheel()));
    EXPECT_TRUE (window.getTargetWheel().getMouseCursor() == juce::MouseCursor::UpDownResizeCursor);
    EXPECT_EQ (window.hoveredComponent, &window.getTargetWheel());

    // Moving on must give the target wheel its normal cursor back. This half relies on the first,
    // which showed that the cursor had been changed.
    mouse.moveTo (centreOf (window.getPushWheel()));
    EXPECT_TRUE (window.getTargetWheel().getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_EQ (window.hoveredComponent, &window.getPushWheel());
}
} // namespace
