/*
 * Ticks a glow overlay by hand and checks what each stage makes of it. A tick advances the breath
 * and pulse phases, the phases give a modulation, the centre level follows that modulation while
 * the spot level climbs to its base, and a paint turns both levels into pixels. A mask becomes a
 * distance map, cached until the mask or size changes, which scales the alpha of those pixels. The
 * fast pixel code is compared byte for byte with the plain steps in glowtest or with JUCE itself.
 * Size, mask and ticks have to come before a paint, since levels near zero draw nothing.
 */
#include "editor/GlowTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// All other settings stay at their defaults, so the tick counts and levels expected below follow
// from those defaults.
GlowSettings manualSettings()
{
    GlowSettings s;
    s.frameRateHz = 0; // the tests tick the overlay by hand
    return s;
}

// A mask from rows of text: '#' is opaque black, '.' fully transparent.
juce::Image maskFromRows (const std::vector<std::string>& rows)
{
    // The first row sets the width and every row is indexed up to it, so the list must not be
    // empty and no row may be shorter than the first. The image starts cleared, which leaves the
    // '.' pixels transparent.
    juce::Image mask (juce::Image::ARGB, (int) rows.front().size(), (int) rows.size(), true);

    for (int y = 0; y < mask.getHeight(); ++y)
        for (int x = 0; x < mask.getWidth(); ++x)
            if (rows[(size_t) y][(size_t) x] == '#')
                mask.setPixelAt (x, y, juce::Colour (0xFF000000));

    return mask;
}

// JUCE returns a single-channel pixel as a colour with the stored byte in its alpha.
int mapValue (const juce::Image& map, int x, int y) { return map.getPixelAt (x, y).getAlpha(); }

juce::Image paintInto (GlowOverlay& overlay)
{
    // An overlay without bounds has size 0 x 0, and a juce::Image must be at least one pixel each
    // way.
    juce::Image target (juce::Image::ARGB, juce::jmax (1, overlay.getWidth()), juce::jmax (1, overlay.getHeight()),
                        true);
    juce::Graphics g (target);
    overlay.paint (g);
    return target;
}

// Compares the whole ARGB value, so a pixel with alpha 0 has to be stored as plain zero.
bool allTransparent (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != 0)
                return false;

    return true;
}

void tick (GlowOverlay& overlay, int times)
{
    for (int i = 0; i < times; ++i)
        overlay.timerCallback();
}
} // namespace

//==============================================================================
TEST (GlowOverlay, ConstructionTakesNoMouseIsTransparentAndRunsAt30Hz)
{
    GlowOverlay overlay { GlowSettings {} };

    // Both start as true, so the checks below pass only if the call really writes false to them.
    bool clicksSelf = true, clicksChildren = true;
    overlay.getInterceptsMouseClicks (clicksSelf, clicksChildren);
    EXPECT_FALSE (clicksSelf);
    EXPECT_FALSE (clicksChildren);
    EXPECT_FALSE (overlay.isOpaque());
    EXPECT_TRUE (overlay.isTimerRunning());
    // 1000 ms / 30 is 33.3, cut to whole milliseconds.
    EXPECT_EQ (overlay.getTimerInterval(), 33);

    EXPECT_FLOAT_EQ (overlay.getSpotX(), 0.5f);
    EXPECT_FLOAT_EQ (overlay.getSpotY(), 0.5f);
    EXPECT_FALSE (overlay.isPulseActive());
    EXPECT_FALSE (overlay.isBreathing());
    EXPECT_EQ (overlay.getCentreLevel(), 0.0f);
    EXPECT_EQ (overlay.getSpotLevel(), 0.0f);
    // No bounds have been set, so there is no buffer yet, and no paint or mask has led to a
    // distance map.
    EXPECT_FALSE (overlay.getGlowImage().isValid());
    EXPECT_FALSE (overlay.isDistanceMapValid());
}

TEST (GlowOverlay, NoTimerWithoutAFrameRate)
{
    GlowOverlay overlay { manualSettings() };
    EXPECT_FALSE (overlay.isTimerRunning());
}

/** Ticks a running overlay by hand until its timer rests, at most `limit` ticks. */
int ticksUntilRest (GlowOverlay& overlay, int limit = 2000)
{
    // Counts from 1, so the result is the number of ticks made, and -1 says the limit was reached
    // with the timer still running. JUCE delivers timer callbacks through the message loop, which
    // gets no turn inside this loop, so only the calls here advance the overlay.
    for (int i = 1; i <= limit; ++i)
    {
        overlay.timerCallback();

        if (! overlay.isTimerRunning())
            return i;
    }

    return -1;
}

// One way to disturb a resting overlay, with the name a failure shows for it.
struct WakeCase
{
    const char* what;
    std::function<void (GlowOverlay&)> poke;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<< (std::ostream& os, const WakeCase& c) { return os << c.what; }

class GlowRestTest : public testing::TestWithParam<WakeCase>
{};

TEST_P (GlowRestTest, RestsOnceSettledAndWakesWhenSomethingMoves)
{
    // Default settings here, not the manual ones: the timer has to run for its stopping and
    // restarting to be seen.
    GlowOverlay overlay { GlowSettings {} };
    overlay.setBounds (0, 0, 60, 40);
    overlay.triggerPulse();

    // The pulse runs out, the centre decays, the spot settles: then no tick
    // changes anything, and the timer rests.
    const auto ticks = ticksUntilRest (overlay);
    // The pulse alone takes 53 ticks, and the centre level still has to decay after it.
    ASSERT_GT (ticks, 53);
    const auto centre = overlay.getCentreLevel(), spot = overlay.getSpotLevel();
    // One more tick by hand after the rest must leave both levels exactly equal, not just close.
    // Otherwise the timer would have stopped in the middle of a movement and the glow would freeze
    // short of its end.
    overlay.timerCallback();
    EXPECT_EQ (overlay.getCentreLevel(), centre) << "a rest only where ticks change nothing";
    EXPECT_EQ (overlay.getSpotLevel(), spot);

    GetParam().poke (overlay);
    EXPECT_TRUE (overlay.isTimerRunning());
    EXPECT_EQ (overlay.getTimerInterval(), 33) << "at its own rate";
}

// Each cause is a real change from the settled state: breathing was off, the spot was at (0.5,
// 0.5), no pulse ran, there was no mask, and the size was 60 x 40.
INSTANTIATE_TEST_SUITE_P (
    Causes, GlowRestTest,
    testing::Values (WakeCase { "breathing", [] (GlowOverlay& o) { o.setBreathing (true); } },
                     WakeCase { "the spot moved", [] (GlowOverlay& o) { o.setSpotPosition (0.2f, 0.9f); } },
                     WakeCase { "a pulse", [] (GlowOverlay& o) { o.triggerPulse(); } },
                     WakeCase { "a new mask", [] (GlowOverlay& o) { o.setMaskImage (maskFromRows ({ "##" })); } },
                     WakeCase { "a new size", [] (GlowOverlay& o) { o.setSize (80, 40); } }));

TEST (GlowRest, NeitherATinyMoveNorSilenceWakesIt)
{
    GlowOverlay overlay { GlowSettings {} };
    overlay.setBounds (0, 0, 60, 40);
    ASSERT_GT (ticksUntilRest (overlay), 0);

    overlay.setSpotPosition (0.505f, 0.495f); // within 1 %: not taken
    // Breathing is already off, so this call changes nothing and must not start the timer.
    overlay.setBreathing (false);
    EXPECT_FALSE (overlay.isTimerRunning());
}

TEST (GlowRest, BreathingNeverRests)
{
    GlowOverlay overlay { GlowSettings {} };
    overlay.setBounds (0, 0, 60, 40);
    overlay.setBreathing (true);
    // 600 ticks of 0.14 are 84 radians, more than 13 full breaths, so a rest at any point of the
    // swing would be caught.
    EXPECT_EQ (ticksUntilRest (overlay, 600), -1);
}

// Pins the defaults because the tests that follow hold numbers worked out from them. A changed
// pulseStep, for instance, alters the 53 ticks of the pulse.
TEST (GlowOverlay, EditorSettingsAreTheDefaults)
{
    const GlowSettings s;
    EXPECT_EQ (s.outerColour.getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (s.midColour.getARGB(), 0xFFFFF5EEu);
    EXPECT_FLOAT_EQ (s.breathStep, 0.14f);
    EXPECT_FLOAT_EQ (s.pulseStep, 0.06f);
    EXPECT_FLOAT_EQ (s.riseCoeff, 0.05f);
    EXPECT_FLOAT_EQ (s.fallCoeff, 0.35f);
    EXPECT_FLOAT_EQ (s.baseLevel, 0.35f);
    EXPECT_FLOAT_EQ (s.spotRadius, 0.25f);
    EXPECT_FLOAT_EQ (s.modulationPeak, 0.85f);
    EXPECT_FLOAT_EQ (s.modulationFloor, 0.0f);
    EXPECT_EQ (s.maskEdgeWidth, 8);
    EXPECT_EQ (s.frameRateHz, 30);
}

//==============================================================================
// Level trajectories with the editor's settings.

TEST (GlowOverlayLevels, PulseLasts53TicksAndLiftsTheCentreToAbout061)
{
    // The pulse phase grows by 0.06 a tick and the pulse ends once it reaches pi: 52 ticks give
    // 3.12, still below 3.1416, and the 53rd gives 3.18.
    GlowOverlay overlay { manualSettings() };
    overlay.triggerPulse();
    EXPECT_TRUE (overlay.isPulseActive());

    float peak = 0.0f;

    for (int t = 1; t <= 52; ++t)
    {
        overlay.timerCallback();
        ASSERT_TRUE (overlay.isPulseActive()) << "tick " << t;
        EXPECT_FLOAT_EQ (overlay.getModulation(), std::sin (overlay.getPulsePhase()) * 0.85f);
        peak = juce::jmax (peak, overlay.getCentreLevel());
    }

    // The ending tick also sets phase and modulation back to exactly zero, so nothing of the half
    // sine is left over.
    overlay.timerCallback();
    EXPECT_FALSE (overlay.isPulseActive());
    EXPECT_EQ (overlay.getPulsePhase(), 0.0f);
    EXPECT_EQ (overlay.getModulation(), 0.0f);

    // The modulation peaks at 0.85 around tick 26, but the centre closes only 5 % of the gap per
    // tick. It goes on rising after that until the falling modulation meets it, at about 0.61.
    EXPECT_NEAR (peak, 0.61f, 0.01f);
}

TEST (GlowOverlayLevels, SteadyBreathingSwingsBetweenAbout002And050)
{
    GlowOverlay overlay { manualSettings() };
    overlay.setBreathing (true);
    // Runs well past the start from zero, so that the swings measured below have become regular.
    tick (overlay, 400);

    float low = 1.0f, high = 0.0f;

    // A breath takes 2 pi / 0.14, about 45 ticks, so 180 ticks see the top and the bottom of four
    // breaths.
    for (int t = 0; t < 180; ++t)
    {
        overlay.timerCallback();
        low = juce::jmin (low, overlay.getCentreLevel());
        high = juce::jmax (high, overlay.getCentreLevel());
        // The bound is 2 pi as a float: the phase wraps there instead of growing, which keeps it
        // precise however long the breathing goes on.
        EXPECT_LT (overlay.getBreathPhase(), 6.2831855f);
        EXPECT_GE (overlay.getBreathPhase(), 0.0f);
    }

    // The two coefficients make the swing lopsided. Falling at 35 % a tick the centre gets close
    // to the bottom of the modulation at 0, while rising at 5 % it reaches only about 0.50 of the
    // 0.85 on offer.
    EXPECT_NEAR (low, 0.02f, 0.01f);
    EXPECT_NEAR (high, 0.50f, 0.01f);
}

TEST (GlowOverlayLevels, AfterTheSignalStopsTheCentreFallsBelow0001In15Ticks)
{
    GlowOverlay overlay { manualSettings() };
    overlay.setBreathing (true);
    tick (overlay, 400);

    // Stop at the top of a swing, where the fall takes longest.
    float previous = overlay.getCentreLevel();

    // After 400 ticks the breath phase is 56 radians less eight turns, about 5.73, where the
    // modulation is on its way up. The first drop in level therefore comes just past the top of a
    // swing. With another number of ticks before it, this loop could start on a falling stretch
    // and stop at once, which the check above 0.45 would show.
    for (;;)
    {
        overlay.timerCallback();

        if (overlay.getCentreLevel() < previous)
            break;

        previous = overlay.getCentreLevel();
    }

    overlay.setBreathing (false);
    ASSERT_GT (overlay.getCentreLevel(), 0.45f);

    int ticks = 0;

    // The cap of 100 ticks ends the loop if the level never falls far enough, so the test fails on
    // the count instead of hanging.
    while (overlay.getCentreLevel() >= 0.001f && ticks < 100)
    {
        const auto before = overlay.getCentreLevel();
        overlay.timerCallback();
        ++ticks;
        EXPECT_EQ (overlay.getModulation(), 0.0f);
        EXPECT_NEAR (overlay.getCentreLevel(), before * 0.65f, 1.0e-6f) << "falls by 35 % per tick";
    }

    // From about 0.5, 14 ticks leave 0.5 * 0.65^14 = 0.0012 and the 15th leaves 0.0008, the first
    // value below 0.001.
    EXPECT_EQ (ticks, 15);
}

TEST (GlowOverlayLevels, SpotLevelRisesTowards035)
{
    GlowOverlay overlay { manualSettings() };
    overlay.timerCallback();
    // The first tick goes 5 % of the way from 0 to the base level 0.35, which is 0.0175. Neither
    // breathing nor a pulse is needed for it.
    EXPECT_NEAR (overlay.getSpotLevel(), 0.35f * 0.05f, 1.0e-6f);

    float previous = overlay.getSpotLevel();

    // After n ticks the gap to 0.35 has shrunk to 0.35 * 0.95^n. By the end of the loop it is far
    // below the tolerance of the last check, and at no tick may rounding carry the level past
    // 0.35.
    for (int t = 0; t < 300; ++t)
    {
        overlay.timerCallback();
        EXPECT_GE (overlay.getSpotLevel(), previous);
        EXPECT_LE (overlay.getSpotLevel(), 0.35f);
        previous = overlay.getSpotLevel();
    }

    EXPECT_NEAR (overlay.getSpotLevel(), 0.35f, 1.0e-4f);
}

TEST (GlowOverlayLevels, BreathingKeepsItsPhaseDuringThePulseWhichTakesPrecedence)
{
    GlowOverlay overlay { manualSettings() };
    overlay.setBreathing (true);
    overlay.triggerPulse();
    tick (overlay, 10);

    // Ten ticks of 0.14: the breath phase advances behind the pulse although the modulation
    // ignores it. When the pulse ends, breathing goes on from where it would have been, not from
    // zero.
    EXPECT_NEAR (overlay.getBreathPhase(), 1.4f, 1.0e-5f);
    EXPECT_NEAR (overlay.getModulation(), std::sin (0.6f) * 0.85f, 1.0e-5f);

    tick (overlay, 43); // the pulse has ended: breathing modulation takes over
    EXPECT_FALSE (overlay.isPulseActive());
    EXPECT_NEAR (overlay.getModulation(), (std::sin (overlay.getBreathPhase()) + 1.0f) * 0.5f * 0.85f, 1.0e-5f);
}

TEST (GlowOverlayLevels, BreathingModulationSpansFloorToPeak)
{
    // A floor above zero shows that the sine is mapped onto the range from floor to peak, (sin +
    // 1) / 2 of the way up, and not just scaled by the peak.
    GlowSettings s = manualSettings();
    s.modulationFloor = 0.2f;
    s.modulationPeak = 0.8f;
    GlowOverlay overlay { s };
    overlay.setBreathing (true);

    float low = 1.0f, high = 0.0f;

    for (int t = 0; t < 200; ++t)
    {
        overlay.timerCallback();
        low = juce::jmin (low, overlay.getModulation());
        high = juce::jmax (high, overlay.getModulation());
    }

    // Ticks do not land exactly on the crest, but with a step of 0.14 one falls within 0.07
    // radians of it. That costs less than 0.001 of the range, well inside the tolerance.
    EXPECT_NEAR (low, 0.2f, 0.005f);
    EXPECT_NEAR (high, 0.8f, 0.005f);
}

//==============================================================================
// Spot position.

struct SpotCase
{
    const char* what;
    float x, y; // requested, starting from (0.5, 0.5)
    float expectX, expectY;
};

std::ostream& operator<< (std::ostream& os, const SpotCase& c) { return os << c.what; }

class GlowSpotTest : public testing::TestWithParam<SpotCase>
{};

// A move is taken when either axis differs by more than 0.01, and then both coordinates are
// stored. From (0.5, 0.5), a request for (0.52, 0.505) also brings the small change in y along.
TEST_P (GlowSpotTest, TakesMovesAboveOnePercentAndClampsToTheWindow)
{
    const auto& c = GetParam();
    GlowOverlay overlay { manualSettings() };
    overlay.setSpotPosition (c.x, c.y);
    EXPECT_FLOAT_EQ (overlay.getSpotX(), c.expectX) << c.what;
    EXPECT_FLOAT_EQ (overlay.getSpotY(), c.expectY) << c.what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, GlowSpotTest, testing::Values (
    SpotCase { "small move in both directions is ignored", 0.509f, 0.491f, 0.5f, 0.5f },
    SpotCase { "x beyond 1 % moves both",                 0.52f, 0.505f, 0.52f, 0.505f },
    SpotCase { "y beyond 1 % moves both",                 0.495f, 0.48f, 0.495f, 0.48f },
    SpotCase { "left of the window clamps to 0",          -0.3f, 0.5f, 0.0f, 0.5f },
    SpotCase { "below the window clamps to 1",            0.5f, 1.7f, 0.5f, 1.0f },
    SpotCase { "outside a corner clamps to the corner",   -2.0f, -5.0f, 0.0f, 0.0f },
    SpotCase { "far right and low",                       9.0f, 3.0f, 1.0f, 1.0f }));
// clang-format on

TEST (GlowSpot, ThresholdIsMeasuredFromTheLastTakenPosition)
{
    GlowOverlay overlay { manualSettings() };
    // The requests lie 0.006, 0.009 and then 0.012 from the 0.5 still held. Measured from the
    // previous request, the last step would be only 0.003 and a slowly moving spot would never be
    // followed.
    overlay.setSpotPosition (0.506f, 0.5f);
    overlay.setSpotPosition (0.509f, 0.5f);
    EXPECT_FLOAT_EQ (overlay.getSpotX(), 0.5f) << "creeping in small steps stays put";
    overlay.setSpotPosition (0.512f, 0.5f);
    EXPECT_FLOAT_EQ (overlay.getSpotX(), 0.512f) << "until the total exceeds 1 %";

    // The threshold applies to the clamped position: 1.5 is 1.0, no move in x.
    overlay.setSpotPosition (1.0f, 0.5f);
    // Clamping has to come before the comparison. Unclamped, x would differ by 0.5 and the move
    // would be taken, along with the 0.005 in y.
    overlay.setSpotPosition (1.5f, 0.505f);
    EXPECT_FLOAT_EQ (overlay.getSpotX(), 1.0f);
    EXPECT_FLOAT_EQ (overlay.getSpotY(), 0.5f);
}

//==============================================================================
// Buffer and size.

TEST (GlowOverlayBuffer, ResizeReplacesTheBufferButAZeroSizeKeepsTheOldOne)
{
    GlowOverlay overlay { manualSettings() };
    overlay.setBounds (0, 0, 413, 438);
    // A juce::Image is a counted handle to its pixels, and == compares the pixel data it refers
    // to. Holding this copy keeps the first buffer alive, so a new buffer cannot turn up at the
    // same address and look like the old one.
    const auto first = overlay.getGlowImage();
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (0, 0, 413, 438));

    // An image cannot have a side of zero, so a collapsed overlay keeps the buffer it has until a
    // usable size arrives.
    overlay.setSize (0, 438);
    EXPECT_TRUE (overlay.getGlowImage() == first) << "same pixel data";
    overlay.setSize (413, 0);
    EXPECT_TRUE (overlay.getGlowImage() == first);

    overlay.setSize (40, 30);
    EXPECT_EQ (overlay.getGlowImage().getBounds(), juce::Rectangle<int> (0, 0, 40, 30));
    EXPECT_FALSE (overlay.getGlowImage() == first);
}

TEST (GlowOverlayBuffer, PaintDrawsNothingWhileBothLevelsAreBelowThreshold)
{
    GlowOverlay overlay { manualSettings() };
    overlay.setSize (30, 20);
    // Without a tick both levels are still 0, so the paint returns before it renders anything into
    // the buffer.
    const auto target = paintInto (overlay);
    EXPECT_TRUE (allTransparent (target));
    EXPECT_TRUE (allTransparent (overlay.getGlowImage())) << "nothing was rendered";
}

TEST (GlowOverlayBuffer, PaintWithoutABufferIsHarmless)
{
    GlowOverlay overlay { manualSettings() };
    // 30 ticks lift the spot level to about 0.27, so it is the missing buffer and not a low level
    // that leaves the target empty. The overlay was never given a size.
    tick (overlay, 30);
    EXPECT_TRUE (allTransparent (paintInto (overlay)));
}

TEST (GlowOverlayBuffer, PaintDrawsTheBufferAtTheOrigin)
{
    GlowOverlay overlay { manualSettings() };
    overlay.setSize (60, 50);
    overlay.setMaskImage (maskFromRows ({ "####", "####" }));
    overlay.triggerPulse();
    tick (overlay, 20);

    const auto target = paintInto (overlay);
    EXPECT_FALSE (allTransparent (target));
    // The target starts transparent, so drawing the buffer over it unscaled and unshifted
    // reproduces its bytes. An offset or an extra opacity would show up here.
    EXPECT_TRUE (glowtest::sameBytes (target, overlay.getGlowImage()));
}

//==============================================================================
// Distance map.

TEST (GlowDistanceMap, ZeroOnTheMaskRisingOverEightPixels)
{
    GlowOverlay overlay { manualSettings() };
    overlay.setSize (41, 41);
    overlay.setMaskImage (maskFromRows ({ "#" })); // centred at (20, 20)
    // Builds the map directly, so these tests need no ticks or visible levels to get one.
    overlay.buildDistanceMap();

    ASSERT_TRUE (overlay.isDistanceMapValid());
    const auto& map = overlay.getDistanceMap();
    ASSERT_EQ (map.getFormat(), juce::Image::SingleChannel);
    ASSERT_EQ (map.getBounds(), juce::Rectangle<int> (0, 0, 41, 41));

    // An offset from the mask pixel at (20, 20) and the map value there: the distance / 8 * 255,
    // cut to a whole number and capped at 255. One pixel away gives 31.875, stored as 31.
    struct Case
    {
        int dx, dy, expected;
    };
    const Case cases[] = { { 0, 0, 0 },   { 1, 0, 31 },    { 0, -1, 31 },  { 2, 0, 63 },
                           { 0, 2, 63 },  { 1, 1, 45 },                                   // sqrt 2 / 8 * 255 = 45.08
                           { 3, 4, 159 },                                                 // 5 / 8 * 255 = 159.4
                           { 7, 0, 223 }, { 8, 0, 255 },   { 0, -8, 255 }, { 6, 6, 255 }, // 8.49 is beyond the edge
                           { 9, 0, 255 }, { -15, 12, 255 } };

    for (const auto& c : cases)
        EXPECT_EQ (mapValue (map, 20 + c.dx, 20 + c.dy), c.expected) << "offset " << c.dx << ", " << c.dy;
}

TEST (GlowDistanceMap, NearestMaskPixelDecides)
{
    GlowOverlay overlay { manualSettings() };
    overlay.setSize (7, 1);
    overlay.setMaskImage (maskFromRows ({ "#.....#" }));
    overlay.buildDistanceMap();

    // The two mask pixels are six apart, so the values mirror around x = 3, which is three pixels
    // from both: 3 / 8 * 255 = 95.6.
    const int expected[] = { 0, 31, 63, 95, 63, 31, 0 };

    for (int x = 0; x < 7; ++x)
        EXPECT_EQ (mapValue (overlay.getDistanceMap(), x, 0), expected[x]) << "x " << x;
}

TEST (GlowDistanceMap, LargerMaskIsCentredByTruncatingDivisionAndItsOutsideIgnored)
{
    // 10 x 10 overlay, 13 x 13 mask: offsets (10 - 13) / 2 = -1 each way
    // (truncated toward zero; rounding down would give -2).
    std::vector<std::string> rows (13, std::string (13, '.'));
    // With the offset of -1, row 1 and column 1 of the mask land on the overlay's first pixel. An
    // offset of -2 would push this pixel outside and leave no zero in the map.
    rows[1][1] = '#';   // lands on (0, 0)
    rows[12][12] = '#'; // would land on (11, 11): outside the overlay
    GlowOverlay overlay { manualSettings() };
    overlay.setSize (10, 10);
    overlay.setMaskImage (maskFromRows (rows));
    overlay.buildDistanceMap();

    const auto& map = overlay.getDistanceMap();
    ASSERT_EQ (map.getBounds(), juce::Rectangle<int> (0, 0, 10, 10));
    EXPECT_EQ (mapValue (map, 0, 0), 0);
    EXPECT_EQ (mapValue (map, 1, 0), 31);

    int zeros = 0;

    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            zeros += mapValue (map, x, y) == 0 ? 1 : 0;

    EXPECT_EQ (zeros, 1) << "only the mask pixel inside the overlay is cut out";
    // The outside pixel still softens the overlay's corner next to it.
    EXPECT_EQ (mapValue (map, 9, 9), (int) (std::sqrt (8.0f) / 8.0f * 255.0f));
}

TEST (GlowDistanceMap, OddSizeDifferenceTruncatesTheOffset)
{
    // 8 wide overlay, 3 wide mask: offset (8 - 3) / 2 = 2.
    GlowOverlay overlay { manualSettings() };
    overlay.setSize (8, 1);
    overlay.setMaskImage (maskFromRows ({ "#.." }));
    overlay.buildDistanceMap();
    // Mask column 0 lands on x = 2, and its neighbours on both sides are one pixel away.
    EXPECT_EQ (mapValue (overlay.getDistanceMap(), 2, 0), 0);
    EXPECT_EQ (mapValue (overlay.getDistanceMap(), 1, 0), 31);
    EXPECT_EQ (mapValue (overlay.getDistanceMap(), 3, 0), 31);
}

TEST (GlowDistanceMap, OnlyAlphaAboveZeroCounts)
{
    juce::Image mask (juce::Image::ARGB, 3, 1, true);
    // Colour must not matter: a white pixel with alpha 0 is no mask, while a black one with alpha
    // 1 counts in full. The map then rises to the left from x = 2 alone.
    mask.setPixelAt (0, 0, juce::Colour ((juce::uint8) 255, 255, 255, (juce::uint8) 0)); // white, transparent
    mask.setPixelAt (2, 0, juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) 1));       // black, barely there
    GlowOverlay overlay { manualSettings() };
    overlay.setSize (3, 1);
    overlay.setMaskImage (mask);
    overlay.buildDistanceMap();

    EXPECT_EQ (mapValue (overlay.getDistanceMap(), 0, 0), 63);
    EXPECT_EQ (mapValue (overlay.getDistanceMap(), 1, 0), 31);
    EXPECT_EQ (mapValue (overlay.getDistanceMap(), 2, 0), 0);
}

TEST (GlowDistanceMap, IsCachedAndRebuiltOnlyForANewMaskOrSize)
{
    GlowOverlay overlay { manualSettings() };
    overlay.setSize (60, 40);
    overlay.setMaskImage (maskFromRows ({ "##", "##" }));
    // Five ticks raise the spot level to about 0.08, enough for the paint to render and so to
    // build the map.
    tick (overlay, 5);

    paintInto (overlay);
    // Copying the handle keeps the old map's pixels alive, so the comparisons below tell a reused
    // map from a rebuilt one.
    const auto first = overlay.getDistanceMap();
    ASSERT_TRUE (first.isValid());

    tick (overlay, 3);
    paintInto (overlay);
    EXPECT_TRUE (overlay.getDistanceMap() == first) << "reused between paints";

    overlay.setMaskImage (maskFromRows ({ "###" }));
    // A new mask only marks the map as out of date; the next paint does the rebuilding.
    EXPECT_FALSE (overlay.isDistanceMapValid());
    paintInto (overlay);
    const auto second = overlay.getDistanceMap();
    EXPECT_FALSE (second == first) << "rebuilt for a new mask";
    // The offsets come to 28 and 19, so the three mask pixels cover x 28 to 30 on row 19, and the
    // row below is one pixel away.
    EXPECT_EQ (mapValue (second, 29, 19), 0); // offsets (60 - 3) / 2 and (40 - 1) / 2
    EXPECT_EQ (mapValue (second, 29, 20), 31);

    overlay.setSize (50, 30);
    paintInto (overlay);
    EXPECT_EQ (overlay.getDistanceMap().getBounds(), juce::Rectangle<int> (0, 0, 50, 30)) << "rebuilt for a new size";
}

//==============================================================================
// The area the glow repaints.

/** A map of the given size with hidden (0), partial (100) and clear (255) pixels. */
juce::Image mapFrom (int width, int height, std::function<int (int x, int y)> valueAt)
{
    // The value goes into the alpha byte, which is the one a single-channel image stores and
    // hiddenAt reads.
    juce::Image map (juce::Image::SingleChannel, width, height, true);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            map.setPixelAt (x, y, juce::Colour::fromRGBA (0, 0, 0, (juce::uint8) valueAt (x, y)));

    return map;
}

bool hiddenAt (const juce::Image& map, int x, int y) { return map.getPixelAt (x, y).getAlpha() == 0; }

TEST (GlowVisibleArea, LargestHiddenRectangleIsTheLargestOfAllAsABruteForceSearchFindsThem)
{
    // A fixed seed gives the same 40 maps on each run, so a failing round can be repeated.
    juce::Random random (7);

    for (int round = 0; round < 40; ++round)
    {
        const auto w = 3 + random.nextInt (10), h = 3 + random.nextInt (8);
        // The share of hidden pixels changes from round to round, from none to nearly all. With a
        // density of 0 nothing is hidden, and the rectangle found must have no area.
        const auto density = random.nextInt (100);
        const auto map = mapFrom (w, h, [&] (int, int) { return random.nextInt (100) < density ? 0 : 255; });
        const auto found = glowpixels::largestHiddenRectangle (glowpixels::findRuns (map), h);

        // Tries each rectangle in the map, with x1 and y1 exclusive, and keeps the largest area
        // whose pixels are all hidden. That is slow but plainly right, and the maps are at most 12
        // x 10.
        int best = 0;
        for (int y0 = 0; y0 < h; ++y0)
            for (int x0 = 0; x0 < w; ++x0)
                for (int y1 = y0 + 1; y1 <= h; ++y1)
                    for (int x1 = x0 + 1; x1 <= w; ++x1)
                    {
                        bool allHidden = true;
                        for (int y = y0; y < y1 && allHidden; ++y)
                            for (int x = x0; x < x1 && allHidden; ++x)
                                allHidden = hiddenAt (map, x, y);

                        if (allHidden)
                            best = juce::jmax (best, (x1 - x0) * (y1 - y0));
                    }

        // Compares areas and not positions, since several hidden rectangles can share the largest
        // size. The loop below then checks that the one found really is hidden throughout.
        EXPECT_EQ (found.getWidth() * found.getHeight(), best) << "round " << round;

        for (int y = found.getY(); y < found.getBottom(); ++y)
            for (int x = found.getX(); x < found.getRight(); ++x)
                ASSERT_TRUE (hiddenAt (map, x, y)) << "round " << round << ": " << x << ", " << y;
    }
}

struct AreaCase
{
    const char* what;
    int width, height;
    std::function<int (int x, int y)> valueAt;
};

std::ostream& operator<< (std::ostream& os, const AreaCase& c) { return os << c.what; }

class GlowVisibleAreaTest : public testing::TestWithParam<AreaCase>
{};

TEST_P (GlowVisibleAreaTest, CoversEveryPixelTheMaskLeavesAndItsMarginInAFewRectangles)
{
    const auto& c = GetParam();
    const auto map = mapFrom (c.width, c.height, c.valueAt);
    const auto area = glowpixels::visibleArea (glowpixels::findRuns (map), c.height);
    const auto m = glowpixels::visibleAreaMargin;

    // Each pixel that is not fully hidden must lie in the area together with its neighbours up to
    // the margin on all sides, as far as they are inside the map. A pixel left out would keep an
    // old glow on the screen.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (! hiddenAt (map, x, y))
                for (int dy = -m; dy <= m; ++dy)
                    for (int dx = -m; dx <= m; ++dx)
                        if (juce::Rectangle<int> (c.width, c.height).contains (x + dx, y + dy))
                            ASSERT_TRUE (area.containsPoint ({ x + dx, y + dy }))
                                << c.what << ": " << x + dx << ", " << y + dy << " near " << x << ", " << y;

    // Cutting one rectangle out of another leaves at most four pieces, so the limit keeps the
    // repaint region cheap even for rounded corners or a hole.
    EXPECT_LE (area.getNumRectangles(), 4) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    Masks, GlowVisibleAreaTest,
    testing::Values (AreaCase { "a body with a rim and a soft edge", 60, 50,
                                [] (int x, int y) {
                                    // The body is 40 x 36 pixels with a rim of three partly hidden
                                    // pixels. The rim still shows some glow, so it belongs to the
                                    // area although its map value is below 255.
                                    const auto inside = x >= 10 && x < 50 && y >= 8 && y < 44;
                                    const auto nearBody = x >= 7 && x < 53 && y >= 5 && y < 47;
                                    return inside ? 0 : (nearBody ? 100 : 255);
                                } },
                     AreaCase { "a body with rounded corners", 60, 50,
                                [] (int x, int y) {
                                    // Clamping to the inner rectangle gives its nearest point, and
                                    // pixels within 6 of that point are hidden. (10, 14) is
                                    // exactly 6 away and hidden; the corner (10, 8) has 36 + 36 =
                                    // 72, over 36, and stays clear.
                                    const auto cx = juce::jlimit (16, 44, x), cy = juce::jlimit (14, 36, y);
                                    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= 36 ? 0 : 255;
                                } },
                     AreaCase { "a hole in the body", 40, 40,
                                [] (int x, int y) {
                                    // One clear pixel in the middle of a large hidden block: the
                                    // area has to include it and its margin while staying within
                                    // four rectangles.
                                    return (x >= 4 && x < 36 && y >= 4 && y < 36) && ! (x == 20 && y == 20) ? 0 : 255;
                                } },
                     AreaCase { "nothing hidden", 30, 20, [] (int, int) { return 255; } },
                     AreaCase { "everything hidden", 30, 20, [] (int, int) { return 0; } }));

//==============================================================================
// Mask application.

TEST (GlowApplyMask, ScalesAlphaByTruncationAndKeepsTheColour)
{
    // Map along the row: 127 95 63 31 0 31 63 95 127.
    GlowOverlay overlay { manualSettings() };
    overlay.setSize (9, 2);
    overlay.setMaskImage (maskFromRows ({ "#" }));
    overlay.buildDistanceMap();

    auto glow = overlay.getGlowImage(); // shares the overlay's pixels
    // Points straight into the shared pixels, so it shows what applyMask writes later. The stored
    // premultiplied values are needed further down, and getPixelAt would hand back unpremultiplied
    // colours.
    const juce::Image::BitmapData raw (glow, juce::Image::BitmapData::readOnly);
    const juce::Colour colours[] = { juce::Colour (0xB4C86432), juce::Colour (0xFFFFF5EE), juce::Colour (0x4D0AF082) };

    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x)
            glow.setPixelAt (x, y, colours[(x + y) % 3]);

    // Reads the colours back instead of reusing the list above: storing a translucent colour
    // premultiplied rounds it, and the mask step starts from the rounded value.
    std::vector<juce::Colour> before;

    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x)
            before.push_back (glow.getPixelAt (x, y));

    overlay.applyMask();

    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 9; ++x)
        {
            const auto d = mapValue (overlay.getDistanceMap(), x, y);
            const auto old = before[(size_t) (y * 9 + x)];
            const auto stored = reinterpret_cast<const juce::PixelARGB*> (raw.getPixelPointer (x, y))->getNativeARGB();

            if (d == 255)
            {
                EXPECT_EQ (glow.getPixelAt (x, y).getARGB(), old.getARGB()) << x << "," << y;
                continue;
            }

            // Whole-number division, so the alpha is cut and not rounded, just as the overlay has
            // to do it.
            const auto expectedAlpha = (juce::uint8) (old.getAlpha() * d / 255);
            EXPECT_EQ (glow.getPixelAt (x, y).getAlpha(), expectedAlpha) << x << "," << y << " d " << d;
            // The colour written back is the one read, under the new alpha.
            EXPECT_EQ (stored, old.withAlpha (expectedAlpha).getPixelARGB().getNativeARGB()) << x << "," << y;
        }

    // By hand: 180 * 31 / 255 = 21.88, truncated to 21.
    EXPECT_EQ (overlay.getGlowImage().getPixelAt (3, 0).getAlpha(), 180 * 31 / 255);
    EXPECT_EQ (overlay.getGlowImage().getPixelAt (4, 0).getARGB(), 0u) << "d = 0 is transparent black";
}

TEST (GlowApplyMask, ScaledAlphaMatchesJucesOwnStepsForEveryPixelAndMapValue)
{
    // Every premultiplied pixel's alpha and colour byte, each map value: the table
    // path gives the bytes of reading the colour unpremultiplied, setting the new
    // alpha and storing it again, as juce::Colour does it.
    int mismatches = 0;

    for (int alpha = 0; alpha < 256; ++alpha)
        for (int c = 0; c <= alpha; ++c)
            for (int d = 0; d < 256; ++d)
            {
                const juce::PixelARGB pixel ((juce::uint8) alpha, (juce::uint8) c, (juce::uint8) (alpha - c),
                                             (juce::uint8) ((c * 7) % (alpha + 1)));
                auto expected = pixel;
                // The reference goes the long way, and its roundings are part of the expected
                // result: a shortcut that only scaled the premultiplied bytes could differ by one.
                expected.unpremultiply();
                expected.setAlpha ((juce::uint8) (expected.getAlpha() * d / 255));
                expected.premultiply();

                const auto got = glowpixels::withAlphaScaled (pixel, (std::uint8_t) d);

                // The && counts each mismatch but reports only the first five, as a broken table
                // could otherwise print millions of lines.
                if (got.getNativeARGB() != expected.getNativeARGB() && ++mismatches <= 5)
                    ADD_FAILURE() << "alpha " << alpha << ", colour " << c << ", d " << d;
            }

    EXPECT_EQ (mismatches, 0);
}

TEST (GlowApplyMask, WithoutAMaskTheGlowIsUnmasked)
{
    GlowOverlay overlay { manualSettings() };
    overlay.setBounds (0, 0, 120, 90);
    overlay.triggerPulse();
    tick (overlay, 25);
    // Moves the spot off centre, so that swapped or ignored spot coordinates would change the
    // picture.
    overlay.setSpotPosition (0.2f, 0.3f);

    paintInto (overlay);
    EXPECT_FALSE (overlay.getDistanceMap().isValid());
    const auto plain = glowtest::renderPlainGlow (120, 90, overlay.getSettings(), overlay.getCentreLevel(),
                                                  overlay.getSpotLevel(), 0.2f, 0.3f);
    EXPECT_FALSE (allTransparent (plain));
    EXPECT_TRUE (glowtest::sameBytes (overlay.getGlowImage(), plain));
}

TEST (GlowApplyMask, FarPixelsKeepTheGlowAndMaskPixelsAreTransparent)
{
    GlowOverlay overlay { manualSettings() };
    overlay.setBounds (0, 0, 100, 80);
    overlay.setMaskImage (glowtest::makeBodyMask (40, 30));
    overlay.triggerPulse();
    tick (overlay, 30);

    paintInto (overlay);
    const auto plain = glowtest::renderPlainGlow (100, 80, overlay.getSettings(), overlay.getCentreLevel(),
                                                  overlay.getSpotLevel(), 0.5f, 0.5f);
    const auto& glow = overlay.getGlowImage();
    // The 40 x 30 mask sits at offset (30, 25) and covers x 30 to 69. Both points checked here are
    // at least 28 columns away from it, far beyond the soft edge of 8, and keep the exact glow.
    EXPECT_EQ (glow.getPixelAt (2, 2).getARGB(), plain.getPixelAt (2, 2).getARGB());
    EXPECT_EQ (glow.getPixelAt (97, 40).getARGB(), plain.getPixelAt (97, 40).getARGB());
    // The unmasked glow must have colour at the centre; otherwise the zero expected next would
    // prove nothing about the mask.
    EXPECT_NE (plain.getPixelAt (50, 40).getARGB(), 0u);
    EXPECT_EQ (glow.getPixelAt (50, 40).getARGB(), 0u);
}

//==============================================================================
// The fast paths against the plain, pixel-by-pixel steps.

struct ByteCase
{
    const char* what;
    int width, height;
    int maskWidth, maskHeight; // 0: no mask
    int edge;
    int pulseTicks; // ticks after triggerPulse (0: breathing for 300 ticks instead)
    float spotX, spotY;
};

std::ostream& operator<< (std::ostream& os, const ByteCase& c) { return os << c.what; }

class GlowBytesTest : public testing::TestWithParam<ByteCase>
{};

// Runs the overlay's cached, table-driven way and the plain way on equal settings, levels and
// spot, and accepts no difference in a single byte.
TEST_P (GlowBytesTest, PaintMatchesThePlainStepsToTheByte)
{
    const auto& c = GetParam();
    auto settings = manualSettings();
    settings.maskEdgeWidth = c.edge;
    GlowOverlay overlay { settings };
    overlay.setBounds (0, 0, c.width, c.height);

    const auto mask = c.maskWidth > 0 ? glowtest::makeBodyMask (c.maskWidth, c.maskHeight) : juce::Image();
    // An invalid image stands for having no mask.
    overlay.setMaskImage (mask);

    if (c.pulseTicks > 0)
    {
        overlay.triggerPulse();
        tick (overlay, c.pulseTicks);
    }
    else
    {
        overlay.setBreathing (true);
        tick (overlay, 300);
    }

    overlay.setSpotPosition (c.spotX, c.spotY);

    // A paint twice over: the second one runs on the cached positions and map.
    for (int round = 0; round < 2; ++round)
    {
        paintInto (overlay);
        EXPECT_TRUE (glowtest::sameBytes (overlay.getGlowImage(), glowtest::paintPlain (overlay, mask)))
            << c.what << ", round " << round;
        // Changes the levels between the paints, so the second round combines cached positions
        // with new colours.
        overlay.timerCallback();
    }

    if (mask.isValid())
    {
        EXPECT_TRUE (glowtest::sameBytes (overlay.getDistanceMap(),
                                          glowtest::buildPlainDistanceMap (mask, c.width, c.height, c.edge)))
            << c.what;
    }

    // The steps on their own match too.
    overlay.renderGlow();
    auto plain = glowtest::renderPlainGlow (c.width, c.height, overlay.getSettings(), overlay.getCentreLevel(),
                                            overlay.getSpotLevel(), overlay.getSpotX(), overlay.getSpotY());
    EXPECT_TRUE (glowtest::sameBytes (overlay.getGlowImage(), plain)) << c.what << ": renderGlow";

    if (mask.isValid())
    {
        // Works on the map the paints have cached, while the plain side builds its own map and
        // masks its picture in place.
        overlay.applyMask();
        glowtest::applyPlainMask (plain, glowtest::buildPlainDistanceMap (mask, c.width, c.height, c.edge));
        EXPECT_TRUE (glowtest::sameBytes (overlay.getGlowImage(), plain)) << c.what << ": applyMask";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, GlowBytesTest, testing::Values (
    ByteCase { "window, pulse rising",              413, 438, 325, 386, 8, 12, 0.5f, 0.5f },
    ByteCase { "window, pulse peak, spot left",     413, 438, 325, 386, 8, 26, 0.1f, 0.6f },
    ByteCase { "window, breathing, spot corner",    413, 438, 325, 386, 8, 0, 1.0f, 0.0f },
    ByteCase { "window, breathing, spot on body",   413, 438, 325, 386, 8, 0, 0.45f, 0.55f },
    ByteCase { "window, no mask",                   413, 438, 0, 0, 8, 0, 0.8f, 0.9f },
    ByteCase { "small odd sizes",                   37, 23, 20, 11, 8, 40, 0.3f, 0.7f },
    ByteCase { "mask larger than the overlay",      30, 20, 41, 33, 8, 20, 0.0f, 1.0f },
    ByteCase { "wide soft edge",                    90, 70, 40, 30, 20, 15, 0.6f, 0.4f },
    ByteCase { "edge of one pixel",                 64, 48, 30, 20, 1, 30, 0.5f, 0.2f },
    ByteCase { "tall overlay",                      50, 160, 30, 100, 8, 0, 0.5f, 0.99f }));
// clang-format on

TEST (GlowBytes, EmbeddedMaskMatchesInTheWindow)
{
    const auto mask = glowtest::loadEmbeddedMask();

    ASSERT_TRUE (mask.isValid()) << "the glow mask picture is not embedded";

    // The picture's size fixes its offsets in the 413 x 438 window, (44, 26), and the byte cases
    // above use the same sizes for their made-up mask.
    EXPECT_EQ (mask.getBounds(), juce::Rectangle<int> (0, 0, 325, 386));
    GlowOverlay overlay { manualSettings() };
    overlay.setBounds (0, 0, 413, 438);
    overlay.setMaskImage (mask);
    overlay.triggerPulse();
    tick (overlay, 26);
    overlay.setSpotPosition (0.3f, 0.2f);

    paintInto (overlay);
    EXPECT_TRUE (glowtest::sameBytes (overlay.getGlowImage(), glowtest::paintPlain (overlay, mask)));
    EXPECT_TRUE (glowtest::sameBytes (overlay.getDistanceMap(), glowtest::buildPlainDistanceMap (mask, 413, 438, 8)));
}

TEST (GlowBytes, OtherColoursMatchToo)
{
    // The defaults are close to white, where swapped colour channels would hardly show. Strongly
    // different red, green and blue values and a wider spot make such a mix-up visible.
    auto settings = manualSettings();
    settings.outerColour = juce::Colour (0xFF3080FF);
    settings.midColour = juce::Colour (0xFFFF2040);
    settings.spotRadius = 0.6f;
    GlowOverlay overlay { settings };
    overlay.setBounds (0, 0, 80, 60);
    const auto mask = glowtest::makeBodyMask (50, 40);
    overlay.setMaskImage (mask);
    overlay.triggerPulse();
    tick (overlay, 22);
    overlay.setSpotPosition (0.7f, 0.3f);

    paintInto (overlay);
    EXPECT_TRUE (glowtest::sameBytes (overlay.getGlowImage(), glowtest::paintPlain (overlay, mask)));
}

//==============================================================================
// Mouse pass-through.

TEST (GlowOverlayMouse, ClicksAndMovesReachTheControlsBelow)
{
    juce::Component window;
    window.setSize (200, 150);
    // getComponentAt passes over invisible components, so the window has to be marked visible
    // although it is never put on the desktop.
    window.setVisible (true);

    juce::TextButton button ("below");
    window.addAndMakeVisible (button);
    button.setBounds (20, 30, 80, 40);

    GlowOverlay overlay { manualSettings() };
    window.addAndMakeVisible (overlay);
    overlay.setBounds (window.getLocalBounds());
    // Puts the overlay in front without taking the keyboard focus. Only an overlay that covers the
    // button can show that the lookup goes through it.
    overlay.toFront (false);
    ASSERT_EQ (window.getIndexOfChildComponent (&overlay), window.getNumChildComponents() - 1);

    // (50, 50) lies inside the button, which spans 20 to 100 by 30 to 70; the next point lies
    // outside it.
    EXPECT_EQ (window.getComponentAt (50, 50), &button);
    EXPECT_EQ (window.getComponentAt (150, 120), &window) << "the window itself gets the rest";
    EXPECT_FALSE (overlay.hitTest (50, 50));
    EXPECT_FALSE (overlay.hitTest (150, 120));
}

//==============================================================================
// The radial fill on its own, against juce::Graphics, also for gradients the
// glow does not use: an opaque rim, a centre off the image, content below.

struct RadialCase
{
    // The first point is the centre of the gradient and the second lies on its rim, so their
    // distance is the radius: 12 pixels in the first case. Beyond the rim the outer colour goes
    // on.
    const char* what;
    float x1, y1, x2, y2;
    juce::uint32 inner, stop, outer;
    bool paintedBackground;
};

std::ostream& operator<< (std::ostream& os, const RadialCase& c) { return os << c.what; }

class GlowRadialFillTest : public testing::TestWithParam<RadialCase>
{};

TEST_P (GlowRadialFillTest, MatchesGraphicsFillRect)
{
    const auto& c = GetParam();
    juce::ColourGradient gradient (juce::Colour (c.inner), c.x1, c.y1, juce::Colour (c.outer), c.x2, c.y2, true);
    // The stop sits at 0.4 of the radius, which gives two colour ranges of unequal length to
    // blend.
    gradient.addColour (0.4, juce::Colour (c.stop));

    // Makes a fresh image for each fill, because a translucent fill blends with what is there and
    // a second one on the same image would add up.
    const auto makeImage = [&] {
        juce::Image image (juce::Image::ARGB, 71, 53, true);

        if (c.paintedBackground)
        {
            juce::Graphics g (image);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x80FF8000), 0.0f, 0.0f, juce::Colour (0xFF0040A0),
                                                     71.0f, 53.0f, false));
            g.fillAll();
        }

        return image;
    };

    auto expected = makeImage();
    {
        juce::Graphics g (expected);
        g.setGradientFill (gradient);
        // Covers the image exactly, with edges on whole pixels, so no partly covered border enters
        // the comparison.
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 71.0f, 53.0f));
    }

    // Lives across both rounds, since the positions it reuses are kept in the object.
    glowpixels::RadialFill fill;

    for (int round = 0; round < 2; ++round) // the second round reuses the positions
    {
        auto actual = makeImage();
        fill.fill (actual, gradient);
        EXPECT_TRUE (glowtest::sameBytes (actual, expected)) << c.what << ", round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, GlowRadialFillTest,
                          testing::Values (RadialCase { "opaque rim, small radius", 30.0f, 20.0f, 42.0f, 20.0f,
                                                        0xFFFFFFFF, 0x80FF0000, 0xFF00FF00, false },
                                           RadialCase { "translucent rim over content", 10.5f, 40.2f, 10.5f, 20.0f,
                                                        0xC0FFFFFF, 0x6000FFFF, 0x40000000, true },
                                           RadialCase { "centre off the image", -15.0f, 70.0f, 20.0f, 90.0f, 0xFF102030,
                                                        0x80405060, 0x20FFFFFF, true },
                                           RadialCase { "transparent rim", 60.3f, 5.7f, 90.0f, 5.7f, 0xFFFFF5EE,
                                                        0x40FFFFFF, 0x00FFFFFF, true }));
