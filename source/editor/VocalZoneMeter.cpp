#include "editor/VocalZoneMeter.h"

#include "engine/ParameterLayout.h"
#include "engine/SornaveAudioProcessor.h"

namespace
{
constexpr float bodyX = 11.5f;
constexpr float bodyInset = 21.5f; // body width is W - 21.5, so it ends at W - 10
constexpr float bodyCorner = 24.0f;
constexpr float barDbSpan = 30.0f;  // the bars reach the top and bottom 15 dB from the target
constexpr float zoneDbSpan = 33.0f; // the widest zone keeps its edges inside the meter
constexpr float hoverReach = 24.0f;
constexpr float pressReach = 25.5f;
constexpr float bracketGrab = 6.0f;
constexpr float silentDb = -70.0f;

float zoneStateFactor (int state)
{
    switch (state)
    {
        case ZoneState::inZone:
        case ZoneState::correcting: return 1.0f;
        case ZoneState::outOfRange: return 0.9f;
        default: return 0.8f;
    }
}
} // namespace

VocalZoneMeter::VocalZoneMeter (SornaveAudioProcessor& processor)
    : audioProcessor (processor)
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

VocalZoneMeter::~VocalZoneMeter()
{
    // A window closed in the middle of a drag still ends the host's gesture.
    endWidthGesture();
}

void VocalZoneMeter::beginWidthGesture()
{
    if (auto* parameter = audioProcessor.parameters.getParameter (sornave::zoneWidthParameter.id))
    {
        parameter->beginChangeGesture();
        widthGestureOpen = true;
    }
}

void VocalZoneMeter::endWidthGesture()
{
    if (! widthGestureOpen)
        return;

    widthGestureOpen = false;

    if (auto* parameter = audioProcessor.parameters.getParameter (sornave::zoneWidthParameter.id))
        parameter->endChangeGesture();
}

float VocalZoneMeter::zoneWidthDb() const
{
    if (const auto* raw = audioProcessor.parameters.getRawParameterValue (sornave::zoneWidthParameter.id))
        return raw->load();

    return sornave::zoneWidthParameter.whenUnbound;
}

std::pair<float, float> VocalZoneMeter::zoneEdges() const { return edgesFor (zoneWidthDb()); }

std::pair<float, float> VocalZoneMeter::edgesFor (float widthDb) const
{
    const auto height = static_cast<float> (getHeight());
    const auto halfZone = widthDb / 2.0f * height / zoneDbSpan;
    return { height / 2.0f - halfZone, height / 2.0f + halfZone };
}

bool VocalZoneMeter::Picture::operator== (const Picture& other) const noexcept
{
    return zoneWidthDb == other.zoneWidthDb && visibility == other.visibility && inputDb == other.inputDb
        && outputDb == other.outputDb && targetDb == other.targetDb && zoneState == other.zoneState;
}

VocalZoneMeter::Picture VocalZoneMeter::nextPicture() const
{
    Picture picture;
    picture.zoneWidthDb = zoneWidthDb();
    const auto inputDb = audioProcessor.inputLevelSlowDb.load();

    // One fade step per paint: the editor repaints every 33 ms while it runs.
    picture.visibility = inputDb > silentDb || outputLevelDb > silentDb ? juce::jmin (meterVisibility + 0.15f, 1.0f)
                                                                        : juce::jmax (meterVisibility - 0.03f, 0.0f);

    if (picture.visibility > 0.01f)
    {
        picture.inputDb = inputDb;
        picture.outputDb = outputLevelDb;
        picture.targetDb = audioProcessor.referenceDb.load();
        picture.zoneState = audioProcessor.zoneState.load();
    }

    return picture;
}

void VocalZoneMeter::refresh()
{
    // A fade in progress moves only with paints, so it always asks for one.
    const auto next = nextPicture();

    if (next == lastPainted && next.visibility == meterVisibility)
        return;

    // With the zone where it was, only the bars can have changed: the rows where
    // they were and where they will be are repainted, across the whole meter (a
    // repaint that cut through the zone lines from the side would draw their end
    // pixels a shade differently).
    if (lastPainted.visibility < 0.0f || next.zoneWidthDb != lastPainted.zoneWidthDb)
    {
        repaint();
        return;
    }

    juce::Rectangle<float> rows;

    for (const auto* picture : std::initializer_list<const Picture*> { &lastPainted, &next })
        if (picture->visibility > 0.01f)
            for (const auto levelDb : { picture->inputDb, picture->outputDb })
                if (const auto bar = barFor (levelDb, picture->targetDb))
                    rows = rows.isEmpty() ? bar->area : rows.getUnion (bar->area);

    // Without bars a fade still needs its paint to move on; one row of nothing will do.
    if (rows.isEmpty())
        rows = { 0.0f, static_cast<float> (getHeight()) / 2.0f, 1.0f, 1.0f };

    repaint (getLocalBounds()
                 .withY ((int) std::floor (rows.getY()) - 1)
                 .withBottom ((int) std::ceil (rows.getBottom()) + 1));
}

std::optional<VocalZoneMeter::Bar> VocalZoneMeter::barFor (float levelDb, float targetDb) const
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto centreY = height / 2.0f;
    const auto levelY = centreY - (levelDb - targetDb) * (height / barDbSpan);

    // Half as wide as the body and centred in it; nothing of 1 point or less.
    if (std::abs (levelY - centreY) <= 1.0f)
        return std::nullopt;

    return Bar { { bodyX + (width - bodyInset) / 4.0f, juce::jmin (levelY, centreY), (width - bodyInset) / 2.0f,
                   std::abs (levelY - centreY) },
                 levelY };
}

void VocalZoneMeter::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto picture = nextPicture();
    meterVisibility = picture.visibility;
    lastPainted = picture;

    const auto [upperEdge, lowerEdge] = edgesFor (picture.zoneWidthDb);

    g.saveState();

    juce::Path body;
    body.addRoundedRectangle (bodyX, 0.0f, width - bodyInset, height, bodyCorner);
    g.reduceClipRegion (body);

    paintBars (g, picture, width, height);

    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.drawLine (bodyX, upperEdge, width - 10.0f, upperEdge, 1.0f);
    g.drawLine (bodyX, lowerEdge, width - 10.0f, lowerEdge, 1.0f);

    g.restoreState();

    paintBracket (g, upperEdge);
    paintBracket (g, lowerEdge);
}

void VocalZoneMeter::paintBars (juce::Graphics& g, const Picture& picture, float width, float height)
{
    if (picture.visibility <= 0.01f)
        return;

    if (const auto input = barFor (picture.inputDb, picture.targetDb))
    {
        g.setColour (juce::Colours::white.withAlpha (picture.visibility * 0.2f));
        g.fillRect (input->area);
    }

    if (const auto output = barFor (picture.outputDb, picture.targetDb))
    {
        const auto factor = zoneStateFactor (picture.zoneState);
        const auto centreX = bodyX + (width - bodyInset) / 2.0f;
        g.setGradientFill (juce::ColourGradient (
            juce::Colours::white.withAlpha (picture.visibility * 0.9f * factor), centreX, height / 2.0f,
            juce::Colours::white.withAlpha (picture.visibility * 0.6f * factor), centreX, output->levelY, false));
        g.fillRect (output->area);
    }
}

void VocalZoneMeter::paintBracket (juce::Graphics& g, float edgeY) const
{
    if (bracketImage.isValid())
    {
        // Half the picture's pixel size, its pill lying on the edge line.
        const auto imageWidth = static_cast<float> (bracketImage.getWidth());
        const auto imageHeight = static_cast<float> (bracketImage.getHeight());
        g.drawImage (bracketImage, static_cast<int> (25.5f - imageWidth / 2.0f),
                     static_cast<int> (edgeY - imageHeight / 4.0f + 3.0f), static_cast<int> (imageWidth / 2.0f),
                     static_cast<int> (imageHeight / 2.0f), 0, 0, bracketImage.getWidth(), bracketImage.getHeight());
        return;
    }

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.fillRoundedRectangle (0.0f, edgeY - 3.0f, 12.0f, 6.0f, 1.5f);
}

void VocalZoneMeter::resized() {}

ZoneMeterHit VocalZoneMeter::bracketAt (juce::Point<float> position) const
{
    const auto [upperEdge, lowerEdge] = zoneEdges();

    if (std::abs (position.y - upperEdge) <= bracketGrab)
        return ZoneMeterHit::upperBracket;

    if (std::abs (position.y - lowerEdge) <= bracketGrab)
        return ZoneMeterHit::lowerBracket;

    return ZoneMeterHit::none;
}

void VocalZoneMeter::releaseTooltip()
{
    if (owner != nullptr && owner->hoveredComponent == this)
    {
        owner->hoveredComponent = nullptr;
        owner->hideTooltip();
    }
}

void VocalZoneMeter::mouseMove (const juce::MouseEvent& e)
{
    hoverMode = ZoneMeterHit::none;

    if (e.position.x <= hoverReach)
    {
        hoverMode = bracketAt (e.position);
        setMouseCursor (hoverMode != ZoneMeterHit::none ? juce::MouseCursor::UpDownResizeCursor
                                                        : juce::MouseCursor::NormalCursor);
    }
    else
    {
        hoverMode = ZoneMeterHit::meterBody;
        setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    if (hoverMode != ZoneMeterHit::none && owner != nullptr)
        owner->hoveredComponent = this;
    else
        releaseTooltip();
}

void VocalZoneMeter::mouseExit (const juce::MouseEvent&)
{
    hoverMode = ZoneMeterHit::none;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    releaseTooltip();
}

void VocalZoneMeter::mouseDown (const juce::MouseEvent& e)
{
    // A little wider than the hover area, so a press at the bracket's right end still grabs it.
    dragMode = e.position.x <= pressReach ? bracketAt (e.position) : ZoneMeterHit::none;

    // A press that came without a release ends the drag it belonged to.
    endWidthGesture();

    if (dragMode != ZoneMeterHit::none)
        beginWidthGesture();

    if (dragMode != ZoneMeterHit::none && owner != nullptr)
    {
        owner->hoveredComponent = this;
        owner->showTooltipFor (this, true);
    }
}

void VocalZoneMeter::mouseDrag (const juce::MouseEvent& e)
{
    if (dragMode == ZoneMeterHit::none)
        return;

    const auto height = static_cast<float> (getHeight());
    const auto mouseY = juce::jlimit (0.0f, height, e.position.y);
    const auto dbAboveCentre = (height / 2.0f - mouseY) / (height / zoneDbSpan);

    // The zone stays symmetric about the target; the dragged edge follows the mouse.
    const auto width =
        juce::jlimit (sornave::zoneWidthParameter.minimum, sornave::zoneWidthParameter.maximum,
                      dragMode == ZoneMeterHit::upperBracket ? 2.0f * dbAboveCentre : -2.0f * dbAboveCentre);

    if (auto* parameter = audioProcessor.parameters.getParameter (sornave::zoneWidthParameter.id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (width));

    repaint();
}

void VocalZoneMeter::mouseUp (const juce::MouseEvent&)
{
    dragMode = ZoneMeterHit::none;
    endWidthGesture();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}
