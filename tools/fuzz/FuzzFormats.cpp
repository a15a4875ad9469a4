/*
 * Gives each stored or imported format a reader that takes arbitrary bytes, a maker of one valid
 * sample and, where objects outlive an input, a step that builds them early. A reader puts the
 * bytes where the plug-in would find them, loads them, goes on to use what was loaded, and then
 * tests for values that the sample holds, such as width 777 or the name Fuzz Kit. A sample and its
 * test therefore have to change together. The long-lived readers sit in shared slots filled on
 * first use, and the three state formats share one processor, so what one input leaves behind is
 * still there for the next.
 */
#include "FuzzFormats.h"

#include "analysis/CaptureClipFile.h"
#include "analysis/MonoSignal.h"
#include "analysis/WaveformSource.h"
#include "analysis/WaveformWorker.h"
#include "analysis/ZanticAnalysisCallbacks.h"
#include "core/AppSettings.h"
#include "core/NonAraGlobalState.h"
#include "core/StoredAnalysisResults.h"
#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"
#include "drummapping/BuiltInMappings.h"
#include "drummapping/MappingFiles.h"
#include "drummapping/MappingStore.h"
#include "model/SongModelNonAra.h"
#include "playback/ZanticNonAraPlaybackRenderer.h"

#include "common/PluginStateFixtures.h"
#include "ara/AraArchiveTestSupport.h"
#include "ara/AraDocumentFixture.h"

#include <cmath>
#include <memory>

namespace
{
// Copies the bytes, so the block stays valid after the stream is gone.
juce::MemoryBlock bytesOf (const juce::MemoryOutputStream& out)
{
    return { out.getData(), out.getDataSize() };
}

//==============================================================================
/** A processor as a host without ARA keeps it: prepared, restored again and again, saved after
    each restore and asked for a block. */
struct StateReader
{
    StateReader()
    {
        // Announces the same 512 frames that restore later hands to processBlock; the two sizes
        // belong together.
        processor.prepareToPlay (44100.0, 512);
        zantic::test::silenceAnalysis (*processor.getNonAraGlobalState());
    }

    // Returns nothing: the state formats look into processor afterwards to decide whether the
    // input was read whole.
    void restore (const juce::MemoryBlock& data)
    {
        // The processor survives from input to input, so a 777 left by the last one would make a
        // refused input look accepted. After this reset, a 777 has to come from the data restored
        // below.
        processor.getUiState().setProperty (ZanticEditor::editorWidth, 0, nullptr);
        processor.setStateInformation (data.getData(), (int) data.getSize());

        // The saved bytes are thrown away. The point is that the writer has to cope with whatever
        // the input left in the state.
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        juce::AudioBuffer<float> buffer (2, 512);
        // A new AudioBuffer does not clear its samples, so without this the block would start from
        // arbitrary values.
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    ZanticPluginProcessor processor;
};

// The state format's test wants width 777 and two clip keys under "kit". Those clips come from
// populate; the one added here goes to "toms" and does not count towards the two.
juce::MemoryBlock makeStateSample()
{
    // A processor of its own, so that making the sample does not touch the one StateReader keeps.
    ZanticPluginProcessor p;
    p.prepareToPlay (44100.0, 512);
    auto* state = p.getNonAraGlobalState();
    zantic::test::silenceAnalysis (*state);
    zantic::test::populate (*state, "kit");
    state->ensureTrack ("toms");
    state->addCapturedClip ("toms", "Zantic_3.wav", 6.0, 1.0);
    state->applyRestoredResults ("Zantic_3.wav", "toms", zantic::test::makeDrumResults (6.0, 1.0, 5), 1);
    p.getNonAraRenderer()->setCurrentTrack ("kit");
    p.getUiState().setProperty (ZanticEditor::editorWidth, 777, nullptr);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    return saved;
}

// A state built by hand with view settings alone and no tracks or clips, which is why its test
// looks at the width and nothing else.
juce::MemoryBlock makeCompactStateSample()
{
    juce::ValueTree tree ("pluginState");
    juce::ValueTree ui ("ui");
    ui.setProperty (ZanticEditor::editorWidth, 777, nullptr);
    ui.setProperty (ZanticEditor::editorHeight, 555, nullptr);
    ui.setProperty ("visTime", "1.5|12.25", nullptr);
    tree.appendChild (ui, nullptr);

    juce::MemoryBlock block;
    // Wraps the XML in the binary header that JUCE's getXmlFromBinary expects; bare XML text would
    // not be recognised. createXml gives null just for an invalid tree, and this one has a type,
    // so it is dereferenced directly.
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

/** The editor's stored view state, restored and then opened: the editor reads its track, its
    snap choice, loop and visible ranges back from the tree. */
juce::MemoryBlock makeEditorStateSample()
{
    juce::ValueTree tree ("pluginState");
    juce::ValueTree ui ("ui");
    ui.setProperty (ZanticEditor::editorWidth, 777, nullptr);
    ui.setProperty (ZanticEditor::editorHeight, 555, nullptr);
    // A juce::String made straight from a char pointer expects ASCII, so the name goes through
    // fromUTF8. The editor-state test compares against this same text, so change both together.
    ui.setProperty ("editingTrack", juce::String::fromUTF8 ("Schlagzeug \xC3\xBC"), nullptr);
    ui.setProperty ("visTime", "1.5|12.25", nullptr);
    ui.setProperty ("visNote", "30|70", nullptr);
    ui.setProperty ("isLoop", true, nullptr);
    ui.setProperty ("loopRange", "2|6", nullptr);
    tree.appendChild (ui, nullptr);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), block);
    return block;
}

//==============================================================================
juce::MemoryBlock makeSongModelSample()
{
    SongModelNonAra model;
    model.AddPlayHeadSnapshots (zantic::test::makeSnapshots());
    juce::MemoryOutputStream out;
    model.WriteToStream (out);
    return bytesOf (out);
}

// Starts from a new model each time, so nothing carries over between inputs. The queries and the
// write run even when ReadFromStream reports failure, so a half-filled model has to stand them
// too.
bool readSongModel (const juce::MemoryBlock& data)
{
    SongModelNonAra model;
    // The stream reads the caller's block in place, without a copy, so data has to outlive it.
    juce::MemoryInputStream in (data, false);
    const auto whole = model.ReadFromStream (in);

    // What the views ask of it next.
    std::vector<GridLine> lines;
    model.GetGridLines (0.0, 20.0, false, true, lines);
    model.GetBarRange (1.0, 7.0);
    // Turns 9 beats into seconds and back. The result is not compared; the calls just have to get
    // through.
    model.SecondsToBeats (model.BeatsToSeconds (9.0));
    model.GetKeySignatureAt (3.0);

    juce::MemoryOutputStream out;
    model.WriteToStream (out);
    // Input that parses but yields no snapshots counts as refused.
    return whole && ! model.GetSnapshots().empty();
}

//==============================================================================
juce::MemoryBlock makeResultsSample()
{
    // These arguments have to give the four notes that readResults tests for.
    juce::MemoryOutputStream out;
    writeNoteResults (out, zantic::test::makeDrumResults (1.0, 2.0, 3));
    return bytesOf (out);
}

bool readResults (const juce::MemoryBlock& data)
{
    juce::MemoryInputStream in (data, false);
    auto results = readNoteResults (in, 7);

    if (results == nullptr)
        return false;

    // The writer runs before notes is tested for null, so it has to handle every result the reader
    // lets through.
    juce::MemoryOutputStream out;
    writeNoteResults (out, results);
    return results->notes != nullptr && results->notes->notes.size() == 4;
}

//==============================================================================
struct SettingsReader
{
    // Overwrites the file behind the live settings object and reloads it, then asks for values
    // whose results are dropped. Only the mapping name decides the answer, so a file with odd
    // values elsewhere can still count as read.
    bool read (const juce::MemoryBlock& data)
    {
        const auto file = settings.GetPropertiesFile().getFile();
        file.replaceWithData (data.getData(), data.getSize());
        settings.Reload();

        settings.GetDrumTheme();
        settings.GetCaptureFolder();
        settings.GetMidiNoteColor();
        settings.GetWaveformColor();
        settings.GetSnapSettings();
        settings.GetMouseWheelAction();
        settings.GetReverseMouseWheel();
        settings.GetDrumMidiMappingId();
        return settings.GetDrumMidiMappingName() == "Fuzz Kit";
    }

    // Takes the bytes from the settings file and not from memory, so both setters must have saved
    // to disk by the time it is loaded.
    juce::MemoryBlock makeSample()
    {
        settings.SaveDrumMidiMappingSelection ("user.fuzz", "Fuzz Kit");
        settings.SetCaptureFolder ("/tmp/Zantic Captures");
        juce::MemoryBlock block;
        settings.GetPropertiesFile().getFile().loadFileAsData (block);
        return block;
    }

    AppSettings settings;
};

//==============================================================================
DrumMidi::Mapping sampleMapping (const char* id, const char* name)
{
    // Only id and name vary between the sample mappings, so the two presets of the import sample
    // have equal notes, revision and description.
    DrumMidi::Mapping m;
    m.id = id;
    m.name = name;
    m.notes = { 35, 40, 44, 46, 41, 45, 48, 57, 59 };
    m.revision = 3;
    m.sourcePresetId = "builtin.gm";
    m.description = "Made for the fuzzer";
    return m;
}

juce::MemoryBlock utf8Bytes (const juce::String& text)
{
    // The size has to be counted in bytes, not characters: a "ü" is one character but two bytes,
    // so length() would cut such text short. The terminating null is left out.
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** A mapping folder read again after each input, and imports into it. */
struct MappingReader
{
    // The comma expression creates the folder before the store is constructed on it.
    explicit MappingReader (const juce::File& folderToUse)
        : folder ((folderToUse.createDirectory(), folderToUse)), store (folder) {}

    // Deletes the files directly in the folder, not in subfolders. Without it, a mapping left by
    // an earlier input could satisfy or spoil the count of one in readFile.
    void empty()
    {
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            f.deleteFile();
    }

    bool readFile (const juce::MemoryBlock& data)
    {
        empty();
        folder.getChildFile ("Fuzz Kit.json").replaceWithData (data.getData(), data.getSize());
        store.Reload();
        const auto& presets = store.GetUserPresets().presets;
        return presets.size() == 1 && presets[0].name == "Fuzz Kit";
    }

    bool import (const juce::MemoryBlock& data)
    {
        empty();
        // Reloads from the emptied folder, so that presets from the last input are gone from the
        // store before the import adds its own.
        store.Reload();
        // The list lies beside the folder, not in it: for "mappings" it is "mappings-import.json".
        // That way it is not picked up as one of the folder's own mapping files.
        const auto list = folder.getSiblingFile (folder.getFileName() + "-import.json");
        list.replaceWithData (data.getData(), data.getSize());
        std::vector<std::string> ids;
        const auto result = store.ImportUserPresetsFromFile (list, DrumMidi::MappingStore::ImportConflict::AddAsCopy, ids);
        // Two ids mean both presets of the sample were taken; an import that succeeds with just
        // one still counts as not read whole.
        return result.wasOk() && ids.size() == 2;
    }

    static juce::MemoryBlock makeFileSample()
    {
        return utf8Bytes (DrumMidi::MappingDocumentText (sampleMapping ("user.fuzz", "Fuzz Kit")));
    }

    static juce::MemoryBlock makeImportSample()
    {
        juce::Array<juce::var> presets;
        presets.add (DrumMidi::MappingToVar (sampleMapping ("user.fuzz", "Fuzz Kit")));
        presets.add (DrumMidi::MappingToVar (sampleMapping ("user.other", "Other Kit \xe6\x97\xa5")));

        // A DynamicObject is reference counted. The var made from it in the return line takes the
        // reference and frees it once the text is written.
        auto* document = new juce::DynamicObject();
        document->setProperty ("schemaVersion", 1);
        document->setProperty ("presets", presets);
        return utf8Bytes (juce::JSON::toString (juce::var (document)));
    }

    // Must stay declared before store, which is constructed from it; members are initialised in
    // order of declaration.
    juce::File folder;
    DrumMidi::MappingStore store;
};

//==============================================================================
constexpr int captureSampleFrames = 2205;

/** The analysis's road into a capture: the checked reader, then the downmix it analyses. */
struct CaptureReader  : ZanticAnalysisCallbacks
{
    explicit CaptureReader (const juce::File& folder)
        : file ((folder.createDirectory(), folder.getChildFile ("Zantic_1.wav")))
    {
        // Registers the WAV format among others; a manager with no formats cannot open any file.
        formats.registerBasicFormats();
    }

    // ReadMonoDownmix gets this object as its callbacks and fetches audio through readSamples,
    // which uses the reader member. So reader has to be set before the downmix and kept until it
    // is done.
    bool read (const juce::MemoryBlock& data)
    {
        file.replaceWithData (data.getData(), data.getSize());
        reader = CaptureClipFile::openReader (formats, file);

        if (reader == nullptr)
            return false;

        std::vector<float> mono, resampled;
        const auto whole = ReadMonoDownmix (*this, 0, reader->lengthInSamples, (int32_t) reader->numChannels, mono);
        ResampleMonoSignal (reader->sampleRate, 44100.0, mono, resampled);
        // Copied out first, because the next line destroys the reader that holds it.
        const auto length = reader->lengthInSamples;
        reader.reset();
        return whole && length == captureSampleFrames;
    }

    void begin() override {}
    void setProgress (float) override {}
    void end() override {}
    // With a constant false, no downmix is cut short by a cancel, so a short read comes from the
    // input itself.
    bool isCancelled() override   { return false; }

    // Valid only while read has a reader open, since it dereferences the member without a test.
    bool readSamples (int64_t start, int64_t count, float* const* channelBuffers) override
    {
        return CaptureClipFile::readSamples (*reader, start, count, channelBuffers);
    }

    /** Two channels of a decaying tone, as the capture writes them: 16-bit WAV at 44.1 kHz. */
    static juce::MemoryBlock makeSample()
    {
        juce::AudioBuffer<float> audio (2, captureSampleFrames);

        for (int i = 0; i < captureSampleFrames; ++i)
        {
            // Starts from a level of 0.8 and falls to about 37% every 400 frames, so at the last
            // frame the envelope is near 0.003. One cycle takes about 90 frames, roughly 491 Hz.
            const auto v = 0.8f * std::exp (-(float) i / 400.0f) * std::sin ((float) i * 0.07f);
            audio.setSample (0, i, v);
            // Inverted and at half size, so the channels differ yet do not cancel: their sum is
            // 0.5 * v.
            audio.setSample (1, i, -0.5f * v);
        }

        juce::MemoryBlock block;
        {
            // The inner scope destroys the writer, and with it the stream it owns, before the
            // block is returned. The WAV header gets its final lengths and the block its final
            // size at that point.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (block, false),
                                                                                  44100.0, 2, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, captureSampleFrames);
        }
        return block;
    }

    juce::File file;
    juce::AudioFormatManager formats;
    std::unique_ptr<juce::AudioFormatReader> reader;
};
//==============================================================================
/** The waveform overview's road into a capture: its source opens the file and builds its peaks,
    one time slice at a time on a stopped worker, as far as a few thousand slices go. */
struct WaveformReader
{
    explicit WaveformReader (const juce::File& folder)
        : file ((folder.createDirectory(), folder.getChildFile ("Zantic_1.wav"))) {}

    // Worker and source are new for each input; only the file path is reused.
    bool read (const juce::MemoryBlock& data)
    {
        file.replaceWithData (data.getData(), data.getSize());
        auto worker = std::make_shared<zantic::waveform::Worker> (false);
        zantic::waveform::Source source (worker, true);
        // Paired with the -1 after the state has been taken.
        source.setViewerState (1, std::nullopt);
        source.setPendingFile (file.getFullPathName());

        // Slices run on this thread until one returns something other than 1. The cap of 5000 ends
        // the loop for an input whose overview would take far longer.
        for (int i = 0; i < 5000 && source.useTimeSlice() == 1; ++i) {}

        const auto state = source.getState();
        source.setViewerState (-1, std::nullopt);
        return ! state.unreadable && state.numChannels == 2 && state.samplesReady == captureSampleFrames;
    }

    juce::File file;
};

//==============================================================================
/** An ARA document on the simulated host, restored from each input inside an edit cycle as a
    host restores a saved song, with names that are not ASCII. */
struct AraArchiveReader
{
    AraArchiveReader()
    {
        auto* drums = doc.addTrack ("Schlagzeug \xC3\xBC\xE2\x80\x93 \xF0\x9F\xA5\x81");
        auto* perc = doc.addTrack ("\xD0\x9F\xD0\xB5\xD1\x80\xD0\xBA");

        // Both regions use the same source name on different tracks, and each gets its own results
        // over its own time span. This gives the archive the two clips that read counts.
        for (auto* region : { doc.addRegion (drums, 0.0, "Aufnahme-\xC3\xA4", 2.0), doc.addRegion (perc, 4.0, "Aufnahme-\xC3\xA4", 2.0) })
            doc.controller.pitchModel.SetResults ({ doc.identity (region), doc.key (region->getRegionSequence()), 1, 0 },
                                                  zantic::test::drumResults ({ { 36, 0.5f }, { 38, 1.0f } },
                                                                             region->getStartInPlaybackTime(), region->getDurationInPlaybackTime()),
                                                  PitchModel::freshResults);
    }

    ~AraArchiveReader()   { doc.host.shutDown(); }

    bool read (const juce::MemoryBlock& data)
    {
        zantic::ara::testing::SimulatedArchive archive;
        // The archive carries the plug-in's own ID, so that only the bytes vary from input to
        // input.
        archive.documentArchiveID = ZanticDocumentController::documentArchiveID;
        archive.bytes.assign ((const uint8_t*) data.getData(), (const uint8_t*) data.getData() + data.getSize());

        auto& archiving = doc.host.getArchiving();
        // There is no early return from here to endEditing: a refused restore still closes both
        // the archive reader and the edit cycle, and the next input finds the document ready for a
        // new one.
        doc.host.beginEditing();
        const auto reader = archiving.beginRestore (archive);
        const auto restored = doc.host.getHostDocumentController().restoreObjectsFromArchive (reader, nullptr);
        archiving.endRestore();
        // Clips and tree are looked at before endEditing, while they are still pending.
        const auto clips = doc.controller.getPendingRestoredClips().size();
        const auto tree = doc.controller.getPendingRestoredTree().isValid();
        doc.host.endEditing();
        return restored && clips == 2 && tree;
    }

    // Stores the same document that read restores into, so the sample reflects its content at the
    // time of the call.
    juce::MemoryBlock makeSample()
    {
        const auto stored = doc.host.storeArchive();
        return { stored.archive.bytes.data(), stored.archive.bytes.size() };
    }

    zantic::test::AraDocument doc;
};
} // namespace

// The entries hold copies of the lambdas below, and std::function needs those to be copyable,
// which a captured unique_ptr would prevent. Each shared slot lets all copies see one object, and
// a reader lives until the last copy of its entries is gone.
std::vector<FuzzFormat> makeFuzzFormats (const juce::File& workFolder)
{
    // Made on first use: a run of one format builds nothing of the others.
    auto state = std::make_shared<std::unique_ptr<StateReader>>();
    auto stateReader = [state]() -> StateReader&
    {
        if (*state == nullptr)
            *state = std::make_unique<StateReader>();
        return **state;
    };

    auto settings = std::make_shared<std::unique_ptr<SettingsReader>>();
    auto settingsReader = [settings]() -> SettingsReader&
    {
        if (*settings == nullptr)
            *settings = std::make_unique<SettingsReader>();
        return **settings;
    };

    auto mappings = std::make_shared<std::unique_ptr<MappingReader>>();
    // workFolder is captured by value because the first call can come after makeFuzzFormats has
    // returned, when a reference might dangle.
    auto mappingReader = [mappings, workFolder]() -> MappingReader&
    {
        if (*mappings == nullptr)
            *mappings = std::make_unique<MappingReader> (workFolder.getChildFile ("mappings"));
        return **mappings;
    };

    auto capture = std::make_shared<std::unique_ptr<CaptureReader>>();
    auto captureReader = [capture, workFolder]() -> CaptureReader&
    {
        if (*capture == nullptr)
            *capture = std::make_unique<CaptureReader> (workFolder.getChildFile ("captures"));
        return **capture;
    };

    auto waveform = std::make_shared<std::unique_ptr<WaveformReader>>();
    auto waveformReader = [waveform, workFolder]() -> WaveformReader&
    {
        // A folder apart from "captures", because both WAV readers name their file Zantic_1.wav.
        if (*waveform == nullptr)
            *waveform = std::make_unique<WaveformReader> (workFolder.getChildFile ("overview"));
        return **waveform;
    };

    auto ara = std::make_shared<std::unique_ptr<AraArchiveReader>>();
    auto araReader = [ara]() -> AraArchiveReader&
    {
        if (*ara == nullptr)
            *ara = std::make_unique<AraArchiveReader>();
        return **ara;
    };

    // Formats that build everything inside the call, song-model and results, have an empty
    // prepare, so callers must test it before use. The two WAV formats share one sample maker and
    // one file name, so writing the second sample just repeats the first.
    return {
        { "state", "state.bin",
          [=] (const juce::MemoryBlock& d)
          {
              auto& r = stateReader();
              r.restore (d);
              // A missing property converts to 0, so a tree without a width fails here like one
              // with a wrong width.
              return (int) r.processor.getUiState()[ZanticEditor::editorWidth] == 777
                  && r.processor.getNonAraGlobalState()->getClipKeys ("kit").size() == 2;
          },
          makeStateSample,
          [=] { stateReader(); } },
        { "compact-state", "compact-state.bin",
          [=] (const juce::MemoryBlock& d)
          {
              auto& r = stateReader();
              r.restore (d);
              return (int) r.processor.getUiState()[ZanticEditor::editorWidth] == 777;
          },
          makeCompactStateSample,
          [=] { stateReader(); } },
        { "editor-state", "editor-state.bin",
          [=] (const juce::MemoryBlock& d)
          {
              auto& r = stateReader();
              r.restore (d);
              // Copied before an editor opens, so that the test sees what the input stored and not
              // what an editor may write to the live tree.
              const auto tree = r.processor.getUiState().createCopy();
              std::unique_ptr<juce::AudioProcessorEditor> editor (r.processor.createEditor());
              // Closes the editor at once; it must not outlive the processor, and the next input
              // opens a new one.
              editor.reset();
              return (int) tree[ZanticEditor::editorWidth] == 777
                  && tree["editingTrack"].toString() == juce::String::fromUTF8 ("Schlagzeug \xC3\xBC");
          },
          makeEditorStateSample,
          [=]
          {
              // The first editor loads the fonts and drawing resources that later ones share.
              std::unique_ptr<juce::AudioProcessorEditor> editor (stateReader().processor.createEditor());
          } },
        { "song-model", "song-model.bin", readSongModel, makeSongModelSample, {} },
        { "results", "results.bin", readResults, makeResultsSample, {} },
        { "settings", "settings.xml",
          [=] (const juce::MemoryBlock& d) { return settingsReader().read (d); },
          [=] { return settingsReader().makeSample(); },
          [=] { settingsReader(); } },
        { "mapping", "mapping.json",
          [=] (const juce::MemoryBlock& d) { return mappingReader().readFile (d); },
          MappingReader::makeFileSample,
          [=] { mappingReader(); } },
        { "mapping-import", "mapping-import.json",
          [=] (const juce::MemoryBlock& d) { return mappingReader().import (d); },
          MappingReader::makeImportSample,
          [=] { mappingReader(); } },
        { "capture-wav", "capture.wav",
          [=] (const juce::MemoryBlock& d) { return captureReader().read (d); },
          CaptureReader::makeSample,
          [=] { captureReader(); } },
        { "waveform-wav", "capture.wav",
          [=] (const juce::MemoryBlock& d) { return waveformReader().read (d); },
          CaptureReader::makeSample,
          [=] { waveformReader(); } },
        { "ara-archive", "ara-archive.bin",
          [=] (const juce::MemoryBlock& d) { return araReader().read (d); },
          [=] { return araReader().makeSample(); },
          [=] { araReader(); } },
    };
}
