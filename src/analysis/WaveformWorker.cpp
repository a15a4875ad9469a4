/*
 * Supplies the default millisecond clock, starts the peak thread at low priority and stops it
 * without a time limit (-1).
 */
#include "analysis/WaveformWorker.h"

namespace zantic::waveform
{
Clock systemClock()
{
    return [] { return juce::Time::getMillisecondCounterHiRes(); };
}

Worker::Worker (bool startThread)
    : juce::TimeSliceThread ("Zantic waveform peaks")
{
    if (startThread)
        juce::Thread::startThread (juce::Thread::Priority::low);
}

Worker::~Worker()
{
    stopThread (-1);
}
} // namespace zantic::waveform
