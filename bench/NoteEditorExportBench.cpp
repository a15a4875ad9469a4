// Exporting a 10-minute drum track of 20,000 notes to a MIDI file (target: 50 ms).
// The baseline writes the same notes with juce::MidiFile alone, already in ticks and unmapped.
#include "OneDrumTake.h"

#include "drummapping/MappingStore.h"
#include "noteeditor/NoteEditor.h"

#include <benchmark/benchmark.h>

namespace
{
// As a double it keeps the start time calculation below out of integer arithmetic.
constexpr double trackSeconds = 600.0;
constexpr int noteCount = 20000;

// Builds the same list on each call, because the seed is fixed, so the export and the baseline
// write identical notes.
std::shared_ptr<NoteEventList> makeExportNotes()
{
    auto notes = std::make_shared<NoteEventList>();
    const int drumNotes[] = { 36, 38, 42, 46, 43, 47, 50, 49, 51 };
    juce::Random random (57);

    for (int i = 0; i < noteCount; ++i)
    {
        auto n = std::make_unique<NoteEvent>();
        // One note every 0.03 s: note 100 starts at 600 * 100 / 20,000 = 3 s. Each lasts 0.05 s
        // and so overlaps the start of the next.
        n->startTime = (float) (trackSeconds * i / noteCount);
        n->endTime = n->startTime + 0.05f;
        n->note = drumNotes[random.nextInt (9)];
        n->velocity = random.nextFloat();
        notes->notes.push_back (std::move (n));
    }

    notes->Sort();
    return notes;
}

// An editor on one drum track with finished results, put in directly so that no analysis has to
// run. The editor gets a raw pointer to the mapping store, so the store is declared first and
// outlives it.
struct ExportScene  : NoteEditorModels
{
    // Supplies an unused temporary name, at which the constructor makes a directory instead of a
    // file.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();
    std::unique_ptr<DrumMidi::MappingStore> store;
    std::unique_ptr<NoteEditor> editor;

    ExportScene()
    {
        folder.createDirectory();
        store = std::make_unique<DrumMidi::MappingStore> (folder.getChildFile ("mappings"));
        pitchModel.SetDocControllerCallbacks (&controller);
        pitchModel.AddGroup ("kit", "Kit", juce::Colour (0xff3a7bd5));
        auto results = std::make_shared<AAudioToPitch::OutputResults>();
        results->isDrums = true;
        results->duration = trackSeconds;
        results->songEnd = results->sourceEnd = trackSeconds;
        results->notes = makeExportNotes();
        // An empty list, not null: this take has no hidden notes.
        results->hiddenNotes = std::make_shared<NoteEventList>();
        pitchModel.SetResults ({ "take", "kit", 1, 0 }, results, PitchModel::restoredResults);
        viewModel.SetSongRange ({ 0.0, trackSeconds });
        editor = std::make_unique<NoteEditor> (playHead, pitchModel, viewModel, song, settings, commands, undo, keyboard, false);
        editor->SetMappingStore (store.get(), 0);
        // Alerts do nothing here, so a message cannot hold up the timed loop.
        editor->showAlert = [] (const juce::String&, const juce::String&) {};
        editor->SetTrack ("kit");
    }

    ~ExportScene()
    {
        // The editor goes first, while the store and the folder it was given are still there.
        editor.reset();
        folder.deleteRecursively();
    }
};

void BM_NoteEditorExportMidi (benchmark::State& state)
{
    ExportScene scene;
    const auto file = scene.folder.getChildFile ("export.mid");

    // Every iteration exports to the same path, so the byte count below is the size of the file
    // left by the last one.
    for (auto _ : state)
        if (scene.editor->ExportMidi (file.getFullPathName()).failed())
            state.SkipWithError ("export failed");

    state.counters["notes"] = noteCount;
    state.counters["bytes"] = (double) file.getSize();
}

/** The file alone: the same notes as ticks at 120 bpm, written by juce::MidiFile. */
void BM_PlainMidiFileBaseline (benchmark::State& state)
{
    // Used here for its temporary folder; building it is not timed.
    ExportScene scene;
    const auto file = scene.folder.getChildFile ("plain.mid");
    const auto notes = makeExportNotes();

    for (auto _ : state)
    {
        juce::MidiMessageSequence track;

        for (const auto& n : notes->notes)
        {
            // 120 bpm is two quarter notes a second, at 960 ticks each 1,920 ticks: a note at 3 s
            // lands on tick 5,760. The velocity is at least 1, since a MIDI note-on of velocity 0
            // means note-off: 0.005 * 127 would be cut to 0.
            track.addEvent (juce::MidiMessage::noteOn (10, n->note, (juce::uint8) juce::jmax (1, (int) (n->velocity * 127))), n->startTime * 1920.0);
            track.addEvent (juce::MidiMessage::noteOff (10, n->note), n->endTime * 1920.0);
        }

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (track);
        juce::FileOutputStream out (file);
        // JUCE opens an existing file at its end, so without the rewind and truncate each
        // iteration would append another MIDI file to the last.
        out.setPosition (0);
        out.truncate();
        midi.writeTo (out, 1);
    }
}
} // namespace

BENCHMARK (BM_NoteEditorExportMidi)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlainMidiFileBaseline)->Unit (benchmark::kMillisecond);
