/*
 * Drives a document controller through a simulated ARA host and checks what arrives in the note
 * model, at the processing lock and in the plug-in's factory. A recorder turns the note model's
 * notifications into text, so a scripted document can be compared after each kind of edit by its
 * groups, its region results and the order of events. Results are put in by hand, without an
 * analysis, and edits then have to move, recolour or remove them. Changed region colours travel
 * through the message queue, so the tests dispatch messages before they judge a colour.
 */
#include "ara/ZanticAraAudioSource.h"
#include "ara/ZanticDocumentController.h"
#include "core/ZanticPluginProcessor.h"
#include "lookandfeel/ZanticLookAndFeel.h"
#include "model/SongDataModelAra.h"

#include "ara/AraDocumentFixture.h"
#include "common/AsyncWait.h"
#include "common/ScopedLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace zantic::ara;
using zantic::test::AraDocument;

namespace
{
/** The note model's notifications that follow the host's tracks and regions, as text. */
struct NoteModelRecorder  : PitchModel::Listener
{
    // Kept in order of arrival and compared as a whole, so an unexpected, missing or misplaced
    // notification fails a step.
    std::vector<std::string> events;

    void add (std::string text)   { events.push_back (std::move (text)); }

    // Only the key and the display name are recorded. The group's colour is read from the model
    // when a step is checked.
    void groupAdded (juce::String track, const juce::String& name, juce::Colour, bool, bool, bool, juce::String, juce::String,
                     bool, bool, float, float, float, float) override   { add ("groupAdded " + track.toStdString() + " (" + name.toStdString() + ")"); }
    void groupRemoved (juce::String track) override                   { add ("groupRemoved " + track.toStdString()); }
    void groupRenamed (juce::String from, juce::String to) override   { add ("groupRenamed " + from.toStdString() + " -> " + to.toStdString()); }
    void trackListChanged() override                                  { add ("trackListChanged"); }
    void regionPlaced (const juce::String& t, const juce::String& r, double s, double e) override
    {
        add ("regionPlaced " + t.toStdString() + "|" + r.toStdString() + " " + juce::String (s, 2).toStdString() + "-" + juce::String (e, 2).toStdString());
    }
    void regionRemoved (const juce::String& t, const juce::String& r) override   { add ("regionRemoved " + t.toStdString() + "|" + r.toStdString()); }
    void regionColourChanged (const juce::String& t, const juce::String& r, int argb) override
    {
        // An opaque colour is negative as a signed int; as an unsigned value it prints as eight
        // digits, such as ff008000.
        add ("regionColourChanged " + t.toStdString() + "|" + r.toStdString() + " " + juce::String::toHexString ((juce::uint32) argb).toStdString());
    }
    void regionPlaybackRangeChanged (const juce::String& t, const juce::String& r, double p, double s, double e) override
    {
        // The first time is the start before the move, followed by the new range: a region of
        // length 1 moved from 4 to 5 reads "4.00 5.00-6.00".
        add ("regionPlaybackRangeChanged " + t.toStdString() + "|" + r.toStdString() + " " + juce::String (p, 2).toStdString() + " " + juce::String (s, 2).toStdString() + "-" + juce::String (e, 2).toStdString());
    }
    void regionSourceRangeChanged (const juce::String& t, const juce::String& r, double p, double s, double e) override
    {
        add ("regionSourceRangeChanged " + t.toStdString() + "|" + r.toStdString() + " " + juce::String (p, 2).toStdString() + " " + juce::String (s, 2).toStdString() + "-" + juce::String (e, 2).toStdString());
    }
    void regionKeyRenamed (const std::string& t, const std::string& from, const std::string& to) override   { add ("regionKeyRenamed " + t + "|" + from + " -> " + to); }
};

/** Drum results for a region, as the analysis would store them: they match the track's
    settings, so the note model keeps them as they are. */
PitchModel::ResultsPtr resultsFor (const juce::ARAPlaybackRegion* region)
{
    // The note colour is not set here. It then reads as -1, or ffffffff in hex, which the tests
    // take as the sign that no colour has been stored yet.
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->isDrums = true;
    // Both lists exist but are empty, as these tests look at keys, ranges and colours and not at
    // notes.
    results->notes = std::make_shared<NoteEventList>();
    results->hiddenNotes = std::make_shared<NoteEventList>();
    results->sensitivity = 0.5f;
    results->thresholds = PitchModel::getDefaultDrumThresholds();
    results->thresholdsSet = true;
    // The ranges are copied at the time of the call, so the region must already be where the host
    // placed it. Later moves have to reach the stored results through the controller.
    results->songStart = region->getStartInPlaybackTime();
    results->songEnd = region->getEndInPlaybackTime();
    results->sourceStart = region->getStartInAudioModificationTime();
    results->sourceEnd = region->getEndInAudioModificationTime();
    return results;
}

juce::String hex (juce::Colour c)   { return juce::String::toHexString (c.getARGB()); }

/** Tries the processing lock from another thread, as a renderer's audio thread does. */
bool audioThreadGetsTheLock (ZanticDocumentController& controller)
{
    // Asked from another thread because a re-entrant lock could let the editing thread in even
    // while it holds the lock itself.
    bool locked = false;
    std::thread audio ([&] { locked = controller.getProcessingLock().isLocked(); });
    // Joining before the read makes the result visible here and keeps the captured local alive for
    // as long as the thread uses it.
    audio.join();
    return locked;
}
} // namespace

//==============================================================================
TEST (ZanticDocumentController, FollowsAScriptedDocumentThroughEveryKindOfEdit)
{
    AraDocument d;
    auto& host = d.host;
    auto& model = d.controller.pitchModel;
    NoteModelRecorder recorder;
    model.addListener (&recorder);

    const auto accent = hex (d.controller.getAccentColour());
    const ARA::ARAColor blue { 0.0f, 0.0f, 1.0f }, green { 0.0f, 0.5f, 0.0f }, orange { 1.0f, 0.5f, 0.0f }, black {};

    // Three instances, one per role, as a host binds them when the plug-in is inserted.
    std::vector<juce::AudioProcessor*> instances;

    // The order of the roles fixes the indices used below: 0 renders playback, 1 is the editor's
    // renderer and 2 the editor's view.
    for (auto role : { ARA::kARAPlaybackRendererRole, ARA::kARAEditorRendererRole, ARA::kARAEditorViewRole })
    {
        instances.push_back (host.addInstance (std::make_unique<ZanticPluginProcessor>()));
        host.bind (instances.back(), role);
    }

    // The three timelines change at the same place. Two bars of 3/4 end at quarter 6, which the
    // tempo entries put at 3.0 seconds: 6 quarters in 3 seconds is 120 beats a minute, and the
    // next 6 in 4 seconds is 90.
    host.setBarSignatures (d.context, { { 3, 4, 0.0 }, { 4, 4, 6.0 } });
    host.setTempoEntries (d.context, { { 0.0, 0.0 }, { 3.0, 6.0 }, { 7.0, 12.0 } });
    // The first number is the root counted in fifths from C, so 3 is A. The twelve flags are the
    // semitones above the root that belong to the scale; in the second list the minor third is set
    // and the major third is not.
    host.setKeySignatures (d.context, { { 0, { true, false, true, false, true, true, false, true, false, true, false, true }, "C", 0.0 },
                                        { 3, { true, false, true, true, false, true, false, true, true, false, true, false }, "Am", 6.0 } });
    // Whatever the instances and the musical context caused is dropped, so the first step starts
    // with an empty list.
    recorder.events.clear();

    // Declared outside the edit because the later steps go on changing and removing these objects.
    ZanticAraRegionSequence *drums = nullptr, *lower = nullptr, *unnamed = nullptr;
    juce::ARAPlaybackRegion *r1 = nullptr, *r2 = nullptr, *r3 = nullptr;
    juce::ARAAudioSource* room = nullptr;

    host.edit ([&]
    {
        drums = static_cast<ZanticAraRegionSequence*> (host.addRegionSequence ("Drums", d.context, blue));
        // Differs from the first track in letter case alone, and that is enough to make it a
        // namesake whose key needs its identity.
        lower = static_cast<ZanticAraRegionSequence*> (host.addRegionSequence ("drums", d.context));
        unnamed = static_cast<ZanticAraRegionSequence*> (host.addRegionSequence (std::nullopt, d.context, green));
        room = host.addAudioSource ("room", 1000.0, zantic::test::rampSamples (2, 8000));

        zantic::ara::testing::SimulatedAraHost::RegionSpec spec1 { 0.0, 2.0 };
        // Orange does not show up in any step below: the region's results arrive without a colour,
        // and no later edit recolours this region or its track.
        spec1.colour = orange;
        r1 = host.addPlaybackRegion (host.addAudioModification (d.source, "M1"), drums, spec1);
        r2 = host.addPlaybackRegion (host.addAudioModification (room, "M2"), lower, { 1.0, 2.0, 0.5 });
        // Shares its modification with r1, so the start time is what separates their identities,
        // "M1~4.00" and "M1~0.00".
        r3 = host.addPlaybackRegion (d.findModification ("M1"), unnamed, { 4.0, 1.0, 2.0 });
    });

    for (auto* region : { r1, r2, r3 })
        host.assignToPlaybackRenderer (instances[0], region);

    host.assignToEditorRenderer (instances[1], drums);

    // The identity differs from run to run, so the expected key is put together here from the live
    // track.
    const auto id2 = lower->trackIdentity.toStdString();
    const auto lowerKey = "drums [ARA " + id2 + "]";

    // The analysis would store these; the table follows them through the edits.
    for (auto* region : { r1, r2, r3 })
        d.controller.applyRegionResults (d.identity (region), d.key (region->getRegionSequence()), resultsFor (region), PitchModel::freshResults, {});

    struct Expected
    {
        std::vector<std::string> groups;      // key (display name) colour
        std::vector<std::string> regions;     // result key: colour of its results, for each region in document order
        std::vector<std::string> events;
    };

    // Reads the model afresh at each call, in the model's own group order, so a group left behind
    // or out of place is noticed.
    const auto groups = [&]
    {
        std::vector<std::string> out;

        for (int i = 0; i < model.GetNumGroups(); ++i)
            out.push_back ((model.GetGroupName (i) + " (" + model.GetGroupString (i, IDs::StemDisplayName) + ") " + hex (model.GetGroupColour (i))).toStdString());

        return out;
    };

    const auto regions = [&]
    {
        std::vector<std::string> out;

        // Walks the host's document rather than the model, so each region that exists must appear,
        // with or without results.
        for (auto* sequence : host.getDocument()->getRegionSequences())
        {
            for (auto* region : sequence->getPlaybackRegions())
            {
                const auto key = getAraTrackLabel (sequence) + "|" + juce::String (d.identity (region));
                // Looks the results up by their full text key. If a rename or a move left them
                // under the old key, the line would read "no results".
                const auto results = model.GetResults (key);
                out.push_back (key.toStdString() + ": " + (results != nullptr ? juce::String::toHexString ((juce::uint32) results->noteColour).toStdString() : "no results"));
            }
        }

        return out;
    };

    const auto check = [&] (const char* step, const Expected& expected)
    {
        SCOPED_TRACE (step);
        EXPECT_EQ (groups(), expected.groups);
        EXPECT_EQ (regions(), expected.regions);
        EXPECT_EQ (recorder.events, expected.events);
        EXPECT_EQ (host.getBreaches().total(), 0) << host.getBreaches().describe();
        // Emptied at the end of each step, so the next list holds the events of the next edit
        // alone.
        recorder.events.clear();
    };

    const auto noColour = std::string ("ffffffff");

    // Pure blue is too dark to show notes on (brightness 29): the track takes the accent.
    check ("first edit cycle", {
        { "Drums (Drums) " + accent.toStdString(), lowerKey + " (drums) " + accent.toStdString(), "no name (no name) ff008000" },
        { "Drums|M1~0.00: " + noColour, lowerKey + "|M2~1.00: " + noColour, "no name|M1~4.00: " + noColour },
        { "groupAdded Drums (Drums)", "groupAdded " + lowerKey + " (drums)", "groupAdded no name (no name)",
          "regionPlaced Drums|M1~0.00 0.00-2.00", "regionPlaced " + lowerKey + "|M2~1.00 1.00-3.00", "regionPlaced no name|M1~4.00 4.00-5.00" } });

    // The second track keeps the identity in its key even though no other track is called "Drums"
    // any more: a key does not shrink back when the clash ends.
    host.renameRegionSequence (drums, "Kit");
    // The note model keeps a track's colour under its old key: the renamed track shows the default.
    check ("rename Drums to Kit", {
        { "Kit (Kit) ff99a3b6", lowerKey + " (drums) " + accent.toStdString(), "no name (no name) ff008000" },
        { "Kit|M1~0.00: " + noColour, lowerKey + "|M2~1.00: " + noColour, "no name|M1~4.00: " + noColour },
        { "groupRenamed Drums -> Kit", "trackListChanged" } });

    host.setPlaybackRegionColour (r2, black);
    // The new colour is delivered by a message, so the step cannot be checked until the queue has
    // been run. Black then comes out as the accent, like a dark track colour.
    ASSERT_TRUE (zantic::test::dispatchMessagesUntil ([&] { return ! recorder.events.empty(); }));
    check ("recolour a region black", {
        { "Kit (Kit) ff99a3b6", lowerKey + " (drums) " + accent.toStdString(), "no name (no name) ff008000" },
        { "Kit|M1~0.00: " + noColour, lowerKey + "|M2~1.00: " + accent.toStdString(), "no name|M1~4.00: " + noColour },
        { "regionColourChanged " + lowerKey + "|M2~1.00 " + accent.toStdString() } });

    // Both moves share one edit. The playback move changes the start held in the key, from
    // "M1~4.00" to "M1~5.00", and so brings a key rename; the source move leaves the key as it
    // was.
    host.edit ([&]
    {
        host.movePlaybackRegion (r3, 5.0);
        host.movePlaybackRegionInSource (r1, 0.25);
    });
    check ("move one region in playback and one in source time", {
        { "Kit (Kit) ff99a3b6", lowerKey + " (drums) " + accent.toStdString(), "no name (no name) ff008000" },
        { "Kit|M1~0.00: " + noColour, lowerKey + "|M2~1.00: " + accent.toStdString(), "no name|M1~5.00: " + noColour },
        { "regionPlaybackRangeChanged no name|M1~4.00 4.00 5.00-6.00", "regionKeyRenamed no name|M1~4.00 -> M1~5.00",
          "regionSourceRangeChanged Kit|M1~0.00 0.00 0.25-2.25" } });

    host.removePlaybackRegion (r2);
    check ("remove a region", {
        { "Kit (Kit) ff99a3b6", lowerKey + " (drums) " + accent.toStdString(), "no name (no name) ff008000" },
        { "Kit|M1~0.00: " + noColour, "no name|M1~5.00: " + noColour },
        { "regionRemoved " + lowerKey + "|M2~1.00" } });

    // The track still holds r1. Its region has to be reported as removed before the group goes, so
    // that listeners never see a region whose track is already gone.
    host.removeRegionSequence (drums);
    check ("remove a sequence", {
        { lowerKey + " (drums) " + accent.toStdString(), "no name (no name) ff008000" },
        { "no name|M1~5.00: " + noColour },
        { "regionRemoved Kit|M1~0.00", "groupRemoved Kit" } });

    // The renderer was given three regions. One was removed by itself and one went with its track,
    // which leaves r3.
    EXPECT_TRUE (host.extensionOf (instances[0])->getPlaybackRenderer()->getPlaybackRegions().size() == 1);
    // The recorder is destroyed before the document, so it must not stay registered; the events of
    // the shutdown are not part of the script.
    model.removeListener (&recorder);
    host.shutDown();
    EXPECT_EQ (host.getBreaches().total(), 0) << host.getBreaches().describe();
}

TEST (ZanticDocumentController, TheAudioThreadIsKeptOutFromTheEditsBeginningUntilTheLockIsReleased)
{
    AraDocument d;
    std::vector<bool> probes;

    // Reader creation happens inside the host callbacks: look at the lock from there.
    d.host.getAudioAccess().setReaderCreationHook ([&] { probes.push_back (audioThreadGetsTheLock (d.controller)); });

    EXPECT_TRUE (audioThreadGetsTheLock (d.controller));
    d.host.beginEditing();
    // The lock is already held when nothing has been edited yet: the beginning of the cycle takes
    // it, not the first change.
    EXPECT_FALSE (audioThreadGetsTheLock (d.controller));
    auto* source = d.host.addAudioSource ("late", 1000.0, zantic::test::rampSamples (1, 100));
    d.host.endEditing();
    EXPECT_TRUE (audioThreadGetsTheLock (d.controller)) << "released at the end of the edit";

    // Outside edit cycles the lock is held while sample access changes.
    d.host.enableSampleAccess (source, false);
    d.host.enableSampleAccess (source, true);
    EXPECT_TRUE (audioThreadGetsTheLock (d.controller));

    // Each reader made is one probe: the controller's two, then the waveform cache's own, once
    // the lock is released.
    EXPECT_EQ (probes, (std::vector<bool> { false, false, true, false, false, true }));
    // Switching the access off and on again has to leave the source with a reader for the
    // analysis.
    EXPECT_NE (static_cast<ZanticAraAudioSource*> (source)->getAnalysisReader(), nullptr);
    // The document outlives the list of probes, so a hook left in place could write into a
    // destroyed vector.
    d.host.getAudioAccess().setReaderCreationHook ({});
    d.host.shutDown();
    EXPECT_EQ (d.host.getBreaches().total(), 0) << d.host.getBreaches().describe();
}

TEST (ZanticDocumentController, ADarkHostTrackColourBecomesTheAccent)
{
    // The track colour was stored as the host gave it, so a black track drew black notes.
    struct Case { const char* what; std::optional<ARA::ARAColor> colour; std::string expected; };
    // With three equal channels the brightness is the level itself, however the channels are
    // weighted, so the threshold can be met exactly.
    const auto grey = [] (int level) { const auto v = (float) level / 255.0f; return ARA::ARAColor { v, v, v }; };
    // The limit lies between 39 and 40. Level 40 is 28 in hex and gives ff282828; in the bright
    // case 0.2 and 0.4 of 255 are 51 and 102, or 33 and 66 in hex.
    const Case cases[] = {
        { "pure black", ARA::ARAColor {}, "accent" },
        { "brightness 39", grey (39), "accent" },
        { "brightness 40 stays", grey (40), "ff282828" },
        { "a bright colour stays", ARA::ARAColor { 0.2f, 0.4f, 1.0f }, "ff3366ff" },
        { "no colour at all", std::nullopt, "accent" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AraDocument d;
        d.host.addRegionSequence ("Drums", d.context, c.colour);
        const auto group = d.controller.pitchModel.FindGroup ("Drums");
        // Stops the case here if the track has no group, because the index is used for the colour
        // below.
        ASSERT_GE (group, 0);

        const auto expected = c.expected == "accent" ? hex (d.controller.getAccentColour()).toStdString() : c.expected;
        EXPECT_NE (hex (d.controller.getAccentColour()), "ff000000") << "the accent must differ from black for this to tell";
        EXPECT_EQ (hex (d.controller.pitchModel.GetGroupColour (group)).toStdString(), expected);
    }
}

TEST (ZanticDocumentController, RegionColoursFallBackToTheTrackThenTheAccentAndDarkOnesBecomeTheAccent)
{
    using Colour = std::optional<ARA::ARAColor>;
    // As stored colours these are ff3366ff, ffff8000 and ff008000; a channel of 0.5 is 127.5 and
    // is rounded up to 80 in hex.
    const ARA::ARAColor blue { 0.2f, 0.4f, 1.0f }, orange { 1.0f, 0.5f, 0.0f }, green { 0.0f, 0.5f, 0.0f };
    const auto grey = [] (int level) { const auto v = (float) level / 255.0f; return ARA::ARAColor { v, v, v }; };

    struct Case
    {
        const char* what;
        // The colours both have when the region is created. An empty optional means the host gives
        // none, which is different from black.
        Colour trackColour, regionColour;
        // The single edit under test, run after the results have been stored.
        std::function<void (AraDocument&, juce::ARAPlaybackRegion*)> change;
        std::string expected;   // "accent" for the theme's accent colour, "none" when nothing was stored
    };

    const Case cases[] = {
        { "a new colour of the region", blue, std::nullopt,
          [&] (AraDocument& d, juce::ARAPlaybackRegion* r) { d.host.setPlaybackRegionColour (r, orange); }, "ffff8000" },
        { "the region's colour taken away: the track's", blue, orange,
          [] (AraDocument& d, juce::ARAPlaybackRegion* r) { d.host.setPlaybackRegionColour (r, std::nullopt); }, "ff3366ff" },
        { "taken away on a track without one: the accent", std::nullopt, orange,
          [] (AraDocument& d, juce::ARAPlaybackRegion* r) { d.host.setPlaybackRegionColour (r, std::nullopt); }, "accent" },
        { "pure black: the accent", blue, std::nullopt,
          [] (AraDocument& d, juce::ARAPlaybackRegion* r) { d.host.setPlaybackRegionColour (r, ARA::ARAColor {}); }, "accent" },
        { "brightness 40 stays", blue, std::nullopt,
          [&] (AraDocument& d, juce::ARAPlaybackRegion* r) { d.host.setPlaybackRegionColour (r, grey (40)); }, "ff282828" },
        { "brightness 39 is too dark", blue, std::nullopt,
          [&] (AraDocument& d, juce::ARAPlaybackRegion* r) { d.host.setPlaybackRegionColour (r, grey (39)); }, "accent" },
        { "an older host's record carries no colour", blue, orange, [] (AraDocument& d, juce::ARAPlaybackRegion* r)
          {
              auto p = d.host.propertiesOf (r);
              p.colour.reset();
              // Makes the host send the shorter record without the name and colour fields. That is
              // not the same as taking a colour away: nothing is stored, instead of the track's
              // colour being used.
              p.withNameAndColour = false;
              d.host.updatePlaybackRegion (r, p);
          }, "none" },
        { "a track recolour leaves a region's own colour", blue, orange,
          [&] (AraDocument& d, juce::ARAPlaybackRegion* r) { d.host.setRegionSequenceColour (r->getRegionSequence(), green); }, "ffff8000" },
        { "a track recolour reaches a region without one", blue, std::nullopt,
          [&] (AraDocument& d, juce::ARAPlaybackRegion* r) { d.host.setRegionSequenceColour (r->getRegionSequence(), green); }, "ff008000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AraDocument d;
        auto* track = d.host.addRegionSequence ("Drums", d.context, c.trackColour);
        zantic::ara::testing::SimulatedAraHost::RegionSpec spec { 1.0, 1.0 };
        spec.colour = c.regionColour;
        auto* region = d.host.addPlaybackRegion (d.host.addAudioModification (d.source, "M"), track, spec);
        // Stored before the change and still without a colour, so any colour found afterwards was
        // put there by that change.
        d.controller.applyRegionResults (d.identity (region), "Drums", resultsFor (region), PitchModel::freshResults, {});

        c.change (d, region);

        const auto results = d.controller.pitchModel.GetResults ("Drums|M~1.00");
        ASSERT_NE (results, nullptr);
        // Ends as soon as a colour arrives. Where none is expected the wait always runs to its
        // limit, so that case has the much shorter one. The outcome is judged below, not by the
        // return value.
        zantic::test::dispatchMessagesUntil ([&] { return results->noteColour != -1; }, c.expected == "none" ? 100 : 5000);

        const auto expected = c.expected == "accent" ? hex (d.controller.getAccentColour()).toStdString()
                            : c.expected == "none"   ? std::string ("ffffffff") : c.expected;
        EXPECT_EQ (juce::String::toHexString ((juce::uint32) results->noteColour).toStdString(), expected);
    }

    // A colour on its way when the document goes finds no controller and does nothing: the
    // results it was meant for (kept alive here) keep the colour they had.
    auto d = std::make_unique<AraDocument>();
    auto* region = d->host.addPlaybackRegion (d->host.addAudioModification (d->source, "M"), d->host.addRegionSequence ("Drums", d->context, blue), { 0.0, 1.0 });
    d->controller.applyRegionResults (d->identity (region), "Drums", resultsFor (region), PitchModel::freshResults, {});
    // Holds a share of the results, so they can still be examined after the document and its note
    // model are gone.
    const auto orphan = d->controller.pitchModel.GetResults ("Drums|" + d->identity (region));
    ASSERT_NE (orphan, nullptr);
    const auto colourBefore = orphan->noteColour;

    // No messages are dispatched between this change and the reset, so the colour is still in the
    // queue when its document is destroyed.
    d->host.setPlaybackRegionColour (region, orange);
    d.reset();

    // A document opened meanwhile, likely where the old one lay, with a region of the same key:
    // the old document's colour must not reach it either.
    auto next = std::make_unique<AraDocument>();
    // Modification, track name and start are the same as before, so the key is "Drums|M~0.00" once
    // more and a late colour looked up by key alone would find this region.
    auto* nextRegion = next->host.addPlaybackRegion (next->host.addAudioModification (next->source, "M"), next->host.addRegionSequence ("Drums", next->context, blue), { 0.0, 1.0 });
    next->controller.applyRegionResults (next->identity (nextRegion), "Drums", resultsFor (nextRegion), PitchModel::freshResults, {});
    const auto nextResults = next->controller.pitchModel.GetResults ("Drums|" + next->identity (nextRegion));
    ASSERT_NE (nextResults, nullptr);
    const auto nextColourBefore = nextResults->noteColour;

    // Messages run in order: once this one has run, the colour's has too.
    auto markerRan = std::make_shared<bool> (false);
    // The flag is shared by value, so it stays valid even if the wait gives up and the test
    // returns before the message has run.
    juce::MessageManager::callAsync ([markerRan] { *markerRan = true; });
    ASSERT_TRUE (zantic::test::dispatchMessagesUntil ([markerRan] { return *markerRan; }));
    // A colour that still got through would show here as ffff8000.
    EXPECT_EQ (orphan->noteColour, colourBefore);
    EXPECT_EQ (nextResults->noteColour, nextColourBefore);
}

TEST (ZanticDocumentController, TheFactoryNamesThePlugInAndTheArchivesTheControllerWritesAndReads)
{
    const auto* factory = createARAFactory();
    ASSERT_NE (factory, nullptr);

    EXPECT_STREQ (factory->factoryID, "com.Harlune.ZanticDrums.arafactory.1.0.1");
    // Compared with the controller's own constants, so the ids the host uses to choose a plug-in
    // for an archive cannot drift away from those the controller works with.
    EXPECT_STREQ (factory->documentArchiveID, ZanticDocumentController::documentArchiveID);
    // The count is asserted first because the next line reads element 0.
    ASSERT_EQ (factory->compatibleDocumentArchiveIDsCount, 1u);
    EXPECT_STREQ (factory->compatibleDocumentArchiveIDs[0], ZanticDocumentController::compatibleDocumentArchiveID);
    ASSERT_NE (factory->informationURL, nullptr);
    EXPECT_GT (std::strlen (factory->informationURL), 0u) << "ARA hosts refuse a factory without one";

    ASSERT_EQ (factory->analyzeableContentTypesCount, 1u);
    EXPECT_EQ (factory->analyzeableContentTypes[0], ARA::kARAContentTypeNotes);
    // No transformation flags means the host must play regions at their original speed, with equal
    // lengths in playback and in the source.
    EXPECT_EQ (factory->supportedPlaybackTransformationFlags, ARA::kARAPlaybackTransformationNoChanges);
}
