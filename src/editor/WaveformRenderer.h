#pragma once

#include "analysis/WaveformSource.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace zantic::waveform
{
/** Draws the waveform of one peak source into a rectangle of a view, one (min, max) point per
    physical pixel of the visible part.

    It registers its view as a viewer of the source (so the source computes peaks), queries the
    source once per change of peaks, detail budget, geometry, time range or pixel scale, and
    otherwise only redraws what it keeps: rectangles that give each physical column of each
    channel one vertical span, at least one physical pixel thick and anti-aliased at its ends;
    or, for results exact to the sample, line paths stroked one physical pixel wide. Either is
    drawn with whatever fill the caller set on the Graphics.

    Owned by its view, message thread only. Given the view's component, it lets go of its viewer
    registration and detail request as soon as the view is hidden or scrolled out of sight.
*/
class Renderer
{
public:
    /** component may be null: the renderer then never notices that its view is hidden, and the
        view calls release itself. */
    explicit Renderer (juce::Component* component = nullptr);
    ~Renderer();

    //==============================================================================
    /** Draws the source over [startSeconds, endSeconds), which area's width spans; area's height
        holds one lane per channel. Nothing is drawn outside clip. An empty visible part releases
        the renderer instead. */
    void paint (juce::Graphics&, Source& source, juce::Rectangle<float> area, juce::Rectangle<float> clip,
                double startSeconds, double endSeconds);

    /** Gives up the viewer registration, the detail request and the cached outlines. */
    void release();

    /** The source (if still alive) loses this renderer as a viewer. */
    void detachViewer();

    //==============================================================================
    bool isAttached() const                                 { return ! viewerLink.expired(); }
    /** Queries made of sources since construction. */
    int getNumQueries() const noexcept                      { return numQueries; }
    juce::int64 getNumPoints() const noexcept               { return numPoints; }
    int getNumChannels() const noexcept                     { return numChannels; }
    bool isStrokingLines() const noexcept                   { return strokeLines; }
    /** The lines of an exact result, one per channel; empty otherwise. */
    const std::vector<juce::Path>& getPaths() const noexcept { return paths; }
    /** The filled spans of a result that is not exact, in the view's coordinates. */
    const std::vector<juce::Rectangle<float>>& getSpans() const noexcept { return spans; }
    const DetailRequestHandle& getDetailHandle() const noexcept { return detailHandle; }

    //==============================================================================
    /** Releases its renderer when the component is hidden, loses its peer or lies wholly
        outside one of its parents. */
    class VisibilityWatcher  : public juce::ComponentMovementWatcher
    {
    public:
        VisibilityWatcher (juce::Component& component, Renderer& owner);

        void componentMovedOrResized (bool wasMoved, bool wasResized) override;
        void componentPeerChanged() override;
        void componentVisibilityChanged() override;

    private:
        void check();

        Renderer& renderer;

        JUCE_DECLARE_NON_COPYABLE (VisibilityWatcher)
    };

private:
    struct CacheKey
    {
        const Source* source = nullptr;
        juce::uint64 changeCounter = 0;
        juce::uint64 detailBudgetCounter = 0;
        juce::Rectangle<float> area, visible;
        double startSeconds = 0.0, endSeconds = 0.0;
        float scale = 0.0f;

        bool operator== (const CacheKey& o) const noexcept
        {
            return source == o.source && changeCounter == o.changeCounter && detailBudgetCounter == o.detailBudgetCounter
                && area == o.area && visible == o.visible && startSeconds == o.startSeconds
                && endSeconds == o.endSeconds && scale == o.scale;
        }
    };

    void rebuild (Source&, const CacheKey&);
    void buildChannelLine (juce::Path&, const std::vector<PeakRange>& points, float left, float width,
                           float centre, float amplitude) const;
    void addChannelSpans (const std::vector<PeakRange>& points, float left, float width, float centre, float amplitude);

    std::weak_ptr<Source::ViewOwner> viewerLink;
    DetailRequestHandle detailHandle;
    CacheKey key;
    std::vector<juce::Path> paths;
    std::vector<juce::Rectangle<float>> spans;
    bool strokeLines = false;
    int numChannels = 0;
    juce::int64 numPoints = 0;
    int numQueries = 0;
    std::unique_ptr<VisibilityWatcher> visibilityWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Renderer)
};
} // namespace zantic::waveform
