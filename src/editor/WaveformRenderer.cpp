#include "editor/WaveformRenderer.h"

#include <cmath>

namespace zantic::waveform
{
Renderer::Renderer (juce::Component* component)
{
    if (component != nullptr)
        visibilityWatcher = std::make_unique<VisibilityWatcher> (*component, *this);
}

Renderer::~Renderer()
{
    visibilityWatcher.reset();
    paths.clear();
    detailHandle.release();
    detachViewer();
}

//==============================================================================
void Renderer::release()
{
    detailHandle.release();
    detachViewer();
    key = {};
    paths.clear();
    numPoints = 0;
}

void Renderer::detachViewer()
{
    const auto owner = viewerLink.lock();
    viewerLink.reset();

    if (owner == nullptr)
        return;

    const juce::ScopedLock sl (owner->lock);

    if (auto* source = owner->source)
        source->setViewerState (-1, std::nullopt);
}

//==============================================================================
void Renderer::paint (juce::Graphics& g, Source& source, juce::Rectangle<float> area, juce::Rectangle<float> clip,
                      double startSeconds, double endSeconds)
{
    const auto visible = area.getIntersection (clip);

    if (visible.getWidth() <= 0.0f || visible.getHeight() <= 0.0f || ! (endSeconds > startSeconds) || area.getWidth() <= 0.0f)
    {
        release();
        return;
    }

    const auto pixels = visible.getSmallestIntegerContainer();

    if (! g.clipRegionIntersects (pixels))
        return;

    if (const auto owner = source.getViewOwner().lock(); viewerLink.lock() != owner)
    {
        detachViewer();
        viewerLink = owner;
        source.setViewerState (1, std::nullopt);
    }

    const auto scale = juce::jmax (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    const auto state = source.getState();
    const CacheKey newKey { &source, state.changeCounter, state.detailBudgetCounter, area, visible, startSeconds, endSeconds, scale };

    if (! (newKey == key))
        rebuildPaths (source, newKey);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (pixels);

    for (const auto& path : paths)
    {
        if (strokeLines)
        {
            if (! path.isEmpty() && ! g.isClipEmpty())
                g.strokePath (path, juce::PathStrokeType (1.0f / scale), {});
        }
        else
        {
            g.fillPath (path);
        }
    }
}

void Renderer::rebuildPaths (Source& source, const CacheKey& newKey)
{
    key = newKey;
    paths.clear();
    numPoints = 0;

    const auto& area = key.area;
    const auto& visible = key.visible;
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

    const auto numChannels = (int) result.channels.size();
    numPoints = numChannels > 0 ? (juce::int64) result.channels[0].size() : 0;
    paths.resize ((size_t) numChannels);

    if (numChannels == 0)
        return;

    const auto channelHeight = area.getHeight() / (float) numChannels;
    const auto half = channelHeight / 2.0f;
    const auto amplitude = juce::jmax (half - 2.0f, 0.0f);

    for (int c = 0; c < numChannels; ++c)
        buildChannelPath (paths[(size_t) c], result.channels[(size_t) c], visible.getX(), visible.getWidth(),
                          area.getY() + (float) c * channelHeight + half, amplitude, key.scale);
}

void Renderer::buildChannelPath (juce::Path& path, const std::vector<PeakRange>& points, float left, float width,
                                 float centre, float amplitude, float scale) const
{
    const auto m = (int) points.size();

    if (m == 0)
        return;

    const auto w = width / (float) m;
    const auto x = [left, w] (int k) { return left + (float) k * w; };
    const auto yOf = [centre, amplitude] (float v) { return centre - juce::jlimit (-1.0f, 1.0f, v) * amplitude; };
    const auto halfPixel = 0.5f / scale;

    // A silent stretch still shows one physical pixel; points without data leave gaps.
    const auto top = [&] (int k)
    {
        const auto yMax = yOf (points[(size_t) k].max), yMin = yOf (points[(size_t) k].min);
        return juce::jmin (yMax, (yMin + yMax) / 2.0f - halfPixel);
    };
    const auto bottom = [&] (int k)
    {
        const auto yMax = yOf (points[(size_t) k].max), yMin = yOf (points[(size_t) k].min);
        return juce::jmax (yMin, (yMin + yMax) / 2.0f + halfPixel);
    };

    path.preallocateSpace (3 * (2 * m + 8));

    for (int i = 0; i < m;)
    {
        if (points[(size_t) i].isEmpty())
        {
            ++i;
            continue;
        }

        auto e = i + 1;

        while (e < m && ! points[(size_t) e].isEmpty())
            ++e;

        if (strokeLines)
        {
            path.startNewSubPath (x (i), yOf (points[(size_t) i].max));

            for (auto k = i + 1; k < e; ++k)
                path.lineTo (x (k), yOf (points[(size_t) k].max));
        }
        else
        {
            path.startNewSubPath (x (i), top (i));

            for (auto k = i; k < e; ++k)
                path.lineTo (x (k) + w / 2.0f, top (k));

            path.lineTo (x (e), top (e - 1));
            path.lineTo (x (e), bottom (e - 1));

            for (auto k = e - 1; k >= i; --k)
                path.lineTo (x (k) + w / 2.0f, bottom (k));

            path.lineTo (x (i), bottom (i));
            path.closeSubPath();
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

void Renderer::VisibilityWatcher::componentMovedOrResized (bool, bool)   { check(); }
void Renderer::VisibilityWatcher::componentPeerChanged()                 { check(); }
void Renderer::VisibilityWatcher::componentVisibilityChanged()           { check(); }

void Renderer::VisibilityWatcher::check()
{
    auto* component = getComponent();

    if (component == nullptr || ! component->isShowing())
    {
        renderer.release();
        return;
    }

    auto visible = component->getLocalBounds();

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
