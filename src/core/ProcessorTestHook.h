#pragma once

#include <juce_core/juce_core.h>

class ZanticPluginProcessor;

/** A test hook: lets a test host that loaded the plug-in binary reach the capture of the newest
    live processor, since the host's own copy of the framework cannot see our processor. The
    exported C functions below run their work on the plug-in's message thread and are used by
    tools/testhost only. The processor's constructor and destructor keep the list.
*/
namespace ProcessorTestHook
{
void processorCreated (ZanticPluginProcessor*);
void processorDestroyed (ZanticPluginProcessor*);
} // namespace ProcessorTestHook

extern "C"
{
/** 1 when the newest processor armed a capture for the track, 0 otherwise. */
__attribute__ ((visibility ("default"))) int zantic_test_hook_start_capture (const char* trackKeyUtf8);
/** 1 when the newest processor's capture became a clip, 0 otherwise. */
__attribute__ ((visibility ("default"))) int zantic_test_hook_stop_capture();
/** 1 while the newest processor's document analyses the track, 0 when idle, -1 without one. */
__attribute__ ((visibility ("default"))) int zantic_test_hook_is_analysing (const char* trackKeyUtf8);
}
