/*
 * Exports the current track's notes as a MIDI file, for saving or for dragging out. ExportMidi
 * drives the work: it takes the time range from the loop or the analysed regions, resolves the
 * drum mapping, builds a sequence in song time and hands it to the song model for writing.
 * Failures come back as a juce::Result, and those past the first checks are also shown to the
 * user. The helpers choose a default file name and prepare a per-process temporary folder for
 * drags.
 */
#include "noteeditor/NoteEditor.h"

#include "core/AppSettings.h"
#include "drummapping/BuiltInMappings.h"
#include "drummapping/DefaultMappingStore.h"
#include "drummapping/MappingSelection.h"
#include "model/MidiExportOptions.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>

#if JUCE_LINUX || JUCE_MAC
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    // Drum-class order: kick, snare, closed and open hi-hat, low, mid and high tom, crash, ride.
    constexpr std::array<int, 9> classNotes { 36, 38, 42, 46, 43, 47, 50, 49, 51 };

    constexpr const char* exportFailedTitle = "MIDI Export Failed";
}

//==============================================================================
void NoteEditor::SetMappingStore (DrumMidi::MappingStore* store, int busyWaitMs)
{
    // Not owned, so the store must outlive its use here. Null makes ExportMidi fall back to the
    // shared default store.
    mappingStore = store;
    mappingBusyWaitMs = juce::jmax (0, busyWaitMs);
}

// Also fills in the export folder setting when it is empty, so the first call changes the
// settings. A track "Drums/Bus" gives "DrumsBus.midi", as createLegalFileName drops the slash.
juce::File NoteEditor::DefaultExportFile()
{
    if (settings.midiExportFolder.isEmpty())
        settings.midiExportFolder = zantic::platform::getUserDocumentsFolder().getFullPathName();

    // A host's track name may hold "/" or "..": as a file name it must stay one name.
    auto name = isAra ? juce::File::createLegalFileName (currentTrack).trim() : juce::String ("Zantic");

    // A name of dots has no illegal characters and passes the filter unchanged, so it needs its
    // own test.
    if (name.isEmpty() || name == "." || name == "..")
        name = "Zantic";

    return juce::File (settings.midiExportFolder).getChildFile (name + ".midi");
}

juce::Result NoteEditor::PrepareDragExportFile (juce::File& file)
{
    // A fixed name in the shared temporary folder could be a file or link another user planted.
    const auto folder = zantic::platform::getTempFolder()
                            .getChildFile ("ZanticDrums-" + juce::String (zantic::platform::getProcessId()));
   #if JUCE_LINUX || JUCE_MAC
    // Points into the string held by folder, which must stay alive and unchanged while path is
    // used.
    const auto path = folder.getFullPathName().toRawUTF8();

    // An existing folder is accepted here because later drags in the same process reuse it; the
    // checks below then decide whether it will do.
    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return juce::Result::fail ("Could not create " + folder.getFullPathName());

    struct stat info {};

    // lstat does not follow links, so a link to a folder fails the S_ISDIR test. The mask 0077
    // covers the group and other permission bits: 0700 gives 0 and passes, while 0755 gives 0055
    // and fails.
    if (::lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid()
         || (info.st_mode & 0077) != 0)
        return juce::Result::fail ("The temporary folder " + folder.getFullPathName() + " is not private to this user");
   #else
    if (! folder.createDirectory())
        return juce::Result::fail ("Could not create " + folder.getFullPathName());
   #endif

    // Set only on success, so the caller's file stays as it was after a failure.
    file = folder.getChildFile ("Zantic_export.mid");
    return juce::Result::ok();
}

//==============================================================================
juce::Range<double> NoteEditor::GetExportRange() const
{
    if (playHead.IsLooping())
    {
        // An active loop wins over the regions. An end before the start is raised to the start,
        // giving an empty range that ExportMidi refuses.
        const auto loop = playHead.GetLoopRange();
        return { (double) loop.getStart(), (double) juce::jmax (loop.getStart(), loop.getEnd()) };
    }

    // Tells the first region with results from later ones. Without it the initial 0.0 would enter
    // the minimum, and a lone region at 30 to 40 would export from 0.
    bool any = false;
    double start = 0.0, end = 0.0;

    for (const auto& key : pitchModel.GetRegionKeys (currentTrack))
    {
        const auto results = pitchModel.GetResults (key);

        if (results == nullptr)
            continue;

        start = any ? juce::jmin (start, results->songStart) : results->songStart;
        end = any ? juce::jmax (end, results->songEnd) : results->songEnd;
        any = true;
    }

    // A take begun in a host's pre-roll or count-in starts before the song does. The file's
    // first tick is where a host places it, never before the song's start: from the take's
    // start every note would land the pre-roll's length late.
    start = juce::jmax (0.0, start);

    // With start raised to 0, a take lying wholly before the song, say -3 to -1, has its end below
    // its start and yields an empty range.
    return any && start < end ? juce::Range<double> (start, end) : juce::Range<double>();
}

// Adds the notes that touch the range, shifted by offset from source to song time and clipped to
// fit. With a range of 4 to 8, a note at 3 to 5 becomes 4 to 5, and one at 7 to 9 becomes 7 to 8.
// The unmapped counter is added to, not reset, so it can total several regions.
void NoteEditor::AddNotesToSequence (juce::MidiMessageSequence& sequence, NoteEventList& notes, double start, double end,
                                     double offset, int channel, const DrumMidi::Mapping* mapping, int& unmappedCounter)
{
    // Keeps channel - 1 within the low four bits of the status bytes built below; channel 10 gives
    // 0x99 and 0x89.
    channel = juce::jlimit (1, 16, channel);
    // Held for the whole loop, so the list cannot change under the iteration by code that takes
    // the same lock.
    const NoteEventList::ScopedLock sl (notes);

    for (const auto& note : notes.notes)
    {
        const double s = (double) note->startTime + offset;
        const double e = (double) note->endTime + offset;

        if (s >= end || e < start)
            continue;

        auto pitch = note->note;

        if (mapping != nullptr)
        {
            const auto found = std::find (classNotes.begin(), classNotes.end(), pitch);

            // The position in classNotes selects the target: 42 stands at index 2 and becomes
            // mapping->notes[2]. Other pitches keep their number and are counted.
            if (found != classNotes.end())
                pitch = mapping->notes[(size_t) (found - classNotes.begin())];
            else
                ++unmappedCounter;
        }

        pitch &= 0x7f;
        // A note-on of velocity 0 is a note-off to every reader: the note would vanish.
        const auto velocity = juce::jlimit (1, 127, (int) std::lround (juce::jlimit (0.0f, 1.0f, note->velocity) * 127.0f));

        sequence.addEvent (juce::MidiMessage (0x90 + channel - 1, pitch, velocity), juce::jlimit (start, end, s));
        sequence.addEvent (juce::MidiMessage (0x80 + channel - 1, pitch, 0), juce::jmin (e, end));
    }
}

NoteEditor::ExportSequence NoteEditor::BuildExportSequence (const juce::String& trackKey, double start, double end,
                                                            const juce::String& trackName, const DrumMidi::Mapping& mapping) const
{
    ExportSequence result;
    result.sequence = std::make_shared<juce::MidiMessageSequence>();
    auto& sequence = *result.sequence;

    if (trackName.isNotEmpty())
    {
        auto nameEvent = juce::MidiMessage::textMetaEvent (3, trackName);
        // Stamped with the range start, and added first, so it precedes the notes, none of which
        // is placed earlier.
        nameEvent.setTimeStamp (start);
        sequence.addEvent (nameEvent);
    }

    for (const auto& key : pitchModel.GetRegionKeys (trackKey))
    {
        const auto results = pitchModel.GetResults (key);

        if (results == nullptr || results->notes == nullptr)
            continue;

        // Moves source time to song time: with songStart 10 and sourceStart 2 the offset is 8, and
        // a note at source time 3 lands at 11.
        const auto offset = results->songStart - results->sourceStart;

        // Channel 10 is the General MIDI percussion channel. Regions of both kinds share one
        // sequence, and the channel keeps their notes apart.
        if (results->isDrums)
            AddNotesToSequence (sequence, *results->notes, start, end, offset, 10, &mapping, result.unmapped);
        else
            AddNotesToSequence (sequence, *results->notes, start, end, offset, 1, nullptr, result.unmapped);
    }

    sequence.sort();
    // Searches forward from each note-on for its note-off, so the events must already be in time
    // order.
    sequence.updateMatchedPairs();
    return result;
}

//==============================================================================
juce::Result NoteEditor::ExportMidi (const juce::String& path)
{
    const auto alert = [this] (const juce::String& title, const juce::String& message)
    {
        if (showAlert)
            showAlert (title, message);
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };

    const juce::File file (path);

    // This failure and the empty range below return without an alert; the later ones also show a
    // message.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || file.getFileName().isEmpty())
        return juce::Result::fail ("No file name");

    const auto range = GetExportRange();

    if (range.isEmpty())
        return juce::Result::fail ("Nothing to export");

    if (file.isDirectory())
    {
        const auto reason = "Could not write " + file.getFullPathName() + ": a folder has that name";
        alert (exportFailedTitle, reason);
        return juce::Result::fail (reason);
    }

    auto& store = mappingStore != nullptr ? *mappingStore : DrumMidi::DefaultMappingStore::getInstance()->store;
    // Warnings are held back as title and message pairs, so a busy folder produces its own alert
    // alone.
    juce::StringArray mappingWarnings;
    bool folderStillBusy = false;
    const auto mapping = DrumMidi::ResolveMappingForExport (
        store, DrumMidi::SettingsFor (settings),
        [&mappingWarnings] (const juce::String& title, const juce::String& message) { mappingWarnings.add (title); mappingWarnings.add (message); },
        &folderStillBusy, mappingBusyWaitMs);

    // The user chose their own mapping: General MIDI notes in the DAW would be wrong notes.
    if (folderStillBusy)
    {
        alert ("Drum Mapping", DrumMidi::MappingStore::folderBusyMessage);
        return juce::Result::fail (DrumMidi::MappingStore::folderBusyMessage);
    }

    // Steps through the pairs: four strings give i = 0 and i = 2.
    for (int i = 0; i + 1 < mappingWarnings.size(); i += 2)
        alert (mappingWarnings[i], mappingWarnings[i + 1]);

    if (! file.getParentDirectory().isDirectory())
    {
        if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        {
            alert (exportFailedTitle, made.getErrorMessage());
            return made;
        }
    }

    const auto exported = BuildExportSequence (currentTrack, range.getStart(), range.getEnd(),
                                               isAra ? currentTrack : juce::String ("Zantic midi"), mapping);

    // Unmapped drum notes are still in the file under their own pitch, so this is logged and does
    // not fail the export.
    if (exported.unmapped > 0)
        juce::Logger::writeToLog ("Drum MIDI export preserved unsupported source notes: " + juce::String (exported.unmapped));

    const auto written = songModel.WriteMidiWithMeta (file, *exported.sequence, range.getStart(), range.getEnd(), MidiExportOptions());

    if (written.failed())
        alert (exportFailedTitle, written.getErrorMessage());

    return written;
}
