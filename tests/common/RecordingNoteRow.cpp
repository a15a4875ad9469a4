#include "RecordingNoteRow.h"

namespace zantic::test
{
namespace
{
struct RecordingEditor  : juce::Component, NoteRowEditor
{
    explicit RecordingEditor (NoteRowCalls& c) : calls (c) {}

    juce::Component& GetComponent() override     { return *this; }
    juce::Component& GetWheelTarget() override   { return *this; }

    void SetTrack (const juce::String& key) override      { calls.calls.push_back ("SetTrack " + key); }
    void SelectGroup (const juce::String& key) override   { calls.calls.push_back ("SelectGroup " + key); }
    void SetHeader (NoteEditorHeaderLink* h) override
    {
        calls.calls.push_back (juce::String ("SetHeader ") + (h != nullptr ? "header" : "none"));
    }
    void AttachScrollbars (ViewScrollbarWithZoom* h, ViewScrollbarWithZoom* v) override
    {
        calls.calls.push_back (juce::String ("AttachScrollbars ") + (h != nullptr && v != nullptr ? "set" : h == nullptr && v == nullptr ? "none" : "partly"));
    }
    void OnPlayheadMoved (double t) override   { calls.calls.push_back ("OnPlayheadMoved " + juce::String (t)); }

    bool HasLayers() const override                  { return calls.hasLayers; }
    bool HasNoteLayers() const override              { return calls.hasNoteLayers; }
    juce::String GetActiveNoteLayerKey() const override   { return calls.activeNoteLayerKey; }

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override   { ++calls.wheelEvents; }
    void mouseMagnify (const juce::MouseEvent&, float) override                              { ++calls.magnifyEvents; }

    NoteRowCalls& calls;
};

struct RecordingHeader  : juce::Component, NoteRowHeader, NoteEditorHeaderLink
{
    explicit RecordingHeader (NoteRowCalls& c) : calls (c) {}

    juce::Component& GetComponent() override            { return *this; }
    void SetTrack (const juce::String& key) override    { calls.calls.push_back ("header SetTrack " + key); }
    NoteEditorHeaderLink* GetLink() override            { return this; }
    void UpdateDrumControls() override {}
    PianoVertical* GetLaneColumn() override             { return nullptr; }

    NoteRowCalls& calls;
};
} // namespace

int NoteRowCalls::count (const juce::String& prefix) const
{
    return (int) std::count_if (calls.begin(), calls.end(), [&] (const juce::String& c) { return c.startsWith (prefix); });
}

NoteRowFactory makeRecordingNoteRow (NoteRowCalls& calls)
{
    return [&calls] (const NoteRowServices&)
    {
        NoteRow row;
        row.editor = std::make_unique<RecordingEditor> (calls);
        row.header = std::make_unique<RecordingHeader> (calls);
        return row;
    };
}
} // namespace zantic::test
