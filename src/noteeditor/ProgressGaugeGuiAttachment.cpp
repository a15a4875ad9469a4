/*
 * Turns the state of a shared job record into a bar value and a time text. A 40 ms timer polls the
 * record through Update, which writes the progress member; the bar was built on a reference to
 * that member, so it follows without a setter call. SetIndeterminate is a one-way switch here and
 * takes precedence over the task's own progress.
 */
#include "noteeditor/ProgressGaugeGuiAttachment.h"

#include "lookandfeel/ZanticLookAndFeel.h"

#include <chrono>

namespace
{
int64_t steadyNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
} // namespace

ProgressGaugeGuiAttachment::ProgressGaugeGuiAttachment (const juce::String& title, std::shared_ptr<ProgressMonitorTask> t)
    : task (std::move (t))
{
    label.setText (title, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    bar.setPercentageDisplay (false);
    addAndMakeVisible (label);
    addAndMakeVisible (bar);
    // Calls resized at once, so both children must already exist; at 250 x 25 the label gets 100
    // pixels and the bar 134, starting at x = 108.
    setSize (250, 25);
    setAlpha (0.95f);
    startTimer (40);
}

ProgressGaugeGuiAttachment::~ProgressGaugeGuiAttachment()
{
    stopTimer();
}

void ProgressGaugeGuiAttachment::SetIndeterminate()
{
    indeterminate = true;
    Update();
}

void ProgressGaugeGuiAttachment::Update()
{
    juce::String text;

    if (task == nullptr)
    {
        progress = indeterminate ? -1.0 : 0.0;
    }
    else
    {
        // A negative value makes juce::ProgressBar show its busy animation instead of a fraction.
        progress = (indeterminate || task->state == ProgressMonitorTask::noProgressYet) ? -1.0 : task->progress;

        // An overdue job shows "0:00", since the difference is held at 0 or above.
        if (task->state == ProgressMonitorTask::running && ! indeterminate && task->expectedEndMs >= 0)
            text = FormatRemainingTime (juce::jmax ((int64_t) 0, task->expectedEndMs - steadyNowMs()));
    }

    barText = text;
    bar.setPercentageDisplay (false);
    bar.setTextToDisplay (text);
    repaint();
}

juce::String ProgressGaugeGuiAttachment::FormatRemainingTime (int64_t r)
{
    if (r < 0)
        return {};

    // Adding 999 before both divisions keeps seconds and hours in step: 3599001 ms gives s = 3600,
    // h = 1, rest = 0, hence "1:00:00" and not "60:00".
    const auto s = (r + 999) / 1000;
    const auto h = (r + 999) / 3600000;
    const auto rest = s - 3600 * h;

    if (h == 0)
        return juce::String (rest / 60) + ":" + juce::String (rest % 60).paddedLeft ('0', 2);

    return juce::String (h) + ":" + juce::String (rest / 60).paddedLeft ('0', 2) + ":"
           + juce::String (rest % 60).paddedLeft ('0', 2);
}

void ProgressGaugeGuiAttachment::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour (findColour (ZanticLookAndFeel::panelColourId));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (findColour (ZanticLookAndFeel::accentColourId));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);
}

void ProgressGaugeGuiAttachment::resized()
{
    const auto w = juce::jmax (getWidth() - 6, 0);
    const auto h = juce::jmax (getHeight() - 6, 0);
    const auto labelWidth = juce::jmin (w, 100);
    label.setBounds (3, 3, labelWidth, h);
    bar.setBounds (labelWidth + 8, 3, juce::jmax (w - labelWidth - 10, 0), h);
}
