// The meter and the target wheel repaint only what their changes touch. Whatever
// the changes, the screen then shows what a whole repaint would: a random walk of
// hostile pictures (levels far off and back, the zone edges at their extremes,
// fades, the indicator leaving the wheel, the scroll moving) checked byte for byte
// after every step against a second control painted whole.

#include "EditorTestSupport.h"
#include "EmulatedScreen.h"

#include <tuple>
#include <utility>

using namespace editortest;

namespace
{
struct RepaintCase
{
    float scale;
    bool pictures;
};

std::ostream& operator<< (std::ostream& os, const RepaintCase& c)
{
    return os << "scale " << c.scale << (c.pictures ? ", pictures" : ", plain");
}

juce::Image paintedWhole (juce::Component& c, float scale)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                       juce::roundToInt ((float) c.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    return image;
}

bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;

    return true;
}

class PartialRepaintTest : public ::testing::TestWithParam<RepaintCase>
{
protected:
    SornaveAudioProcessor processor;
    juce::Random random { 20240611 };

    /** A level that mostly moves a little and sometimes jumps anywhere, silence included. */
    float nextLevel (float level)
    {
        switch (random.nextInt (10))
        {
            case 0: return -120.0f + random.nextFloat() * 130.0f;
            case 1: return -70.0f;
            case 2: return level;
            default: return level + (random.nextFloat() - 0.5f) * 3.0f;
        }
    }
};

TEST_P (PartialRepaintTest, MeterShowsWhatAWholeRepaintShows)
{
    VocalZoneMeter meter { processor }, reference { processor };

    for (auto* m : { &meter, &reference })
    {
        m->setSize (111, 185);
        if (GetParam().pictures)
            m->bracketImage = SyntheticArtwork::solid (40, 22, 0x80ffffff);
    }

    EmulatedScreen screen (meter, GetParam().scale);
    float input = -20.0f, output = -25.0f;

    // A random walk, then the fades run through whole: silence until the bars
    // are gone, both levels on the target (no bars to draw while they fade in),
    // off it, and silence again.
    const auto scripted = [&] (int step) {
        const auto target = processor.referenceDb.load();
        return step < 350 ? std::pair { -90.0f, -100.0f }
            : step < 365  ? std::pair { target, target }
            : step < 380  ? std::pair { target + 6.0f, target - 4.0f }
                          : std::pair { -70.0f, -70.0f };
    };

    for (int step = 0; step < 450; ++step)
    {
        SCOPED_TRACE (step);

        if (step < 300)
        {
            input = nextLevel (input);
            output = nextLevel (output);
        }
        else
        {
            std::tie (input, output) = scripted (step);
        }

        processor.inputLevelSlowDb = input;
        meter.outputLevelDb = output;

        if (step < 300 && random.nextInt (20) == 0)
            processor.referenceDb = -60.0f + random.nextFloat() * 54.0f;

        if (random.nextInt (15) == 0)
            processor.zoneState = random.nextInt (4);

        if (step < 300 && random.nextInt (40) == 0)
            setParameter (processor, "bigBracketWidth", random.nextBool() ? 2.0f + random.nextFloat() * 28.0f : 30.0f);

        // The reference starts each paint where the meter does.
        reference.outputLevelDb = meter.outputLevelDb;
        reference.meterVisibility = meter.meterVisibility;

        meter.refresh();
        screen.update();

        ASSERT_TRUE (sameBytes (screen.getFrame(), paintedWhole (reference, GetParam().scale)));
        ASSERT_EQ (meter.meterVisibility, reference.meterVisibility) << "the fade moved on with every paint";
    }
}

TEST_P (PartialRepaintTest, TargetWheelShowsWhatAWholeRepaintShows)
{
    PitchWheelComponent wheel { true, processor }, reference { true, processor };

    for (auto* w : { &wheel, &reference })
        w->setSize (52, 185);

    EmulatedScreen screen (wheel, GetParam().scale);
    float indicator = -31.0f;

    for (int step = 0; step < 400; ++step)
    {
        SCOPED_TRACE (step);
        indicator = nextLevel (indicator);

        if (random.nextInt (12) == 0)
            wheel.setValue (-60.0 + random.nextFloat() * 54.0, juce::dontSendNotification);

        wheel.introOffset = random.nextInt (8) == 0 ? random.nextFloat() * 3.0f : wheel.introOffset;
        wheel.indicatorLevelDb = indicator;
        reference.setValue (wheel.getValue(), juce::dontSendNotification);
        reference.introOffset = wheel.introOffset;
        reference.indicatorLevelDb = wheel.indicatorLevelDb;

        wheel.refresh();
        screen.update();

        ASSERT_TRUE (sameBytes (screen.getFrame(), paintedWhole (reference, GetParam().scale)));
    }
}

TEST_P (PartialRepaintTest, NothingIsRepaintedWhileNothingChanges)
{
    VocalZoneMeter meter { processor };
    PitchWheelComponent wheel { true, processor };
    meter.setSize (111, 185);
    wheel.setSize (52, 185);
    EmulatedScreen meterScreen (meter, GetParam().scale), wheelScreen (wheel, GetParam().scale);

    // Audible and steady, then silent until the bars have faded out.
    processor.inputLevelSlowDb = -24.0f;
    meter.outputLevelDb = -27.0f;
    wheel.indicatorLevelDb = -24.0f;

    for (const auto silent : { false, true })
    {
        if (silent)
        {
            processor.inputLevelSlowDb = -70.0f;
            meter.outputLevelDb = -100.0f;
            wheel.indicatorLevelDb = -70.0f;
        }

        for (int i = 0; i < 40; ++i)
        {
            meter.refresh();
            wheel.refresh();
            meterScreen.update();
            wheelScreen.update();
        }

        for (int i = 0; i < 30; ++i)
        {
            meter.refresh();
            wheel.refresh();
            EXPECT_TRUE (meterScreen.update().isEmpty()) << (silent ? "silent" : "steady");
            EXPECT_TRUE (wheelScreen.update().isEmpty()) << (silent ? "silent" : "steady");
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, PartialRepaintTest,
                          ::testing::Values (RepaintCase { 1.0f, true }, RepaintCase { 2.0f, true },
                                             RepaintCase { 1.0f, false }, RepaintCase { 1.5f, true }));
} // namespace
