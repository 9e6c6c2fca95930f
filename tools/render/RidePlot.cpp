/*
 * Draws a render's level and ride-gain history as an image and writes it out as PNG. drawRidePlot
 * paints the body, with axes, learning spans, zone, target and traces in two stacked panels, then
 * the header with labels and legend. RidePlotGeometry maps times, levels and gains to pixels; both
 * steps rebuild it from the image size and the trace, so they must be given the same trace. Long
 * traces are thinned to pixel columns before drawing. Both steps hold a process-wide lock while
 * they draw; writePng does not take it.
 */
#include "RidePlot.h"
#include "RenderFailure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

namespace sornave::render
{
namespace
{
// Room around the panels, in pixels.
constexpr float leftMargin = 72.0f, rightMargin = 24.0f;
constexpr float headerHeight = 88.0f, footerHeight = 54.0f, panelGap = 14.0f;
constexpr float levelShare = 0.74f;

juce::Font plotFont (float height, bool bold = false)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

/** A tick step from 1-2-5 (and minutes) that gives at most about a dozen ticks. */
double timeTickStep (double durationSeconds)
{
    static constexpr double steps[] = { 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1200, 1800, 3600 };

    // The steps must stay in rising order, as the first that fits wins: 90 s is 18 steps of 5 but
    // 9 of 10, so ticks come every 10 s.
    for (auto step : steps)
        if (durationSeconds / step <= 12.0)
            return step;

    // Past twelve hours the step is a whole number of hours: 20 hours give 1.67, rounded up to 2.
    return std::ceil (durationSeconds / 12.0 / 3600.0) * 3600.0;
}

juce::String timeLabel (double seconds, double step)
{
    return step < 1.0 ? juce::String (seconds, 1) : juce::String (juce::roundToInt (seconds));
}

juce::String signedDb (float db)
{
    const auto rounded = juce::roundToInt (db);
    return rounded > 0 ? "+" + juce::String (rounded) : juce::String (rounded);
}

/** One polyline through the trace. Where blocks outnumber pixel columns, each
    column keeps its first, lowest, highest and last value: the same picture
    as every block, at a fraction of the drawing work. */
template <typename ValueOf>
juce::Path tracePath (const RideTrace& trace, const RidePlotGeometry& geometry, ValueOf valueOf, bool levels)
{
    juce::Path path;
    bool started = false; // Path::isEmpty() stays true after a lone startNewSubPath
    juce::Point<float> lastAdded;

    const auto addPoint = [&] (float x, float y) {
        const juce::Point<float> p (x, y);
        // Repeated points are dropped, so a column holding a single value adds one point instead
        // of four.
        if (! started)
            path.startNewSubPath (p);
        else if (p != lastAdded)
            path.lineTo (p);
        started = true;
        lastAdded = p;
    };

    struct Column
    {
        // -1 means no column is open yet; real columns start at the panel's left edge and are not
        // negative.
        int index = -1;
        float x = 0, first = 0, minY = 0, maxY = 0, last = 0;
        // minAt and maxAt record when in the column the extremes came, counted from 0 at its first
        // block.
        int count = 0, minAt = 0, maxAt = 0;
    } column;

    const auto flush = [&] {
        if (column.index < 0)
            return;
        // Draws the extremes in the order they occurred, so the line does not run backwards in
        // time. Heights of 10, 4, 12 and 8 come out in just that order. Pixel y grows downwards,
        // so minY is the highest value.
        const auto minFirst = column.minAt <= column.maxAt;
        addPoint (column.x, column.first);
        addPoint (column.x, minFirst ? column.minY : column.maxY);
        addPoint (column.x, minFirst ? column.maxY : column.minY);
        addPoint (column.x, column.last);
    };

    for (const auto& point : trace.points)
    {
        const auto x = geometry.xForTime (point.timeSeconds);
        const auto value = valueOf (point.reading);
        const auto y = levels ? geometry.yForLevel (value) : geometry.yForGain (value);
        const auto index = (int) std::floor (x);

        if (index != column.index)
        {
            // The finished column must be added before its fields are overwritten; for the first
            // point this does nothing.
            flush();
            column = { index, x, y, y, y, y, 0, 0, 0 };
            continue;
        }

        ++column.count;
        if (y < column.minY)
        {
            column.minY = y;
            column.minAt = column.count;
        }
        if (y > column.maxY)
        {
            column.maxY = y;
            column.maxAt = column.count;
        }
        column.last = y;
    }

    // The last column has no successor to trigger its flush.
    flush();
    return path;
}

void strokeTrace (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness)
{
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** The target at the end of each pixel column the trace reaches: the target
    moves slowly, so this draws the same band and line as every block does, at
    a fraction of the work (a ten-minute render has some 56,000 blocks). */
std::vector<juce::Point<float>> targetByColumn (const RideTrace& trace, const RidePlotGeometry& geometry)
{
    std::vector<juce::Point<float>> points;
    int column = std::numeric_limits<int>::min();

    for (const auto& p : trace.points)
    {
        // x is in pixels but y stays in decibels, so the caller can add or subtract half the zone
        // before mapping to the panel.
        const juce::Point<float> point (geometry.xForTime (p.timeSeconds), p.reading.referenceDb);
        const auto index = (int) std::floor (point.x);

        // A later block in the same column replaces the earlier one, so the column's last target
        // remains.
        if (index == column && ! points.empty())
            points.back() = point;
        else
            points.push_back (point);
        column = index;
    }
    return points;
}

void drawZoneAndTarget (juce::Graphics& g, const RideTrace& trace, const RidePlotGeometry& geometry)
{
    if (trace.points.empty())
        return;

    const auto halfZone = trace.zoneWidthDb * 0.5f;
    const auto targets = targetByColumn (trace, geometry);
    // The band and the line start at the panel's left edge, even if the first point lies further
    // right, by holding the first target back to there.
    const auto firstTarget = trace.points.front().reading.referenceDb;
    juce::Path band;

    // Upper edge forwards, lower edge backwards: the band follows a learned target.
    band.startNewSubPath (geometry.levelPanel.getX(), geometry.yForLevel (firstTarget + halfZone));
    for (const auto& p : targets)
        band.lineTo (p.x, geometry.yForLevel (p.y + halfZone));
    // Going back from right to left keeps the outline from crossing itself; a second forward pass
    // would twist the band.
    for (auto it = targets.rbegin(); it != targets.rend(); ++it)
        band.lineTo (it->x, geometry.yForLevel (it->y - halfZone));
    band.lineTo (geometry.levelPanel.getX(), geometry.yForLevel (firstTarget - halfZone));
    band.closeSubPath();

    g.setColour (ridePlotColours::zone);
    g.fillPath (band);

    juce::Path target;
    target.startNewSubPath (geometry.levelPanel.getX(), geometry.yForLevel (firstTarget));
    for (const auto& p : targets)
        target.lineTo (p.x, geometry.yForLevel (p.y));

    const float dashes[] = { 10.0f, 5.0f };
    juce::Path dashed;
    // The dashed stroke is itself an outline, 10 pixels on and 5 off, which is why it is filled
    // and not stroked. The 2 is the number of entries in dashes.
    juce::PathStrokeType (2.0f).createDashedStroke (dashed, target, dashes, 2);
    g.setColour (ridePlotColours::target);
    g.fillPath (dashed);
}

void drawLearningSpans (juce::Graphics& g, const RideTrace& trace, const RidePlotGeometry& geometry)
{
    const auto panel = geometry.levelPanel;
    // A point's time is taken as the end of its block, so a span opens at the point before. With
    // points at 1, 2, 3 and 4 s and learning at 2 and 3, the span runs from 1 to 3.
    double previousEnd = 0.0;
    std::optional<double> spanStart;

    const auto closeSpan = [&] (double end) {
        // Reads spanStart without a check, so callers must make sure a span is open.
        const auto x0 = geometry.xForTime (*spanStart), x1 = geometry.xForTime (end);
        // A faint tint over the span and a labelled strip along the top keep the
        // traces readable while showing why the target moves.
        const auto span = juce::Rectangle<float>::leftTopRightBottom (x0, panel.getY(), x1, panel.getBottom());
        g.setColour (ridePlotColours::learning.withMultipliedAlpha (0.5f));
        g.fillRect (span);
        // Three times the base alpha, against half for the tint, sets the strip apart; drawLegend
        // uses the same factor for its swatch.
        g.setColour (ridePlotColours::learning.withMultipliedAlpha (3.0f));
        g.fillRect (span.withHeight (18.0f));
        g.setColour (ridePlotColours::text.withAlpha (0.8f));
        g.setFont (plotFont (12.0f));
        if (x1 - x0 > 60.0f)
            g.drawText ("learning the target", span.withHeight (18.0f).withTrimmedLeft (6.0f),
                        juce::Justification::centredLeft);
        spanStart.reset();
    };

    for (const auto& p : trace.points)
    {
        if (p.reading.isLearning && ! spanStart.has_value())
            spanStart = previousEnd;
        else if (! p.reading.isLearning && spanStart.has_value())
            closeSpan (previousEnd);

        previousEnd = p.timeSeconds;
    }

    // Learning that lasts to the end of the trace has no later block to close its span.
    if (spanStart.has_value())
        closeSpan (previousEnd);
}

void drawLevelAxis (juce::Graphics& g, const RidePlotGeometry& geometry)
{
    const auto panel = geometry.levelPanel;
    g.setFont (plotFont (13.0f));

    for (auto db = RidePlotGeometry::levelTopDb; db >= RidePlotGeometry::levelBottomDb; db -= 10.0f)
    {
        const auto y = geometry.yForLevel (db);
        g.setColour (ridePlotColours::grid);
        g.drawHorizontalLine (juce::roundToInt (y), panel.getX(), panel.getRight());
        g.setColour (ridePlotColours::text);
        g.drawText (juce::String (juce::roundToInt (db)),
                    juce::Rectangle<float> (panel.getX() - 40.0f, y - 8.0f, 34.0f, 16.0f),
                    juce::Justification::centredRight);
    }
}

void drawGainAxis (juce::Graphics& g, const RidePlotGeometry& geometry)
{
    const auto panel = geometry.gainPanel;
    const auto step = geometry.gainRangeDb > 18.0f ? 12.0f : 6.0f; // ranges are multiples of 6: 0 dB always gets a line
    g.setFont (plotFont (13.0f));

    // A range of 24 gives lines at -24, -12, 0, 12 and 24; a range of 18 steps by 6. The small
    // margin keeps rounding from dropping the top line.
    for (auto db = -geometry.gainRangeDb; db <= geometry.gainRangeDb + 0.01f; db += step)
    {
        const auto y = geometry.yForGain (db);
        g.setColour (db == 0.0f ? ridePlotColours::text.withAlpha (0.45f) : ridePlotColours::grid);
        g.drawHorizontalLine (juce::roundToInt (y), panel.getX(), panel.getRight());
        g.setColour (ridePlotColours::text);
        g.drawText (signedDb (db), juce::Rectangle<float> (panel.getX() - 40.0f, y - 8.0f, 34.0f, 16.0f),
                    juce::Justification::centredRight);
    }
}

void drawTimeAxis (juce::Graphics& g, const RidePlotGeometry& geometry)
{
    // Without a duration there is no time scale to mark, so ticks and title are both left out.
    if (geometry.durationSeconds <= 0.0)
        return;

    const auto step = timeTickStep (geometry.durationSeconds);
    g.setFont (plotFont (13.0f));

    for (int i = 0;; ++i)
    {
        // Multiplying avoids the error that repeated adding of 0.1 would build up, and the tiny
        // margin below keeps a tick that falls right at the end.
        const auto t = i * step;
        if (t > geometry.durationSeconds + 1.0e-9)
            break;

        const auto x = juce::roundToInt (geometry.xForTime (t));
        g.setColour (ridePlotColours::grid);
        g.drawVerticalLine (x, geometry.levelPanel.getY(), geometry.levelPanel.getBottom());
        g.drawVerticalLine (x, geometry.gainPanel.getY(), geometry.gainPanel.getBottom());
        g.setColour (ridePlotColours::text);
        g.drawText (timeLabel (t, step),
                    juce::Rectangle<float> ((float) x - 30.0f, geometry.gainPanel.getBottom() + 4.0f, 60.0f, 16.0f),
                    juce::Justification::centred);
    }

    g.setFont (plotFont (14.0f, true));
    g.drawText ("time (s)",
                juce::Rectangle<float> (geometry.levelPanel.getX(), geometry.gainPanel.getBottom() + 24.0f,
                                        geometry.levelPanel.getWidth(), 18.0f),
                juce::Justification::centred);
}

void drawVerticalTitle (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> panel)
{
    // The text is laid out level, in a box as long as the panel is high, then turned a quarter
    // anticlockwise about its centre so it reads upwards. The saved state takes the rotation off
    // again for later drawing.
    const auto centre = juce::Point<float> (14.0f, panel.getCentreY());
    juce::Graphics::ScopedSaveState save (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centre.x, centre.y));
    g.setColour (ridePlotColours::text);
    g.setFont (plotFont (14.0f, true));
    g.drawText (text,
                juce::Rectangle<float> (centre.x - panel.getHeight() * 0.5f, centre.y - 9.0f, panel.getHeight(), 18.0f),
                juce::Justification::centred);
}

void drawLegend (juce::Graphics& g, const RideTrace& trace, juce::Rectangle<float> area)
{
    struct Item
    {
        juce::String text;
        juce::Colour colour;
        bool isBand;
    };

    std::vector<Item> items {
        { "Input level", ridePlotColours::input, false },
        { "Output level (ridden, before Push)", ridePlotColours::output, false },
        { "Ride gain", ridePlotColours::rideGain, false },
        { "Target", ridePlotColours::target, false },
        { "Zone (target " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb1"))
              + juce::String (trace.zoneWidthDb * 0.5f, 1) + " dB)",
          ridePlotColours::zone, true },
    };
    if (trace.anyLearning())
        items.push_back ({ "Learning", ridePlotColours::learning.withMultipliedAlpha (3.0f), true });

    const auto font = plotFont (13.0f);
    g.setFont (font);
    auto x = area.getX();

    for (const auto& item : items)
    {
        const auto swatch = juce::Rectangle<float> (x, area.getCentreY() - 6.0f, 22.0f, 12.0f);
        g.setColour (item.colour);
        if (item.isBand)
            g.fillRect (swatch);
        else
            g.fillRect (swatch.withSizeKeepingCentre (22.0f, 3.0f));

        const auto textWidth = (float) font.getStringWidth (item.text) + 4.0f;
        g.setColour (ridePlotColours::text);
        g.drawText (item.text, juce::Rectangle<float> (x + 28.0f, area.getY(), textWidth, area.getHeight()),
                    juce::Justification::centredLeft);
        x += 28.0f + textWidth + 18.0f;
    }
}
/** JUCE's typeface and glyph caches are not safe from two threads at once, and
    the jobs of a batch draw their plots on threads of their own. */
std::mutex& drawingLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

RidePlotGeometry RidePlotGeometry::forSize (int width, int height, double durationSeconds, float gainRangeDb)
{
    RidePlotGeometry geometry;
    geometry.bounds = juce::Rectangle<float> ((float) width, (float) height);
    geometry.durationSeconds = durationSeconds;
    geometry.gainRangeDb = gainRangeDb;

    auto panels = geometry.bounds.withTrimmedLeft (leftMargin)
                      .withTrimmedRight (rightMargin)
                      .withTrimmedTop (headerHeight)
                      .withTrimmedBottom (footerHeight);
    // For a height of 600, the margins leave 458 and the gap 444, so the levels get 328.56 pixels
    // and the gains 115.44.
    const auto levelHeight = (panels.getHeight() - panelGap) * levelShare;
    geometry.levelPanel = panels.removeFromTop (levelHeight);
    geometry.gainPanel = panels.withTrimmedTop (panelGap);
    return geometry;
}

float RidePlotGeometry::gainRangeFor (const RideTrace& trace)
{
    float largest = 0.0f;
    for (const auto& p : trace.points)
        largest = std::max (largest, std::abs (p.reading.rideGainDb));

    // Rounds up to a multiple of 6, held between 6 and 24: a largest gain of 7.5 dB gives 12.
    // Without points the range is 6, so yForGain does not divide by zero.
    return juce::jlimit (6.0f, 24.0f, std::ceil (largest / 6.0f) * 6.0f);
}

float RidePlotGeometry::xForTime (double seconds) const noexcept
{
    // Times outside the render stick to the panel's edges, and a zero duration maps to the left
    // edge instead of dividing by zero.
    const auto share = durationSeconds > 0.0 ? juce::jlimit (0.0, 1.0, seconds / durationSeconds) : 0.0;
    return levelPanel.getX() + (float) share * levelPanel.getWidth();
}

float RidePlotGeometry::yForLevel (float db) const noexcept
{
    // Levels outside the scale are drawn on its edge. The top level lands on the panel's top, as y
    // grows downwards.
    const auto clamped = juce::jlimit (levelBottomDb, levelTopDb, db);
    return levelPanel.getY() + (levelTopDb - clamped) / (levelTopDb - levelBottomDb) * levelPanel.getHeight();
}

float RidePlotGeometry::yForGain (float db) const noexcept
{
    const auto clamped = juce::jlimit (-gainRangeDb, gainRangeDb, db);
    // 0 dB sits at the centre; with a range of 12, +6 dB lies a quarter of the panel's height
    // above it.
    return gainPanel.getCentreY() - clamped / gainRangeDb * gainPanel.getHeight() * 0.5f;
}

juce::Image drawRidePlotBody (const RideTrace& trace, int width, int height)
{
    const std::lock_guard<std::mutex> lock (drawingLock());

    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);

    const auto geometry =
        RidePlotGeometry::forSize (width, height, trace.durationSeconds, RidePlotGeometry::gainRangeFor (trace));

    g.fillAll (ridePlotColours::background);
    g.setColour (ridePlotColours::panel);
    g.fillRect (geometry.levelPanel);
    g.fillRect (geometry.gainPanel);

    // Grid lines go down before the traces so that the curves lie on top of them.
    drawLevelAxis (g, geometry);
    drawGainAxis (g, geometry);
    drawTimeAxis (g, geometry);
    drawVerticalTitle (g, "level (dBFS)", geometry.levelPanel);
    drawVerticalTitle (g, "ride gain (dB)", geometry.gainPanel);

    {
        // Clipping keeps thick strokes and the band inside the panel; the clip ends with this
        // scope.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (geometry.levelPanel.toNearestInt());
        drawLearningSpans (g, trace, geometry);
        drawZoneAndTarget (g, trace, geometry);
        strokeTrace (g,
                     tracePath (
                         trace, geometry, [] (const BlockReading& r) { return r.inputLevelSlowDb; }, true),
                     ridePlotColours::input, 2.0f);
        strokeTrace (g,
                     tracePath (
                         trace, geometry, [] (const BlockReading& r) { return r.outputLevelSlowDb; }, true),
                     ridePlotColours::output, 2.5f);
    }

    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (geometry.gainPanel.toNearestInt());
        auto gain = tracePath (
            trace, geometry, [] (const BlockReading& r) { return r.rideGainDb; }, false);

        if (! trace.points.empty())
        {
            // A light fill down to 0 dB makes lift and cut readable at a glance.
            auto area = gain;
            // Closes the shape along the 0 dB line, from the last time back to the first. Working
            // on a copy keeps these edges out of the stroked curve.
            area.lineTo (geometry.xForTime (trace.points.back().timeSeconds), geometry.yForGain (0.0f));
            area.lineTo (geometry.xForTime (trace.points.front().timeSeconds), geometry.yForGain (0.0f));
            area.closeSubPath();
            g.setColour (ridePlotColours::rideGain.withAlpha (0.18f));
            g.fillPath (area);
        }

        strokeTrace (g, gain, ridePlotColours::rideGain, 2.0f);
    }

    // The frames come after the traces and outside the clips, so the curves do not cover them.
    g.setColour (ridePlotColours::grid.darker (0.2f));
    g.drawRect (geometry.levelPanel, 1.0f);
    g.drawRect (geometry.gainPanel, 1.0f);

    if (trace.points.empty())
    {
        g.setColour (ridePlotColours::text);
        g.setFont (plotFont (16.0f));
        g.drawText ("no audio", geometry.levelPanel, juce::Justification::centred);
    }

    return image;
}

void drawRidePlotHeader (juce::Image& image, const RideTrace& trace, const RidePlotLabels& labels)
{
    const std::lock_guard<std::mutex> lock (drawingLock());
    juce::Graphics g (image);
    // Rebuilds the geometry from the image's own size, so title and legend line up with the panels
    // the body drew.
    const auto geometry = RidePlotGeometry::forSize (image.getWidth(), image.getHeight(), trace.durationSeconds,
                                                     RidePlotGeometry::gainRangeFor (trace));

    const auto header =
        geometry.bounds.withTrimmedLeft (leftMargin).withTrimmedRight (rightMargin).withHeight (headerHeight);
    g.setColour (ridePlotColours::text);
    g.setFont (plotFont (17.0f, true));
    // Title and subtitle share one row from 8 to 30 pixels, the detail takes 33 to 53 and the
    // legend 56 to 80, all within the 88 of the header.
    g.drawText (labels.title, header.withHeight (30.0f).withTrimmedTop (8.0f), juce::Justification::centredLeft);
    g.setFont (plotFont (14.0f));
    g.drawText (labels.subtitle, header.withHeight (30.0f).withTrimmedTop (8.0f), juce::Justification::centredRight);
    g.setFont (plotFont (13.0f));
    g.drawText (labels.detail, header.withTrimmedTop (33.0f).withHeight (20.0f), juce::Justification::centredLeft);
    drawLegend (g, trace, header.withTrimmedTop (56.0f).withHeight (24.0f));
}

juce::Image drawRidePlot (const RideTrace& trace, const RidePlotLabels& labels, int width, int height)
{
    // Both calls take the drawing lock themselves and it is not recursive, so it must not be held
    // here.
    auto image = drawRidePlotBody (trace, width, height);
    drawRidePlotHeader (image, trace, labels);
    return image;
}

void writePng (const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream stream (file);

    if (stream.failedToOpen())
        fail (ExitCode::badOutput,
              "cannot write '" + file.getFullPathName() + "': " + stream.getStatus().getErrorMessage());

    const auto written = juce::PNGImageFormat().writeImageToStream (image, stream);
    // Flushing first pushes out buffered bytes, so a disk that fills up late shows in the status
    // check below.
    stream.flush();

    if (! written || stream.getStatus().failed())
        fail (ExitCode::badOutput, "cannot write '" + file.getFullPathName() + "'");
}
} // namespace sornave::render
