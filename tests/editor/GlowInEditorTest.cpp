// The glow overlay in the window: where the window puts it, what its timer
// feeds it, and that the mouse passes through it to the controls.

#include "EditorTestSupport.h"

#include "editor/GlowOverlay.h"

using namespace editortest;

namespace
{
// Drives the real editor window through the EditorFixture base and looks at how it hosts its glow
// overlay. The overlay is found by type among the window's direct children, and its place in the
// child order tells what is drawn above what. One test checks the order after opening, one lays
// the window out again and then sends the mouse through the overlay, and one flips the processor's
// signal flag and ticks so that the state reaches the overlay. The overlay exists only while a
// window is open, so each test opens one before asking for it.
class GlowInEditorTest : public EditorFixture
{
protected:
    GlowOverlay* overlay() const
    {
        // The first match wins. A null result means no window child is an overlay, so each test
        // asserts on it before going on.
        for (auto* child : editor->getChildren())
            if (auto* glow = dynamic_cast<GlowOverlay*> (child))
                return glow;

        return nullptr;
    }

    // JUCE keeps children back to front, so a higher index is drawn later and lies on top.
    int stackPosition (juce::Component& child) const { return editor->getIndexOfChildComponent (&child); }
};

TEST_F (GlowInEditorTest, CoversTheWindowAboveTheControlsWithTheLearnButtonAboveIt)
{
    auto& window = open();
    auto* glow = overlay();
    ASSERT_NE (glow, nullptr);

    EXPECT_EQ (glow->getBounds(), window.getLocalBounds());
    EXPECT_TRUE (glow->isVisible());
    EXPECT_TRUE (glow->isPulseActive()) << "the opening pulse starts with the window";
    // Compares validity with validity, so the check holds whether or not the build has the mask
    // picture.
    EXPECT_EQ (glow->getMaskImage().isValid(),
               sornave::EmbeddedImages::load (sornave::EmbeddedImages::glowMask).isValid());

    // The casts give the braced list one element type; the controls are of different classes.
    for (juce::Component* below : { static_cast<juce::Component*> (&window.getZoneMeter()),
                                    static_cast<juce::Component*> (&window.getTargetWheel()),
                                    static_cast<juce::Component*> (&window.getPushWheel()) })
        EXPECT_LT (stackPosition (*below), stackPosition (*glow));

    EXPECT_GT (stackPosition (window.getLearnButton()), stackPosition (*glow));
}

TEST_F (GlowInEditorTest, ALaterLayoutBringsItToTheFrontAndTheControlsStayUsable)
{
    auto& window = openSettled();
    // A second layout puts the overlay in front of the Learn button too, so every control below
    // must be reached through it.
    window.resized();
    auto* glow = overlay();
    ASSERT_NE (glow, nullptr);
    ASSERT_EQ (stackPosition (*glow), window.getNumChildComponents() - 1) << "in front of everything";

    SimulatedMouse mouse (window);

    for (juce::Component* control : { static_cast<juce::Component*> (&window.getZoneMeter()),
                                      static_cast<juce::Component*> (&window.getTargetWheel()),
                                      static_cast<juce::Component*> (&window.getPushWheel()),
                                      static_cast<juce::Component*> (&window.getLearnButton()) })
    {
        mouse.moveTo (centreOf (*control));
        EXPECT_EQ (mouse.componentUnderPointer(), control);
    }

    mouse.moveTo (5.0f, 5.0f);
    EXPECT_EQ (mouse.componentUnderPointer(), &window) << "the window's own area, not the overlay";

    // A click on the Learn button through the overlay starts learning.
    mouse.clickAt (centreOf (window.getLearnButton()).x, centreOf (window.getLearnButton()).y);
    EXPECT_EQ (window.getLearnButton().getStateText(), "Learning...");
}

TEST_F (GlowInEditorTest, BreathesWhileTheProcessorReportsSignal)
{
    open();
    auto* glow = overlay();
    ASSERT_NE (glow, nullptr);
    EXPECT_FALSE (glow->isBreathing());

    // The flag alone changes nothing in the overlay; the next tick carries it over.
    processor.signalPresent = true;
    tick();
    EXPECT_TRUE (glow->isBreathing());

    processor.signalPresent = false;
    tick();
    EXPECT_FALSE (glow->isBreathing());

    // Spot coordinates are fractions of the window, 0 to 1, wherever the mouse happens to be.
    EXPECT_GE (glow->getSpotX(), 0.0f);
    EXPECT_LE (glow->getSpotX(), 1.0f);
    EXPECT_GE (glow->getSpotY(), 0.0f);
    EXPECT_LE (glow->getSpotY(), 1.0f);
}
} // namespace
