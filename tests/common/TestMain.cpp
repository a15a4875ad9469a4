#include "common/BrokenPipeReport.h"
#include "common/TestHome.h"
#include "common/UiTestKit.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // Before JUCE starts: nothing may reach the real home folder.
    zantic::test::TestHome::install();
    zantic::test::installBrokenPipeReport();

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    zantic::test::installXErrorHandler();
    const auto result = RUN_ALL_TESTS();
    zantic::test::TestHome::remove();
    return result;
}
