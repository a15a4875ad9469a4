/*
 * Drives a document controller through a simulated ARA host and checks what its listeners hear,
 * and when. The recording controller turns each callback it overrides into a line of text, with
 * objects named by the host's labels, and the fixture empties that log after setting up a musical
 * context. Tests then make host changes, singly or grouped in one edit cycle, and compare the log
 * or the document's state. Further tests cover content changes held back until the host polls, a
 * listener that throws, and property records shorter than the full struct.
 */
#include "common/ScopedLogCapture.h"
#include "platform/ara/testing/SimulatedAraHost.h"

#include "ara/AraTestSupport.h"

#include <gtest/gtest.h>

using namespace zantic::ara;
using zantic::ara::testing::SimulatedAraHost;
using zantic::ara::testing::SimulatedModelUpdates;

namespace
{
/** Writes down every notification it hears, with the host's name of each object. */
struct RecordingController  : ARADocumentControllerSpecialisation
{
    using ARADocumentControllerSpecialisation::ARADocumentControllerSpecialisation;

    // Lines stay in order of arrival, which is what most expectations here compare.
    std::vector<std::string> log;
    // Returns an empty text until the fixture installs the host's labels. Callbacks may come
    // before that, and calling an unset std::function would throw.
    std::function<std::string (const void*)> label = [] (const void*) { return std::string(); };
    // Gets one entry per didEndEditing, so its size also tells how many edit cycles have ended.
    std::vector<bool> editingSeenAtDidEnd;
    // Makes didAddPlaybackRegionToRegionSequence throw before it records anything.
    bool throwOnRegionAdd = false;

    // Builds "what a" or, with a second object, "what a / b". Pair callbacks pass the container
    // first and the member second.
    void add (const std::string& what, const void* a, const void* b = nullptr)
    {
        log.push_back (what + " " + label (a) + (b != nullptr ? " / " + label (b) : std::string()));
    }

    void willBeginEditing (ARADocument*) override                      { log.push_back ("willBeginEditing"); }
    void didEndEditing (ARADocument*) override
    {
        log.push_back ("didEndEditing");
        // Has to be asked during the callback; by the time a test looks, the cycle is over in any
        // case.
        editingSeenAtDidEnd.push_back (getDocumentController()->isHostEditingDocument());
    }

    void didReorderRegionSequencesInDocument (ARADocument*) override   { log.push_back ("didReorderRegionSequencesInDocument"); }
    void didAddRegionSequenceToDocument (ARADocument*, ARARegionSequence* s) override          { add ("didAddRegionSequenceToDocument", s->getHostRef()); }
    void willRemoveRegionSequenceFromDocument (ARADocument*, ARARegionSequence* s) override    { add ("willRemoveRegionSequenceFromDocument", s->getHostRef()); }
    void didAddRegionSequenceToMusicalContext (ARAMusicalContext* c, ARARegionSequence* s) override       { add ("didAddRegionSequenceToMusicalContext", c->getHostRef(), s->getHostRef()); }
    void willRemoveRegionSequenceFromMusicalContext (ARAMusicalContext* c, ARARegionSequence* s) override { add ("willRemoveRegionSequenceFromMusicalContext", c->getHostRef(), s->getHostRef()); }
    void willDestroyRegionSequence (ARARegionSequence* s) override     { add ("willDestroyRegionSequence", s->getHostRef()); }
    // Comes before the change, so the sequence still has its old name while the new one is in the
    // properties. A null name on either side is written as "-".
    void willUpdateRegionSequenceProperties (ARARegionSequence* s, PropertiesPtr<ARARegionSequenceProperties> p) override
    {
        add ("willUpdateRegionSequenceProperties", s->getHostRef());
        // Extends the line that add has just pushed, so nothing may be logged in between.
        log.back() += std::string (" old=") + (s->getName() != nullptr ? s->getName() : "-") + " new=" + (p->name != nullptr ? p->name : "-");
    }
    void didUpdateRegionSequenceProperties (ARARegionSequence* s) override   { add ("didUpdateRegionSequenceProperties", s->getHostRef()); }

    void didAddPlaybackRegionToRegionSequence (ARARegionSequence* s, ARAPlaybackRegion* r) override
    {
        // Throws ahead of the logging, so a refused region leaves no line in the log.
        if (throwOnRegionAdd)
            throw std::runtime_error ("refused");

        add ("didAddPlaybackRegionToRegionSequence", s->getHostRef(), r->getHostRef());
    }

    void willRemovePlaybackRegionFromRegionSequence (ARARegionSequence* s, ARAPlaybackRegion* r) override { add ("willRemovePlaybackRegionFromRegionSequence", s->getHostRef(), r->getHostRef()); }
    void didAddPlaybackRegionToAudioModification (ARAAudioModification* m, ARAPlaybackRegion* r) override { add ("didAddPlaybackRegionToAudioModification", m->getHostRef(), r->getHostRef()); }
    void willRemovePlaybackRegionFromAudioModification (ARAAudioModification* m, ARAPlaybackRegion* r) override { add ("willRemovePlaybackRegionFromAudioModification", m->getHostRef(), r->getHostRef()); }
    void willUpdatePlaybackRegionProperties (ARAPlaybackRegion* r, PropertiesPtr<ARAPlaybackRegionProperties>) override { add ("willUpdatePlaybackRegionProperties", r->getHostRef()); }
    void didUpdatePlaybackRegionProperties (ARAPlaybackRegion* r) override   { add ("didUpdatePlaybackRegionProperties", r->getHostRef()); }
    void willDestroyPlaybackRegion (ARAPlaybackRegion* r) override           { add ("willDestroyPlaybackRegion", r->getHostRef()); }

    void didAddAudioSourceToDocument (ARADocument*, ARAAudioSource* a) override        { add ("didAddAudioSourceToDocument", a->getHostRef()); }
    void willRemoveAudioSourceFromDocument (ARADocument*, ARAAudioSource* a) override  { add ("willRemoveAudioSourceFromDocument", a->getHostRef()); }
    // The flag goes into the name of the line, so switching access on and off can be told apart in
    // the log.
    void willEnableAudioSourceSamplesAccess (ARAAudioSource* a, bool on) override      { add (on ? "willEnableAccess" : "willDisableAccess", a->getHostRef()); }
    void didEnableAudioSourceSamplesAccess (ARAAudioSource* a, bool on) override       { add (on ? "didEnableAccess" : "didDisableAccess", a->getHostRef()); }
    void willDestroyAudioSource (ARAAudioSource* a) override                           { add ("willDestroyAudioSource", a->getHostRef()); }
    void didAddAudioModificationToAudioSource (ARAAudioSource* a, ARAAudioModification* m) override       { add ("didAddAudioModificationToAudioSource", a->getHostRef(), m->getHostRef()); }
    void willRemoveAudioModificationFromAudioSource (ARAAudioSource* a, ARAAudioModification* m) override { add ("willRemoveAudioModificationFromAudioSource", a->getHostRef(), m->getHostRef()); }
    void willDestroyAudioModification (ARAAudioModification* m) override               { add ("willDestroyAudioModification", m->getHostRef()); }
};

// Gives each test a new host, its recording controller and one musical context. The member order
// matters: controller and context are both obtained from host, which therefore has to be built
// first.
struct DocumentControllerTest  : ::testing::Test
{
    SimulatedAraHost host { { true, true, true, true, ARADocumentControllerSpecialisation::createARAFactory<RecordingController>() } };
    // Refers to the controller that the host made through the factory, so it is valid just as long
    // as host is.
    RecordingController& controller = *host.getSpecialisation<RecordingController>();
    ARAMusicalContext* context = host.addMusicalContext ("song", { { 0.0, 0.0 }, { 2.0, 4.0 } });

    DocumentControllerTest()
    {
        controller.label = [this] (const void* ref) { return host.labelOf (ref); };
        // Drops whatever was recorded while the context was added, so that a test's log starts
        // with its own first change.
        controller.log.clear();
        controller.editingSeenAtDidEnd.clear();
    }
};
} // namespace

// Covers creating, moving, renaming and removing objects, in five edit cycles in all.
TEST_F (DocumentControllerTest, TheHostsChangesArriveInTheOrderOfAnAraHost)
{
    // Declared outside the edit, since the lambda assigns them and the later steps still need
    // them.
    ARAAudioSource* source = nullptr;
    ARAAudioModification* modification = nullptr;
    ARARegionSequence *drums = nullptr, *kit = nullptr;
    ARAPlaybackRegion* region = nullptr;

    // Groups five additions in one cycle, so the log shows a single willBeginEditing and
    // didEndEditing around them. The calls below, made outside edit, each get a cycle of their
    // own.
    host.edit ([&]
    {
        drums = host.addRegionSequence ("Drums", context);
        kit = host.addRegionSequence ("Kit", context);
        // The last argument leaves sample access off; otherwise enable and disable lines would
        // join the log.
        source = host.addAudioSource ("loop", 48000.0, zantic::test::rampSamples (1, 48000), false);
        modification = host.addAudioModification (source, "M");
        // The region has no name, so its label uses the start, giving "region (no name) at
        // 1.000000".
        region = host.addPlaybackRegion (modification, drums, { 1.0, 0.5 });
    });

    // The removal from one track and the addition to the other both fall between the will and did
    // lines of a property update. The region stays with its audio modification, so no line
    // mentions that.
    host.movePlaybackRegionToSequence (region, kit);
    host.renameRegionSequence (drums, "Toms");
    host.removeRegionSequence (kit);   // its region goes first
    // Takes the modification M along, which leaves the source and is destroyed before the source
    // itself goes.
    host.removeAudioSource (source);

    // Children go before their parents, and an object is taken out of its containers before its
    // willDestroy line. The label stays "track Drums" after the rename to Toms, while old= and
    // new= show the names.
    const std::vector<std::string> expected {
        "willBeginEditing",
        "didAddRegionSequenceToDocument track Drums",
        "didAddRegionSequenceToMusicalContext musical context song / track Drums",
        "didAddRegionSequenceToDocument track Kit",
        "didAddRegionSequenceToMusicalContext musical context song / track Kit",
        "didAddAudioSourceToDocument audio source loop",
        "didAddAudioModificationToAudioSource audio source loop / audio modification M",
        "didAddPlaybackRegionToAudioModification audio modification M / region (no name) at 1.000000",
        "didAddPlaybackRegionToRegionSequence track Drums / region (no name) at 1.000000",
        "didEndEditing",
        "willBeginEditing",
        "willUpdatePlaybackRegionProperties region (no name) at 1.000000",
        "willRemovePlaybackRegionFromRegionSequence track Drums / region (no name) at 1.000000",
        "didAddPlaybackRegionToRegionSequence track Kit / region (no name) at 1.000000",
        "didUpdatePlaybackRegionProperties region (no name) at 1.000000",
        "didEndEditing",
        "willBeginEditing",
        "willUpdateRegionSequenceProperties track Drums old=Drums new=Toms",
        "didUpdateRegionSequenceProperties track Drums",
        "didEndEditing",
        "willBeginEditing",
        "willRemovePlaybackRegionFromRegionSequence track Kit / region (no name) at 1.000000",
        "willRemovePlaybackRegionFromAudioModification audio modification M / region (no name) at 1.000000",
        "willDestroyPlaybackRegion region (no name) at 1.000000",
        "willRemoveRegionSequenceFromMusicalContext musical context song / track Kit",
        "willRemoveRegionSequenceFromDocument track Kit",
        "willDestroyRegionSequence track Kit",
        "didEndEditing",
        "willBeginEditing",
        "willRemoveAudioModificationFromAudioSource audio source loop / audio modification M",
        "willDestroyAudioModification audio modification M",
        "willRemoveAudioSourceFromDocument audio source loop",
        "willDestroyAudioSource audio source loop",
        "didEndEditing",
    };

    EXPECT_EQ (controller.log, expected);
    EXPECT_EQ (host.getDocument()->getRegionSequences(), (std::vector<ARARegionSequence*> { drums }));
    // Five entries stand for the creation, the move, the rename and the two removals.
    EXPECT_EQ (controller.editingSeenAtDidEnd, std::vector<bool> (5, false)) << "the host no longer edits in didEndEditing";
}

TEST_F (DocumentControllerTest, SampleAccessChangesOutsideEditCyclesAndEndsBeforeTheSourceGoes)
{
    // Without the last argument access is switched on, but after the cycle that adds the source
    // has ended.
    auto* source = host.addAudioSource ("loop", 48000.0, zantic::test::rampSamples (2, 4800));
    host.enableSampleAccess (source, false);
    host.enableSampleAccess (source, true);
    // Access is on again at this point, so the host first switches it off and then opens the edit
    // cycle for the removal. Lines for access thus appear between cycles, not within one.
    host.removeAudioSource (source);

    const std::vector<std::string> expected {
        "willBeginEditing", "didAddAudioSourceToDocument audio source loop", "didEndEditing",
        "willEnableAccess audio source loop", "didEnableAccess audio source loop",
        "willDisableAccess audio source loop", "didDisableAccess audio source loop",
        "willEnableAccess audio source loop", "didEnableAccess audio source loop",
        "willDisableAccess audio source loop", "didDisableAccess audio source loop",
        "willBeginEditing", "willRemoveAudioSourceFromDocument audio source loop", "willDestroyAudioSource audio source loop", "didEndEditing",
    };

    EXPECT_EQ (controller.log, expected);
}

TEST_F (DocumentControllerTest, SequencesTakeTheirOrderIndexAtTheEndOfTheEditCycle)
{
    auto* a = host.addRegionSequence ("A", context);
    auto* b = host.addRegionSequence ("B", context);
    controller.log.clear();

    host.edit ([&]
    {
        // The index 5 puts a behind b, yet the list keeps its order until the cycle ends;
        // afterwards it reads b, a.
        host.setRegionSequenceOrder (a, 5);
        EXPECT_EQ (host.getDocument()->getRegionSequences().front(), a) << "no reordering in the middle of an edit";
    });

    EXPECT_EQ (host.getDocument()->getRegionSequences(), (std::vector<ARARegionSequence*> { b, a }));
    // Stops the test on a short log, where size() - 2 would wrap round to a huge index.
    ASSERT_GE (controller.log.size(), 2u);
    // The reordering is told last but one, just before didEndEditing closes the cycle.
    EXPECT_EQ (controller.log[controller.log.size() - 2], "didReorderRegionSequencesInDocument");
}

TEST_F (DocumentControllerTest, ContentChangesWaitForThePollMergePerObjectAndSkipDestroyedObjects)
{
    auto* sequence = host.addRegionSequence ("Drums", context);
    auto* source = host.addAudioSource ("loop", 48000.0, zantic::test::rampSamples (1, 48000));
    auto* modification = host.addAudioModification (source, "M");
    auto* kept = host.addPlaybackRegion (modification, sequence, { 0.0, 0.5 });
    auto* gone = host.addPlaybackRegion (modification, sequence, { 0.5, 0.5 });

    auto& dc = host.getDocumentController();
    // The region kept is reported twice, for notes here and for samples further down, and must
    // reach the host as one update carrying both.
    dc.notifyPlaybackRegionContentChanged (kept, ARAContentUpdateScopes::notesAreAffected());
    dc.notifyAudioModificationContentChanged (modification, ARAContentUpdateScopes::everythingChanged());
    dc.notifyPlaybackRegionContentChanged (gone, ARAContentUpdateScopes::notesAreAffected());
    dc.notifyPlaybackRegionContentChanged (kept, ARAContentUpdateScopes::samplesAreAffected());
    EXPECT_TRUE (host.getModelUpdates().getUpdates().empty()) << "nothing reaches the host before it polls";

    // Destroys a region whose change is still waiting. Its update has to be dropped, or the host
    // would be handed a reference to an object it has already removed.
    host.removePlaybackRegion (gone);
    host.pollModelUpdates();

    using Kind = SimulatedModelUpdates::ObjectKind;
    // The modification comes first, although kept was reported before it. Set flags name what
    // stayed unchanged: of 31, the notes and samples notices clear bits 1 and 2 and leave 28,
    // while 0 means that everything changed.
    const std::vector<SimulatedModelUpdates::Update> expected {
        { Kind::audioModification, modification->getHostRef(), 0 },
        { Kind::playbackRegion, kept->getHostRef(), 31 & ~1 & ~2 },
    };

    EXPECT_EQ (host.getModelUpdates().getUpdates(), expected);
    EXPECT_EQ (host.getBreaches().total(), 0) << host.getBreaches().describe();

    host.pollModelUpdates();
    // The list keeps growing over polls, so a size still at 2 shows that the second poll sent
    // nothing.
    EXPECT_EQ (host.getModelUpdates().getUpdates().size(), 2u) << "each change is delivered once";
}

TEST_F (DocumentControllerTest, AListenerThatThrowsIsLoggedAndTheOthersStillHearIt)
{
    // Listens to the sequence directly, beside the controller, and counts the additions that reach
    // it.
    struct Counter  : ARARegionSequenceListener
    {
        void didAddPlaybackRegionToRegionSequence (ARARegionSequence*, ARAPlaybackRegion*) override   { ++added; }
        int added = 0;
    } counter;

    auto* sequence = host.addRegionSequence ("Drums", context);
    sequence->addListener (&counter);
    auto* modification = host.addAudioModification (host.addAudioSource ("loop", 48000.0, zantic::test::rampSamples (1, 480)), "M");

    // Has to be in place before the region is added, as the error is logged during that call.
    const zantic::test::ScopedLogCapture log;
    controller.throwOnRegionAdd = true;
    host.addPlaybackRegion (modification, sequence, { 0.0, 0.005 });

    // The controller's exception neither reaches this test nor keeps the sequence's own listener
    // from its call.
    EXPECT_EQ (counter.added, 1);
    // The logged line names the callback and ends with the exception's own text, "refused".
    EXPECT_TRUE (log.getLines().joinIntoString ("\n").contains ("didAddPlaybackRegionToRegionSequence stopped by an error: refused"));
    // The counter is a local and the sequence outlives it in the fixture's host, so a listener
    // left registered would dangle while the host is torn down.
    sequence->removeListener (&counter);
}

// A host built against an older API sends a shorter record and states its length in structSize.
// Members beyond that length must count as absent, not be read.
TEST (ARAProperties, ARecordCarriesOnlyTheMembersItsSizeReaches)
{
    struct Case { const char* what; ARASize structSize; bool name, colour; };
    // implementedSizeUpTo counts up to and including the named member. One byte less than the
    // colour's end therefore leaves the colour out but keeps the name, while a record that ends at
    // regionSequenceRef has neither.
    const Case cases[] = {
        { "whole record",              sizeof (ARAPlaybackRegionProperties),                                             true,  true  },
        { "up to the name",            implementedSizeUpTo (&ARAPlaybackRegionProperties::name),                         true,  false },
        { "one byte short of a colour", implementedSizeUpTo (&ARAPlaybackRegionProperties::color) - 1,                   true,  false },
        { "the oldest hosts' record",  implementedSizeUpTo (&ARAPlaybackRegionProperties::regionSequenceRef),            false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ARAPlaybackRegionProperties record;
        // Only the stated size shrinks; the record in memory stays whole, so the outcome depends
        // on structSize alone.
        record.structSize = c.structSize;
        const PropertiesPtr<ARAPlaybackRegionProperties> p (&record);
        EXPECT_EQ (p.implements (&ARAPlaybackRegionProperties::name), c.name);
        EXPECT_EQ (p.implements (&ARAPlaybackRegionProperties::color), c.colour);
    }
}
