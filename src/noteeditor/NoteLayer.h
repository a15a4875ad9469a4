#pragma once

#include "analysis/APitchActivationsToNotes.h"
#include "analysis/ViewableLayer.h"
#include "model/Block2d.h"
#include "model/NoteEventList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class NoteEditor;
class PitchModel;
class SongDataModel;

/** The editable layer of one analysed region in the note editor: shows the region's notes on the
    editor's time and row grid, keeps the note selection and the drag state of the mouse tools,
    and shares the region's NoteEventList with the note model.

    Note times are source seconds; timeOffset (song start minus source start) places them on the
    song's time line. Message thread only; the list is changed only through its own operations,
    which take its spin lock. Owned through std::shared_ptr by the note editor.
*/
class NoteLayer  : public ViewableLayer
{
public:
    NoteLayer (juce::String name, juce::uint32 colour, std::shared_ptr<APitchActivationsToNotes> decoder,
               int groupIndex, NoteEditor* editor, SongDataModel* songModel, PitchModel* pitchModel,
               juce::UndoManager* undoManager);
    ~NoteLayer() override;

    //==============================================================================
    /** The region's note colour. A very bright colour is darkened; the selected and outline
        colours are derived from it. */
    void setColour (juce::uint32 argb) override;
    /** Writes a decoder setting: 1, 2, 5 its float parameters, 3 its minimum length in
        milliseconds, 7 the pitch-curve flag. True when the stored value changed. */
    bool setParameter (int id, float value, std::string text) override;
    void setSongRange (double start, double end) override;
    void setSourceRange (double start, double end) override;
    /** The region moved on the time line: new song range, selection dropped. */
    void changeSongRange (double start, double end) override;
    /** The region plays another part of its source: new source range, selection dropped. */
    void changeSourceRange (double start, double end) override;

    //==============================================================================
    /** Takes the region's (shared) list; empties the selection and the editor's undo history. */
    void SetNotes (std::shared_ptr<NoteEventList> list);
    std::shared_ptr<NoteEventList> GetNotes() const             { return notes; }
    void SetDrumMode (bool isDrum);
    bool IsDrumLayer() const noexcept                           { return isDrumLayer; }
    void SetEditingEnabled (bool shouldEdit) noexcept           { editingEnabled = shouldEdit; }
    bool IsEditingEnabled() const noexcept                      { return editingEnabled; }
    /** 0 Smart, 1 Split, 2 Delete; a drum layer has no Split tool and takes Smart instead. */
    void SetTool (int toolId);
    int GetTool() const noexcept                                { return toolId; }
    void SetDecoder (std::shared_ptr<APitchActivationsToNotes> newDecoder);
    std::shared_ptr<APitchActivationsToNotes> GetDecoder() const   { return decoder; }
    void SetActivations (const std::map<std::string, std::shared_ptr<Block2d>>& activations);
    void SetFillNotes (bool fill) noexcept                      { fillNotes = fill; }
    bool GetFillNotes() const noexcept                          { return fillNotes; }
    void SetGroupIndexText (const juce::String& text)           { groupIndexText = text; }
    const juce::String& GetGroupIndexText() const noexcept      { return groupIndexText; }
    void SetReplaying (bool isReplaying) noexcept               { replaying = isReplaying; }
    float GetTimeOffset() const noexcept                        { return timeOffset; }
    juce::Colour GetSelectedColour() const noexcept             { return selectedColour; }
    juce::Colour GetOutlineColour() const noexcept              { return outlineColour; }

    //==============================================================================
    /** Drum lanes are shown: a drum layer in the editor's compact drum mode. */
    bool IsCompactDrumMode() const;
    /** In compact drum mode a note outside the nine lanes is hidden: never hit, selected or drawn. */
    bool IsHiddenInCompactMode (const NoteEvent&) const;

    struct RowGeometry
    {
        bool compact = false;
        double rowUnits = 9.0;
        float rowHeight = 0.0f;   // pixels
        float markerHalf = 0.0f;  // half the drum marker's height, pixels
    };

    RowGeometry GetRowGeometry() const;
    /** Top of the note's row on the note axis; negative when it has no row. */
    double RowTopOf (int midiNote, const RowGeometry&) const;

    //==============================================================================
    // Selection, kept in list order
    const std::vector<NoteEvent*>& GetSelection() const noexcept   { return selection; }
    int GetSelectionCount() const noexcept                         { return (int) selection.size(); }
    bool HasSelection() const noexcept                             { return ! selection.empty(); }
    bool IsSelected (const NoteEvent*) const;

    void Select (NoteEvent*, bool notify);
    void Deselect (NoteEvent*, bool notify);
    void SelectOnly (NoteEvent*);
    void ClearSelection();
    void AddToSelection (const std::vector<NoteEvent*>&, bool repaint);
    void SelectAll();
    /** Adds every note of the row under the point (editor pixels) to the selection. */
    void SelectRow (juce::Point<float>);
    void DropHiddenFromSelection();
    void NotifySelectionChanged();
    /** After undo or redo: forgets the drag state and hidden selected notes. */
    bool RefreshAfterListChange();

    //==============================================================================
    /** The note under a point of the editor, selected notes first; null when none. */
    NoteEvent* HitTest (juce::Point<float>) const;
    /** Notes inside a rectangle of editor pixels, in list order. */
    std::vector<NoteEvent*> NotesInRectangle (juce::Rectangle<float>) const;

    //==============================================================================
    /** Mouse and keys of the editor while this layer is active; the tools answer them. */
    bool MouseMove (const juce::MouseEvent&);
    bool MouseDown (const juce::MouseEvent&);
    bool MouseDrag (const juce::MouseEvent&);
    bool MouseUp (const juce::MouseEvent&);
    bool KeyPressed (const juce::KeyPress&);

    //==============================================================================
    /** A mouse tool's gesture in progress, kept by the layer so that painting can show it. */
    struct DragState
    {
        enum Mode { none = 0, move = 1, start = 2, end = 3, lasso = 4, velocity = 5 };

        float newNoteLength = 0.0f;
        int dragMode = none;
        NoteEvent* hitNote = nullptr;
        juce::ModifierKeys modifiersAtPress;
        juce::Rectangle<float> lassoRect;
        juce::Point<float> pressPosition;
        std::vector<NoteEvent> dragSnapshot;
        int hitIndex = -1;
        double lastTimeDelta = 0.0;
        int lastRowDelta = 0;
        bool deltaApplied = false, hitWasSelected = false, createdNote = false;
        bool dragging = false, lassoActive = false;
    };

    DragState& GetDragState() noexcept                 { return drag; }
    const DragState& GetDragState() const noexcept     { return drag; }

    //==============================================================================
    /** Draws the visible notes, the selection on top and the lasso. dimmed: not the active layer. */
    void Paint (juce::Graphics&, bool dimmed);

    /** Timeline seconds at an x of the editor. */
    double TimeAtX (float x) const;

private:
    NoteEditor* noteEditor;         // not owned
    SongDataModel* songModel;       // not owned
    PitchModel* pitchModel;         // not owned
    juce::UndoManager* undoManager; // not owned; may be null

    float timeOffset = 0.0f;
    bool editingEnabled = false;
    bool isDrumLayer = false;
    std::vector<NoteEvent*> selection;
    juce::String groupIndexText;
    bool fillNotes = true;
    juce::Colour selectedColour, outlineColour;
    float defaultVelocity = 0.75f;
    double snapTolerance = 0.01;
    DragState drag;
    bool replaying = false;
    uint32_t lastListStamp = 0;
    int toolId = 0;

    juce::Path unitTriangle, markerPath;
    float markerSize = -1.0f;

    std::shared_ptr<NoteEventList> notes;
    std::map<std::string, std::shared_ptr<Block2d>> activations;
    std::shared_ptr<APitchActivationsToNotes> decoder;

    /** Drum markers drawn once per colour and marker size, then blitted: filling a path per note
        costs too much with the software renderer once a view holds a thousand notes. */
    struct MarkerCache
    {
        float half = -1.0f;
        std::map<uint64_t, juce::Image> images;
    };

    MarkerCache markerCache;
    juce::Colour gradientLow, gradientHigh;   // the editor's, read once per paint

    void recomputeTimeOffset() noexcept;
    void repaintEditor();
    void insertSorted (NoteEvent*);
    std::vector<NoteEvent*> candidatesFromList (double lowerSeconds, double upperSeconds) const;

    // painting
    void paintNote (juce::Graphics&, const NoteEvent&, const RowGeometry&, const juce::PathStrokeType&,
                    bool selected, bool dimmed);
    void paintLasso (juce::Graphics&);
    const juce::Image& markerImage (juce::Colour body, bool rimmed, float half);
    juce::Colour velocityColour (float velocity) const;

    JUCE_LEAK_DETECTOR (NoteLayer)
};
