// The Learn button against the real learning of the processor: its clicks, its
// states, its tooltips and its pictures.

#include "EditorTestSupport.h"

#include "editor/TooltipTexts.h"

using namespace editortest;

namespace
{
// Exercises the learning handshake between the Learn button, the processor and the editor's tick.
// A click on the idle button sets isLearning at once; a click while learning runs only raises
// stopLearnRequested. The next audio block acts on that request and leaves learnFinished for the
// editor, whose next tick clears it and changes the label to "Learned". The tests step this chain
// by hand, so the order of clicks, blocks and ticks is what they check. A second fixture draws the
// button without an editor, to compare its pictures and its letter.
class LearnButtonTest : public EditorFixture
{
protected:
    /** A restored session: the processor does not learn by itself when prepared. */
    void restoreASession()
    {
        // A second, unprepared processor supplies a valid state. It has to be loaded before
        // prepare(), because a fresh instance starts learning on its first prepare.
        SornaveAudioProcessor saved;
        juce::MemoryBlock state;
        saved.getStateInformation (state);
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    void prepare() { processor.prepareToPlay (48000.0, 512); }

    /** One block of silence through the audio path. */
    void processOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        // Runs on the test's own thread, so a pending stop request has been dealt with by the time
        // this returns.
        processor.processBlock (buffer, midi);
    }

    AutoToggleButton& button() { return editor->getLearnButton(); }

    juce::Point<float> buttonCentre() { return centreOf (button()); }
};

TEST_F (LearnButtonTest, TwoQuickClicksShowLearnedOnlyAfterTheAudioThreadHasProcessedABlock)
{
    restoreASession();
    prepare();
    auto& window = openSettled();
    ASSERT_FALSE (processor.isLearning.load());
    SimulatedMouse mouse (window);

    mouse.clickAt (buttonCentre().x, buttonCentre().y);
    EXPECT_TRUE (processor.isLearning.load());
    EXPECT_EQ (button().getStateText(), "Learning...");

    // The second click leaves isLearning set: ending the learning is left to processBlock, and
    // until then the label must not claim a result.
    mouse.clickAt (buttonCentre().x, buttonCentre().y);
    EXPECT_TRUE (processor.stopLearnRequested.load());
    EXPECT_TRUE (processor.isLearning.load());
    EXPECT_EQ (button().getStateText(), "Learning...");

    // Ticks without audio must not finish the learning, however many pass.
    tick (3);
    EXPECT_EQ (button().getStateText(), "Learning...");

    processOneBlock();
    // The block has ended the learning, but the label changes only when the editor ticks and sees
    // learnFinished.
    EXPECT_EQ (button().getStateText(), "Learning...");
    tick();
    EXPECT_EQ (button().getStateText(), "Learned");
    EXPECT_FALSE (button().showsLearning());
    EXPECT_FALSE (processor.learnFinished.load()); // the editor took the result
}

TEST_F (LearnButtonTest, AClickDuringTheAutomaticFirstLearningAsksItToEnd)
{
    prepare(); // a fresh instance starts learning on its first prepare
    ASSERT_TRUE (processor.isLearning.load());

    auto& window = open();
    EXPECT_EQ (button().getStateText(), "Learn"); // a new window starts idle...
    tick();
    EXPECT_EQ (button().getStateText(), "Learning..."); // ...and follows on its first tick
    EXPECT_TRUE (button().showsLearning());

    SimulatedMouse mouse (window);
    mouse.clickAt (buttonCentre().x, buttonCentre().y);
    EXPECT_TRUE (processor.stopLearnRequested.load());
    EXPECT_EQ (button().getStateText(), "Learning...");

    processOneBlock();
    tick();
    EXPECT_EQ (button().getStateText(), "Learned");
    // The learned level is measured rather than chosen, so this allows 0.05 where the test with
    // fixed levels allows 1e-4.
    EXPECT_NEAR (window.getTargetWheel().getValue(), processor.referenceDb.load(), 0.05);
}

TEST_F (LearnButtonTest, ItActsOnMouseDownAndAReleaseElsewhereChangesNothing)
{
    restoreASession();
    auto& window = openSettled();
    SimulatedMouse mouse (window);

    mouse.moveTo (buttonCentre());
    mouse.press();
    EXPECT_TRUE (processor.isLearning.load());
    EXPECT_EQ (button().getStateText(), "Learning...");

    // This point lies off the button. Had the release counted as another click, stopLearnRequested
    // would now be set.
    mouse.moveTo (300.0f, 420.0f);
    mouse.release();
    EXPECT_TRUE (processor.isLearning.load());
    EXPECT_FALSE (processor.stopLearnRequested.load());
    EXPECT_EQ (button().getStateText(), "Learning...");
}

TEST_F (LearnButtonTest, AnyMouseButtonPresses)
{
    restoreASession();
    auto& window = openSettled();
    // Local coordinates, because the event below names the button itself as its component and goes
    // straight to mouseDown, past the window's hit testing.
    const auto at = button().getLocalBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    button().mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                                          juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f,
                                          0.0f, 0.0f, 0.0f, &button(), &button(), now, at, now, 1, false));
    EXPECT_TRUE (processor.isLearning.load());
    juce::ignoreUnused (window);
}

TEST_F (LearnButtonTest, TheTooltipFollowsEachStateAtOnce)
{
    restoreASession();
    prepare();
    auto& window = openSettled();
    SimulatedMouse mouse (window);
    namespace texts = sornave::tooltipTexts;

    mouse.moveTo (buttonCentre());
    EXPECT_EQ (tooltipText(), texts::learnIdle);

    mouse.press();
    EXPECT_EQ (tooltipText(), texts::learnRunning);
    mouse.release();
    // This tick comes with the pointer still over the button; it could replace the hover text with
    // the running state if hovering did not take precedence.
    tick();
    EXPECT_EQ (tooltipText(), texts::learnRunning); // hovered: the button's text, not "Learning..."

    mouse.press(); // the stop request
    EXPECT_EQ (tooltipText(), texts::learnRunning);
    mouse.release();

    processOneBlock();
    tick();
    EXPECT_EQ (tooltipText(), texts::learnDone);

    // A press after "Learned" starts a new learning, which is still running when the pointer
    // leaves below.
    mouse.press();
    EXPECT_EQ (tooltipText(), texts::learnRunning);
    mouse.release();

    mouse.moveTo (30.0f, 420.0f);
    EXPECT_EQ (window.hoveredComponent, nullptr);
    tick();
    EXPECT_EQ (tooltipText(), "Learning..."); // learning runs and nothing is hovered
}

TEST_F (LearnButtonTest, LearningMovesTheTargetWheelWithoutWritingTheTargetBack)
{
    open();
    // The flags and levels are set by hand in place of an audio block, so the expected wheel
    // positions are exact.
    processor.isLearning = true;
    processor.referenceDb = -18.4f;
    processor.publishedReferenceDb = -18.4f;
    tick();
    EXPECT_NEAR (editor->getTargetWheel().getValue(), -18.4, 1e-4);

    // Had the wheel notified, the processor's target would now be the snapped -18.4 of the slider.
    processor.referenceDb = -19.0f;
    // Imitates the end of a learning with a new level in referenceDb alone. The published value
    // stays at -18.4, so a wheel at -19.0 shows that the finishing tick reads referenceDb.
    processor.isLearning = false;
    processor.learnFinished = true;
    tick();
    EXPECT_NEAR (editor->getTargetWheel().getValue(), -19.0, 1e-4);
    EXPECT_FLOAT_EQ (processor.referenceDb.load(), -19.0f);
    EXPECT_FLOAT_EQ (processor.publishedReferenceDb.load(), -18.4f);
}

//==============================================================================
class LearnButtonPictureTest : public ::testing::Test
{
protected:
    // Declared before the button, which is constructed with it, and therefore destroyed after it.
    SornaveAudioProcessor processor;
    AutoToggleButton button { processor };

    void SetUp() override { button.setSize (52, 23); }

    /** Centre of the white pixels: the letter. */
    static juce::Point<float> letterCentre (const juce::Image& image)
    {
        // An average weighted by alpha, so that soft edge pixels count by their coverage: full
        // alpha at x = 10 and half alpha at x = 13 give (10 + 6.5) / 1.5 = 11.
        juce::Point<float> sum;
        float weight = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                if (pixel.getBrightness() > 0.95f && pixel.getSaturation() < 0.05f && pixel.getAlpha() > 0)
                {
                    const auto w = pixel.getFloatAlpha();
                    sum += juce::Point<float> (static_cast<float> (x), static_cast<float> (y)) * w;
                    weight += w;
                }
            }
        // Without any white pixel the weight is zero; a point outside the image is returned
        // instead of dividing by it.
        return weight > 0.0f ? sum / weight : juce::Point<float> (-1.0f, -1.0f);
    }
};

TEST_F (LearnButtonPictureTest, IdleAndLearningPicturesAreStretchedOverTheButton)
{
    // Both pictures are larger than the 52 x 23 button and of one colour each, so a single pixel
    // tells which is shown. The points (0, 0) and (51, 22) are opposite corners: a picture that
    // did not cover the whole button would miss one.
    button.setImages (SyntheticArtwork::solid (99, 47, SyntheticArtwork::learnIdleArgb),
                      SyntheticArtwork::solid (99, 47, SyntheticArtwork::handleArgb));

    auto image = snapshot (button);
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 51, 22 }, { 45, 3 } })
        EXPECT_TRUE (sameColour (image.getPixelAt (x, y), juce::Colour (SyntheticArtwork::learnIdleArgb)));

    button.markLearning();
    image = snapshot (button);
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 51, 22 }, { 45, 3 } })
        EXPECT_TRUE (sameColour (image.getPixelAt (x, y), juce::Colour (SyntheticArtwork::handleArgb)));

    // The finished state has no picture of its own and goes back to the idle one.
    button.markLearned();
    image = snapshot (button);
    EXPECT_TRUE (sameColour (image.getPixelAt (45, 3), juce::Colour (SyntheticArtwork::learnIdleArgb)));
}

TEST_F (LearnButtonPictureTest, WithoutPicturesOnlyTheLetterIsDrawnUpAndLeftOfTheCentre)
{
    const auto image = snapshot (button, 4.0f);

    // Where a plain centred "L" would sit, drawn the same way at the same scale.
    juce::Image reference (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
    {
        juce::Graphics g (reference);
        g.addTransform (juce::AffineTransform::scale (4.0f));
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (12.0f));
        g.drawText ("L", button.getLocalBounds(), juce::Justification::centred, false);
    }

    // Both centres are in pixels of the fourfold image, so dividing by 4 gives button units: 12
    // pixels to the left become -3. If neither image had a letter, the shift would be 0 and the
    // checks would fail.
    const auto shift = (letterCentre (image) - letterCentre (reference)) / 4.0f;
    EXPECT_NEAR (shift.x, -3.0f, 0.3f);
    EXPECT_NEAR (shift.y, -2.0f, 0.3f);

    // Nothing but the letter: the corners are empty.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (image.getWidth() - 2, image.getHeight() - 2).getAlpha(), 0);
}

TEST_F (LearnButtonPictureTest, MarkLearningIsIdempotentAndMarkLearnedEndsIt)
{
    button.markLearning();
    // The repeated call must not act as a toggle and end the learning state.
    button.markLearning();
    EXPECT_EQ (button.getStateText(), "Learning...");
    EXPECT_TRUE (button.showsLearning());
    button.markLearned();
    EXPECT_EQ (button.getStateText(), "Learned");
    EXPECT_FALSE (button.showsLearning());
    EXPECT_TRUE (button.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
}
} // namespace
