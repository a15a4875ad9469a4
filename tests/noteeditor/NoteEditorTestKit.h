#pragma once

#include "common/UiTestKit.h"
#include "core/AppSettings.h"
#include "editor/PlayHeadState.h"
#include "editor/ViewModel.h"
#include "lookandfeel/SharedLookAndFeel.h"
#include "model/Identifiers.h"
#include "model/PitchModel.h"
#include "model/SongModelNonAra.h"
#include "model/PitchModelFixture.h"
#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteEditorHeaderLink.h"
#include "noteeditor/NoteLayer.h"
#include "noteeditor/PianoVertical.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace zantic::test
{
/** One hit for the scene's note lists: source seconds, MIDI note, velocity 0..1. */
struct Hit
{
    float time;
    int note;
    float velocity = 0.75f;
};

std::shared_ptr<NoteEventList> makeNoteList (const std::vector<Hit>& hits, float length = 0.05f);

/** Drum results over song [songStart, songEnd) playing source [sourceStart, ...) with those notes. */
std::shared_ptr<AAudioToPitch::OutputResults> makeDrumResults (const std::vector<Hit>& hits, double songStart, double songEnd,
                                                               double sourceStart = 0.0);

/** The header beside the editor, reduced to the lane column the editor talks to. */
struct TestHeader  : NoteEditorHeaderLink
{
    std::unique_ptr<PianoVertical> lanes;
    int drumControlUpdates = 0;

    void UpdateDrumControls() override   { ++drumControlUpdates; }
    PianoVertical* GetLaneColumn() override   { return lanes.get(); }
};

/** Records what the editor tells its listeners. */
struct EditorRecorder  : NoteEditor::Listener
{
    std::vector<std::pair<bool, bool>> content;
    std::vector<juce::String> clicks;

    void EditorContentChanged (bool hasLayers, bool hasShown) override   { content.emplace_back (hasLayers, hasShown); }
    void NoteEditorClicked (juce::String track) override                 { clicks.push_back (track); }
};

/** The real models around a note editor and its lane column at fixed sizes: a drum track "kit"
    with two analysed regions (r1 on song 0..8 s, r2 on song 10..18 s playing source 2..10 s),
    a non-ARA song at 120 bpm in 4/4, a 20-s song showing 0..10 s.

    Message thread; HOME is the test process's temporary folder. */
class NoteEditorScene
{
public:
    static constexpr int laneWidth = 120, editorWidth = 800, height = 450;

    explicit NoteEditorScene (bool buildEditor = true);
    ~NoteEditorScene();

    /** Adds the track with the two regions' results. */
    void addKitTrack (const std::vector<Hit>& r1 = defaultHits(), const std::vector<Hit>& r2 = { { 3.0f, 38, 0.5f } });
    /** Makes the editor and lane column (when the constructor did not) and edits "kit". */
    void buildEditor();
    void destroyEditor();

    static std::vector<Hit> defaultHits();

    NoteLayer* layer (const juce::String& region) const;
    NoteLayer& active() const;
    /** The editor pixel of a note's start and row centre. */
    juce::Point<float> pointOf (const NoteLayer&, const NoteEvent&) const;

    /** Renders the component twice; fails when the two differ; writes
        build/ui-snapshots/<suite>/<name>.png and returns the image. */
    static juce::Image snapshot (juce::Component&, const juce::String& suite, const juce::String& name);

    juce::ValueTree tree { IDs::PitchViewer };
    PitchModel pitchModel { tree };
    FakeController controller;
    SongModelNonAra song;
    PlayHeadState playHead;
    ViewModel viewModel { &playHead };
    AppSettings settings;
    juce::UndoManager undo;
    juce::ApplicationCommandManager commands;
    juce::MidiKeyboardState keyboard;
    std::shared_ptr<ZanticLookAndFeel> lookAndFeel = GetSharedLookAndFeel();
    std::optional<double> playheadTime;

    TestHeader header;
    EditorRecorder recorder;
    std::unique_ptr<NoteEditor> editor;
    MouseDriver mouse;
};
} // namespace zantic::test
