/*
 * Turns mouse drags into dB values and paints them as a scrolling scale or a sliding handle. A
 * press records where the pointer and the value were and opens a drag notification; moves set the
 * value from those two, and the release closes the notification. The target wheel hands its value
 * to the processor through onValueChange, while the push wheel leaves that to whoever listens to
 * the slider. For repaints, refresh compares pictureNow with lastPainted, the picture that the
 * latest paint stored, and acts when they differ.
 */
#include "editor/PitchWheelComponent.h"

#include "editor/Fonts.h"
#include "engine/ParameterLayout.h"
#include "engine/SornaveAudioProcessor.h"
#include "engine/TargetLearner.h"

namespace
{
constexpr float dbPerPoint = 0.1f;
constexpr double targetStepDb = 0.1;
constexpr float scaleDbSpan = 30.0f; // the wheel shows 15 dB either side of its value
constexpr int scaleStepDb = 5;
constexpr int scaleOverrunDb = 60; // numbers run on past the settable range
constexpr float scaleMargin = 20.0f;
const juce::Colour scaleColour { 0xff50463c };
constexpr float indicatorGlowSize = 7.5f; // the light's outer glow; its dot is 4.5
} // namespace

PitchWheelComponent::PitchWheelComponent (bool isTarget, SornaveAudioProcessor& processor)
    : audioProcessor (&processor),
      isTargetWheel (isTarget)
{
    if (isTargetWheel)
    {
        setRange (sornave::TargetLearner::lowestTargetDb, sornave::TargetLearner::highestTargetDb, targetStepDb);

        const auto published = audioProcessor->publishedReferenceDb.load();
        setValue (published, juce::dontSendNotification);
        // The working target and its published copy agree from the moment the window opens.
        audioProcessor->setReferenceDb (published);
    }
    else
    {
        setRange (sornave::pushParameter.minimum, sornave::pushParameter.maximum, sornave::pushParameter.step);
        setValue (0.0, juce::dontSendNotification); // the attachment then brings the parameter's value
    }

    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderSnapsToMousePosition (false);

    // Runs for drags but not for values set with dontSendNotification, so a learned target put on
    // the wheel does not go back to the processor as a user's change.
    if (isTargetWheel)
        onValueChange = [this] { audioProcessor->setReferenceDb (static_cast<float> (getValue())); };
}

PitchWheelComponent::~PitchWheelComponent() { endDrag(); }

bool PitchWheelComponent::Picture::operator== (const Picture& other) const noexcept
{
    return painted == other.painted && shownDb == other.shownDb && indicatorShown == other.indicatorShown
        && indicatorY == other.indicatorY;
}

PitchWheelComponent::Picture PitchWheelComponent::pictureNow() const
{
    Picture picture;
    picture.painted = true;
    picture.shownDb = static_cast<float> (getValue()) + introOffset;

    if (isTargetWheel)
    {
        const auto height = static_cast<float> (getHeight());
        // Levels above the shown value lie above the middle. On a wheel 185 points high a dB is
        // 185 / 30, about 6.17 points, so a level of -14 with -20 shown gives 92.5 - 37 = 55.5.
        const auto y = height / 2.0f - (indicatorLevelDb - picture.shownDb) * (height / scaleDbSpan);
        picture.indicatorShown = y >= 0.0f && y <= height;
        // A light off the wheel gets one fixed y, so that its movements out of sight leave two
        // pictures equal and cause no repaint.
        picture.indicatorY = picture.indicatorShown ? y : 0.0f;
    }

    return picture;
}

void PitchWheelComponent::refresh()
{
    const auto next = pictureNow();

    // lastPainted starts with painted false and pictureNow sets it, so the two differ until the
    // first paint has run.
    if (next == lastPainted)
        return;

    // With the scale where it was, only the light moved: paint where it was and
    // where it is.
    if (! lastPainted.painted || next.shownDb != lastPainted.shownDb)
    {
        repaint();
        return;
    }

    for (const auto* picture : std::initializer_list<const Picture*> { &lastPainted, &next })
        if (picture->indicatorShown)
            repaint (indicatorBounds (picture->indicatorY).getSmallestIntegerContainer().expanded (1));
}

juce::Rectangle<float> PitchWheelComponent::indicatorBounds (float y) const
{
    // Must match the outer ellipse in paintTargetScale: refresh repaints just these rectangles,
    // and a light drawn elsewhere would leave its old place on the screen.
    return juce::Rectangle<float> (indicatorGlowSize, indicatorGlowSize)
        .withCentre ({ static_cast<float> (getWidth()) / 2.0f + 20.0f, y });
}

void PitchWheelComponent::paint (juce::Graphics& g)
{
    lastPainted = pictureNow();

    if (isTargetWheel)
        paintTargetScale (g, lastPainted);
    else
        paintPushHandle (g);
}

void PitchWheelComponent::paintTargetScale (juce::Graphics& g, const Picture& picture) const
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto shownDb = picture.shownDb;
    const auto pointsPerDb = height / scaleDbSpan;
    auto yOf = [&] (float db) { return height / 2.0f - (db - shownDb) * pointsPerDb; };

    g.setFont (sornave::makeFont (10.0f));

    // No wheel body: the background's slot forms it.
    const auto first = static_cast<int> (getMinimum()) - scaleOverrunDb;
    const auto last = static_cast<int> (getMaximum()) + scaleOverrunDb;

    for (auto db = first; db <= last; db += scaleStepDb)
    {
        const auto y = yOf (static_cast<float> (db));

        if (y < -scaleMargin || y > height + scaleMargin)
            continue;

        // The remainder is 0 for negative tens too, so -20 is drawn stronger than -15.
        g.setColour (scaleColour.withAlpha (db % 10 == 0 ? 0.9f : 0.6f));
        g.drawText (juce::String (db), juce::Rectangle<int> (12, static_cast<int> (y - 7.0f), 24, 14),
                    juce::Justification::centredRight, true);
    }

    if (picture.indicatorShown)
    {
        const juce::Point<float> centre (width / 2.0f + 20.0f, picture.indicatorY);
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        g.fillEllipse (juce::Rectangle<float> (4.5f, 4.5f).withCentre (centre));
        g.setColour (juce::Colours::white.withAlpha (0.2f));
        g.fillEllipse (juce::Rectangle<float> (indicatorGlowSize, indicatorGlowSize).withCentre (centre));
    }
}

void PitchWheelComponent::paintPushHandle (juce::Graphics& g) const
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto proportion = static_cast<float> ((getValue() - getMinimum()) / (getMaximum() - getMinimum()));

    if (handleImage.isValid())
    {
        // Half the picture's pixel size; the handle's centre travels from q + 2 to H - q + 3.
        const auto handleWidth = static_cast<float> (handleImage.getWidth()) / 2.0f;
        const auto handleHeight = static_cast<float> (handleImage.getHeight()) / 2.0f;
        const auto quarter = handleHeight / 2.0f;
        g.drawImage (handleImage, static_cast<int> ((width - handleWidth) / 2.0f + 2.5f),
                     static_cast<int> ((1.0f - proportion) * (height - 2.0f * quarter + 1.0f) + 2.0f),
                     static_cast<int> (handleWidth), static_cast<int> (handleHeight), 0, 0, handleImage.getWidth(),
                     handleImage.getHeight());
        return;
    }

    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.fillRect (0.0f, (1.0f - proportion) * height - 1.5f, width, 3.0f);
}

void PitchWheelComponent::mouseDown (const juce::MouseEvent& e)
{
    // The slider's own press handling is bypassed; its listeners still learn that a
    // drag starts (one per press: a press without a release ends the earlier one).
    dragStartY = e.position.y;
    dragStartValue = static_cast<float> (getValue());
    // Before the assignment, which would build the new notification first and then destroy the old
    // one: listeners would hear the second drag start before the first had ended.
    endDrag();
    drag = std::make_unique<juce::Slider::ScopedDragNotification> (*this);

    if (owner != nullptr)
    {
        owner->hoveredComponent = this;
        owner->showTooltipFor (this, true);
    }
}

void PitchWheelComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Measured from the press, not from the last move, so a slow drag loses nothing to the
    // rounding of each value to the slider's step.
    const auto distance = e.position.y - dragStartY;

    // Down raises the target, as if the numbers were pulled down; up raises the push.
    const auto value = (isTargetWheel ? distance : -distance) * dbPerPoint + dragStartValue;

    // The limit holds the value and not the distance: a pointer 50 points past the end has to come
    // back those 50 before the wheel moves.
    setValue (juce::jlimit (getMinimum(), getMaximum(), static_cast<double> (value)), juce::sendNotificationSync);
}

void PitchWheelComponent::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);
    endDrag();
}

// Destroying the notification tells the listeners. With none open this does nothing, so a press, a
// release and both destructors can each call it.
void PitchWheelComponent::endDrag() { drag.reset(); }

void PitchWheelComponent::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);

    if (owner != nullptr)
    {
        owner->hoveredComponent = this;
        owner->showTooltipFor (this, false);
    }
}

void PitchWheelComponent::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    // Another control may have become the hovered one already; its text must then stay.
    if (owner != nullptr && owner->hoveredComponent == this)
    {
        owner->hoveredComponent = nullptr;
        owner->hideTooltip();
    }
}
