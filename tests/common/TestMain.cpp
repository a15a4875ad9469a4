#include "common/BrokenPipeReport.h"
#include "common/TestDisplay.h"
#include "common/TestHome.h"
#include "common/UiTestKit.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // Before JUCE starts: nothing may reach the real home folder.
    zantic::test::TestHome::install();
    zantic::test::installBrokenPipeReport();

    ::testing::InitGoogleTest (&argc, argv);

    // Every window of ours on a server of our own, before JUCE opens a display: none may depend
    // on what the suite's other processes do with the focus or the stacking of a shared one.
    if (! GTEST_FLAG_GET (list_tests))
    {
        if (const auto error = zantic::test::TestDisplay::start(); error.isNotEmpty())
        {
            std::fprintf (stderr, "no X server of the test's own: %s\n", error.toRawUTF8());
            zantic::test::TestHome::remove();
            return 1;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    zantic::test::installXErrorHandler();
    const auto result = RUN_ALL_TESTS();
    zantic::test::TestHome::remove();
    return result;
}
