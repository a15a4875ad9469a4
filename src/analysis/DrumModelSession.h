#pragma once

#include "model/AAudioToPitch.h"
#include "platform/onnxruntime/OrtHandle.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace zantic::ort
{
class Env;
class InferenceRuntime;
class Session;
}

/** The drum model as the runtime holds it: session options, run options and, once a model has
    loaded and passed the schema check, the session.

    Input "audio" is mono at 44.1 kHz, of any length; outputs "onset" and "velocity" are
    [1, 9, n / 512] probabilities (drum classes by 512-sample hops). Every failure is logged as
    one line and answered with false; a failed load leaves no session, a failed run keeps it.

    Owned by one drum algorithm. Load and run on that algorithm's worker thread; Terminate()
    from any thread. When the runtime is unavailable every call answers false.

    The session built from the embedded model, or from the accepted external file, is kept with
    the runtime and shared by every holder that loads the same model with the same thread
    count: building it takes longer than analysing a minute of audio. Runs on a shared session
    may overlap; each holder keeps its own run options, so Terminate() stops its own runs only.
*/
class DrumModelSession
{
public:
    /** On the process's runtime, binding it first when nobody has. */
    DrumModelSession();
    /** On the given runtime, accepting external model files whose SHA-256 digest, as 64
        lower-case hex digits, is expectedDigest, with intraOpThreads threads to an inference
        (0 leaves the runtime's own thread settings). The runtime must outlive this. */
    DrumModelSession (zantic::ort::InferenceRuntime&, const juce::String& expectedDigest,
                      int intraOpThreads = defaultIntraOpThreads());
    ~DrumModelSession();

    /** Digest of the one external model file the system accepts. */
    static const char* const expectedDrumModelDigest;

    /** Threads to one inference, the calling one included: one. Left to itself the runtime
        takes a thread for every core but one and pins each to its core, which leaves the host's
        audio thread no room; a count of our own also stops the pinning. A second thread was
        measured to speed this model up by about 6 % for a second core
        (bench/AnalysisBesideRendererBench.cpp).
        The pool never spins and runs one graph node at a time. */
    static int defaultIntraOpThreads() noexcept   { return 1; }
    static constexpr int maxIntraOpThreads = 2;
    /** Threads to the sessions of later loads (0 to maxIntraOpThreads). */
    void setIntraOpThreads (int threads);

    //==============================================================================
    /** Loads the model from bytes; true when a session exists and passed the schema check. */
    bool LoadDrumModelFromMemory (const void* data, size_t size);
    /** Loads an external model file, accepted only with the expected digest. */
    bool LoadDrumModelFromFile (const juce::String& path);
    /** Whether a file digest is the expected one. */
    bool CheckDrumModelDigest (const std::array<uint8_t, 32>& digest) const;
    /** Whether the held session has the drum model's inputs and outputs. */
    bool CheckDrumModelSchema();
    bool hasSession() const noexcept   { return session != nullptr; }

    //==============================================================================
    /** Runs the model over n mono samples (n above 2048; the tail beyond the last whole
        512-sample hop adds no frame) and stores the blocks "onset" and "velocity", clamped
        to [0, 1], in the result's activations. The samples are read in place, not copied. */
    bool RunDrumInference (const float* samples, int32_t n, AAudioToPitch::OutputResults& result);

    /** Makes a running inference stop as soon as the runtime notices, and every later one at
        once: there is no way back. Any thread. */
    void Terminate();

private:
    zantic::ort::InferenceRuntime& runtime;
    const juce::String expectedDigest;
    int intraOpThreads;
    zantic::ort::SessionOptions sessionOptions;
    zantic::ort::RunOptions runOptions;
    std::shared_ptr<zantic::ort::Session> session;

    void configureOptions();
    zantic::ort::Env& getEnvironment();
    bool checkSchemaAndKeep();
    /** Makes the session with `make`; a failure logs `failurePrefix` and the reason, and leaves none. */
    bool createSession (const juce::String& failurePrefix, const juce::String& sharedAs,
                        const std::function<std::shared_ptr<zantic::ort::Session>()>& make);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumModelSession)
};
