#pragma once

#include <juce_core/juce_core.h>

namespace zantic::ort
{
class Env;
class InferenceRuntime;
}

/*  The process-wide side of the drum model runtime: binding ONNX Runtime from the plug-in's own
    folder and the one environment every drum model session runs on. Any thread.
*/

/** Binds the runtime library found beside the plug-in binary; only the first call of the
    process does anything. When the library is missing or unusable one line is logged and
    analysis stays off. */
void BindInferenceRuntime();

/** Folder of the plug-in's own binary (the test executable in tests). */
juce::String GetPluginModuleFolder();

/** The process's runtime: unavailable until bound, and for good when binding failed. */
zantic::ort::InferenceRuntime& GetInferenceRuntime();

/** The one environment of the process, made on first use. Throws zantic::ort::Exception. */
zantic::ort::Env& GetSharedInferenceEnvironment();

/** The runtime's version text for the log; empty when it is unavailable. */
juce::String GetInferenceRuntimeVersion();
