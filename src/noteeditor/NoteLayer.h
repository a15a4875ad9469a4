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

class IMouseTool;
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
        enum Mode { none = 0, add = 1, move = 2, start = 3, end = 4, velocity = 5 };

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
        /** The gesture was ended from outside (undo, a command, new notes): the rest of it,
            up to the release, changes nothing. */
        bool cancelled = false;
    };

    DragState& GetDragState() noexcept                 { return drag; }
    const DragState& GetDragState() const noexcept     { return drag; }

    //==============================================================================
    /** Draws the visible notes, the selection on top and the lasso. dimmed: not the active layer. */
    void Paint (juce::Graphics&, bool dimmed);

    /** Timeline seconds at an x of the editor. */
    double TimeAtX (float x) const;

    //==============================================================================
    // Editing. Every change goes through the undoable actions below, performed through the
    // editor's undo manager.

    /** Adds a copy of the note; returns the index it went to in the list, -1 without a list. */
    int AddNote (const NoteEvent& note);
    /** Removes that very note; select: bring it back selected on undo (taken from the selection
        when false). False, and nothing removed, when the note is not in the list. */
    bool RemoveNote (NoteEvent* note, bool select);
    void DeleteNotes (std::vector<NoteEvent*> notesToDelete);
    void Copy();
    void Cut();
    /** Pastes the clipboard so that its earliest note starts at that timeline time. */
    void Paste (double timelineSeconds);
    void MarkEditedIfChanged();
    /** A note of one grid cell (0.05 s without a grid) at the point; snapped when asked. */
    void AddNoteAt (juce::Point<float>, bool snap);

    void Quantize (bool starts, bool durations, int snapType);
    void JoinNotes();
    /** Splits the first selected note at the point; (0, 0) stands for the last press. */
    void SplitAtPoint (juce::Point<float>);
    void MakeMonophonic();
    void RemoveOverlapPerRow();
    void MakeLegato();
    void Chordify();
    void SetFixedLength();

    static bool IsRefusedInDrumLayer (juce::CommandID);
    void GetCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&);
    bool PerformCommand (juce::CommandID);
    /** Right-click menu, shown asynchronously at the mouse; its choice is ignored once the layer is gone. */
    void ShowContextMenu();

    /** The song's snap type (0 while snapping is off), with 1 and 6 read as sixteenths. */
    int EffectiveSnapType() const;
    static juce::String PluralName (const juce::String& name, int count);
    void BeginNewTransaction();
    int NextVisibleIndex (int index, int step) const;
    bool IsDragging() const noexcept                     { return drag.dragging; }
    /** Puts a running drag's notes back and ends the gesture without an undo step. */
    void CancelDrag();
    double GetSnapTolerance() const noexcept             { return snapTolerance; }

    //==============================================================================
    // The Smart behaviour, also used by the other tools for what they leave to it.
    int GetDragMode (const NoteEvent* note, const juce::MouseEvent&) const;
    bool HandleMouseMove (const juce::MouseEvent&);
    bool HandleMouseDown (const juce::MouseEvent&);
    bool HandleMouseDrag (const juce::MouseEvent&);
    bool HandleMouseUp (const juce::MouseEvent&);
    bool HandleKeyPressed (const juce::KeyPress&);
    /** The keys HandleKeyPressed answers, whether or not it acts on them now (the editor keeps
        them from the host): Delete and Backspace, Ctrl+D, Ctrl+Shift with an arrow, Escape. */
    static bool IsOwnKey (const juce::KeyPress&);
    /** One drag step, computed from the snapshot taken when the drag started. */
    void ApplyDrag (const juce::MouseEvent&);
    /** Puts the dragged notes back and, unless cancelling, performs the drag as undoable actions;
        returns how many it performed. */
    int EndDrag (bool cancel);

    /** Sets the note editor's mouse cursor. */
    void SetEditorCursor (const juce::MouseCursor&);
    const juce::MouseCursor& GetAddNoteCursor() const noexcept   { return addNoteCursor; }
    const juce::MouseCursor& GetSplitCursor() const noexcept     { return splitCursor; }
    const juce::MouseCursor& GetDeleteCursor() const noexcept    { return deleteCursor; }
    /** The pencil of the add-note cursor, tip at (4, 27). */
    static juce::Image MakePencilImage();
    /** A 24 x 24 cursor drawn from SVG text whose square view box has that size; the hot spot is
        in view-box units. The normal arrow when the text does not parse. */
    static juce::MouseCursor MakeSvgCursor (const char* svg, float viewBoxSize, int hotSpotX, int hotSpotY);

    //==============================================================================
    /** Brings a note into the list (perform) and takes it out again (undo). */
    class AddNoteEventAction;
    /** Takes a note out of the list (perform) and brings it back (undo). */
    class RemoveNoteEventAction;
    /** Moves one note; perform and undo swap its position with the stored one. */
    class MoveNoteEventAction;
    /** Moves many notes under one hold of the list's lock and sorts once. */
    class MoveNoteEventsAction;
    /** Swaps one note's velocity with the stored value. */
    class ChangeNoteEventParam;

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

    std::unique_ptr<IMouseTool> smartTool, splitTool, deleteTool;
    IMouseTool* activeTool = nullptr;   // one of the three
    juce::MouseCursor addNoteCursor, splitCursor, deleteCursor;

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
    void sortSelection();
    void eraseFromSelection (const NoteEvent*);
    bool isInSelection (const NoteEvent*) const;
    void performAction (juce::UndoableAction*);
    void setTransactionName (const juce::String&);
    int songSnapType() const;
    void removeOverlap (const std::vector<std::vector<NoteEvent*>>& groups, const juce::String& name);

    // painting
    void paintNote (juce::Graphics&, const NoteEvent&, const RowGeometry&, const juce::PathStrokeType&,
                    bool selected, bool dimmed);
    void paintLasso (juce::Graphics&);
    const juce::Image& markerImage (juce::Colour body, bool rimmed, float half);
    juce::Colour velocityColour (float velocity) const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NoteLayer)
    JUCE_LEAK_DETECTOR (NoteLayer)
};

//==============================================================================
class NoteLayer::AddNoteEventAction  : public juce::UndoableAction
{
public:
    AddNoteEventAction (NoteLayer*, std::shared_ptr<NoteEventList>, std::unique_ptr<NoteEvent> note);
    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override      { return 68; }
    int GetIndex() const noexcept      { return index; }

private:
    friend class NoteLayer::RemoveNoteEventAction;
    AddNoteEventAction (NoteLayer*, std::shared_ptr<NoteEventList>, int index, bool select);

    juce::WeakReference<NoteLayer> layer;   // a dropped layer is skipped, never written through
    std::shared_ptr<NoteEventList> notes;
    std::unique_ptr<NoteEvent> heldNote;
    int index = -1;
    bool select = false;

    void takeOut();
    void bringBack (bool storeIndex);
};

class NoteLayer::RemoveNoteEventAction  : public juce::UndoableAction
{
public:
    RemoveNoteEventAction (NoteLayer*, std::shared_ptr<NoteEventList>, int index, bool select);
    bool perform() override            { held.takeOut(); return true; }
    bool undo() override               { held.bringBack (false); return true; }
    int getSizeInUnits() override      { return 68; }

private:
    AddNoteEventAction held;   // the same note-holding routine, run the other way round
};

class NoteLayer::MoveNoteEventAction  : public juce::UndoableAction
{
public:
    /** In a drum layer the note keeps its length whatever end is given. */
    MoveNoteEventAction (NoteLayer*, std::shared_ptr<NoteEventList>, NoteEvent* note, double start, double end, int midiNote);
    bool perform() override            { swap(); return true; }
    bool undo() override               { swap(); return true; }
    int getSizeInUnits() override      { return 76; }

private:
    juce::WeakReference<NoteLayer> layer;
    std::shared_ptr<NoteEventList> notes;
    float start, end;
    int midiNote;
    NoteEvent* note;

    void swap();
};

class NoteLayer::MoveNoteEventsAction  : public juce::UndoableAction
{
public:
    struct Record
    {
        NoteEvent* note;
        float start, end;
        int midiNote;
    };

    MoveNoteEventsAction (NoteLayer*, std::shared_ptr<NoteEventList>, std::vector<Record> moves);
    bool perform() override            { swap(); return true; }
    bool undo() override               { swap(); return true; }
    int getSizeInUnits() override      { return 56 + 24 * (int) moves.size(); }

private:
    juce::WeakReference<NoteLayer> layer;
    std::shared_ptr<NoteEventList> notes;
    std::vector<Record> moves;

    void swap();
};

class NoteLayer::ChangeNoteEventParam  : public juce::UndoableAction
{
public:
    /** parameter 1 is the velocity; any other changes nothing. */
    ChangeNoteEventParam (std::shared_ptr<NoteEventList>, NoteEvent* note, int parameter, float value);
    bool perform() override            { swap(); return true; }
    bool undo() override               { swap(); return true; }
    int getSizeInUnits() override      { return 60; }

private:
    std::shared_ptr<NoteEventList> notes;
    NoteEvent* note;
    int parameter;
    float value;

    void swap();
};
