/*
 * Provides a note row whose editor and header do no work of their own. The calls they log go as
 * text to one shared NoteRowCalls list, which keeps the order across both components. The editor
 * answers questions from fields of the same object, so a test can change the answers at any time.
 * The factory ties its rows to that object by reference.
 */
#include "RecordingNoteRow.h"

namespace zantic::test
{
namespace
{
struct RecordingEditor  : juce::Component, NoteRowEditor
{
    explicit RecordingEditor (NoteRowCalls& c) : calls (c) {}

    juce::Component& GetComponent() override     { return *this; }
    // The component is its own wheel target, so wheel events sent there reach the counter below.
    juce::Component& GetWheelTarget() override   { return *this; }

    void SetTrack (const juce::String& key) override      { calls.calls.push_back ("SetTrack " + key); }
    void SelectGroup (const juce::String& key) override   { calls.calls.push_back ("SelectGroup " + key); }
    void SetHeader (NoteEditorHeaderLink* h) override
    {
        calls.calls.push_back (juce::String ("SetHeader ") + (h != nullptr ? "header" : "none"));
    }
    void AttachScrollbars (ViewScrollbarWithZoom* h, ViewScrollbarWithZoom* v) override
    {
        // "partly" marks a call with one scrollbar set and the other null, so that it passes for
        // neither of the regular cases.
        calls.calls.push_back (juce::String ("AttachScrollbars ") + (h != nullptr && v != nullptr ? "set" : h == nullptr && v == nullptr ? "none" : "partly"));
    }
    void OnPlayheadMoved (double t) override   { calls.calls.push_back ("OnPlayheadMoved " + juce::String (t)); }

    bool HasLayers() const override                  { return calls.hasLayers; }
    bool HasNoteLayers() const override              { return calls.hasNoteLayers; }
    juce::String GetActiveNoteLayerKey() const override   { return calls.activeNoteLayerKey; }

    bool HandlesCommand (juce::CommandID id) const override
    {
        return std::find (calls.claimedCommands.begin(), calls.claimedCommands.end(), id) != calls.claimedCommands.end();
    }

    void GetCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Row " + hex (id), "", "Row", 0);
    }

    bool PerformCommand (const juce::ApplicationCommandTarget::InvocationInfo& invocation) override
    {
        calls.calls.push_back ("PerformCommand " + hex (invocation.commandID));
        // Reports success for any id, claimed or not.
        return true;
    }

    void PerformUndoRedo (bool undo) override   { calls.calls.push_back (undo ? "PerformUndoRedo undo" : "PerformUndoRedo redo"); }
    bool HasNoteSelection() const override      { return calls.hasNoteSelection; }

    bool SelectAllNotes() override
    {
        calls.calls.push_back ("SelectAllNotes");
        // Succeeds when a note layer is active; the call is logged in both cases.
        return calls.activeNoteLayerKey.isNotEmpty();
    }

    std::optional<juce::Range<double>> GetFullViewNoteRange() const override   { return calls.fullViewNoteRange; }

    void SetFullViewNoteRange (juce::Range<double> range) override
    {
        calls.calls.push_back ("SetFullViewNoteRange " + juce::String (range.getStart()) + " " + juce::String (range.getEnd()));

        // An empty range stays empty, so a row set up without one keeps answering that it has
        // none.
        if (calls.fullViewNoteRange.has_value())
            calls.fullViewNoteRange = range;
    }

    static juce::String hex (juce::CommandID id)   { return "0x" + juce::String::toHexString ((int) id); }

    // Not calling the base class stops the event here, where JUCE's default would pass it on to
    // the parent.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override   { ++calls.wheelEvents; }
    void mouseMagnify (const juce::MouseEvent&, float) override                              { ++calls.magnifyEvents; }

    NoteRowCalls& calls;
};

struct RecordingHeader  : juce::Component, NoteRowHeader, NoteEditorHeaderLink
{
    explicit RecordingHeader (NoteRowCalls& c) : calls (c) {}

    juce::Component& GetComponent() override            { return *this; }
    void SetTrack (const juce::String& key) override    { calls.calls.push_back ("header SetTrack " + key); }
    // A non-null link, which the editor's SetHeader logs as "header" when it is given this.
    NoteEditorHeaderLink* GetLink() override            { return this; }
    void UpdateDrumControls() override {}
    PianoVertical* GetLaneColumn() override             { return nullptr; }

    NoteRowCalls& calls;
};
} // namespace

int NoteRowCalls::count (const juce::String& prefix) const
{
    // Matches from the start of the text, so "SetTrack" counts the editor's calls and leaves out
    // "header SetTrack kit".
    return (int) std::count_if (calls.begin(), calls.end(), [&] (const juce::String& c) { return c.startsWith (prefix); });
}

NoteRowFactory makeRecordingNoteRow (NoteRowCalls& calls)
{
    // Each run makes a new pair of components; rows made by one factory share the same list.
    return [&calls] (const NoteRowServices&)
    {
        NoteRow row;
        row.editor = std::make_unique<RecordingEditor> (calls);
        row.header = std::make_unique<RecordingHeader> (calls);
        return row;
    };
}
} // namespace zantic::test
