/*
 * Checks how a region's detected notes reach the host, from the reader that turns results into ARA
 * note records up to the document controller that offers them and announces changes. Results keep
 * note times in source seconds, and the reader shifts them to playback time and drops what the
 * region does not play. Change notices are queued and reach the host only when it polls. The last
 * test covers the track that owns the shared keyboard state.
 */
#include "ara/ZanticAraNoteContentReader.h"
#include "ara/ZanticDocumentController.h"

#include "ara/AraDocumentFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zantic::ara;
using zantic::test::AraDocument;

namespace
{
// Times are in source seconds, not song seconds.
struct Note { float start, end; int note; float velocity; };

/** Results of a region that plays source seconds [sourceStart, sourceEnd) from song time songStart. */
PitchModel::ResultsPtr makeResults (double songStart, double sourceStart, double sourceEnd, const std::vector<Note>& notes)
{
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->isDrums = true;
    results->notes = std::make_shared<NoteEventList>();
    results->hiddenNotes = std::make_shared<NoteEventList>();
    results->sensitivity = 0.5f;
    results->thresholds = PitchModel::getDefaultDrumThresholds();
    results->thresholdsSet = true;
    results->songStart = songStart;
    // The region is as long in the song as in its source: source seconds 2 to 6 played from song
    // second 10 end at 14.
    results->songEnd = songStart + (sourceEnd - sourceStart);
    results->sourceStart = sourceStart;
    results->sourceEnd = sourceEnd;

    for (const auto& n : notes)
    {
        auto event = std::make_unique<NoteEvent>();
        event->startTime = n.start;
        event->endTime = n.end;
        event->note = n.note;
        event->velocity = n.velocity;
        results->notes->Insert (std::move (event));
    }

    return results;
}

// Collects the start times in the reader's own order, so comparing the result checks the order of
// the records as well as the selection.
std::vector<double> startsOf (ZanticAraNoteContentReader& reader)
{
    std::vector<double> starts;

    for (ARA::ARAInt32 i = 0; i < reader.getEventCount(); ++i)
        starts.push_back (double (static_cast<const ARA::ARAContentNote*> (reader.getDataForEvent (i))->startPosition));

    return starts;
}

constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr auto inf = std::numeric_limits<double>::infinity();
} // namespace

//==============================================================================
TEST (ZanticAraNoteContentReader, RecordsAreInPlaybackTimeAndARangeSelectsWhatOverlapsIt)
{
    // The region plays source seconds 2 to 6 from song second 10: a note at source second 3 is
    // heard at song second 11. Notes outside the played part are not the region's.
    const auto results = makeResults (10.0, 2.0, 6.0, { { 1.0f, 1.1f, 38, 0.5f }, { 2.0f, 2.1f, 69, 0.8f }, { 3.0f, 3.25f, 36, 1.0f },
                                                         { 5.5f, 5.6f, 42, 0.25f }, { 6.5f, 6.6f, 42, 0.25f } });
    {
        // A null range asks for the whole region. Of the five notes, those at source seconds 1 and
        // 6.5 lie outside the played part from 2 to 6, which leaves three.
        ZanticAraNoteContentReader reader (results, nullptr);
        ASSERT_EQ (reader.getEventCount(), 3);

        const auto& a4 = *static_cast<const ARA::ARAContentNote*> (reader.getDataForEvent (0));
        EXPECT_EQ (a4.pitchNumber, 69);
        EXPECT_FLOAT_EQ (a4.frequency, 440.0f);
        EXPECT_FLOAT_EQ (a4.volume, 0.8f);
        // Records are packed: their times are read as values, never bound to a double reference.
        EXPECT_DOUBLE_EQ (double (a4.startPosition), 10.0);
        EXPECT_EQ (double (a4.attackDuration), 0.0);
        // The note's times are floats, so their difference is only near 0.1.
        EXPECT_NEAR (double (a4.noteDuration), 0.1, 1.0e-6);
        EXPECT_EQ (double (a4.signalDuration), double (a4.noteDuration));

        const auto& c2 = *static_cast<const ARA::ARAContentNote*> (reader.getDataForEvent (1));
        EXPECT_EQ (c2.pitchNumber, 36);
        // Pitch 36 lies 33 semitones below A4: 440 times 2 to the power of -33/12 is about 65.406
        // Hz.
        EXPECT_NEAR (c2.frequency, 65.406, 0.001);
        EXPECT_DOUBLE_EQ (double (c2.startPosition), 11.0);

        // With three records, 3 is the first index past the end. An index out of range gives a
        // readable empty record, never a null pointer.
        for (const auto index : { -1, 3, std::numeric_limits<ARA::ARAInt32>::min(), std::numeric_limits<ARA::ARAInt32>::max() })
        {
            SCOPED_TRACE (index);
            const auto& empty = *static_cast<const ARA::ARAContentNote*> (reader.getDataForEvent (index));
            EXPECT_EQ (empty.pitchNumber, ARA::kARAInvalidPitchNumber);
            EXPECT_EQ (empty.frequency, 0.0f);
            EXPECT_EQ (empty.volume, 0.0f);
            EXPECT_EQ (double (empty.startPosition), 0.0);
            EXPECT_EQ (double (empty.noteDuration), 0.0);
        }
    }

    struct Case { const char* what; double start, duration; std::vector<double> starts; };
    // The note at 11 s ends at 11.25, both exact in floating point, so the two edge cases need no
    // tolerance: a range from 9 to 11 stops where it starts, and one from 11.25 starts where it
    // ends. A range of no length at 11.1 still finds the note it falls into. The endless case
    // selects nothing because minus infinity plus infinity is not a number, while 0 plus infinity
    // is a proper end.
    const Case cases[] = {
        { "all of the region",                      10.0, 4.0,  { 10.0, 11.0, 13.5 } },
        { "ending at a note's start leaves it out",  9.0, 2.0,  { 10.0 } },
        { "starting at a note's end leaves it out", 11.25, 3.0, { 13.5 } },
        { "inside one note",                        11.1, 0.01, { 11.0 } },
        { "source time is not playback time",        2.0, 4.0,  {} },
        { "an empty range",                         11.1, 0.0,  { 11.0 } },
        { "a negative duration",                    14.0, -5.0, {} },
        { "NaN start",                               notANumber, 5.0, {} },
        { "NaN duration",                           10.0, notANumber, {} },
        { "endless",                                -inf, inf,  {} },
        { "from the beginning of time",             -1.0e300, 2.0e300, { 10.0, 11.0, 13.5 } },
        { "infinite duration",                       0.0, inf,  { 10.0, 11.0, 13.5 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ARA::ARAContentTimeRange range { c.start, c.duration };
        // The same results serve every case and only the range differs, so one reader's selection
        // must leave no trace for the next.
        ZanticAraNoteContentReader reader (results, &range);
        EXPECT_EQ (startsOf (reader), c.starts);
    }
}

TEST (ZanticAraNoteContentReader, ResultsWithoutNotesGiveNoRecords)
{
    auto results = makeResults (0.0, 0.0, 1.0, {});
    // A missing list is not the same as an empty one: here there is no object to walk through.
    results->notes = nullptr;
    ZanticAraNoteContentReader reader (results, nullptr);
    EXPECT_EQ (reader.getEventCount(), 0);
    EXPECT_EQ (static_cast<const ARA::ARAContentNote*> (reader.getDataForEvent (0))->pitchNumber, ARA::kARAInvalidPitchNumber);
}

//==============================================================================
TEST (ZanticDocumentController, TheHostReadsARegionsNotesAtItsPlaybackTimesAndHearsOfChangesAtItsNextPoll)
{
    AraDocument d;
    auto* track = d.addTrack ("Drums");
    // Moved: it plays source seconds 1 to 3 from song second 4.
    auto* region = d.host.addPlaybackRegion (d.host.addAudioModification (d.source, "M"), track, { 4.0, 2.0, 1.0 });
    // Never gets results, so it shows that availability is judged region by region.
    auto* other = d.addRegion (d.addTrack ("Perc"), 8.0, "N");

    // An empty optional means that no content is offered at all, which differs from content with
    // no notes in it.
    EXPECT_FALSE (d.host.readNoteContent (region).has_value()) << "no results, no notes";
    EXPECT_EQ (d.host.getHostDocumentController().getPlaybackRegionContentGrade (d.host.refOf (region), ARA::kARAContentTypeNotes), ARA::kARAContentGradeInitial);

    d.controller.applyRegionResults (d.identity (region), "Drums",
                                     makeResults (4.0, 1.0, 3.0, { { 0.5f, 0.6f, 36, 1.0f }, { 1.5f, 1.6f, 38, 0.5f }, { 2.5f, 2.6f, 42, 0.5f } }),
                                     PitchModel::freshResults, {});

    auto& host = d.host.getHostDocumentController();
    EXPECT_TRUE (host.isPlaybackRegionContentAvailable (d.host.refOf (region), ARA::kARAContentTypeNotes));
    // Only notes are offered: asking the same region for tempo entries must fail even though it
    // has results.
    EXPECT_FALSE (host.isPlaybackRegionContentAvailable (d.host.refOf (region), ARA::kARAContentTypeTempoEntries));
    EXPECT_FALSE (host.isPlaybackRegionContentAvailable (d.host.refOf (other), ARA::kARAContentTypeNotes));
    // The grade rises from initial to detected once results are stored.
    EXPECT_EQ (host.getPlaybackRegionContentGrade (d.host.refOf (region), ARA::kARAContentTypeNotes), ARA::kARAContentGradeDetected);
    EXPECT_FALSE (host.isAudioSourceContentAnalysisIncomplete (d.host.refOf (d.source), ARA::kARAContentTypeNotes)) << "no analysis waits on the source";
    EXPECT_FALSE (host.isAudioSourceContentAvailable (d.host.refOf (d.source), ARA::kARAContentTypeNotes));

    // Reduces the notes to pitch and start. Missing content turns into an empty list, so it fails
    // the comparison instead of throwing.
    const auto starts = [] (const std::optional<std::vector<ARA::ARAContentNote>>& notes)
    {
        std::vector<std::pair<int, double>> out;

        for (const auto& n : notes.value_or (std::vector<ARA::ARAContentNote> {}))
            out.emplace_back (n.pitchNumber, double (n.startPosition));

        return out;
    };

    // A source time moves by the song start less the source start, 4 minus 1: 1.5 becomes 4.5 and
    // 2.5 becomes 5.5. The note at source second 0.5 comes before the played part and is left out.
    EXPECT_EQ (starts (d.host.readNoteContent (region)), (std::vector<std::pair<int, double>> { { 38, 4.5 }, { 42, 5.5 } }));
    // The range runs from 5 to 6 s, so the note from 4.5 to 4.6 s falls away.
    EXPECT_EQ (starts (d.host.readNoteContent (region, ARA::ARAContentTimeRange { 5.0, 1.0 })), (std::vector<std::pair<int, double>> { { 42, 5.5 } }));

    // What changed reaches the host when it polls, merged per object.
    d.host.getModelUpdates().clear();
    // The key is the track's key and the region's identity joined by a bar. Of the next three
    // notices only the first names an existing region; the other two must add no update.
    const auto key = juce::String (d.key (track) + "|" + d.identity (region));
    d.controller.notifyTrackContentChanged (key);
    d.controller.notifyTrackContentChanged ("Drums|no such region");
    d.controller.notifyTrackContentChanged ("no separator");
    EXPECT_TRUE (d.host.getModelUpdates().getUpdates().empty()) << "held until the poll";

    using Kind = zantic::ara::testing::SimulatedModelUpdates::ObjectKind;
    using Updates = std::vector<zantic::ara::testing::SimulatedModelUpdates::Update>;
    const auto modification = region->getAudioModification()->getHostRef();

    // One notice gives two updates, one for the region and one for its audio modification. In ARA
    // a set bit says that a scope remains unchanged: 29 is 1 + 4 + 8 + 16 and lacks only 2, the
    // bit for notes.
    d.host.pollModelUpdates();
    EXPECT_EQ (d.host.getModelUpdates().getUpdates(), (Updates { { Kind::audioModification, modification, 29 },
                                                                { Kind::playbackRegion, region->getHostRef(), 29 } }));

    struct Case { const char* what; std::function<void (PitchModel&, int)> change; ARA::ARAContentUpdateFlags flags; };
    // Playback settings alter the sound but not the notes: 30 is 2 + 4 + 8 + 16 and lacks only 1,
    // the signal bit. A display layer alters neither, so all five bits are set, giving 31.
    const Case cases[] = {
        { "play audio",       [] (PitchModel& m, int i) { m.SetPlayAudio (i, false); },      30 },
        { "play MIDI",        [] (PitchModel& m, int i) { m.SetPlayMidi (i, true); },        30 },
        { "MIDI volume",      [] (PitchModel& m, int i) { m.SetMidiVol (i, 0.5f); },         30 },
        { "audio pan",        [] (PitchModel& m, int i) { m.SetAudioPlayPan (i, -0.5f); },   30 },
        { "a display layer",  [] (PitchModel& m, int i) { m.SetShowLayer (i, 1, false); },   31 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        d.host.getModelUpdates().clear();
        // Settings belong to the track's group in the pitch model, so the group is looked up by
        // the track's key and its index passed to the change.
        c.change (d.controller.pitchModel, d.controller.pitchModel.FindGroup ("Drums"));
        d.host.pollModelUpdates();
        EXPECT_EQ (d.host.getModelUpdates().getUpdates(), (Updates { { Kind::audioModification, modification, c.flags },
                                                                    { Kind::playbackRegion, region->getHostRef(), c.flags } }));
    }

    // While the host edits, a track's settings tell it nothing.
    d.host.getModelUpdates().clear();
    // The first case above switched play audio off, so this is a real change and not a repeat that
    // could pass unnoticed. It stays untold even at the poll after the edit has ended.
    d.host.edit ([&] { d.controller.pitchModel.SetPlayAudio (d.controller.pitchModel.FindGroup ("Drums"), true); });
    d.host.pollModelUpdates();
    EXPECT_TRUE (d.host.getModelUpdates().getUpdates().empty());

    // Shut down before the breaches are counted, so calls made while the document is taken apart
    // count too.
    d.host.shutDown();
    EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
}

// Sets the audition track by name, by pointer and by a name that does not exist, with a key held
// down on the shared keyboard state. Held notes must survive setting the same track again and be
// released when the track changes, or they would sound on a track that no longer owns the
// keyboard.
TEST (ZanticDocumentController, ChangingTheAuditionTrackSilencesTheKeyboardOnce)
{
    AraDocument d;
    auto* drums = d.addTrack ("Drums");
    auto* perc = d.addTrack ("Perc");
    auto& keyboard = d.controller.keyboardState;

    d.controller.setAuditionRegionSequence ("Drums");
    EXPECT_EQ (d.controller.keyboardStateOwner.load(), drums);

    keyboard.noteOn (1, 36, 1.0f);
    // The track was first set by name and is now set by pointer, so both ways have to arrive at
    // the same owner.
    d.controller.setAuditionRegionSequence (drums);
    EXPECT_TRUE (keyboard.isNoteOn (1, 36)) << "the same track keeps its notes";

    d.controller.setAuditionRegionSequence ("Perc");
    EXPECT_EQ (d.controller.keyboardStateOwner.load(), perc);
    EXPECT_FALSE (keyboard.isNoteOn (1, 36));

    // An unknown name clears the owner instead of leaving Perc in place.
    d.controller.setAuditionRegionSequence ("no such track");
    EXPECT_EQ (d.controller.keyboardStateOwner.load(), nullptr);
}
