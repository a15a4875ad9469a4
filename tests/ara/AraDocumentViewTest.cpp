/*
 * Checks what the interfaces over ARA tracks, regions and the whole document report while the
 * simulated host edits them. The first two tests look at single tracks and regions, the third
 * attaches a view to an instance's editor view, and the last goes through real editor windows and
 * processors. Listeners write notifications down as text, so one vector comparison covers their
 * content, their order and the absence of extra ones. Labels and keys are read inside the
 * callbacks, so the expected lines also show what is already, or still, valid at that moment.
 */
#include "ara/AraDocumentView.h"
#include "ara/ZanticAraAudioSource.h"
#include "ara/ZanticAraMusicalContext.h"
#include "ara/ZanticAraPlaybackRegion.h"
#include "core/ZanticEditor.h"
#include "core/ZanticPluginProcessor.h"
#include "model/PlaybackRegionInterface.h"
#include "model/RegionSequenceInterface.h"

#include "ara/AraDocumentFixture.h"

#include <gtest/gtest.h>

using namespace zantic::ara;
using zantic::test::AraDocument;

namespace
{
// The cast is unchecked: it holds because the plug-in's own controller creates the regions in
// these tests as this subclass.
PlaybackRegionInterface& viewOf (juce::ARAPlaybackRegion* region)   { return static_cast<ZanticAraPlaybackRegion*> (region)->asInterface(); }
RegionSequenceInterface& viewOf (juce::ARARegionSequence* track)    { return static_cast<ZanticAraRegionSequence*> (track)->asInterface(); }

// The digits run alpha first and are not padded; opaque colours fill all eight, such as
// "ff008080".
std::string hex (std::optional<juce::Colour> c)   { return c ? juce::String::toHexString (c->getARGB()).toStdString() : "none"; }

/** What a lane hears of its track and its regions. */
struct LaneRecorder  : RegionSequenceInterface::Listener, PlaybackRegionInterface::Listener
{
    std::vector<std::string> events;

    // Runs before the change, so the label is still the old one and the new name comes from the
    // properties. A track without a name in them is written as "-".
    void willUpdateRegionSequenceProperties (RegionSequenceInterface* s, const RegionSequenceInterface::Properties& p) override
    {
        events.push_back ("track will " + s->getTrackLabel().toStdString() + " -> " + p.name.value_or ("-").toStdString());
    }
    void didUpdateRegionSequenceProperties (RegionSequenceInterface* s) override   { events.push_back ("track did " + s->getTrackLabel().toStdString()); }
    // Subscribing here lets the lane hear regions that arrive later, without the test registering
    // for them.
    void didAddPlaybackRegionToRegionSequence (RegionSequenceInterface*, PlaybackRegionInterface* r) override
    {
        events.push_back ("added " + r->getRegionKey().toStdString());
        r->addListener (this);
    }
    // The key is asked for during the callback, so the line shows an empty key once the region's
    // identity has been given up.
    void willRemovePlaybackRegionFromRegionSequence (RegionSequenceInterface*, PlaybackRegionInterface* r) override   { events.push_back ("removing " + r->getRegionKey().toStdString()); }
    void willDestroyRegionSequence (RegionSequenceInterface*) override   { events.push_back ("track goes"); }

    void willUpdatePlaybackRegionProperties (PlaybackRegionInterface* r, const PlaybackRegionInterface::Properties& p) override
    {
        events.push_back ("region will " + juce::String (r->getPlaybackRange().getStart(), 1).toStdString() + " -> " + juce::String (p.playbackRange.getStart(), 1).toStdString()
                          + " colour " + hex (p.colour));
    }
    void didUpdatePlaybackRegionProperties (PlaybackRegionInterface* r) override   { events.push_back ("region did " + r->getRegionKey().toStdString()); }
    // This is the last call from the region, so the lane unsubscribes here and keeps no tie to an
    // object about to be destroyed.
    void willDestroyPlaybackRegion (PlaybackRegionInterface* r) override           { events.push_back ("region goes"); r->removeListener (this); }
};
} // namespace

// Names fall back from the region to its modification and then to the audio source; colours fall
// back from the region to its track and then to none. The three regions are set up so that each
// stops at a different step of the name chain.
TEST (AraDocumentView, TracksAndRegionsShowTheHostsNamesColoursAndKeys)
{
    AraDocument d;
    const ARA::ARAColor teal { 0.0f, 0.5f, 0.5f }, red { 1.0f, 0.0f, 0.0f };
    auto* track = d.host.addRegionSequence ("Kick|Snare", d.context, teal);
    auto* unnamed = d.host.addRegionSequence (std::nullopt, d.context);
    auto* named = d.host.addAudioModification (d.source, "M", std::string ("mod name"));

    // The values are song start, song length and start within the modification. With the separate
    // modification length of 2.0 s, the ranges differ in length: 2.0 to 3.0 in the song, 0.5 to
    // 2.5 in the modification.
    zantic::ara::testing::SimulatedAraHost::RegionSpec spec { 2.0, 1.0, 0.5 };
    spec.modificationDuration = 2.0;
    spec.name = "hit";
    spec.colour = red;
    auto* own = d.host.addPlaybackRegion (named, track, spec);
    auto* byModification = d.host.addPlaybackRegion (named, unnamed, { 4.0, 1.0 });
    auto* bySource = d.host.addPlaybackRegion (d.host.addAudioModification (d.source, "N"), track, { 6.0, 1.0 });

    auto& lane = viewOf (track);
    // The host's name is kept as given, while the display name and the track label lose the "|".
    EXPECT_EQ (lane.getHostName(), std::optional<juce::String> ("Kick|Snare"));
    EXPECT_EQ (lane.getDisplayName(), "KickSnare");
    EXPECT_EQ (lane.getTrackLabel(), "KickSnare");
    // A component of 0.5 becomes 127.5 of 255 and rounds to 128, which is 80 in hex.
    EXPECT_EQ (hex (lane.getColour()), "ff008080");
    EXPECT_EQ (lane.getHostObjectKey(), track);
    EXPECT_EQ (lane.getMusicalContext(), &static_cast<ZanticAraMusicalContext*> (d.context)->asInterface());
    // Compares addresses, so a track must hand out the same interface object for a region each
    // time, in the order in which the regions were added.
    EXPECT_EQ (lane.getPlaybackRegions(), (std::vector<PlaybackRegionInterface*> { &viewOf (own), &viewOf (bySource) }));
    EXPECT_EQ (viewOf (unnamed).getHostName(), std::nullopt);
    EXPECT_EQ (viewOf (unnamed).getDisplayName(), "no name");

    struct Case { const char* what; PlaybackRegionInterface& region; std::string name, colour, key; };
    // The expected keys are the modification's ID, "~" and the song start with two decimals: "M"
    // at 2.0 s gives "M~2.00". Regions sharing a modification therefore differ in key through
    // their start.
    const Case cases[] = {
        { "its own name and colour", viewOf (own), "hit", "ffff0000", "M~2.00" },
        { "the modification's name, no colour", viewOf (byModification), "mod name", "none", "M~4.00" },
        { "the source's name, the track's colour", viewOf (bySource), "take", "ff008080", "N~6.00" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.region.getName().toStdString(), c.name);
        EXPECT_EQ (hex (c.region.getColour()), c.colour);
        EXPECT_EQ (c.region.getRegionKey().toStdString(), c.key);
        EXPECT_EQ (c.region.getAudioSource(), &static_cast<ZanticAraAudioSource*> (d.source)->asInterface());
    }

    EXPECT_EQ (viewOf (own).getPlaybackRange(), juce::Range<double> (2.0, 3.0));
    EXPECT_EQ (viewOf (own).getModificationRange(), juce::Range<double> (0.5, 2.5));
    EXPECT_EQ (viewOf (own).getRegionSequence(), &lane);
    // The way back from the interface must end at the very object it came from.
    EXPECT_EQ (ZanticAraPlaybackRegion::fromInterface (&viewOf (own)), own);
}

// The key in a "did" line shows whether the controller was up to date when the lane was told:
// after the move from 1.0 to 2.0 it must already read "M~2.00". The host calls below run in the
// same order as the groups of expected lines.
TEST (AraDocumentView, ALaneHearsItsTrackAfterTheControllerHasFollowedTheChange)
{
    AraDocument d;
    auto* track = d.host.addRegionSequence ("Drums", d.context);
    auto* region = d.host.addPlaybackRegion (d.host.addAudioModification (d.source, "M"), track, { 1.0, 1.0 });

    LaneRecorder lane;
    viewOf (track).addListener (&lane);
    viewOf (region).addListener (&lane);

    d.host.renameRegionSequence (track, "Kit");
    d.host.movePlaybackRegion (region, 2.0);
    // A colour change sends the full properties, so the start appears again, unchanged, as 2.0 ->
    // 2.0.
    d.host.setPlaybackRegionColour (region, ARA::ARAColor { 1.0f, 1.0f, 0.0f });
    // The lane is never registered with this region by the test; its "region goes" line below
    // comes from the subscription made in the "added" callback.
    auto* added = d.host.addPlaybackRegion (d.findModification ("M"), track, { 5.0, 1.0 });
    d.host.removePlaybackRegion (region);
    d.host.removePlaybackRegion (added);
    d.host.removeRegionSequence (track);

    EXPECT_EQ (lane.events, (std::vector<std::string> {
        "track will Drums -> Kit", "track did Kit",
        "region will 1.0 -> 2.0 colour none", "region did M~2.00",
        "region will 2.0 -> 2.0 colour ffffff00", "region did M~2.00",
        "added M~5.00",
        "removing ", "region goes",   // the controller has let go of its identity by then
        "removing ", "region goes",
        "track goes" }));
}

// Each edit() call and each single host change outside one makes its own begin/end pair, while
// selection and hiding arrive outside any cycle. The recorder therefore also shows how changes are
// grouped.
TEST (AraDocumentView, TheEditorViewShowsTheDocumentTheSelectionAndTheHiddenTracks)
{
    AraDocument d;
    auto* instance = d.host.addInstance (std::make_unique<zantic::test::TestInstance>());
    d.host.bind (instance, ARA::kARAEditorViewRole);
    d.host.extensionOf (instance)->getEditorView()->setEditorOpen (true);   // what the instance's editor window does
    AraDocumentView view (d.controller, *d.host.extensionOf (instance)->getEditorView());

    struct Recorder  : DocumentViewInterface::Listener
    {
        DocumentViewInterface* view = nullptr;
        std::vector<std::string> events;
        // Adds " editing" if the view reports a running edit at this moment. The expected lines
        // carry no such suffix, so the flag must be down in both callbacks.
        void willBeginEditing() override    { events.push_back (std::string ("begin") + (view->isHostEditing() ? " editing" : "")); }
        void didEndEditing() override       { events.push_back (std::string ("end") + (view->isHostEditing() ? " editing" : "")); }
        void didAddRegionSequenceToDocument (RegionSequenceInterface* s) override         { events.push_back ("add " + s->getTrackLabel().toStdString()); }
        void willRemoveRegionSequenceFromDocument (RegionSequenceInterface* s) override   { events.push_back ("remove " + s->getTrackLabel().toStdString()); }
        void didReorderRegionSequencesInDocument() override                              { events.push_back ("reorder"); }
        void onNewSelection (const DocumentViewInterface::Selection& s) override
        {
            events.push_back ("selection " + std::to_string (s.playbackRegions.size()) + " " + std::to_string (s.regionSequences.size())
                              + (s.timeRange ? " " + juce::String (s.timeRange->getEnd(), 1).toStdString() : ""));
        }
        void onHideRegionSequences (const std::vector<RegionSequenceInterface*>& hidden) override   { events.push_back ("hide " + std::to_string (hidden.size())); }
    } recorder;

    // The recorder asks the view from inside its callbacks, so the pointer has to be set before
    // the first edit.
    recorder.view = &view;
    view.addListener (&recorder);

    juce::ARARegionSequence *a = nullptr, *b = nullptr;
    // Both tracks are added in one cycle, which gives one "reorder" for the two additions.
    d.host.edit ([&]
    {
        a = d.host.addRegionSequence ("A", d.context);
        b = d.host.addRegionSequence ("B", d.context);
    });

    juce::ARAPlaybackRegion* region = nullptr;
    d.host.edit ([&] { region = d.host.addPlaybackRegion (d.host.addAudioModification (d.source, "M"), a, { 0.0, 1.0 }); });
    d.host.setRegionSequenceOrder (a, 9);
    // An ARA time range is a start and a duration, so 1.0 and 2.5 end at 3.5, the number in the
    // recorded selection line.
    d.host.setSelection (instance, { { region }, { a, b }, ARA::ARAContentTimeRange { 1.0, 2.5 } });
    d.host.hideRegionSequences (instance, { b });
    // The track being removed is both selected and hidden, so both lists must let go of it. No
    // second "selection" line is expected when that happens.
    d.host.removeRegionSequence (b);

    EXPECT_EQ (view.getRegionSequences(), (std::vector<RegionSequenceInterface*> { &viewOf (a) }));
    EXPECT_TRUE (view.getSelection().regionSequences.empty()) << "the ARA library drops a selection that held a destroyed track";
    EXPECT_TRUE (view.getSelection().playbackRegions.empty());
    EXPECT_TRUE (view.getHiddenRegionSequences().empty());
    EXPECT_EQ (view.getMusicalContexts().size(), 1u);

    // The ARA library raises its editing flag after willBeginEditing, and tells of a new sequence
    // order at the end of every cycle that added or removed a sequence.
    EXPECT_EQ (recorder.events, (std::vector<std::string> {
        "begin", "add A", "add B", "reorder", "end",
        "begin", "end",
        "begin", "reorder", "end",
        "selection 1 2 3.5", "hide 1",
        "begin", "remove B", "reorder", "end" }));

    // The recorder is declared after the view and is destroyed first, so it must unsubscribe while
    // both exist.
    view.removeListener (&recorder);
}

// Two editor windows share one document here, which shows how tracks are divided among views. A
// window's view takes the first track that no other view edits, and its processor follows that
// choice.
TEST (AraDocumentView, TheEditorViewsQuestionsAndNewsReachTheControllerTheWindowAndTheProcessor)
{
    AraDocument d;
    auto* drums = d.host.addRegionSequence ("Drums", d.context);
    auto* perc = d.host.addRegionSequence ("Perc", d.context);
    auto* region = d.addRegion (perc, 2.0);

    // The host takes ownership of the processor and the caller gets the window. The windows are
    // declared after the document, so they are destroyed before the host and its processors.
    auto openEditor = [&d]
    {
        auto* p = static_cast<ZanticPluginProcessor*> (d.host.addInstance (std::make_unique<ZanticPluginProcessor>()));
        d.host.bind (p, ARA::kARAEditorViewRole);
        return std::pair<ZanticPluginProcessor*, std::unique_ptr<juce::AudioProcessorEditor>> (p, p->createEditor());
    };

    auto [processorA, windowA] = openEditor();
    auto& a = *static_cast<ZanticEditor*> (windowA.get())->getDocumentView();
    EXPECT_TRUE (a.isActiveEditor());
    EXPECT_EQ (static_cast<ZanticEditor*> (windowA.get())->getEditingTrackKey(), "Drums") << "its view took the first free track";
    EXPECT_EQ (processorA->getEditingRegionSequence(), drums) << "the display transport follows the edited track";
    EXPECT_TRUE (a.isTrackOpenInEditor ("Drums"));
    // Track keys are compared with their case.
    EXPECT_FALSE (a.isTrackOpenInEditor ("drums"));
    // This only asks and claims nothing: "Perc" is still free for the second window below.
    EXPECT_EQ (a.chooseFirstFreeTrack(), "Perc");

    {
        // The second window lives only inside this scope. "Drums" is taken, so its view gets
        // "Perc", and then no track is left for either view.
        auto [processorB, windowB] = openEditor();
        auto& b = *static_cast<ZanticEditor*> (windowB.get())->getDocumentView();
        EXPECT_TRUE (b.isActiveEditor()) << "the window opened last";
        EXPECT_FALSE (a.isActiveEditor());
        EXPECT_EQ (processorB->getEditingRegionSequence(), perc);
        EXPECT_EQ (a.chooseFirstFreeTrack(), "") << "every track is taken";
    }

    // An empty key with a null track means that nothing is edited, and it must clear both the
    // window's key and the processor's track.
    a.setEditedTrack ("", nullptr);
    EXPECT_EQ (static_cast<ZanticEditor*> (windowA.get())->getEditingTrackKey(), "");
    EXPECT_EQ (processorA->getEditingRegionSequence(), nullptr);

    const auto identity = a.getTrackIdentity (viewOf (perc));
    EXPECT_EQ (identity, static_cast<ZanticAraRegionSequence*> (perc)->trackIdentity);
    EXPECT_EQ (a.findRegionSequenceByTrackIdentity (identity), &viewOf (perc));
    // An empty identity must match no track, and likewise an empty clip key below must match no
    // region.
    EXPECT_EQ (a.findRegionSequenceByTrackIdentity (""), nullptr);

    const auto clipKey = a.makeClipKey (viewOf (region));
    EXPECT_EQ (clipKey.toStdString(), d.clipKey (region));
    EXPECT_EQ (a.findPlaybackRegionForClipKey (clipKey, "Perc", false), &viewOf (region));
    EXPECT_EQ (a.findPlaybackRegionForClipKey ("", "Perc", false), nullptr);
}
