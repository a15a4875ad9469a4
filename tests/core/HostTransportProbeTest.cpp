/*
 * Checks how the probe gets the seconds to display from a REAPER host, played here by
 * FakeReaperHost. Attaching looks up the extension and its functions and holds a reference until
 * the project is found; a lacking function, a reset or another attach also gives it back. Once the
 * project is known, the probe answers with the play position or the edit cursor, or with nothing
 * when that value is not finite.
 */
#include "core/HostTransportProbe.h"

#include "common/FakeReaperHost.h"

#include <gtest/gtest.h>

#include <cmath>

using zantic::test::FakeReaperHost;

TEST (HostTransportProbe, ShowsThePlayPositionWhilePlayingOrPausedAndTheCursorWhenStopped)
{
    struct Case { const char* what; int playState; double play, cursor; std::optional<double> expected; };
    // The play state is a set of bits: 5 is 4 + 1, so the playing bit is set and the play position
    // is chosen. With 0 the cursor is used.
    const Case cases[] = {
        { "stopped: the edit cursor",        0, 12.5, 3.0, 3.0 },
        { "playing",                         1, 12.5, 3.0, 12.5 },
        { "paused",                          2, 12.5, 3.0, 12.5 },
        { "recording counts as playing",     5, 12.5, 3.0, 12.5 },
        { "a position that is not a number", 1, std::nan (""), 3.0, std::nullopt },
        { "an infinite cursor",              0, 1.0, HUGE_VAL, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeReaperHost host;
        // The order here is play, cursor, state, unlike in Case, where the state comes first.
        host.project = { c.play, c.cursor, c.playState };

        HostTransportProbe probe;
        probe.attach (&host);
        EXPECT_EQ (probe.getDisplaySeconds(), c.expected);
    }
}

TEST (HostTransportProbe, AnswersNothingWithoutTheExtensionOrItsFunctions)
{
    struct Case { const char* what; bool offers; const char* missing; };
    const Case cases[] = {
        { "no extension",           false, "" },
        { "no play position",       true,  "GetPlayPositionEx" },
        { "no cursor position",     true,  "GetCursorPositionEx" },
        { "no play state",          true,  "GetPlayStateEx" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeReaperHost host;
        host.offersExtension = c.offers;
        host.missingFunctions.add (c.missing);
        // A project that is playing at a valid position, so an empty answer can only come from
        // what the host lacks.
        host.project = { 4.0, 2.0, 1 };

        HostTransportProbe probe;
        probe.attach (&host);
        EXPECT_FALSE (probe.getDisplaySeconds().has_value());
        EXPECT_FALSE (probe.holdsExtension());
        EXPECT_EQ (host.references, 0) << "an extension without its functions is released at once";
    }

    HostTransportProbe probe;
    probe.attach (nullptr);
    EXPECT_FALSE (probe.getDisplaySeconds().has_value());
}

TEST (HostTransportProbe, KeepsTheExtensionUntilTheProjectIsKnownAndThenReleasesIt)
{
    FakeReaperHost host;
    host.projectKnown = false;
    host.project = { 7.0, 1.0, 1 };

    HostTransportProbe probe;
    probe.attach (&host);
    EXPECT_TRUE (probe.holdsExtension());
    EXPECT_EQ (host.references, 1);
    // Holding the extension is not enough: without a project there is no position to ask for.
    EXPECT_FALSE (probe.getDisplaySeconds().has_value());

    host.projectKnown = true;
    probe.tryToFindProject();
    EXPECT_TRUE (probe.hasProject());
    EXPECT_FALSE (probe.holdsExtension());
    EXPECT_EQ (host.references, 0);
    // The answer still comes after the reference has been given back, so the probe does not need
    // the extension any more.
    EXPECT_EQ (probe.getDisplaySeconds(), 7.0);
}

TEST (HostTransportProbe, AttachingAgainOrResettingReleasesWhatWasHeld)
{
    FakeReaperHost first, second;
    first.projectKnown = false;
    // The second host offers nothing to hold, so the attach must drop the first host's reference
    // even though it gains none.
    second.offersExtension = false;

    HostTransportProbe probe;
    probe.attach (&first);
    ASSERT_EQ (first.references, 1);

    probe.attach (&second);
    EXPECT_EQ (first.references, 0);
    EXPECT_FALSE (probe.getDisplaySeconds().has_value());

    probe.attach (&first);
    ASSERT_EQ (first.references, 1);
    probe.reset();
    EXPECT_EQ (first.references, 0);
}
