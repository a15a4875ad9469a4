/*
 * Listens to a thread pool and puts a gauge on the host component while a job with a matching name
 * runs. A start notice builds a gauge around the task and passes it to ShowGauge; a finish notice
 * leads to HideGauge. The shared currentGauge pointer links the two and keeps the gauge alive
 * while the host holds it as a child.
 */
#include "noteeditor/ProgressMonitorSite.h"

#include "noteeditor/ProgressGaugeGuiAttachment.h"

ProgressMonitorSite::ProgressMonitorSite (std::string match, std::string gaugeTitle, juce::Component* hostComponent,
                                          ProgressMonitoredThreadPool* threadPool)
    : matchText (std::move (match)), title (std::move (gaugeTitle)), host (hostComponent), pool (threadPool)
{
    if (pool != nullptr)
        pool->addListener (this);
}

ProgressMonitorSite::~ProgressMonitorSite()
{
    if (pool != nullptr)
        pool->removeListener (this);
}

bool ProgressMonitorSite::concerns (const std::shared_ptr<ProgressMonitorTask>& task) const
{
    return task != nullptr && task->name.find (matchText) != std::string::npos;
}

void ProgressMonitorSite::taskStarted (std::shared_ptr<ProgressMonitorTask> task)
{
    if (enabled && concerns (task))
        ShowGauge (std::make_shared<ProgressGaugeGuiAttachment> (juce::String (title), task));
}

void ProgressMonitorSite::taskFinished (std::shared_ptr<ProgressMonitorTask> task)
{
    // Does not test enabled, so a gauge shown before gauges were switched off is still removed.
    if (concerns (task))
        HideGauge (currentGauge);
}

void ProgressMonitorSite::ShowGauge (std::shared_ptr<GuiAttachment> gauge)
{
    currentGauge = gauge;

    if (gauge != nullptr && host != nullptr)
    {
        // Needed because addChildComponent, unlike addAndMakeVisible, leaves the visibility flag
        // alone.
        gauge->setVisible (true);
        host->addChildComponent (gauge.get());
        gauge->setBounds (1, 2, gauge->getWidth(), gauge->getHeight());
    }
}

void ProgressMonitorSite::HideGauge (std::shared_ptr<GuiAttachment>)
{
    // The parameter is ignored: the current gauge is the one removed, and it leaves the host
    // before its reference is dropped.
    if (currentGauge != nullptr && host != nullptr)
        host->removeChildComponent (currentGauge.get());

    currentGauge.reset();
}
