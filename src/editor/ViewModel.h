#pragma once


#include <juce_gui_basics/juce_gui_basics.h>

class PlayHeadState;

/** What an editor view shows: the song's time range, the visible time window and its zoom, the
    note axis with its visible part, the user's and the host's time selections, and how the
    window follows the playhead.

    One per editor view, owned by it. The workspace, scrollbars, overlays, rulers, lanes and the
    note editor hold a plain pointer or reference, write it through the setters and listen to it.
    Every setter compares first: an unchanged value stores nothing and calls no listener.
    Message thread only; listeners are called synchronously from the setter.

    Times are seconds of song time. Every time-aligned component maps them to pixels with
    TimeToX and XToTime, so they all agree.
*/
class ViewModel
{
public:
    /** The playhead state gives the playhead time (zoom anchor, following) and the host's loop;
        it may be null (anchor 0, no loop). Not owned; it must outlive the model. */
    explicit ViewModel (PlayHeadState* playHeadState);
    ~ViewModel();

    //==============================================================================
    /** The central setter of the visible window, repaired before it is stored:
        - a non-finite start counts as 0 and a non-finite end as the song's end;
        - a window shorter than 10 ms is lengthened to 10 ms;
        - a window starting before 0 is moved right, keeping its length;
        - on a song of 3 s or more the window is cut at the song's end (keeping at least 10 ms);
          shorter songs may be overshot.
        The zoom follows the window's share of the song even when the window does not change. */
    void SetVisibleRange (const juce::Range<double>& rangeSeconds);
    void SetVisibleRange (double startSeconds, double endSeconds);

    /** Scrolls, keeping the visible length, clamped into the song. Non-finite starts are ignored. */
    void SetVisibleStart (double startSeconds);
    void ScrollLeft();
    void ScrollRight();

    /** Zooms around the anchor that zoomAnchor chooses. zoom is the visible share of the song,
        clamped to [GetMinZoom, GetMaxZoom]; NaN is ignored. */
    void SetZoom (double zoom);
    /** Zooms so that the anchor time keeps its relative place in the window (the centre of an
        empty window); a window that would pass the end of a song of 3 s or more slides back
        instead, keeping the zoomed length. Does nothing while the song ends at 0 or before. */
    void ZoomAround (double zoom, double anchorSeconds);
    void ZoomIn();
    void ZoomOut();

    /** Non-finite bounds count as 0. The visible window is not adjusted. */
    void SetSongRange (const juce::Range<double>& rangeSeconds);
    void SetNoteAxisLength (double length);
    /** Stored as given. */
    void SetVisibleNoteRange (const juce::Range<double>& range);
    void SetTimeSelection (const juce::Range<float>& rangeSeconds);
    void SetDawSelection (const juce::Range<float>& rangeSeconds);

    /** Keeps the playhead in view as followMode says. The note editor calls it while the
        playhead moves and no gesture is in progress (GetInteractionCount() == 0). */
    void FollowPlayhead (double timeSeconds);

    //==============================================================================
    const juce::Range<double>& GetSongRange() const noexcept           { return songRange; }
    const juce::Range<double>& GetVisibleRange() const noexcept        { return visibleRange; }
    double GetVisibleStart() const noexcept                            { return visibleRange.getStart(); }
    /** The length of the window as last set; 0 until the first window is set. */
    double GetVisibleLength() const noexcept                           { return visibleLength; }
    double GetNoteAxisLength() const noexcept                          { return noteAxisLength; }
    const juce::Range<double>& GetVisibleNoteRange() const noexcept    { return visibleNoteRange; }
    double GetZoom() const noexcept                                    { return zoom; }
    double GetMinZoom() const noexcept                                 { return minZoom; }
    double GetMaxZoom() const noexcept                                 { return maxZoom; }
    const juce::Range<float>& GetTimeSelection() const noexcept        { return timeSelection; }
    const juce::Range<float>& GetDawSelection() const noexcept         { return dawSelection; }
    PlayHeadState* GetPlayHeadState() const noexcept                   { return playHead; }

    /** 0 no following, 1 page, 2 continuous. */
    enum FollowMode { followOff = 0, followPage = 1, followContinuous = 2 };
    int GetFollowMode() const noexcept                                 { return followMode; }
    void SetFollowMode (int mode) noexcept                             { followMode = mode; }

    /** 0 playhead, 1 window start, 2 window centre; any other value anchors at time 0. */
    enum ZoomAnchor { anchorPlayhead = 0, anchorWindowStart = 1, anchorWindowCentre = 2 };
    int GetZoomAnchor() const noexcept                                 { return zoomAnchor; }
    void SetZoomAnchor (int anchor) noexcept                           { zoomAnchor = anchor; }

    /** What the wheel does in the note editor (settings "MouseWheelAction": 0 zoom, 1 scroll). */
    int GetMouseWheelAction() const noexcept                           { return mouseWheelAction; }
    void SetMouseWheelAction (int action) noexcept                     { mouseWheelAction = action; }

    double GetPageLead() const noexcept                                { return pageLead; }
    double GetPageEdge() const noexcept                                { return pageEdge; }
    float GetContinuousPosition() const noexcept                       { return continuousPosition; }

    //==============================================================================
    /** x of a time in a component of the given width showing the visible window; 0 while the
        visible length is not positive. */
    double TimeToX (double timeSeconds, double widthPixels) const noexcept;
    /** Time under an x in a component of the given width; 0 while the width is not positive. */
    double XToTime (double x, double widthPixels) const noexcept;

    //==============================================================================
    /** Pointer gestures in progress that move the view; the playhead is not followed while it
        is above 0. Components raise it through an InteractionHold, never by hand. */
    int GetInteractionCount() const noexcept                           { return interactionCount; }

    /** One component's share of the interaction count: raised at most once per press and
        lowered exactly once: on the component's mouse-up, when the component is hidden,
        disabled or taken out of its parent, on release(), or when the hold goes. So a release
        that never arrives (the mouse taken by a popup, the component deleted mid-press) cannot
        keep the count raised. A member of the pressed component; the model must outlive it. */
    class InteractionHold  : private juce::MouseListener,
                             private juce::ComponentListener
    {
    public:
        InteractionHold (ViewModel& model, juce::Component& pressedComponent);
        ~InteractionHold() override;

        void hold() noexcept;
        void release() noexcept;
        bool isHeld() const noexcept        { return held; }

    private:
        ViewModel& viewModel;
        juce::Component::SafePointer<juce::Component> component;
        bool held = false;

        void releaseUnlessPressable();
        void mouseUp (const juce::MouseEvent&) override                 { release(); }
        void componentVisibilityChanged (juce::Component&) override      { releaseUnlessPressable(); }
        void componentEnablementChanged (juce::Component&) override      { releaseUnlessPressable(); }
        void componentParentHierarchyChanged (juce::Component&) override { releaseUnlessPressable(); }
        void componentBeingDeleted (juce::Component&) override           { release(); }

        JUCE_DECLARE_NON_COPYABLE (InteractionHold)
    };

    //==============================================================================
    /** Called synchronously on the message thread by the setter that changed the value. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void visibleRangeChanged (const juce::Range<double>& /*visibleRangeSeconds*/) {}
        virtual void songRangeChanged (const juce::Range<double>& /*songRangeSeconds*/) {}
        virtual void timeSelectionChanged (const juce::Range<float>& /*timeSelectionSeconds*/) {}
        virtual void dawSelectionChanged (const juce::Range<float>& /*dawSelectionSeconds*/) {}
        /** Never sent by the model; kept so the callbacks keep their places. */
        virtual void reservedViewNotice5() {}
        virtual void noteAxisLengthChanged (double /*noteAxisLength*/) {}
        virtual void visibleNoteRangeChanged (const juce::Range<double>& /*visibleNoteRange*/) {}
    };

    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

private:
    PlayHeadState* playHead;   // not owned; may be null
    juce::Range<double> songRange, visibleRange;
    double noteAxisLength = 0.0;
    juce::Range<double> visibleNoteRange;
    double zoom = 1.0;
    double visibleLength = 0.0;
    const double minZoom = 0.003, maxZoom = 1.0;
    juce::Range<float> timeSelection, dawSelection;
    int followMode = followPage;
    int zoomAnchor = anchorWindowCentre;
    int mouseWheelAction = 1;
    int interactionCount = 0;
    const double pageLead = (double) 0.1f;
    const double pageEdge = (double) 0.9f;
    const float continuousPosition = 0.5f;
    juce::ListenerList<Listener> listeners;

    double clampZoom (double z) const noexcept;
    double getZoomAnchorTime() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewModel)
};
