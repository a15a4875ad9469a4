#pragma once

#include "noteeditor/GuiAttachment.h"
#include "noteeditor/ProgressMonitorTask.h"

#include <memory>
#include <string>

/** A thread pool whose jobs can be followed by progress gauges. */
class ProgressMonitoredThreadPool
{
public:
    virtual ~ProgressMonitoredThreadPool() = default;

    /** Told on the message thread when a job starts and when it ends. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void taskStarted (std::shared_ptr<ProgressMonitorTask>) = 0;
        virtual void taskFinished (std::shared_ptr<ProgressMonitorTask>) = 0;
    };

    virtual void addListener (Listener*) = 0;
    virtual void removeListener (Listener*) = 0;
};

/** A component's part that shows gauges for the jobs whose names contain matchText.
    Message thread only. */
class ProgressMonitorSite  : public ProgressMonitoredThreadPool::Listener
{
public:
    /** host: where gauges are shown; not owned. pool may be null; it must outlive the site. */
    ProgressMonitorSite (std::string matchText, std::string title, juce::Component* host,
                         ProgressMonitoredThreadPool* pool = nullptr);
    ~ProgressMonitorSite() override;

    void taskStarted (std::shared_ptr<ProgressMonitorTask>) override;
    void taskFinished (std::shared_ptr<ProgressMonitorTask>) override;

    /** Makes the gauge the current one and shows it at the host's top-left corner. */
    virtual void ShowGauge (std::shared_ptr<GuiAttachment>);
    /** Takes the current gauge off the host and forgets it. */
    virtual void HideGauge (std::shared_ptr<GuiAttachment>);

    void SetGaugesEnabled (bool shouldShow) noexcept          { enabled = shouldShow; }
    std::shared_ptr<GuiAttachment> GetCurrentGauge() const    { return currentGauge; }

protected:
    std::string matchText, title;
    juce::Component* host;                        // not owned
    std::shared_ptr<GuiAttachment> currentGauge;
    bool enabled = true;
    ProgressMonitoredThreadPool* pool = nullptr;  // not owned

private:
    bool concerns (const std::shared_ptr<ProgressMonitorTask>&) const;

    JUCE_DECLARE_NON_COPYABLE (ProgressMonitorSite)
};
