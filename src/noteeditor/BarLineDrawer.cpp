/*
 * Turns the song's grid lines into filled rectangles one pixel wide. UpdateColours prepares three
 * strengths of the time axis's line colour; DrawBarLines then asks the song model for the lines in
 * the area's time range, takes one thinning factor from the first two bar starts, and divides the
 * space between neighbouring bars evenly. The listener callbacks just repaint the target, so range
 * and grid are read afresh at each paint.
 */
#include "noteeditor/BarLineDrawer.h"

#include "lookandfeel/ZanticLookAndFeel.h"

#include <cmath>

namespace
{
constexpr double minimumCellPixels = 12.0;
constexpr double beatsWithoutGrid = 4.0;

juce::Colour withScaledAlpha (juce::Colour c, double factor)
{
    // An opaque 255 scaled by 0.32 gives 81.6, rounded to 82; the cap keeps a factor above 1 from
    // wrapping in the 8-bit cast.
    const auto a = (int) std::nearbyint (c.getAlpha() * factor);
    return c.withAlpha ((juce::uint8) std::min (a, 255));
}
} // namespace

BarLineDrawer::BarLineDrawer (juce::Component& targetComponent, juce::Component* timeAxisComponent, ViewModel& model,
                              PlayHeadState& playHead, SongDataModel& song)
    : target (targetComponent),
      timeAxis (timeAxisComponent != nullptr ? *timeAxisComponent : targetComponent),
      viewModel (model), playHeadState (playHead), songModel (song)
{
    viewModel.addListener (this);
    playHeadState.addListener (this);
    songModel.addListener (this);
    UpdateColours();
}

BarLineDrawer::~BarLineDrawer()
{
    songModel.removeListener (this);
    playHeadState.removeListener (this);
    viewModel.removeListener (this);
}

void BarLineDrawer::UpdateColours()
{
    const auto c = timeAxis.findColour (ZanticLookAndFeel::gridLineColourId);
    barColour = withScaledAlpha (c, 0.95);
    beatColour = withScaledAlpha (c, 0.6);
    subdivisionColour = withScaledAlpha (c, 0.32);
}

double BarLineDrawer::gridBeats() const
{
    const auto grid = songModel.GetGridLengthBeats();

    // An unusable length must not reach the divisions by grid in thinningFactor and DrawBarLines.
    // The fallback of 4 makes a four-beat bar a single cell, so no lines are drawn inside it.
    if (! songModel.IsSnapEnabled() || ! grid.has_value() || ! std::isfinite (*grid) || *grid <= 0.0)
        return beatsWithoutGrid;

    return *grid;
}

// With 4 beats, a grid of 0.25 and a bar 100 px wide, 16 cells would be 6.25 px each; one halving
// gives 8 cells of 12.5 px and a factor of 2. Stopping at one cell ends the loop even for a bar of
// no width.
int BarLineDrawer::thinningFactor (int beatsInBar, double grid, double barWidthPixels)
{
    auto cells = std::max ((int) std::nearbyint (beatsInBar / grid), 1);
    auto factor = 1;

    while (cells > 1 && barWidthPixels / cells < minimumCellPixels)
    {
        cells /= 2;
        factor *= 2;
    }

    return factor;
}

void BarLineDrawer::DrawBarLines (juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto axisWidth = (double) timeAxis.getWidth();
    const auto targetWidth = (double) target.getWidth();
    const auto length = viewModel.GetVisibleLength();
    const auto visibleStart = viewModel.GetVisibleStart();

    // The negated form also returns for a NaN length, before it becomes a divisor.
    if (! (axisWidth > 0.0 && targetWidth > 0.0 && length > 0.0 && std::isfinite (length)))
        return;

    const auto start = area.getX() * length / axisWidth + visibleStart;
    const auto end = area.getRight() * length / axisWidth + visibleStart;

    songModel.GetGridLines (start, end, true, true, lines);

    const auto grid = gridBeats();
    const auto offset = targetWidth * start / length - area.getX();
    // Positions are taken relative to the area's start before they become floats, so times far
    // into a long song keep their sub-pixel places.
    const auto xOf = [&] (double t) { return axisWidth * t / length - offset; };

    const GridLine* first = nullptr;
    const GridLine* second = nullptr;

    for (const auto& line : lines)
    {
        if (line.beat != 1)
            continue;

        if (first == nullptr)
            first = &line;
        else if (second == nullptr)
            second = &line;
    }

    // The factor from the first two bars serves the whole range, so neighbouring bars are thinned
    // alike; with fewer than two bar starts it stays 1.
    auto factor = 1;

    if (first != nullptr && second != nullptr)
        factor = thinningFactor (first->beatsPerBar, grid, targetWidth * (second->time - first->time) / length);

    const auto top = (float) area.getY() + 1.0f;
    const auto height = (float) area.getHeight();
    const GridLine* previous = nullptr;

    for (const auto& line : lines)
    {
        if (line.beat != 1)
            continue;

        const auto x = xOf (line.time);
        g.setColour (barColour);
        g.fillRect (juce::Rectangle<float> ((float) x - 0.5f, top, 1.0f, height));

        if (previous != nullptr)
        {
            const auto beats = previous->beatsPerBar;
            const auto n = (int) std::nearbyint (beats / grid) / factor;
            const auto xp = xOf (previous->time);

            for (int k = 1; k < n; ++k)
            {
                // With n 8 and 4 beats, n / beats is 2: odd k are subdivisions, even k are beats.
                // The tests before it keep the divisor and the remainder's right side from being
                // zero.
                const auto subdivision = n > beats && beats > 0 && k % (n / beats) != 0;
                g.setColour (subdivision ? subdivisionColour : beatColour);
                g.fillRect (juce::Rectangle<float> ((float) (xp + k * (x - xp) / n) - 0.5f, top, 1.0f, height));
            }
        }

        previous = &line;
    }
}
