#pragma once

#include "noteeditor/GuiAttachment.h"
#include "noteeditor/ProgressMonitorTask.h"

#include <memory>

/** A 250 x 25 gauge: the job's title beside a progress bar, with the remaining time in the bar
    while the job runs. Without a task, or set indeterminate, the bar shows the busy animation.
    Message thread; refreshes itself every 40 ms while it exists. */
class ProgressGaugeGuiAttachment  : public GuiAttachment,
                                   private juce::Timer
{
public:
    ProgressGaugeGuiAttachment (const juce::String& title, std::shared_ptr<ProgressMonitorTask> task);
    ~ProgressGaugeGuiAttachment() override;

    void SetIndeterminate();
    /** Reads the task and refreshes the bar; the timer calls it. */
    void Update();

    /** "m:ss" below an hour, "h:mm:ss" from one; remaining milliseconds are rounded up to whole
        seconds; empty for a negative time. */
    static juce::String FormatRemainingTime (int64_t remainingMs);

    double GetDisplayedProgress() const noexcept       { return progress; }
    juce::String GetBarText() const                    { return barText; }
    const juce::Label& GetLabel() const noexcept       { return label; }
    const juce::ProgressBar& GetBar() const noexcept   { return bar; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::shared_ptr<ProgressMonitorTask> task;
    double progress = 0.0;
    bool indeterminate = false;
    juce::String barText;
    juce::Label label;
    juce::ProgressBar bar { progress };

    void timerCallback() override   { Update(); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressGaugeGuiAttachment)
};
