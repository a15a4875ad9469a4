/*
 * Checks a labelled progress bar that reads a shared task, and the site that puts such gauges into
 * a host component. The gauge tests write the task's fields, call Update() and read back the bar's
 * value and text. The site test reports tasks as started or finished and counts the host's
 * children.
 */
#include "noteeditor/ProgressGaugeGuiAttachment.h"
#include "noteeditor/ProgressMonitorSite.h"

#include "common/UiTestKit.h"
#include "lookandfeel/SharedLookAndFeel.h"

#include <gtest/gtest.h>

#include <chrono>

namespace
{
// The tests set a task's end from this clock, so it has to be the one the gauge compares with. A
// steady clock does not jump when the system time is changed.
int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
} // namespace

TEST (ProgressGaugeGuiAttachment, FormatsRemainingTimeRoundedUpToWholeSeconds)
{
    struct Case { int64_t ms; const char* expected; };
    // A started second counts as a whole one, so 1 ms reads 0:01 while 0 stays 0:00. 3723 s is
    // 3600 + 120 + 3, hence 1:02:03. A negative time gives no text.
    const Case cases[] = {
        { 65000, "1:05" }, { 3723000, "1:02:03" }, { 0, "0:00" }, { 1, "0:01" }, { 5000, "0:05" },
        { 760000, "12:40" }, { 3600000, "1:00:00" }, { -1, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        EXPECT_EQ (ProgressGaugeGuiAttachment::FormatRemainingTime (c.ms), juce::String (c.expected));
    }
}

TEST (ProgressGaugeGuiAttachment, ShowsTheTasksProgressAndTimeLeft)
{
    auto task = std::make_shared<ProgressMonitorTask>();
    task->name = "Load Audio 1";
    ProgressGaugeGuiAttachment gauge ("Loading Audio:", task);

    struct Case { int state; double progress; int64_t endInMs; double shown; const char* text; };
    // Before any progress the stored 0.3 gives way to -1.0, which a JUCE progress bar shows as
    // busy. 64500 ms round up to 65 s and leave almost 500 ms for Update() to run before the text
    // would fall to 1:04. An idle task keeps its bar but loses the time.
    const Case cases[] = {
        { ProgressMonitorTask::noProgressYet, 0.3, 65000, -1.0, "" },
        { ProgressMonitorTask::running, 0.25, 64500, 0.25, "1:05" },
        { ProgressMonitorTask::running, 0.5, -100000, 0.5, "0:00" },   // overdue
        { ProgressMonitorTask::idle, 0.75, 10000, 0.75, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.state);
        task->state = c.state;
        task->progress = c.progress;
        task->expectedEndMs = nowMs() + c.endInMs;
        gauge.Update();
        EXPECT_DOUBLE_EQ (gauge.GetDisplayedProgress(), c.shown);
        EXPECT_EQ (gauge.GetBarText(), juce::String (c.text));
    }

    task->state = ProgressMonitorTask::running;
    // -1 stands for an unknown end and gives no text, unlike an end that has passed, which reads
    // 0:00.
    task->expectedEndMs = -1;
    gauge.Update();
    EXPECT_EQ (gauge.GetBarText(), juce::String());
}

TEST (ProgressGaugeGuiAttachment, WithoutATaskItIsEmptyOrBusy)
{
    ProgressGaugeGuiAttachment gauge ("Extracting Drums", nullptr);
    gauge.Update();
    EXPECT_DOUBLE_EQ (gauge.GetDisplayedProgress(), 0.0);
    gauge.SetIndeterminate();
    EXPECT_DOUBLE_EQ (gauge.GetDisplayedProgress(), -1.0);
    EXPECT_EQ (gauge.getWidth(), 250);
    EXPECT_EQ (gauge.getHeight(), 25);
}

TEST (ProgressGaugeGuiAttachment, NarrowGaugesGiveTheBarNoRoom)
{
    ProgressGaugeGuiAttachment gauge ("Extracting Drums", nullptr);

    struct Case { int width; int labelWidth; int barX; int barWidth; };
    // The bar starts 5 px after the label and ends 8 px before the edge: 250 - 108 - 8 is 134. At
    // 60 px the label shrinks to 60 - 6, and the bar's -10 px become 0.
    const Case cases[] = { { 250, 100, 108, 134 }, { 116, 100, 108, 0 }, { 60, 54, 62, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        gauge.setSize (c.width, 25);
        EXPECT_EQ (gauge.GetLabel().getBounds(), juce::Rectangle<int> (3, 3, c.labelWidth, 19));
        EXPECT_EQ (gauge.GetBar().getBounds(), juce::Rectangle<int> (c.barX, 3, c.barWidth, 19));
    }
}

TEST (ProgressGaugeGuiAttachment, SnapshotOfARunningGauge)
{
    auto lookAndFeel = GetSharedLookAndFeel();
    auto task = std::make_shared<ProgressMonitorTask>();
    task->state = ProgressMonitorTask::running;
    task->progress = 0.4;
    task->expectedEndMs = nowMs() + 65000;
    ProgressGaugeGuiAttachment gauge ("Extracting Drums", task);
    gauge.setLookAndFeel (lookAndFeel.get());
    gauge.Update();

    const auto image = zantic::test::saveSnapshot (gauge, "noteeditor", "gauge-running");
    EXPECT_TRUE (zantic::test::near (zantic::test::pixelAt (image, 2, 12), lookAndFeel->findColour (ZanticLookAndFeel::panelColourId), 30));
    // This rectangle lies within the bar's bounds, so a pixel unlike the panel there shows that
    // the bar was painted.
    EXPECT_GT (zantic::test::countPixels (image, { 110, 5, 130, 15 }, zantic::test::differsFrom (lookAndFeel->findColour (ZanticLookAndFeel::panelColourId), 20)), 0);
    gauge.setLookAndFeel (nullptr);
}

namespace
{
struct CountingSite  : ProgressMonitorSite
{
    juce::Component host;
    CountingSite() : ProgressMonitorSite ("Load Audio", "Loading Audio:", &host) {}
};
} // namespace

TEST (ProgressMonitorSite, ShowsGaugesOnlyForMatchingTasks)
{
    CountingSite site;
    auto other = std::make_shared<ProgressMonitorTask>();
    other->name = "Spectrogram";
    site.taskStarted (other);
    EXPECT_EQ (site.host.getNumChildComponents(), 0);

    auto task = std::make_shared<ProgressMonitorTask>();
    task->name = "Load Audio: drums.wav";
    site.taskStarted (task);
    // An assertion, because the next line dereferences the first child.
    ASSERT_EQ (site.host.getNumChildComponents(), 1);
    EXPECT_EQ (site.host.getChildComponent (0)->getBounds(), juce::Rectangle<int> (1, 2, 250, 25));

    site.taskFinished (task);
    EXPECT_EQ (site.host.getNumChildComponents(), 0);
    EXPECT_EQ (site.GetCurrentGauge(), nullptr);
    site.HideGauge (nullptr);   // nothing current: nothing happens

    // The host is empty again here, so a count of 0 shows that a matching task no longer gets a
    // gauge.
    site.SetGaugesEnabled (false);
    site.taskStarted (task);
    EXPECT_EQ (site.host.getNumChildComponents(), 0);
}
