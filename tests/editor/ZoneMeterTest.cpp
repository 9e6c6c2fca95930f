// The zone meter: geometry, bars, fade, brackets and their drag.

#include "EditorTestSupport.h"

#include "engine/ParameterLayout.h"

#include <functional>

using namespace editortest;

namespace
{
// The expected pixels and edges below are worked out from this size, so changing it invalidates
// the literal coordinates in the tests.
constexpr int meterWidth = 111;
constexpr int meterHeight = 185;
// 92.5, the height at which a level equal to the target lies and around which the zone is
// symmetrical.
constexpr float centreY = meterHeight / 2.0f;

/** A meter on its own, sized as in the window. */
class ZoneMeterTest : public ::testing::Test
{
protected:
    SornaveAudioProcessor processor;
    VocalZoneMeter meter { processor };

    void SetUp() override { meter.setSize (meterWidth, meterHeight); }

    // Paints the meter count times and returns the last picture. The bars' fade advances with the
    // paints, so the count decides how visible they are; a count of 0 returns a null image.
    juce::Image paintTimes (int count)
    {
        juce::Image last;
        for (int i = 0; i < count; ++i)
            last = snapshot (meter);
        return last;
    }

    /** The bar column, away from the zone lines' rows. */
    int barAlphaAt (const juce::Image& image, int row) const { return maxAlphaIn (image, { 40, row, 30, 1 }); }
};

TEST_F (ZoneMeterTest, EdgesLieHalfTheWidthAboveAndBelowTheCentreOn33DbScale)
{
    // At the default width of 4 dB an edge is 2 dB from the centre: 2 * 185 / 33 = 11.21 points,
    // hence 92.5 - 11.21 = 81.29 and 92.5 + 11.21 = 103.71.
    const auto [upper, lower] = meter.zoneEdges();
    EXPECT_NEAR (upper, 81.29f, 0.01f);
    EXPECT_NEAR (lower, 103.71f, 0.01f);

    setParameter (processor, "bigBracketWidth", 30.0f);
    // Half of 30 dB is 15 * 185 / 33 = 84.09 points, which puts the upper edge at 8.41.
    EXPECT_NEAR (meter.zoneEdges().first, centreY - 15.0f * meterHeight / 33.0f, 0.01f);
    EXPECT_GT (meter.zoneEdges().first, 0.0f); // the widest zone stays inside the meter
}

TEST_F (ZoneMeterTest, ZoneLinesAreDrawnAtTheEdges)
{
    processor.inputLevelSlowDb = -80.0f; // no bars
    meter.outputLevelDb = -80.0f;
    const auto image = paintTimes (1);

    // One point thick in white at 0.15: its coverage over the rows it touches adds up to 38.
    auto lineAlpha = [&] (float edge, int x) {
        // An edge at a fractional height spreads its line over neighbouring rows by antialiasing,
        // so three rows are summed: 0.15 * 255 = 38.25 however the coverage is split.
        int sum = 0;
        for (int row = static_cast<int> (edge) - 1; row <= static_cast<int> (edge) + 1; ++row)
            sum += image.getPixelAt (x, row).getAlpha();
        return sum;
    };

    const auto [upper, lower] = meter.zoneEdges();
    // Both ends and the middle, to show that the line spans its full length with even strength.
    for (const auto x : { 12, 56, 100 })
    {
        EXPECT_NEAR (lineAlpha (upper, x), 38, 3) << x;
        EXPECT_NEAR (lineAlpha (lower, x), 38, 3) << x;
    }
    EXPECT_EQ (lineAlpha (lower, 101), 0); // the lines end at W - 10
    // Rows 84 to 100 lie between the two edges, where nothing may be painted when the bars are
    // silent.
    EXPECT_EQ (maxAlphaIn (image, { 20, 84, 60, 17 }), 0);
}

TEST_F (ZoneMeterTest, NoBarWhenBothLevelsEqualTheTarget)
{
    // Bars start at the centre, which stands for the target, so a level equal to the target has a
    // bar of no length.
    processor.inputLevelSlowDb = processor.referenceDb.load();
    meter.outputLevelDb = processor.referenceDb.load();

    const auto image = paintTimes (8);
    // Full visibility has to be established first, otherwise the empty rows could simply be the
    // result of the fade.
    ASSERT_FLOAT_EQ (meter.meterVisibility, 1.0f);
    for (int row = 84; row <= 100; ++row)
        EXPECT_EQ (barAlphaAt (image, row), 0) << "row " << row;
}

TEST_F (ZoneMeterTest, BarTwentyDbAboveTheTargetRunsOffTheTopClippedByTheBody)
{
    processor.inputLevelSlowDb = processor.referenceDb.load(); // no faded bar
    // The bars use a 30 dB scale, not the 33 dB of the zone: 20 * 185 / 30 = 123.33 points above
    // 92.5.
    meter.outputLevelDb = processor.referenceDb.load() + 20.0f;
    paintTimes (7);

    // On a canvas with room above the meter: the bar would run to y = -30.83, but the
    // body clips it at its top edge.
    constexpr int margin = 40;
    const auto canvas = paintOnCanvas (meter, margin);
    EXPECT_GT (canvas.getPixelAt (margin + 56, margin + 0).getAlpha(), 150);
    EXPECT_GT (canvas.getPixelAt (margin + 34, margin + 0).getAlpha(), 150);
    EXPECT_GT (canvas.getPixelAt (margin + 56, margin + 91).getAlpha(), 200);
    EXPECT_EQ (maxAlphaIn (canvas, { margin + 34, margin - 31, 44, 31 }), 0);
    // The rounded corner cuts the body's top: nothing left of the arc.
    EXPECT_EQ (canvas.getPixelAt (margin + 12, margin + 0).getAlpha(), 0);
    // And below the centre there is no bold bar.
    EXPECT_EQ (maxAlphaIn (canvas, { margin + 40, margin + 95, 30, 1 }), 0);
}

TEST_F (ZoneMeterTest, BarEndsWhereTheLevelLiesOnThe30DbScale)
{
    processor.inputLevelSlowDb = processor.referenceDb.load();
    meter.outputLevelDb = processor.referenceDb.load() - 10.0f; // y2 = 92.5 + 61.67 = 154.17
    const auto image = paintTimes (8);

    // The end at 154.17 covers row 154 in part, so the rows on either side of it are checked. Row
    // 91 shows that a level below the target draws nothing above the centre.
    EXPECT_GT (barAlphaAt (image, 153), 100);
    EXPECT_EQ (barAlphaAt (image, 155), 0);
    EXPECT_EQ (barAlphaAt (image, 91), 0);
}

TEST_F (ZoneMeterTest, BarsFadeInWithinSevenPaintsAndOutWithinThirtyFour)
{
    processor.inputLevelSlowDb = -20.0f;
    meter.outputLevelDb = -20.0f;

    // Six paints must fall short and the seventh must reach exactly 1, which pins the fade-in
    // speed from both sides. The fade-out is pinned the same way with 33 and 34 paints.
    paintTimes (6);
    EXPECT_LT (meter.meterVisibility, 1.0f);
    paintTimes (1);
    EXPECT_FLOAT_EQ (meter.meterVisibility, 1.0f);

    // With a step of 0.03 per paint, 33 paints leave 0.01 and the 34th reaches 0.
    processor.inputLevelSlowDb = -70.0f; // at -70 both count as silent
    meter.outputLevelDb = -70.0f;
    paintTimes (33);
    EXPECT_GT (meter.meterVisibility, 0.0f);
    paintTimes (1);
    EXPECT_FLOAT_EQ (meter.meterVisibility, 0.0f);

    meter.outputLevelDb = -69.0f; // one level back above -70 is enough
    paintTimes (6);
    EXPECT_LT (meter.meterVisibility, 1.0f);
    paintTimes (1);
    EXPECT_FLOAT_EQ (meter.meterVisibility, 1.0f);
}

TEST_F (ZoneMeterTest, FadedOutBarsAreNotDrawn)
{
    processor.inputLevelSlowDb = -71.0f;
    meter.outputLevelDb = -71.0f;
    // Set directly to skip most of the fade-out: the first paint takes it to 0.015, the second to
    // 0, where it must stop rather than go negative.
    meter.meterVisibility = 0.045f; // two paints from gone

    // Row 150 is about 9.3 dB below the centre, well within a bar that reaches down to -71 dB when
    // the target is at a usual speech level.
    auto image = paintTimes (1);
    EXPECT_GT (barAlphaAt (image, 150), 0); // still drawn at 0.015
    image = paintTimes (1);
    EXPECT_EQ (barAlphaAt (image, 150), 0);
}

struct FactorCase
{
    ZoneState state;
    // Multiplies the bold bar's own alpha of 0.9, so 1.0 means no dimming.
    float factor;
};

class ZoneStateFactorTest : public ZoneMeterTest, public ::testing::WithParamInterface<FactorCase>
{};

TEST_P (ZoneStateFactorTest, BoldBarAlphaScalesWithTheZoneState)
{
    processor.inputLevelSlowDb = processor.referenceDb.load(); // no faded bar in the way
    meter.outputLevelDb = processor.referenceDb.load() - 10.0f;
    // Set by hand because no audio is processed here that could decide the state.
    processor.zoneState = GetParam().state;
    // Eight paints complete the fade-in, so visibility adds no factor of its own to the alpha
    // measured below.
    const auto image = paintTimes (8);

    // Near the centre the gradient is at its 0.9 end.
    const auto alpha = barAlphaAt (image, 93);
    // 255 * 0.9 = 229.5 at full strength, 206.6 for outOfRange and 183.6 for gated. The tolerance
    // of 3 is smaller than the gap between these, so the states cannot be confused.
    EXPECT_NEAR (alpha, 255.0f * 0.9f * GetParam().factor, 3.0f);
}

INSTANTIATE_TEST_SUITE_P (States, ZoneStateFactorTest,
                          ::testing::Values (FactorCase { ZoneState::inZone, 1.0f },
                                             FactorCase { ZoneState::correcting, 1.0f },
                                             FactorCase { ZoneState::outOfRange, 0.9f },
                                             FactorCase { ZoneState::gated, 0.8f }));

TEST_F (ZoneMeterTest, FadedBarIsAFifthOfWhite)
{
    // The input level drives the faded bar. At 5 dB above the target it rises 30.83 points to y =
    // 61.67, so row 70 is inside it; the output stays at the target to keep the bold bar away.
    processor.inputLevelSlowDb = processor.referenceDb.load() + 5.0f;
    meter.outputLevelDb = processor.referenceDb.load();
    const auto image = paintTimes (8);

    // A fifth of 255 is 51, met exactly because the row is fully covered and the fade is complete.
    EXPECT_EQ (barAlphaAt (image, 70), 51);
    EXPECT_EQ (maxAlphaIn (image, { 20, 70, 10, 5 }), 0); // half as wide as the body
}

TEST_F (ZoneMeterTest, BracketsWithoutAPictureArePlainHandlesOnTheEdges)
{
    const auto image = paintTimes (1);
    // The handle is centred on the edge, reaching 3 points to either side.
    const auto edge = meter.zoneEdges().first; // 81.29: handle from 78.29 to 84.29

    EXPECT_NEAR (image.getPixelAt (6, static_cast<int> (edge)).getAlpha(), 179, 1); // 0.7 of white
    EXPECT_NEAR (image.getPixelAt (6, static_cast<int> (edge) + 2).getAlpha(), 179, 1);
    EXPECT_EQ (image.getPixelAt (6, static_cast<int> (edge) + 5).getAlpha(), 0);  // 6 points high
    EXPECT_EQ (image.getPixelAt (13, static_cast<int> (edge) - 2).getAlpha(), 0); // 12 points wide
    // The lower handle runs from 100.71 to 106.71, so the row of the edge itself is fully covered.
    EXPECT_NEAR (image.getPixelAt (6, static_cast<int> (meter.zoneEdges().second)).getAlpha(), 179, 1);
}

TEST_F (ZoneMeterTest, BracketPictureIsDrawnAtHalfSizeOnEachEdge)
{
    // Half of 40 by 22 is 20 by 11 points, which gives columns 5 to 24 and eleven rows on each
    // edge. One solid colour lets a single pixel tell inside from outside.
    meter.bracketImage = SyntheticArtwork::solid (40, 22, SyntheticArtwork::bracketArgb);
    const auto image = paintTimes (1);
    const juce::Colour bracket (SyntheticArtwork::bracketArgb);

    // Upper edge 81.29: x 5 to 24, y trunc (78.79) = 78 to 88.
    for (const auto& [x, y, inside] : { std::tuple { 5, 78, true },
                                        { 24, 88, true },
                                        { 4, 80, false },
                                        { 25, 80, false },
                                        { 10, 77, false },
                                        { 10, 89, false },
                                        { 5, 101, true },
                                        { 24, 111, true },
                                        { 10, 112, false } })
        EXPECT_EQ (sameColour (image.getPixelAt (x, y), bracket), inside) << x << ", " << y;
}

TEST_F (ZoneMeterTest, HoverFindsBracketsOnlyUpTo24PointsAndWithin6OfAnEdge)
{
    const auto [upper, lower] = meter.zoneEdges();
    struct Case
    {
        float x, y;
        ZoneMeterHit hit;
    };

    // The limits 24 and 6 themselves still hit. Just above or below a bracket, at x = 10, the
    // result is none, while just right of it, at x = 24.5, it is meterBody.
    for (const auto& c :
         { Case { 24.0f, upper, ZoneMeterHit::upperBracket }, Case { 0.0f, upper - 6.0f, ZoneMeterHit::upperBracket },
           Case { 10.0f, lower + 6.0f, ZoneMeterHit::lowerBracket }, Case { 10.0f, lower + 6.5f, ZoneMeterHit::none },
           Case { 10.0f, upper - 6.5f, ZoneMeterHit::none }, Case { 24.5f, upper, ZoneMeterHit::meterBody },
           Case { 80.0f, lower, ZoneMeterHit::meterBody } })
    {
        SimulatedMouse mouse (meter);
        mouse.moveTo (c.x, c.y);
        EXPECT_EQ (meter.hoverMode, c.hit) << c.x << ", " << c.y;
        // The resize cursor must appear over the brackets alone, so it is checked for the body and
        // for misses as well.
        const auto resize = c.hit == ZoneMeterHit::upperBracket || c.hit == ZoneMeterHit::lowerBracket;
        EXPECT_EQ (meter.getMouseCursor() == juce::MouseCursor::UpDownResizeCursor, resize);
    }

    // Starts on a bracket so that leaving has a hover state to reset.
    SimulatedMouse mouse (meter);
    mouse.moveTo (10.0f, upper);
    mouse.leave();
    EXPECT_EQ (meter.hoverMode, ZoneMeterHit::none);
}

TEST_F (ZoneMeterTest, APressAt25OnAnEdgeDragsAlthoughHoverStopsAt24)
{
    const auto upper = meter.zoneEdges().first;
    SimulatedMouse mouse (meter);

    // A press reaches one point further right than the hover: at x = 25 the hover reports the
    // body, yet the press starts a bracket drag.
    mouse.moveTo (25.0f, upper);
    EXPECT_EQ (meter.hoverMode, ZoneMeterHit::meterBody);
    EXPECT_TRUE (meter.getMouseCursor() == juce::MouseCursor::NormalCursor);

    mouse.press();
    EXPECT_EQ (meter.dragMode, ZoneMeterHit::upperBracket);
    // 5 dB above the centre is half of the new width, hence 10 dB.
    mouse.moveTo (25.0f, centreY - 5.0f * meterHeight / 33.0f);
    EXPECT_NEAR (parameterValue (processor, "bigBracketWidth"), 10.0f, 0.001f);

    mouse.release();
    EXPECT_EQ (meter.dragMode, ZoneMeterHit::none);

    // The drag has moved the edge, so its position is read again. x = 26 is past the press limit
    // too, and a correct height alone must not start a drag.
    mouse.moveTo (26.0f, meter.zoneEdges().first);
    mouse.press();
    EXPECT_EQ (meter.dragMode, ZoneMeterHit::none);
    mouse.release();
}

struct DragCase
{
    bool upper;
    // Where the mouse is released, in meter points. It may lie outside the meter, since a drag
    // goes on beyond its bounds.
    float toY;
    float widthDb;
};

class BracketDragTest : public ZoneMeterTest, public ::testing::WithParamInterface<DragCase>
{};

TEST_P (BracketDragTest, WidthIsTwiceTheMouseDistanceFromTheCentreClampedToTheParameterRange)
{
    const auto [upper, lower] = meter.zoneEdges();
    SimulatedMouse mouse (meter);
    // drag() presses, moves and releases, so no drag may remain active afterwards. The press point
    // is the current edge, at an x inside the bracket's reach.
    mouse.drag ({ 10.0f, GetParam().upper ? upper : lower }, { 10.0f, GetParam().toY });

    EXPECT_NEAR (parameterValue (processor, "bigBracketWidth"), GetParam().widthDb, 0.001f);
    EXPECT_EQ (meter.dragMode, ZoneMeterHit::none);
}

// About 5.61 points per dB on the zone's scale; the bars' 30 dB scale does not apply to drags.
constexpr float pointsPerZoneDb = meterHeight / 33.0f;

// A bracket pulled across the centre gives the minimum, not the mirrored 2 * 20 / 5.61 = 7.1 dB.
// In the last case 2 * 7.33 = 14.66 snaps to 14.7.
INSTANTIATE_TEST_SUITE_P (
    Drags, BracketDragTest,
    ::testing::Values (DragCase { true, centreY - 6.0f * pointsPerZoneDb, 12.0f },
                       DragCase { false, centreY + 3.0f * pointsPerZoneDb, 6.0f },
                       DragCase { true, centreY + 20.0f, sornave::zoneWidthParameter.minimum }, // past the centre
                       DragCase { false, centreY - 20.0f, sornave::zoneWidthParameter.minimum },
                       DragCase { true, -50.0f, sornave::zoneWidthParameter.maximum }, // beyond 15 dB
                       DragCase { false, 400.0f, sornave::zoneWidthParameter.maximum },
                       DragCase { true, centreY - 7.33f * pointsPerZoneDb, 14.7f })); // the 0.1 step

TEST_F (ZoneMeterTest, APressOnTheBodyThenADragChangesNothing)
{
    SimulatedMouse mouse (meter);
    // Starts at the height of an edge but too far right for a bracket; the second drag is also far
    // from either edge in height. The width must keep its default of 4 dB.
    mouse.drag ({ 60.0f, meter.zoneEdges().first }, { 60.0f, 0.0f });
    mouse.drag ({ 40.0f, 140.0f }, { 40.0f, 10.0f });

    EXPECT_FLOAT_EQ (parameterValue (processor, "bigBracketWidth"), 4.0f);
}

TEST_F (ZoneMeterTest, ABracketDragIsOneHostGestureAroundItsChanges)
{
    HostParameterLog host (processor);
    auto* width = processor.parameters.getParameter ("bigBracketWidth");

    SimulatedMouse mouse (meter);
    mouse.drag ({ 10.0f, meter.zoneEdges().first }, { 10.0f, centreY - 10.0f * pointsPerZoneDb });

    // An assertion that stops the test, because front() and back() below need a log that is not
    // empty.
    ASSERT_EQ (host.shapeOf ("bigBracketWidth"), "begin change end");
    EXPECT_EQ (host.events.front().kind, HostParameterLog::Kind::begin);
    EXPECT_EQ (host.events.back().kind, HostParameterLog::Kind::end);
    // The host sees normalised values from 0 to 1, so the last one is converted back to dB: twice
    // the 10 dB from the centre.
    EXPECT_NEAR (width->convertFrom0to1 (host.changes.back().second), 20.0f, 0.001f);
    EXPECT_EQ (host.shapeOf ("push"), "");
}

/** What a user does with the mouse on the meter, and what the host sees of the zone width. */
struct GestureCase
{
    const char* what;
    // Gets the meter along with the mouse, because the edges move as the width changes and have to
    // be read during the gesture.
    std::function<void (SimulatedMouse&, VocalZoneMeter&)> act;
    // The expected events for the zone width in order, empty when the host must see none.
    const char* shape;
};

// Lets GoogleTest print a failing case by its description instead of the raw bytes of the struct.
std::ostream& operator<< (std::ostream& os, const GestureCase& c) { return os << c.what; }

class ZoneWidthGestureTest : public ZoneMeterTest, public ::testing::WithParamInterface<GestureCase>
{};

TEST_P (ZoneWidthGestureTest, HostSeesOneGesturePerDrag)
{
    HostParameterLog host (processor);
    {
        SimulatedMouse mouse (meter);
        GetParam().act (mouse, meter);
    }
    EXPECT_EQ (host.shapeOf ("bigBracketWidth"), GetParam().shape);
    // Counted over the whole log, so an unclosed gesture on another parameter would show up as
    // well.
    EXPECT_EQ (host.gestureBegins, host.gestureEnds) << "every gesture is closed";
}

// Functions rather than fixed points: each call gives the edge for the width at that moment. x =
// 10 is well inside the brackets' reach.
const auto upperEdge = [] (VocalZoneMeter& m) { return juce::Point<float> (10.0f, m.zoneEdges().first); };
const auto lowerEdge = [] (VocalZoneMeter& m) { return juce::Point<float> (10.0f, m.zoneEdges().second); };

INSTANTIATE_TEST_SUITE_P (
    Drags, ZoneWidthGestureTest,
    ::testing::Values (GestureCase { "lower bracket dragged down",
                                     [] (SimulatedMouse& mouse, VocalZoneMeter& m) {
                                         mouse.drag (lowerEdge (m), lowerEdge (m).translated (0.0f, 30.0f));
                                     },
                                     "begin change end" },
                       GestureCase { "pressed and released without moving",
                                     [] (SimulatedMouse& mouse, VocalZoneMeter& m) {
                                         // A press alone opens the gesture, and without movement
                                         // no change may be reported between its begin and end.
                                         mouse.moveTo (upperEdge (m));
                                         mouse.press();
                                         mouse.release();
                                     },
                                     "begin end" },
                       GestureCase { "two drags, two gestures",
                                     [] (SimulatedMouse& mouse, VocalZoneMeter& m) {
                                         // The second drag starts from the edge that the first one
                                         // moved. Using the old position would miss the bracket.
                                         mouse.drag (upperEdge (m), upperEdge (m).translated (0.0f, -20.0f));
                                         mouse.drag (upperEdge (m), upperEdge (m).translated (0.0f, 10.0f));
                                     },
                                     "begin change end begin change end" },
                       GestureCase { "a second press before the release ends the first drag",
                                     [] (SimulatedMouse& mouse, VocalZoneMeter& m) {
                                         mouse.moveTo (upperEdge (m));
                                         mouse.press();
                                         mouse.moveTo (upperEdge (m).translated (0.0f, -20.0f));
                                         // Sent straight to the component as a further press while
                                         // the button is still down. It lands on the moved edge,
                                         // so the open gesture has to end before the new one
                                         // begins.
                                         m.mouseDown (juce::MouseEvent (
                                             juce::Desktop::getInstance().getMainMouseSource(), upperEdge (m), {}, 1.0f,
                                             0.0f, 0.0f, 0.0f, 0.0f, &m, &m, juce::Time::getCurrentTime(),
                                             upperEdge (m), juce::Time::getCurrentTime(), 1, false));
                                         mouse.release();
                                     },
                                     "begin change end begin end" },
                       GestureCase { "the body dragged, away from the brackets",
                                     [] (SimulatedMouse& mouse, VocalZoneMeter& m) {
                                         mouse.drag ({ 60.0f, m.zoneEdges().first }, { 60.0f, 0.0f });
                                     },
                                     "" },
                       GestureCase { "dragged past the clamp: changes stop, the gesture still closes",
                                     [] (SimulatedMouse& mouse, VocalZoneMeter& m) {
                                         // The width reaches its 30 dB maximum at y = 8.41; the
                                         // rest of the way to -400 gives the same clamped value
                                         // and so nothing new for the host.
                                         mouse.drag (upperEdge (m), { 10.0f, -400.0f }, 8);
                                     },
                                     "begin change end" }));

TEST_F (ZoneMeterTest, AMeterDeletedMidDragClosesItsGesture)
{
    HostParameterLog host (processor);
    {
        // A second meter on the fixture's processor, held by pointer so that it can be destroyed
        // while the button is down.
        auto doomed = std::make_unique<VocalZoneMeter> (processor);
        doomed->setSize (meterWidth, meterHeight);
        SimulatedMouse mouse (*doomed);
        mouse.moveTo (10.0f, doomed->zoneEdges().first);
        mouse.press();
        mouse.moveTo (10.0f, doomed->zoneEdges().first - 15.0f);
        // Confirms that the gesture is still open, so the end seen later can come from the
        // deletion.
        ASSERT_EQ (host.shapeOf ("bigBracketWidth"), "begin change");
        // Deletes the meter without a release, so closing the gesture falls to the meter itself. A
        // host left with an open gesture would take the parameter as still being held.
        doomed.reset();
    }
    EXPECT_EQ (host.shapeOf ("bigBracketWidth"), "begin change end");
}

TEST_F (ZoneMeterTest, ZoneFollowsTheWidthItSets)
{
    SimulatedMouse mouse (meter);
    // Dragging one bracket must move both edges: 8 dB from the centre sets a width of 16 dB, with
    // edges at 137.35 and 47.65.
    mouse.drag ({ 10.0f, meter.zoneEdges().second }, { 10.0f, centreY + 8.0f * pointsPerZoneDb });

    EXPECT_NEAR (meter.zoneEdges().second, centreY + 8.0f * pointsPerZoneDb, 0.01f);
    EXPECT_NEAR (meter.zoneEdges().first, centreY - 8.0f * pointsPerZoneDb, 0.01f);
}
} // namespace
