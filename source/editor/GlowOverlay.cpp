#include "editor/GlowOverlay.h"

#include <cmath>
#include <utility>

namespace
{
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;

// Colour::withAlpha (float) asserts on values outside [0, 1]; clamping first
// gives the same bytes (0 at or below 0, 255 at or above 1).
juce::Colour withLevel (juce::Colour colour, float alpha)
{
    return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}
} // namespace

//==============================================================================
GlowOverlay::GlowOverlay (const GlowSettings& s)
    : settings (s)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);

    if (settings.frameRateHz > 0)
        startTimerHz (settings.frameRateHz);
}

GlowOverlay::~GlowOverlay()
{
    stopTimer();
    distanceMap = {};
    glowImage = {};
    maskImage = {};
}

//==============================================================================
void GlowOverlay::setMaskImage (const juce::Image& newMask)
{
    maskImage = newMask;
    distanceMapValid = false;
    renderedLookValid = false;
    wholeRepaintDue = true; // the next tick repaints all that may have changed
    updateVisibleArea();
    wake();
}

void GlowOverlay::setSpotPosition (float x, float y)
{
    x = juce::jlimit (0.0f, 1.0f, x);
    y = juce::jlimit (0.0f, 1.0f, y);

    if (std::abs (x - spotX) > 0.01f || std::abs (y - spotY) > 0.01f)
    {
        spotX = x;
        spotY = y;
        wake();
    }
}

void GlowOverlay::triggerPulse()
{
    pulseActive = true;
    pulsePhase = 0.0f;
    wake();
}

void GlowOverlay::setBreathing (bool shouldBreathe)
{
    breathing = shouldBreathe;

    if (breathing)
        wake();
}

void GlowOverlay::wake()
{
    if (settings.frameRateHz > 0 && ! isTimerRunning())
        startTimerHz (settings.frameRateHz);
}

//==============================================================================
void GlowOverlay::resized()
{
    // A zero-sized layout pass keeps the old buffer rather than leaving none.
    if (getWidth() > 0 && getHeight() > 0)
    {
        glowImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        renderedLookValid = false;
        wholeRepaintDue = true;
        wake();
    }

    updateVisibleArea();
}

void GlowOverlay::timerCallback()
{
    const auto levelsBefore = std::make_pair (spotLevel, centreLevel);

    if (pulseActive)
    {
        pulsePhase += settings.pulseStep;

        if (pulsePhase >= pi)
        {
            pulseActive = false;
            pulsePhase = 0.0f;
        }
    }

    if (breathing)
    {
        breathPhase += settings.breathStep;

        if (breathPhase >= twoPi)
            breathPhase -= twoPi;
    }

    if (pulseActive)
        modulation = std::sin (pulsePhase) * settings.modulationPeak;
    else if (breathing)
        modulation = (std::sin (breathPhase) + 1.0f) * 0.5f * (settings.modulationPeak - settings.modulationFloor)
            + settings.modulationFloor;
    else
        modulation = 0.0f;

    spotLevel += (settings.baseLevel - spotLevel) * settings.riseCoeff;

    const auto k = centreLevel > modulation ? settings.fallCoeff : settings.riseCoeff;
    centreLevel += (modulation - centreLevel) * k;

    // Only what the glow covers changes, and only when its look does: a glow that
    // has settled (the spot at rest, the centre decayed) costs no painting at all.
    if (maskImage.isValid() && glowImage.isValid() && ! distanceMapIsCurrent())
        buildDistanceMap();

    const auto look = currentLook();

    if (look != shownLook || wholeRepaintDue)
    {
        auto area = wholeRepaintDue || ! drawsExactlyWhenClipped() ? juce::RectangleList<int> (getLocalBounds())
                                                                   : areaOf (shownLook);
        area.add (areaOf (look));
        addWholeComponentsBelow (area);

        for (const auto& r : area)
            repaint (r);

        shownLook = look;
        wholeRepaintDue = false;
    }

    // Settled, with no pulse and no breathing, every further tick would change
    // nothing: the timer rests until something sets the glow moving again.
    if (! pulseActive && ! breathing && levelsBefore == std::make_pair (spotLevel, centreLevel))
        stopTimer();
}

//==============================================================================
void GlowOverlay::paint (juce::Graphics& g)
{
    const auto look = currentLook();
    lastPaintScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // A repaint of something below can come between two ticks and show a newer
    // look than the rest of the screen; the next tick then brings all of it up.
    if (look != shownLook)
        wholeRepaintDue = true;

    if (! look.drawn)
        return;

    // Where the mask hides the glow its pixels are transparent: drawing them
    // there would change nothing, so a paint of the controls below skips it.
    if (! visibleArea.intersects (g.getClipBounds()))
        return;

    if (! renderedLookValid || renderedLook != look)
        updateGlowImage();

    // Nor is the glow blended over the controls that a repaint covers inside the
    // body (at a resampling scale the clip must stay whole, see timerCallback).
    if (drawsExactlyWhenClipped())
    {
        g.reduceClipRegion (visibleArea);
    }
    else if (! g.getClipBounds().contains (getLocalBounds()))
    {
        // Part of the glow, resampled along clipped rows: the next tick repaints
        // it whole, as it was always shown.
        wholeRepaintDue = true;
        wake();
    }

    g.setOpacity (1.0f);
    g.drawImageTransformed (glowImage, juce::AffineTransform());
}

bool GlowOverlay::drawsExactlyWhenClipped() const noexcept
{
    // Drawn at a scale other than 1 or 2, the buffer is resampled along each
    // clipped row in steps that depend on where the row starts and ends: only a
    // repaint of whole rows draws it as it always was.
    return juce::approximatelyEqual (lastPaintScale, 1.0f) || juce::approximatelyEqual (lastPaintScale, 2.0f);
}

GlowOverlay::Look GlowOverlay::currentLook() const
{
    Look look;

    if (! glowImage.isValid() || (centreLevel < 0.001f && spotLevel < 0.001f))
        return look;

    look.drawn = true;

    const auto w = (float) glowImage.getWidth();
    const auto h = (float) glowImage.getHeight();
    const auto m = juce::jmax (w, h);
    const juce::Colour white (0xFFFFFFFF);
    const auto outer = settings.outerColour;
    const auto mid = settings.midColour;

    if (centreLevel > 0.001f)
    {
        juce::ColourGradient centre (withLevel (white, centreLevel), w * 0.5f, h * 0.5f,
                                     outer.withAlpha ((juce::uint8) 0), w * 0.5f + m * 0.95f, h * 0.5f, true);
        centre.addColour (0.1, withLevel (white, centreLevel * 0.85f));
        centre.addColour (0.25, withLevel (mid, centreLevel * 0.6f));
        centre.addColour (0.4, withLevel (mid, centreLevel * 0.35f));
        centre.addColour (0.55, withLevel (outer, centreLevel * 0.2f));
        centre.addColour (0.7, withLevel (outer, centreLevel * 0.1f));
        centre.addColour (1.0, withLevel (outer, centreLevel * 0.05f));
        look.centre = std::move (centre);
    }

    if (spotLevel > 0.001f)
    {
        const juce::Point<float> p (w * spotX, h * spotY);
        juce::ColourGradient spot (withLevel (white, spotLevel), p.x, p.y, outer.withAlpha ((juce::uint8) 0),
                                   p.x + m * settings.spotRadius, p.y, true);
        spot.addColour (0.15, withLevel (white, spotLevel * 0.75f));
        spot.addColour (0.3, withLevel (mid, spotLevel * 0.45f));
        spot.addColour (0.5, withLevel (outer, spotLevel * 0.15f));
        spot.addColour (0.7, withLevel (outer, spotLevel * 0.03f));
        look.spot = std::move (spot);
    }

    return look;
}

juce::RectangleList<int> GlowOverlay::areaOf (const Look& look) const
{
    if (! look.drawn)
        return {};

    if (look.centre.has_value())
        return visibleArea;

    if (! look.spot.has_value())
        return {};

    // The spot ends transparent at its radius; a scaled drawing reaches a little further.
    const auto radius = look.spot->point1.getDistanceFrom (look.spot->point2);
    auto area = visibleArea;
    area.clipTo (juce::Rectangle<float> (look.spot->point1.x - radius, look.spot->point1.y - radius, 2.0f * radius,
                                         2.0f * radius)
                     .getSmallestIntegerContainer()
                     .expanded (glowpixels::visibleAreaMargin + 1));
    return area;
}

void GlowOverlay::addWholeComponentsBelow (juce::RectangleList<int>& area) const
{
    // A repaint's edge that cuts through a component can draw the pixels along
    // it a shade differently from a whole repaint (anti-aliased shapes clipped
    // there), so a component that the area touches is repainted whole.
    auto* parent = getParentComponent();

    if (parent == nullptr || area.isEmpty())
        return;

    for (auto* sibling : parent->getChildren())
    {
        if (sibling == this || ! sibling->isVisible())
            continue;

        const auto bounds = getLocalArea (parent, sibling->getBounds());

        if (area.intersects (bounds) && ! area.containsRectangle (bounds))
            area.add (bounds.getIntersection (getLocalBounds()));
    }
}

void GlowOverlay::updateVisibleArea()
{
    if (maskImage.isValid() && distanceMapIsCurrent())
        visibleArea = glowpixels::visibleArea (distanceRuns, glowImage.getHeight());
    else
        visibleArea = getLocalBounds();
}

void GlowOverlay::updateGlowImage()
{
    if (! glowImage.isValid())
        return;

    // The map is needed before rendering to skip what it hides; building it
    // first changes nothing else.
    if (maskImage.isValid() && ! distanceMapIsCurrent())
        buildDistanceMap();

    const bool masked = maskImage.isValid() && distanceMapIsCurrent();
    const auto look = currentLook();

    if (masked)
    {
        // One pass over what the mask leaves; what it hides stays transparent
        // from one render to the next.
        if (! hiddenPixelsClear)
            glowpixels::clearToTransparent (glowImage);

        if (look.centre.has_value())
            centreFill.prepare (*look.centre, glowImage.getBounds());

        if (look.spot.has_value())
            spotFill.prepare (*look.spot, glowImage.getBounds());

        glowpixels::renderMasked (glowImage, distanceMap, distanceRuns, look.centre.has_value() ? &centreFill : nullptr,
                                  look.spot.has_value() ? &spotFill : nullptr);
        hiddenPixelsClear = true;
    }
    else
    {
        renderLook (look);
    }

    renderedLook = look;
    renderedLookValid = true;
}

void GlowOverlay::renderGlow()
{
    renderLook (currentLook());
    renderedLookValid = false;
}

void GlowOverlay::renderLook (const Look& look)
{
    if (! glowImage.isValid())
        return;

    glowpixels::clearToTransparent (glowImage);
    hiddenPixelsClear = false; // the fills below reach hidden pixels too

    if (look.centre.has_value())
        centreFill.fill (glowImage, *look.centre);

    if (look.spot.has_value())
        spotFill.fill (glowImage, *look.spot);
}

bool GlowOverlay::distanceMapIsCurrent() const noexcept
{
    return distanceMapValid && distanceMap.isValid() && distanceMap.getBounds() == glowImage.getBounds();
}

void GlowOverlay::applyMask()
{
    if (! glowImage.isValid() || ! maskImage.isValid())
        return;

    if (! distanceMapIsCurrent())
        buildDistanceMap();

    if (distanceMap.isValid())
        glowpixels::applyDistanceMap (glowImage, distanceMap, distanceRuns);

    renderedLookValid = false;
}

void GlowOverlay::buildDistanceMap()
{
    if (! maskImage.isValid() || ! glowImage.isValid())
        return;

    distanceMap =
        glowpixels::buildDistanceMap (maskImage, glowImage.getWidth(), glowImage.getHeight(), settings.maskEdgeWidth);
    distanceRuns = glowpixels::findRuns (distanceMap);
    distanceMapValid = true;
    renderedLookValid = false;
    hiddenPixelsClear = false; // what the new map hides may have been drawn
    updateVisibleArea();
}
