/*
 * Builds the plug-in window and drives what moves in it from one timer. Each tick loads the
 * processor's atomic levels and learn state, hands them to the meter, wheels, button and glow
 * overlay, and then advances the opening movements and the tooltip line. User changes travel the
 * other way, through the push wheel's attachment and the target wheel's own callback; values the
 * editor sets itself are sent without notification so that they do not return to the processor.
 * The children reach the tooltip line through their owner pointer: they set hoveredComponent, and
 * the ticks keep its text up to date.
 */
#include "editor/SornaveAudioProcessorEditor.h"

#include "editor/EmbeddedImages.h"
#include "editor/Fonts.h"
#include "editor/TooltipTexts.h"
#include "engine/ParameterLayout.h"
#include "engine/SornaveAudioProcessor.h"
#include "platform/LinkOpener.h"

#include "PluginIdentity.h"

#include <cmath>

namespace
{
const juce::Colour missingBackgroundColour { 0xffc8b9aa };

constexpr int tooltipWidth = 300;
constexpr int tooltipHeight = 36;
constexpr int tooltipY = 341;
constexpr int tooltipIndicatorDrop = 4; // the two-line indicator text sits a little lower
constexpr float tooltipFontHeight = 12.0f;
constexpr float quietInputDb = -50.0f;

constexpr float targetScrollOffsetDb = 3.0f;
constexpr int targetScrollTicks = 20;
constexpr float pushSettleDb = 2.7f;
constexpr int pushSettleTicks = 15;

const juce::Rectangle<int> targetWheelBounds { 96, 141, 52, 185 };
const juce::Rectangle<int> zoneMeterBounds { 153, 141, 111, 185 };
const juce::Rectangle<int> pushWheelBounds { 271, 141, 47, 185 };
const juce::Rectangle<int> learnButtonBounds { 104, 332, 52, 23 };
} // namespace

SornaveAudioProcessorEditor::SornaveAudioProcessorEditor (SornaveAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p),
      zoneMeter (p),
      targetWheel (true, p),
      pushWheel (false, p),
      learnButton (p)
{
    using sornave::EmbeddedImages;

    backgroundImage = EmbeddedImages::load (EmbeddedImages::background);
    handleImage = EmbeddedImages::load (EmbeddedImages::handle);
    learnIdleImage = EmbeddedImages::load (EmbeddedImages::learnIdle);
    const auto bracketImage = EmbeddedImages::load (EmbeddedImages::bracket);

    pushWheel.handleImage = handleImage;
    learnButton.setImages (learnIdleImage, handleImage);
    zoneMeter.bracketImage = bracketImage;

    // Runs resized at once, while glowOverlay is still null; that is why resized checks the
    // pointer and why the overlay gets its bounds separately below.
    setSize (windowWidth, windowHeight);
    setResizable (false, false);

    zoneMeter.owner = this;
    targetWheel.owner = this;
    pushWheel.owner = this;
    addAndMakeVisible (zoneMeter);
    addAndMakeVisible (targetWheel);
    addAndMakeVisible (pushWheel);

    tooltipLabel.setFont (sornave::makeFont (tooltipFontHeight, juce::Font::bold));
    tooltipLabel.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    tooltipLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    tooltipLabel.setJustificationType (juce::Justification::centred);
    tooltipLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (tooltipLabel);
    tooltipLabel.setVisible (false);

    pushAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        audioProcessor.parameters, sornave::pushParameter.id, pushWheel);
    // The attachment would make a double-click jump to the default; the wheel ignores double-clicks.
    pushWheel.setDoubleClickReturnValue (false, 0.0);

    // The offset shifts just the drawn scale; the wheel's value, and with it the processor's
    // target, stays put while the scale scrolls in.
    targetWheel.introActive = true;
    targetWheel.introOffset = targetScrollOffsetDb;
    targetWheel.introTick = 0;

    glowMaskImage = EmbeddedImages::load (EmbeddedImages::glowMask);
    glowOverlay = std::make_unique<GlowOverlay> (GlowSettings {}); // the defaults are the window's values
    glowOverlay->setMaskImage (glowMaskImage);
    // The overlay covers the whole window, so without this it would take the mouse from the
    // wheels, the meter and the logo.
    glowOverlay->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*glowOverlay);
    glowOverlay->setBounds (0, 0, windowWidth, windowHeight);
    glowOverlay->toFront (false);

    learnButton.owner = this;
    addAndMakeVisible (learnButton);
    learnButton.toFront (false); // above the glow overlay, which then starts its opening pulse
    glowOverlay->triggerPulse();

    // Read after the attachment has brought the parameter's value and before the wheel is lowered
    // for its settle. With the parameter at 6 the wheel starts at 3.3; near the minimum the
    // slider's range limits the drop.
    pushIntroTarget = static_cast<float> (pushWheel.getValue());
    pushWheel.setValue (pushIntroTarget - pushSettleDb, juce::dontSendNotification);

    startTimer (timerIntervalMs);

    announcements.postAnnouncementCheck();
}

SornaveAudioProcessorEditor::~SornaveAudioProcessorEditor()
{
    // First, so that no tick reaches the overlay or the wheels while they are taken down.
    stopTimer();
    // While the attachment is still there to close the host's gesture.
    pushWheel.endDrag();
    glowOverlay = nullptr;
}

//==============================================================================
void SornaveAudioProcessorEditor::paint (juce::Graphics& g)
{
    if (! backgroundImage.isValid())
    {
        g.fillAll (missingBackgroundColour);
        return;
    }

    // The picture is made at twice the window's size: two pixels per point. It is
    // scaled once per screen scale and then copied, pixel for pixel the same.
    background.draw (g, backgroundImage, getLocalBounds());
}

void SornaveAudioProcessorEditor::resized()
{
    targetWheel.setBounds (targetWheelBounds);
    zoneMeter.setBounds (zoneMeterBounds);
    pushWheel.setBounds (pushWheelBounds);
    learnButton.setBounds (learnButtonBounds);
    tooltipLabel.setBounds ((getWidth() - tooltipWidth) / 2, tooltipY, tooltipWidth, tooltipHeight);

    for (auto* child : std::initializer_list<juce::Component*> { &targetWheel, &pushWheel, &zoneMeter, &learnButton })
        child->setVisible (true);

    // A later layout (a banner coming or going) must not bring back a hidden line.
    tooltipLabel.setVisible (tooltipShowing);

    if (glowOverlay != nullptr)
    {
        glowOverlay->setBounds (0, 0, getWidth(), getHeight());
        glowOverlay->setVisible (true);
        glowOverlay->toFront (false);
    }

    announcements.layOutBanner();
}

//==============================================================================
bool SornaveAudioProcessorEditor::isInLogoArea (juce::Point<float> position) noexcept
{
    // Points in the window, edges included. The cursor and the click both ask here, so the hand
    // shows exactly where a click works.
    return position.x >= 186.0f && position.x <= 225.0f && position.y >= 23.0f && position.y <= 87.0f;
}

void SornaveAudioProcessorEditor::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (isInLogoArea (e.position) ? juce::MouseCursor::PointingHandCursor
                                              : juce::MouseCursor::NormalCursor);
}

void SornaveAudioProcessorEditor::mouseUp (const juce::MouseEvent& e)
{
    if (isInLogoArea (e.position))
        sornave::LinkOpener::open (juce::URL (sornave::identity::pluginCatalogueUrl));
}

//==============================================================================
void SornaveAudioProcessorEditor::timerCallback()
{
    zoneMeter.outputLevelDb = audioProcessor.outputLevelSlowDb.load();
    zoneMeter.refresh();

    // Set without notification, so the learned target is not written back.
    if (audioProcessor.learnFinished.exchange (false))
    {
        // The exchange cleared the flag in the same atomic step that read it, so a finish is
        // handled once and one raised just afterwards waits for the next tick.
        targetWheel.setValue (audioProcessor.referenceDb.load(), juce::dontSendNotification);
        learnButton.markLearned();
    }
    else if (audioProcessor.isLearning.load())
    {
        targetWheel.setValue (audioProcessor.referenceDb.load(), juce::dontSendNotification);
        learnButton.markLearning();
        // Set again on each tick of a learn; tickTooltip, later in the same tick, puts the hovered
        // control's text over it if there is one.
        showTooltipText (sornave::tooltipTexts::learning, false);
    }

    // Before tickTargetScroll, whose refresh places the light from this level.
    targetWheel.indicatorLevelDb = audioProcessor.inputLevelSlowDb.load();

    tickTargetScroll();
    tickTooltip();
    tickPushSettle();

    if (glowOverlay != nullptr)
    {
        glowOverlay->setBreathing (audioProcessor.signalPresent.load());
        // Passed on as a fraction of the window and limited to it: a pointer halfway across gives
        // 0.5 and one left of the window 0, so the spot stays at the edge when the mouse is
        // outside.
        const auto mouse = getMouseXYRelative();
        glowOverlay->setSpotPosition (
            juce::jlimit (0.0f, 1.0f, static_cast<float> (mouse.x) / static_cast<float> (getWidth())),
            juce::jlimit (0.0f, 1.0f, static_cast<float> (mouse.y) / static_cast<float> (getHeight())));
    }
}

void SornaveAudioProcessorEditor::tickTargetScroll()
{
    if (targetWheel.introActive)
    {
        targetWheel.introTick += 1;
        const auto t = static_cast<float> (targetWheel.introTick) / static_cast<float> (targetScrollTicks);

        if (t >= 1.0f)
        {
            targetWheel.introActive = false;
            targetWheel.introOffset = 0.0f;
        }
        else
        {
            // A cubic ease-out, fast at first and then slowing into place: the offset is 3 ×
            // 0.95³, about 2.57 dB, after one tick and 3 × 0.5³ = 0.375 dB after ten.
            targetWheel.introOffset = targetScrollOffsetDb * std::pow (1.0f - t, 3.0f);
        }
    }

    // The indicator light moves with the input: the wheel is redrawn when it moved.
    targetWheel.refresh();
}

void SornaveAudioProcessorEditor::tickTooltip()
{
    // Brings the line up for a control that has something to say only now, such as the meter body
    // once the input is loud enough.
    if (hoveredComponent != nullptr && ! tooltipShowing)
        showTooltipFor (hoveredComponent, false);

    // Repeated on each tick so that the text follows the value, the learn state and the input
    // level while the pointer rests, and the mouse button as it is held or let go.
    if (tooltipShowing && hoveredComponent != nullptr)
        showTooltipFor (hoveredComponent, juce::ModifierKeys::currentModifiers.isLeftButtonDown());

    // While learning runs with nothing hovered, the line keeps showing "Learning...".
    if (tooltipShowing && hoveredComponent == nullptr && ! audioProcessor.isLearning.load())
        hideTooltip();
}

void SornaveAudioProcessorEditor::tickPushSettle()
{
    if (! pushIntroActive)
        return;

    // A host change during the settle has already reached the wheel through the
    // attachment; settling on the old value would leave the wheel showing it.
    if (const auto* push = audioProcessor.parameters.getRawParameterValue (sornave::pushParameter.id);
        push != nullptr && ! juce::approximatelyEqual (push->load(), pushIntroTarget))
    {
        // A drag of the wheel ends the settle here too, once it has changed the parameter.
        pushIntroActive = false;
        pushWheel.setValue (push->load(), juce::dontSendNotification);
        return;
    }

    // Display only: the parameter keeps its stored value throughout.
    pushIntroTick += 1;
    // A quadratic ease-out from 2.7 dB below the target. With a target of 6, tick 5 has t = 1/3
    // and is 1 - (2/3)² = 5/9 of the way: 1.5 + 3.3 = 4.8.
    const auto t = static_cast<float> (pushIntroTick) / static_cast<float> (pushSettleTicks);
    pushWheel.setValue ((1.0f - (1.0f - t) * (1.0f - t)) * pushSettleDb + (pushIntroTarget - pushSettleDb),
                        juce::dontSendNotification);

    if (pushIntroTick >= pushSettleTicks)
    {
        pushIntroActive = false;
        pushWheel.setValue (pushIntroTarget, juce::dontSendNotification);
    }
}

//==============================================================================
void SornaveAudioProcessorEditor::showTooltipText (const juce::String& text, bool bold)
{
    showTooltipLine (text, bold, 0);
}

void SornaveAudioProcessorEditor::showTooltipLine (const juce::String& text, bool bold, int drop)
{
    // Placed once per call: moving the line up and then down again on every tick
    // would repaint it each time.
    tooltipLabel.setTopLeftPosition ((getWidth() - tooltipWidth) / 2, tooltipY + drop);
    tooltipLabel.setFont (sornave::makeFont (tooltipFontHeight, bold ? juce::Font::bold : juce::Font::plain));
    tooltipLabel.setText (text, juce::dontSendNotification);
    tooltipLabel.setVisible (true);
    // Kept beside the label's own visibility, which resized restores from this flag; the two
    // change together here and in hideTooltip.
    tooltipShowing = true;
}

void SornaveAudioProcessorEditor::hideTooltip()
{
    tooltipLabel.setVisible (false);
    tooltipShowing = false;
}

void SornaveAudioProcessorEditor::showTooltipFor (juce::Component* child, bool mouseIsDown)
{
    namespace texts = sornave::tooltipTexts;

    if (child == nullptr)
        return;

    // At -50 dB or below, the target wheel shows its value in place of the indicator text, and the
    // meter body brings up no text.
    const auto inputIsAudible = audioProcessor.inputLevelSlowDb.load() > quietInputDb;

    if (child == &learnButton)
    {
        const auto& state = learnButton.getStateText();
        showTooltipText (state == AutoToggleButton::learnedText        ? texts::learnDone
                             : state == AutoToggleButton::learningText ? texts::learnRunning
                                                                       : texts::learnIdle,
                         false);
    }
    else if (child == &targetWheel)
    {
        // The held button counts for this wheel alone: a drag shows the value it is changing even
        // when the input is audible.
        if (mouseIsDown || ! inputIsAudible)
        {
            showTooltipText (texts::target (targetWheel.getValue()), true);
        }
        else
        {
            showTooltipLine (texts::targetWheelIndicator, false, tooltipIndicatorDrop);
        }
    }
    else if (child == &pushWheel)
    {
        showTooltipText (texts::push (pushWheel.getValue()), true);
    }
    else if (child == &zoneMeter)
    {
        // A drag in progress wins over hovering, so the bracket's text stays while the pointer
        // strays from it. With neither, or with the body over a quiet input, no branch below
        // matches and the line keeps what it had.
        const auto hit = zoneMeter.dragMode != ZoneMeterHit::none ? zoneMeter.dragMode : zoneMeter.hoverMode;

        if (hit == ZoneMeterHit::upperBracket || hit == ZoneMeterHit::lowerBracket)
        {
            const auto* width = audioProcessor.parameters.getRawParameterValue (sornave::zoneWidthParameter.id);
            showTooltipText (
                texts::rideZone (width != nullptr ? width->load() : sornave::zoneWidthParameter.whenUnbound), true);
        }
        else if (hit == ZoneMeterHit::meterBody && inputIsAudible)
        {
            showTooltipText (texts::meterBody, false);
        }
    }
}
