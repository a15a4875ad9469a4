/*
 * Sets up a drum-note editor on the real models with fixed data, so that tests can drive and
 * render it. Hits become a note list, the list becomes one region's results, and the scene puts
 * two such regions under "kit" before an editor takes up that track. Models and settings last as
 * long as the scene, while the editor and lane column can be torn down and built again around
 * them. The layer lookups and pointOf go through the editor, so they need it built first.
 */
#include "NoteEditorTestKit.h"

namespace zantic::test
{
std::shared_ptr<NoteEventList> makeNoteList (const std::vector<Hit>& hits, float length)
{
    auto list = std::make_shared<NoteEventList>();

    for (const auto& hit : hits)
    {
        auto note = std::make_unique<NoteEvent>();
        note->startTime = hit.time;
        note->endTime = hit.time + length;
        note->note = hit.note;
        note->velocity = hit.velocity;
        list->notes.push_back (std::move (note));
    }

    // Sorted here, so callers may give hits in any order.
    list->Sort();
    return list;
}

std::shared_ptr<AAudioToPitch::OutputResults> makeDrumResults (const std::vector<Hit>& hits, double songStart, double songEnd,
                                                               double sourceStart)
{
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->activations["onset"] = std::make_shared<Block2d> (9, 16);
    results->activations["velocity"] = std::make_shared<Block2d> (9, 16);
    results->isDrums = true;
    results->sensitivity = 0.5f;
    results->thresholds = PitchModel::getDefaultDrumThresholds();
    results->thresholdsSet = true;
    results->duration = 30.0;
    results->songStart = songStart;
    results->songEnd = songEnd;
    results->sourceStart = sourceStart;
    // The source range is as long as the song range: r2, on song 10..18 from source 2, ends at
    // source 2 + (18 - 10) = 10.
    results->sourceEnd = sourceStart + (songEnd - songStart);
    results->notes = makeNoteList (hits);
    // An empty list, not a null pointer.
    results->hiddenNotes = std::make_shared<NoteEventList>();
    return results;
}

// Twelve hits half a second apart, all within r1's 0..8 s. Notes 36, 38 and 42 come twice at
// different velocities, so a row can hold both a loud and a quieter hit.
std::vector<Hit> NoteEditorScene::defaultHits()
{
    return { { 0.5f, 36, 1.0f }, { 1.0f, 38, 0.75f }, { 1.5f, 42, 0.4f }, { 2.0f, 36, 0.8f }, { 2.5f, 49, 0.95f },
             { 3.0f, 51, 0.3f }, { 3.5f, 46, 0.6f }, { 4.0f, 50, 0.7f }, { 4.5f, 47, 0.55f }, { 5.0f, 43, 0.85f },
             { 5.5f, 38, 0.2f }, { 6.0f, 42, 0.65f } };
}

NoteEditorScene::NoteEditorScene (bool build)
{
    // The settings file outlives each scene: start every one from the defaults the editor reads.
    settings.GetPropertiesFile().setValue ("CompactDrumRows", true);
    settings.GetPropertiesFile().setValue ("ReverseMouseWheel", false);
    pitchModel.SetDocControllerCallbacks (&controller);
    // Reads the member at each call, so a test moves the playhead by assigning playheadTime; until
    // then the optional is empty.
    playHead.SetHostTimeProvider ([this] { return playheadTime; });
    viewModel.SetSongRange ({ 0.0, 20.0 });
    viewModel.SetVisibleRange (0.0, 10.0);
    addKitTrack();

    // Passing false lets a test change models or settings before it calls buildEditor itself.
    if (build)
        buildEditor();
}

NoteEditorScene::~NoteEditorScene()
{
    // Member order alone would destroy the editor before header, and so before the lane column
    // that was given a pointer to it.
    destroyEditor();
}

void NoteEditorScene::addKitTrack (const std::vector<Hit>& r1, const std::vector<Hit>& r2)
{
    // A repeat call keeps the existing group and only passes new results for r1 and r2.
    if (pitchModel.FindGroup ("kit") < 0)
        pitchModel.AddGroup ("kit", "Kit", juce::Colour (0xff3a7bd5));

    controller.regionKeys["kit"] = { "kit|r1", "kit|r2" };
    pitchModel.SetResults ({ "r1", "kit", 1, 0 }, makeDrumResults (r1, 0.0, 8.0), PitchModel::restoredResults);
    pitchModel.SetResults ({ "r2", "kit", 1, 0 }, makeDrumResults (r2, 10.0, 18.0, 2.0), PitchModel::restoredResults);
}

void NoteEditorScene::buildEditor()
{
    editor = std::make_unique<NoteEditor> (playHead, pitchModel, viewModel, song, settings, commands, undo, keyboard, false);
    header.lanes = std::make_unique<PianoVertical> (editor.get(), pitchModel, keyboard);
    editor->setLookAndFeel (lookAndFeel.get());
    header.lanes->setLookAndFeel (lookAndFeel.get());
    editor->setBounds (0, 0, editorWidth, height);
    header.lanes->setBounds (0, 0, laneWidth, height);
    editor->setVisible (true);
    header.lanes->setVisible (true);
    editor->SetHeader (&header);
    // Attached before SetTrack, so whatever the editor reports while taking up the track is
    // recorded too.
    editor->addListener (&recorder);
    // The range was set on the view model before this editor existed, so it is handed over
    // directly.
    editor->visibleRangeChanged (viewModel.GetVisibleRange());
    editor->SetTrack ("kit");
    // The editor view registers these in the plug-in.
    commands.registerAllCommandsForTarget (editor.get());
}

// Does nothing harmful without an editor: both pointers are checked, so the destructor can follow
// an explicit call.
void NoteEditorScene::destroyEditor()
{
    if (header.lanes != nullptr)
        header.lanes->setLookAndFeel (nullptr);

    header.lanes.reset();

    if (editor != nullptr)
    {
        editor->removeListener (&recorder);
        editor->setLookAndFeel (nullptr);
    }

    editor.reset();
}

// "r1" looks up "kit|r1:midi". The result is null when the layer found is not a NoteLayer; the
// pointer is not owning.
NoteLayer* NoteEditorScene::layer (const juce::String& region) const
{
    return dynamic_cast<NoteLayer*> (editor->FindLayer ("kit|" + region + ":midi").get());
}

NoteLayer& NoteEditorScene::active() const
{
    auto* layer = editor->GetActiveNoteLayer();
    jassert (layer != nullptr);
    return *layer;
}

juce::Point<float> NoteEditorScene::pointOf (const NoteLayer& noteLayer, const NoteEvent& note) const
{
    const auto geometry = noteLayer.GetRowGeometry();
    const auto top = noteLayer.RowTopOf (note.note, geometry);
    // Maps both row edges and takes their middle: edges at 100 and 120 give 110.
    const auto y = (editor->NoteToY (top) + editor->NoteToY (top + geometry.rowUnits)) * 0.5;
    // Note times are source seconds, so the layer's offset is added before the time becomes an x
    // position.
    return { editor->TimeToX (note.startTime + noteLayer.GetTimeOffset()), (float) y };
}

juce::Image NoteEditorScene::snapshot (juce::Component& component, const juce::String& suite, const juce::String& name)
{
    const auto first = renderComponent (component);
    const auto second = renderComponent (component);
    auto differing = 0;

    for (int y = 0; y < first.getHeight(); ++y)
        for (int x = 0; x < first.getWidth(); ++x)
            if (first.getPixelAt (x, y) != second.getPixelAt (x, y))
                ++differing;

    // A non-fatal check: the image is still saved and returned after a mismatch, so it can be
    // looked at.
    EXPECT_EQ (differing, 0) << "two renderings of " << name << " differ";
    saveImage (first, suite, name);
    return first;
}
} // namespace zantic::test
