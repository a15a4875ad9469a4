#pragma once

#include <juce_core/juce_core.h>

class ZanticPluginProcessor;

/** The live processors of the process, newest last, for the test build of the bundle: its
    exported functions (tools/testhost/bundle) let a test host reach the capture of the newest
    processor, which the host's own copy of the framework cannot see. The shipped bundle
    exports nothing of this. The processor's constructor and destructor keep the list. Any thread.
*/
namespace ProcessorTestHook
{
void processorCreated (ZanticPluginProcessor*);
void processorDestroyed (ZanticPluginProcessor*);

/** The newest live processor, or null; only meaningful on the message thread, where processors
    are made and destroyed. */
ZanticPluginProcessor* newestProcessor();
} // namespace ProcessorTestHook
