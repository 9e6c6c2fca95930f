#include "editor/GlowOverlay.h"

#include <cmath>

namespace
{
constexpr float pi    = 3.1415927f;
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
}

void GlowOverlay::setSpotPosition (float x, float y)
{
    x = juce::jlimit (0.0f, 1.0f, x);
    y = juce::jlimit (0.0f, 1.0f, y);

    if (std::abs (x - spotX) > 0.01f || std::abs (y - spotY) > 0.01f)
    {
        spotX = x;
        spotY = y;
    }
}

void GlowOverlay::triggerPulse()
{
    pulseActive = true;
    pulsePhase = 0.0f;
}

void GlowOverlay::setBreathing (bool shouldBreathe)
{
    breathing = shouldBreathe;
}

//==============================================================================
void GlowOverlay::resized()
{
    // A zero-sized layout pass keeps the old buffer rather than leaving none.
    if (getWidth() > 0 && getHeight() > 0)
        glowImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
}

void GlowOverlay::timerCallback()
{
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

    repaint();
}

//==============================================================================
void GlowOverlay::paint (juce::Graphics& g)
{
    if (centreLevel < 0.001f && spotLevel < 0.001f)
        return;

    if (! glowImage.isValid())
        return;

    updateGlowImage();

    g.setOpacity (1.0f);
    g.drawImageTransformed (glowImage, juce::AffineTransform());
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
    renderGlowInto (masked ? &distanceRuns : nullptr);

    if (masked)
        glowpixels::applyDistanceMap (glowImage, distanceMap, distanceRuns);
}

void GlowOverlay::renderGlow()
{
    renderGlowInto (nullptr);
}

void GlowOverlay::renderGlowInto (const glowpixels::MapRuns* visible)
{
    if (! glowImage.isValid())
        return;

    glowpixels::clearToTransparent (glowImage);

    const auto w = (float) glowImage.getWidth();
    const auto h = (float) glowImage.getHeight();
    const auto m = juce::jmax (w, h);
    const juce::Colour white (0xFFFFFFFF);
    const auto outer = settings.outerColour;
    const auto mid = settings.midColour;

    if (centreLevel > 0.001f)
    {
        juce::ColourGradient centre (withLevel (white, centreLevel), w * 0.5f, h * 0.5f,
                                     outer.withAlpha ((juce::uint8) 0), w * 0.5f + m * 0.95f, h * 0.5f,
                                     true);
        centre.addColour (0.1,  withLevel (white, centreLevel * 0.85f));
        centre.addColour (0.25, withLevel (mid,   centreLevel * 0.6f));
        centre.addColour (0.4,  withLevel (mid,   centreLevel * 0.35f));
        centre.addColour (0.55, withLevel (outer, centreLevel * 0.2f));
        centre.addColour (0.7,  withLevel (outer, centreLevel * 0.1f));
        centre.addColour (1.0,  withLevel (outer, centreLevel * 0.05f));

        centreFill.fill (glowImage, centre, visible);
    }

    if (spotLevel > 0.001f)
    {
        const juce::Point<float> p (w * spotX, h * spotY);
        juce::ColourGradient spot (withLevel (white, spotLevel), p.x, p.y,
                                   outer.withAlpha ((juce::uint8) 0), p.x + m * settings.spotRadius, p.y,
                                   true);
        spot.addColour (0.15, withLevel (white, spotLevel * 0.75f));
        spot.addColour (0.3,  withLevel (mid,   spotLevel * 0.45f));
        spot.addColour (0.5,  withLevel (outer, spotLevel * 0.15f));
        spot.addColour (0.7,  withLevel (outer, spotLevel * 0.03f));

        spotFill.fill (glowImage, spot, visible);
    }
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
}

void GlowOverlay::buildDistanceMap()
{
    if (! maskImage.isValid() || ! glowImage.isValid())
        return;

    distanceMap = glowpixels::buildDistanceMap (maskImage, glowImage.getWidth(), glowImage.getHeight(),
                                                settings.maskEdgeWidth);
    distanceRuns = glowpixels::findRuns (distanceMap);
    distanceMapValid = true;
}
