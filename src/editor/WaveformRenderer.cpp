/*
 * Draws a source's peaks with one row per channel and keeps the finished geometry between paints.
 * Each paint that has something to draw registers as a viewer if needed, forms a cache key and
 * calls rebuild only when the key differs. Rebuild queries the peaks for the visible part and
 * turns an exact result into stroked lines, any other into filled rectangles. The visibility
 * watcher releases the cache, the detail handle and the registration once the component is hidden
 * or fully clipped, when no paint may come to do it.
 */
#include "editor/WaveformRenderer.h"

#include <array>
#include <cmath>

namespace zantic::waveform
{
// Without a component there is no watcher, so hiding the view releases nothing by itself.
Renderer::Renderer (juce::Component* component)
{
    if (component != nullptr)
        visibilityWatcher = std::make_unique<VisibilityWatcher> (*component, *this);
}

Renderer::~Renderer()
{
    // The watcher goes first so that it cannot call release on a renderer being taken apart.
    visibilityWatcher.reset();
    paths.clear();
    spans.clear();
    detailHandle.release();
    detachViewer();
}

//==============================================================================
void Renderer::release()
{
    detailHandle.release();
    detachViewer();
    // The key is reset together with the geometry; a key left behind could match at the next
    // paint, which would then draw the empty lists.
    key = {};
    paths.clear();
    spans.clear();
    numPoints = 0;
    numChannels = 0;
}

void Renderer::detachViewer()
{
    // Locking the weak link keeps the owner alive for the whole call, and resetting it at once
    // makes a second call do nothing. An expired owner leaves nothing to unregister from.
    const auto owner = viewerLink.lock();
    viewerLink.reset();

    if (owner == nullptr)
        return;

    // The source pointer is read and used under the owner's lock, and may be null by then. The -1
    // pairs with the 1 passed in paint.
    const juce::ScopedLock sl (owner->lock);

    if (auto* source = owner->source)
        source->setViewerState (-1, std::nullopt);
}

//==============================================================================
void Renderer::paint (juce::Graphics& g, Source& source, juce::Rectangle<float> area, juce::Rectangle<float> clip,
                      double startSeconds, double endSeconds)
{
    const auto visible = area.getIntersection (clip);

    // Written as a negated comparison so that NaN times are rejected too. The area's width is
    // checked because rebuild divides by it.
    if (visible.getWidth() <= 0.0f || visible.getHeight() <= 0.0f || ! (endSeconds > startSeconds) || area.getWidth() <= 0.0f)
    {
        release();
        return;
    }

    const auto pixels = visible.getSmallestIntegerContainer();

    // Only this repaint misses the view, so the cache and the registration are kept.
    if (! g.clipRegionIntersects (pixels))
        return;

    // Attaches on the first paint, after a release, and when the source has another owner; the old
    // owner is detached first so that its registration does not linger.
    if (const auto owner = source.getViewOwner().lock(); viewerLink.lock() != owner)
    {
        detachViewer();
        viewerLink = owner;
        source.setViewerState (1, std::nullopt);
    }

    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    const auto state = source.getState();
    // The key holds what the geometry depends on. The clipped area is part of it, so scrolling a
    // parent can cause a rebuild even when the times stay the same.
    const CacheKey newKey { &source, state.changeCounter, state.detailBudgetCounter, area, visible, startSeconds, endSeconds, scale };

    if (! (newKey == key))
        rebuild (source, newKey);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (pixels);

    if (strokeLines)
    {
        // Dividing by the scale keeps the line one physical pixel thick: 0.5 units at scale 2.
        for (const auto& path : paths)
            if (! path.isEmpty() && ! g.isClipEmpty())
                g.strokePath (path, juce::PathStrokeType (1.0f / scale), {});
    }
    else
    {
        // Rectangles, not a path: the software renderer fills each without an edge table, where
        // an outline of thousands of points per row cost ten times as much.
        for (const auto& span : spans)
            g.fillRect (span);
    }
}

void Renderer::rebuild (Source& source, const CacheKey& newKey)
{
    key = newKey;
    paths.clear();
    spans.clear();
    numPoints = 0;
    numChannels = 0;

    const auto& area = key.area;
    const auto& visible = key.visible;
    // Only the visible part is queried, at one point per physical pixel. For an area 400 wide
    // showing 0 to 8 s, a pixel is 0.02 s; if 100 to 300 is visible at scale 2, the query covers 2
    // to 6 s with 400 points.
    const auto secondsPerPixel = (key.endSeconds - key.startSeconds) / area.getWidth();
    const auto n = juce::jmax (1, (int) std::ceil (visible.getWidth() * key.scale));
    const auto ta = (visible.getX() - area.getX()) * secondsPerPixel + key.startSeconds;
    const auto tb = (visible.getRight() - area.getX()) * secondsPerPixel + key.startSeconds;

    const auto result = source.readPeaks (detailHandle, ta, tb, n);
    ++numQueries;

    // The query itself may have reserved detail memory; the next paint must not see that as a change.
    key.changeCounter = result.changeCounter;
    key.detailBudgetCounter = GetDetailMemoryBudget().getChangeCounter();
    strokeLines = result.exact;

    numChannels = (int) result.channels.size();
    numPoints = numChannels > 0 ? (juce::int64) result.channels[0].size() : 0;

    if (numChannels == 0)
        return;

    // Two channels in a height of 100 get rows of 50 with centres at 25 and 75 and an amplitude of
    // 23, which leaves 2 units free at each edge. Rows of 4 or less have amplitude 0 and draw
    // flat.
    const auto channelHeight = area.getHeight() / (float) numChannels;
    const auto half = channelHeight / 2.0f;
    const auto amplitude = juce::jmax (half - 2.0f, 0.0f);
    const auto centreOf = [&] (int c) { return area.getY() + (float) c * channelHeight + half; };

    if (strokeLines)
    {
        paths.resize ((size_t) numChannels);

        for (int c = 0; c < numChannels; ++c)
            buildChannelLine (paths[(size_t) c], result.channels[(size_t) c], visible.getX(), visible.getWidth(), centreOf (c), amplitude);

        return;
    }

    // A starting size, not a limit: a column in a group can add two end pieces besides the shared
    // rectangle.
    spans.reserve ((size_t) (numChannels * numPoints));

    for (int c = 0; c < numChannels; ++c)
        addChannelSpans (result.channels[(size_t) c], visible.getX(), visible.getWidth(), centreOf (c), amplitude);
}

// Uses only each point's max, placed at the left edge of its column. Empty points break the line,
// so data, data, empty, data gives two sub-paths.
void Renderer::buildChannelLine (juce::Path& path, const std::vector<PeakRange>& points, float left, float width,
                                 float centre, float amplitude) const
{
    const auto m = (int) points.size();

    if (m == 0)
        return;

    const auto w = width / (float) m;
    const auto x = [left, w] (int k) { return left + (float) k * w; };
    const auto yOf = [centre, amplitude] (float v) { return centre - juce::jlimit (-1.0f, 1.0f, v) * amplitude; };

    path.preallocateSpace (3 * (m + 8));

    for (int i = 0; i < m;)
    {
        if (points[(size_t) i].isEmpty())
        {
            ++i;
            continue;
        }

        path.startNewSubPath (x (i), yOf (points[(size_t) i].max));
        auto e = i + 1;

        for (; e < m && ! points[(size_t) e].isEmpty(); ++e)
            path.lineTo (x (e), yOf (points[(size_t) e].max));

        i = e;
    }
}

// Works in three passes: each column's own extent, that extent widened towards its neighbours,
// then rectangles for groups of columns. y grows downwards, so a point's max gives the start of
// its range and its min the end.
void Renderer::addChannelSpans (const std::vector<PeakRange>& points, float left, float width, float centre, float amplitude)
{
    const auto m = (int) points.size();

    if (m == 0)
        return;

    const auto w = width / (float) m;
    const auto x = [left, w] (int k) { return left + (float) k * w; };
    const auto yOf = [centre, amplitude] (float v) { return centre - juce::jlimit (-1.0f, 1.0f, v) * amplitude; };
    const auto scale = key.scale;
    const auto halfPixel = 0.5f / scale;

    // A silent stretch still shows one physical pixel; an empty range marks a point without data.
    std::vector<juce::Range<float>> own ((size_t) m), reach ((size_t) m);

    for (int k = 0; k < m; ++k)
    {
        const auto& point = points[(size_t) k];

        if (point.isEmpty())
            continue;

        // Widening about the middle gives a silent point at y 50 and scale 2 the range 49.75 to
        // 50.25.
        const auto yMax = yOf (point.max), yMin = yOf (point.min), mid = (yMin + yMax) / 2.0f;
        own[(size_t) k] = { juce::jmin (yMax, mid - halfPixel), juce::jmax (yMin, mid + halfPixel) };
    }

    // Each column also reaches halfway to its neighbours' ends, so that steep stretches stay one
    // connected trace, as an outline through the columns' centres would draw them.
    for (int k = 0; k < m; ++k)
    {
        const auto self = own[(size_t) k];
        auto span = self;

        if (span.isEmpty())
            continue;

        for (auto n : { k - 1, k + 1 })
        {
            if (n < 0 || n >= m || own[(size_t) n].isEmpty())
                continue;

            // Columns of 10 to 20 and 40 to 60 have the averages 25 and 40, so they become 10 to
            // 40 and 25 to 60 and overlap. The neighbour's own extent is used, not its widened
            // one, so a peak does not spread further along the row.
            span = span.getUnionWith ({ (self.getStart() + own[(size_t) n].getStart()) / 2.0f,
                                        (self.getEnd() + own[(size_t) n].getEnd()) / 2.0f });
        }

        reach[(size_t) k] = span;
    }

    // A mergeable piece extends the last rectangle if it starts exactly where that one ends and
    // covers the same rows, so flat stretches collapse into one. A mismatch only adds another
    // rectangle.
    const auto addSpan = [this] (float from, float to, juce::Range<float> rows, bool mergeable)
    {
        if (mergeable && ! spans.empty() && spans.back().getRight() == from
            && spans.back().getY() == rows.getStart() && spans.back().getBottom() == rows.getEnd())
            spans.back().setRight (to);
        else
            spans.emplace_back (from, rows.getStart(), to - from, rows.getLength());
    };

    // Whole physical rows that every column of a group covers become one rectangle, so most
    // pixels are filled a row at a time; only the columns' ragged ends are filled one column
    // at a time. At fractional scales pieces would meet inside a pixel, so columns stay whole.
    constexpr int groupSize = 16;
    const auto wholeRows = scale == std::round (scale);
    // Both round inwards, so the shared rows stay inside the column: at scale 2, 10.3 to 14.9
    // becomes 10.5 to 14.5.
    const auto rowAbove = [scale] (float y) { return std::ceil (y * scale) / scale; };
    const auto rowBelow = [scale] (float y) { return std::floor (y * scale) / scale; };
    std::array<juce::Range<float>, groupSize> group;

    for (int i = 0; i < m;)
    {
        // Points without data leave gaps.
        if (reach[(size_t) i].isEmpty())
        {
            ++i;
            continue;
        }

        auto e = i;

        // Column i is known to have data, so a group holds at least one column and the outer loop
        // advances.
        while (e < m && e - i < groupSize && ! reach[(size_t) e].isEmpty())
        {
            group[(size_t) (e - i)] = reach[(size_t) e];
            ++e;
        }

        // Intersects the columns' whole rows. juce::Range does not let its end fall before its
        // start, so columns without a common row give length 0 and fail the test below.
        auto core = juce::Range<float> (rowAbove (group[0].getStart()), rowBelow (group[0].getEnd()));

        for (auto k = i + 1; k < e; ++k)
            core = { juce::jmax (core.getStart(), rowAbove (group[(size_t) (k - i)].getStart())),
                     juce::jmin (core.getEnd(), rowBelow (group[(size_t) (k - i)].getEnd())) };

        if (! wholeRows || e - i < 2 || core.getLength() * scale < 2.0f)
        {
            for (auto k = i; k < e; ++k)
                addSpan (x (k), x (k + 1), group[(size_t) (k - i)], true);
        }
        else
        {
            // At scale 1, columns of 10 to 30, 12 to 28 and 11 to 29 share 12 to 28. That is one
            // rectangle, plus two end pieces each for the first and third columns and none for the
            // second.
            addSpan (x (i), x (e), core, false);

            for (auto k = i; k < e; ++k)
            {
                const auto& span = group[(size_t) (k - i)];

                if (span.getStart() < core.getStart())
                    addSpan (x (k), x (k + 1), { span.getStart(), core.getStart() }, false);

                if (span.getEnd() > core.getEnd())
                    addSpan (x (k), x (k + 1), { core.getEnd(), span.getEnd() }, false);
            }
        }

        i = e;
    }
}

//==============================================================================
Renderer::VisibilityWatcher::VisibilityWatcher (juce::Component& component, Renderer& owner)
    : juce::ComponentMovementWatcher (&component),
      renderer (owner)
{
}

// juce::ComponentMovementWatcher also reports moves of parent components, so scrolling a container
// reaches this check.
void Renderer::VisibilityWatcher::componentMovedOrResized (bool, bool)   { check(); }
void Renderer::VisibilityWatcher::componentPeerChanged()                 { check(); }
void Renderer::VisibilityWatcher::componentVisibilityChanged()           { check(); }

// Only releases; a view that becomes visible again is registered and rebuilt by its next paint.
void Renderer::VisibilityWatcher::check()
{
    auto* component = getComponent();

    if (component == nullptr || ! component->isShowing())
    {
        renderer.release();
        return;
    }

    auto visible = component->getLocalBounds();

    // The bounds are carried up through each parent and cut to it. A component at y 500 to 600 in
    // a parent 300 high leaves nothing, so it is released although it still counts as showing.
    for (auto* child = component; auto* parent = child->getParentComponent(); child = parent)
    {
        visible = parent->getLocalArea (child, visible).getIntersection (parent->getLocalBounds());

        if (visible.getWidth() <= 0 || visible.getHeight() <= 0)
        {
            renderer.release();
            return;
        }
    }
}
} // namespace zantic::waveform
