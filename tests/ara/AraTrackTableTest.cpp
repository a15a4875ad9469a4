/*
 * Pins down the text by which tracks and regions are named, keyed and found again. Each row of the
 * first test's table pairs a function that drives a fresh simulated document with one that gives
 * the expected text, and the loop runs both on that same document, so an expectation can quote
 * identities made during the run. The rows go from track names and keys to region identities, clip
 * keys and the lookups back from a key to its region. The second test takes one identity map
 * through uniquing, rebasing and forgetting, where each step builds on the state left by the one
 * before.
 */
#include "ara/AraIdentityMap.h"
#include "ara/AraTrackTable.h"

#include "ara/AraDocumentFixture.h"

#include <gtest/gtest.h>

using zantic::test::AraDocument;

namespace
{
std::string parsed (const std::string& key)
{
    // Starting at -1 makes a parser that reports success without writing its outputs visible in
    // the text.
    int64_t index = -1, count = -1;
    bool isU = false;

    if (! AraClipSuffix::parseClipSuffix (key, index, count, isU))
        return "fails";

    // One text covers the flag and both numbers, so X~zantic-clip:u:1:3 gives "u 1 of 3" and a row
    // can compare several keys at once.
    return (isU ? "u " : "") + std::to_string (index) + " of " + std::to_string (count);
}
} // namespace

TEST (AraTrackTable, NamesKeysIdentitiesClipKeysAndLookupsFollowTheirRules)
{
    struct Case
    {
        const char* what;
        std::function<std::string (AraDocument&)> actual;
        // Receives the document after actual has changed it, so it can read identities that exist
        // only by then.
        std::function<std::string (AraDocument&)> expected;
    };

    // Wraps a fixed text as a function that ignores the document, for rows whose result is known
    // in advance.
    const auto is = [] (std::string text) { return [text] (AraDocument&) { return text; }; };

    const Case cases[] = {
        { "bars leave a host name", [] (AraDocument& d)
          {
              auto* t = d.addTrack ("Kick|Snare");
              return araRegionSequenceName (t).toStdString() + " / " + d.key (t);
          }, is ("KickSnare / KickSnare") },

        { "namesakes: the second gets its identity", [] (AraDocument& d)
          {
              d.addTrack ("Drums");
              // Differs from the first name only in case and still counts as a namesake; the key
              // keeps its own spelling in front of the bracket.
              auto* second = d.addTrack ("drums");
              return d.key (second);
          }, [] (AraDocument& d) { return "drums [ARA " + static_cast<ZanticAraRegionSequence*> (d.host.getDocument()->getRegionSequences()[1])->trackIdentity.toStdString() + "]"; } },

        { "a third namesake gets its own identity", [] (AraDocument& d)
          {
              d.addTrack ("Drums");
              d.addTrack ("Drums");
              auto* third = d.addTrack ("Drums");
              // The identity differs from run to run, so the comparison happens here and yields a
              // fixed word. On a mismatch the real key is returned and shows up in the failure
              // message.
              return d.key (third) == "Drums [ARA " + third->trackIdentity.toStdString() + "]" ? "own identity" : d.key (third);
          }, is ("own identity") },

        { "the counter only when that text is taken", [] (AraDocument& d)
          {
              d.addTrack ("Drums");
              auto* c = d.addTrack ("C");
              // Takes the very text that c would fall back to. The order matters: c must exist
              // first to have an identity, and is renamed last, when both "Drums" and the
              // bracketed text are in use. That leaves the counter, appended straight after the
              // bracket.
              d.addTrack ("Drums [ARA " + c->trackIdentity.toStdString() + "]");
              d.host.renameRegionSequence (c, "Drums");
              return d.key (c) == "Drums [ARA " + c->trackIdentity.toStdString() + "]2" ? "counted" : d.key (c);
          }, is ("counted") },

        { "a rename onto a taken key", [] (AraDocument& d)
          {
              auto* a = d.addTrack ("A");
              d.addTrack ("B");
              // A rename meets the same collision rule as an added track: b keeps "B" and a gets
              // the bracket.
              d.host.renameRegionSequence (a, "B");
              return d.key (a) == "B [ARA " + a->trackIdentity.toStdString() + "]" ? "bracketed" : d.key (a);
          }, is ("bracketed") },

        { "fallback names count among unnamed tracks; a freed one is reused", [] (AraDocument& d)
          {
              auto* first = d.addTrack (std::nullopt);
              auto* second = d.addTrack ("");
              // A name of nothing but bars is empty once cleaned, so it falls back just like a
              // null or an empty one.
              auto* third = d.addTrack ("|");
              // The names are read before the removal, because second must not be used after it.
              // The track added afterwards fills the gap at 2 instead of becoming number 4.
              const auto names = araRegionSequenceName (first) + ", " + araRegionSequenceName (second) + ", " + araRegionSequenceName (third);
              d.host.removeRegionSequence (second);
              return (names + ", " + araRegionSequenceName (d.addTrack (std::nullopt))).toStdString();
          }, is ("no name, no name 2, no name 3, no name 2") },

        { "the base identity has two decimals", [] (AraDocument& d)
          {
              auto* t = d.addTrack ("Drums");
              // 2.5 is written as 2.50 after the tilde, and the optional name replaces the M in
              // front of it.
              return d.identity (d.addRegion (t, 2.5)) + " " + d.identity (d.addRegion (t, 0.0, "N"));
          }, is ("M~2.50 N~0.00") },

        { "malformed suffixes stay, well-formed ones go", [] (AraDocument&)
          {
              std::string out;
              // The first three stay whole: one has u: with a single number, one an empty count,
              // one a letter as index. The last three lose everything from ~zantic-clip on,
              // leaving X.
              for (auto* key : { "X~zantic-clip:u:3", "X~zantic-clip:1:", "X~zantic-clip:a:2", "X~zantic-clip:r:7", "X~zantic-clip:0:2", "X~zantic-clip:u:0:2" })
                  out += AraClipSuffix::stripClipSuffix (key) + " ";
              return out;
          }, is ("X~zantic-clip:u:3 X~zantic-clip:1: X~zantic-clip:a:2 X X X ") },

        { "positions parse below their count only", [] (AraDocument&)
          {
              // Index 2 of 2 fails since indices start at 0. The r: form can be stripped but holds
              // no position, and a count too large for int64_t fails instead of wrapping round.
              return parsed ("X~zantic-clip:2:2") + ", " + parsed ("X~zantic-clip:r:5") + ", " + parsed ("X~zantic-clip:0:2") + ", "
                   + parsed ("X~zantic-clip:u:1:3") + ", " + parsed ("X~zantic-clip:0:99999999999999999999");
          }, is ("fails, fails, 0 of 2, u 1 of 3, fails") },

        { "a single region of a named track is keyed by its identity", [] (AraDocument& d)
          {
              return d.clipKey (d.addRegion (d.addTrack ("Drums"), 1.0));
          }, is ("M~1.00") },

        { "a region of an unnamed track gets a u: position", [] (AraDocument& d)
          {
              // Even a sole region gets a position here, index 0 of a count of 1, unlike one on a
              // named track.
              return d.clipKey (d.addRegion (d.addTrack (std::nullopt), 1.0));
          }, is ("M~1.00~zantic-clip:u:0:1") },

        { "two tracks sharing a base are counted in track order", [] (AraDocument& d)
          {
              auto* late = d.addRegion (d.addTrack ("Late"), 4.0);
              auto* early = d.addRegion (d.addTrack ("Early"), 4.0);
              // Moves the second track to the front, so its region takes index 0 although it was
              // added last.
              d.host.setRegionSequenceOrder (early->getRegionSequence(), -1);
              return d.clipKey (early) + " " + d.clipKey (late);
          }, is ("M~4.00~zantic-clip:0:2 M~4.00~zantic-clip:1:2") },

        { "clip keys lead back to their regions", [] (AraDocument& d)
          {
              auto* a = d.addRegion (d.addTrack ("Kit"), 4.0);
              auto* b = d.addRegion (d.addTrack ("Perc"), 4.0);
              auto* u = d.addRegion (d.addTrack (std::nullopt), 8.0);
              // Gives the found region's letter, so the calls below join into one readable text.
              const auto find = [&] (const std::string& key, const char* track, bool positional)
              {
                  const auto* found = d.controller.findPlaybackRegionForClipKey (key, track, positional);
                  return std::string (found == a ? "a" : found == b ? "b" : found == u ? "u" : "none");
              };
              // Spells b, a, b, u: the track name picks between two regions sharing M~4.00,
              // ignoring case, and with an unknown track the position 1 of 2 picks b. A count of 3
              // matches nothing, as two regions share the base. The plain identity with the
              // fallback name still reaches u.
              return find (d.clipKey (b), "Perc", false) + find (d.clipKey (a), "kit", false)
                   + find ("M~4.00~zantic-clip:1:2", "Elsewhere", true) + find (d.clipKey (u), "", false)
                   + " " + find ("M~4.00~zantic-clip:0:3", "Elsewhere", true) + " " + find ("M~8.00", "no name", false);
          }, is ("babu none u") },

        { "an identity resolves by exact track key before one ignoring case", [] (AraDocument& d)
          {
              auto* t = d.addTrack ("Drums");
              auto* r = d.addRegion (t, 1.0);
              auto& map = d.controller.getIdentityMap();
              // With an unknown track the last argument decides: true accepts the one region that
              // has this identity, false gives null.
              return std::string (map.resolveRegion ("M~1.00", "DRUMS", false) == r ? "loose " : "")
                   + (map.resolveRegion ("M~1.00", "Other", true) == r ? "single " : "")
                   + (map.resolveRegion ("M~1.00", "Other", false) == nullptr ? "none" : "");
          }, is ("loose single none") },

        { "a track identity that only the last restore knows", [] (AraDocument& d)
          {
              auto* t = d.addTrack ("Drums");
              // Adds a second identity for the same track, as a restore would; the track's own
              // identity must go on working beside it.
              d.controller.getRestoredTrackIdentities()["0123456789abcdef0123456789abcdef"] = t;
              return std::string (d.controller.findRegionSequenceByTrackId (t->trackIdentity) == t ? "live " : "")
                   + (d.controller.findRegionSequenceByTrackId ("0123456789abcdef0123456789abcdef") == t ? "restored " : "")
                   + (d.controller.findRegionSequenceByTrackId ("") == nullptr ? "empty" : "");
          }, is ("live restored empty") },

        { "restored results wait with a cleaned track and a reference", [] (AraDocument& d)
          {
              d.controller.applyRegionResults ("M~1.00", "Kick|Snare", nullptr, PitchModel::restoredResults, {});
              d.controller.applyRegionResults ("M~2.00", "|", nullptr, PitchModel::restoredResults, "ara-track:x");
              const auto& pending = d.controller.getPendingRestoredClips();
              // Without a reference the cleaned track name stands in for it; a given one is kept
              // as it is. The entries wait in the order they were applied.
              return (pending[0].trackName + "/" + pending[0].trackReference + " " + pending[1].trackName + "/" + pending[1].trackReference).toStdString();
          }, is ("KickSnare/KickSnare no name/ara-track:x") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AraDocument document;
        // Must run before expected, which may look up tracks created here. As function arguments
        // the two would have no guaranteed order.
        const auto actual = c.actual (document);
        EXPECT_EQ (actual, c.expected (document));
        // A row also fails if its calls broke a rule that the simulated host watches, even when
        // the text is right.
        EXPECT_EQ (document.host.getBreaches().total(), 0) << document.host.getBreaches().describe();
    }
}

// Two regions start with the same identity, M~1.00, and are told apart by an r: number drawn from
// one counter.
TEST (AraIdentityMap, UniqueIdentitiesShareOneCounterAndSurviveARebase)
{
    AraDocument d;
    auto* track = d.addTrack ("Drums");
    auto* a = d.addRegion (track, 1.0);
    auto* b = d.addRegion (track, 1.0);
    auto& map = d.controller.getIdentityMap();

    EXPECT_EQ (map.objectsWithIdentity ("M~1.00").size(), 2u);
    // Numbers follow the order of the requests, not of creation: b asks first and gets 1, then a
    // gets 2.
    EXPECT_EQ (map.makeUniqueIdentity (b), "M~1.00~zantic-clip:r:1");
    EXPECT_EQ (map.makeUniqueIdentity (a), "M~1.00~zantic-clip:r:2");
    // The lookup strips the suffix from the key it is given, so a positional key finds both
    // regions under M~1.00.
    EXPECT_EQ (map.objectsWithBase ("M~1.00~zantic-clip:0:2"), (std::vector<AraIdentityMap::Region> { b, a }));

    EXPECT_EQ (map.rebaseIdentity (b, 3.0), "M~3.00~zantic-clip:r:1") << "the suffix moves with the region";
    EXPECT_TRUE (map.objectsWithIdentity ("M~1.00~zantic-clip:r:1").empty());
    // True tells that the region was known; a second call finds nothing to remove and returns
    // false.
    EXPECT_TRUE (map.forget (b));
    EXPECT_FALSE (map.forget (b));
    EXPECT_EQ (map.objectsWithBase ("M~3.00"), std::vector<AraIdentityMap::Region>());
}
