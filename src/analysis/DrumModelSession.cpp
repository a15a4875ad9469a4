/*
 * Builds, checks and runs an ONNX Runtime session that finds drum hits in audio. Construction
 * prepares the session and run options; a load then checks its source, builds a session with those
 * options or shares one the runtime keeps, and compares its inputs and outputs with a fixed
 * layout. A run wraps the caller's samples as a tensor, checks the shape and values that come back
 * and copies them into blocks. A load needs the options to exist, and a run needs a session.
 */
#include "analysis/DrumModelSession.h"

#include "analysis/DrumModelRuntime.h"
#include "analysis/EmbeddedDrumModel.h"
#include "platform/onnxruntime/HugePageAllocator.h"
#include "platform/onnxruntime/InferenceRuntime.h"
#include "platform/onnxruntime/OrtEnv.h"
#include "platform/onnxruntime/OrtException.h"
#include "platform/onnxruntime/OrtSession.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>

namespace
{
    constexpr int numDrumClasses = 9;
    constexpr int32_t hopSamples = 512;
    // A run needs more samples than this: 2048 is refused, while 2049 is accepted and gives 2049 /
    // 512 = 4 frames.
    constexpr int32_t shortestSignal = 2048;
    // The order counts: the schema check compares output i with name i, and a run requests and
    // stores its blocks in this order.
    const char* const outputNames[] = { "onset", "velocity" };

    void log (const juce::String& line)   { juce::Logger::writeToLog (line); }

    juce::String toHex (const std::array<uint8_t, 32>& digest)
    {
        // Group size 0 puts no spaces between the bytes. The digest check compares this text
        // exactly, so spacing and letter case both matter.
        return juce::String::toHexString (digest.data(), (int) digest.size(), 0).toLowerCase();
    }

    juce::File resolve (const juce::String& path)
    {
        // juce::File expects an absolute path, so a relative one is taken from the process's
        // current working directory.
        return juce::File::isAbsolutePath (path) ? juce::File (path)
                                                 : juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    // ONNX Runtime reports a dimension without a fixed size as -1.
    bool isSymbolic (int64_t dimension)   { return dimension == -1; }
}

const char* const DrumModelSession::expectedDrumModelDigest = "92b495fb760d94cd9f893004e1ad6b9d22e11269257906fc4f2db34cf6ee9441";

// The comma expression binds the library before the reference is taken, so configureOptions() in
// the body already sees the outcome of the binding.
DrumModelSession::DrumModelSession()
    : runtime ((BindInferenceRuntime(), GetInferenceRuntime())),
      expectedDigest (expectedDrumModelDigest),
      intraOpThreads (defaultIntraOpThreads())
{
    configureOptions();
}

// Nothing is bound here: a runtime that is not available yet leaves the options empty, and later
// loads fail. The thread count is clamped, so 5 becomes 2 and -1 becomes 0.
DrumModelSession::DrumModelSession (zantic::ort::InferenceRuntime& runtimeToUse, const juce::String& digest, int threads)
    : runtime (runtimeToUse), expectedDigest (digest), intraOpThreads (juce::jlimit (0, maxIntraOpThreads, threads))
{
    configureOptions();
}

DrumModelSession::~DrumModelSession() = default;

// The thread count is part of the session options, so they are built anew. A session already held
// keeps its old count until the next load.
void DrumModelSession::setIntraOpThreads (int threads)
{
    intraOpThreads = juce::jlimit (0, maxIntraOpThreads, threads);
    // Emptied first so that a failed reconfiguration makes later loads fail instead of using the
    // old thread count.
    sessionOptions = {};
    // A terminated holder stays terminated.
    auto keptRunOptions = std::move (runOptions);
    configureOptions();

    if (keptRunOptions)
        runOptions = std::move (keptRunOptions);
}

// Fills both option members or neither: the settings go onto local objects, which are moved into
// the members only once every call has succeeded.
void DrumModelSession::configureOptions()
{
    if (! runtime.isAvailable())
        return;

    const auto& api = runtime.getApi();
    using zantic::ort::Exception;

    try
    {
        zantic::ort::SessionOptions newSessionOptions (api);
        zantic::ort::RunOptions newRunOptions (api);
        Exception::throwOnError (api, api.CreateSessionOptions (newSessionOptions.put()));
        Exception::throwOnError (api, api.CreateRunOptions (newRunOptions.put()));

        Exception::throwOnError (api, api.RunOptionsUnsetTerminate (newRunOptions.get()));
        // The model's weights are then allocated outside the arena, so they do not enlarge the
        // memory it manages for runs.
        Exception::throwOnError (api, api.AddSessionConfigEntry (newSessionOptions.get(), "session.use_device_allocator_for_initializers", "1"));

        // Memory goes back after every run: the environment's allocator by releaseFreeMemory(),
        // the runtime's own arena by shrinking (asked of ours, the runtime would refuse the run).
        if (zantic::ort::HugePageAllocator::isUsable (api))
            Exception::throwOnError (api, api.AddSessionConfigEntry (newSessionOptions.get(), "session.use_env_allocators", "1"));
        else
            Exception::throwOnError (api, api.AddRunConfigEntry (newRunOptions.get(), "memory.enable_memory_arena_shrinkage", "cpu:0"));

        // This level keeps the extended node fusions but leaves out the memory layout changes that
        // ORT_ENABLE_ALL would add.
        Exception::throwOnError (api, api.SetSessionGraphOptimizationLevel (newSessionOptions.get(), ORT_ENABLE_EXTENDED));

        // The host's audio thread shares the machine: a small pool that sleeps when idle.
        if (intraOpThreads > 0)
        {
            Exception::throwOnError (api, api.SetIntraOpNumThreads (newSessionOptions.get(), intraOpThreads));
            Exception::throwOnError (api, api.SetInterOpNumThreads (newSessionOptions.get(), 1));
            Exception::throwOnError (api, api.AddSessionConfigEntry (newSessionOptions.get(), "session.intra_op.allow_spinning", "0"));
            Exception::throwOnError (api, api.AddSessionConfigEntry (newSessionOptions.get(), "session.inter_op.allow_spinning", "0"));
        }

        sessionOptions = std::move (newSessionOptions);
        runOptions = std::move (newRunOptions);
    }
    catch (const std::exception& e)
    {
        // Without its options the holder would run with other settings than intended: stay unusable.
        log ("Failed configuring drum ONNX model options: " + juce::String (e.what()));
    }
}

// The address tells the process's runtime from one passed in. The first goes through the function
// that also arranges the release of its environment at exit. Getting the environment can throw, so
// each use sits inside a try block.
zantic::ort::Env& DrumModelSession::getEnvironment()
{
    return &runtime == &GetInferenceRuntime() ? GetSharedInferenceEnvironment()
                                               : runtime.getSharedEnvironment();
}

//==============================================================================
bool DrumModelSession::LoadDrumModelFromMemory (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
    {
        log ("Embedded drum ONNX model data is empty");
        session.reset();
        return false;
    }

    // Only the plug-in's own bytes live as long as the process: other bytes may go, and their
    // address come back holding another model.
    const auto isEmbedded = data == EmbeddedDrumModel::getData() && size == EmbeddedDrumModel::getSize();

    // An empty name keeps the session private to this holder. The lambda reads the session options
    // only when called, after createSession() has checked that they exist.
    return createSession ("Failed loading embedded drum ONNX model: ", isEmbedded ? "embedded" : "", [&]
    {
        return std::make_shared<zantic::ort::Session> (runtime.getApi(), getEnvironment(), data, size, sessionOptions.get());
    });
}

// The digest is compared before a session is built, so a file with another digest is turned away
// without the runtime parsing it.
bool DrumModelSession::LoadDrumModelFromFile (const juce::String& path)
{
    const auto file = path.isNotEmpty() ? resolve (path) : juce::File();

    if (path.isEmpty() || ! file.existsAsFile())
    {
        log ("Drum ONNX model not found: " + path);
        session.reset();
        return false;
    }

    // An unreadable file leaves the digest at zeros, which never matches.
    const juce::SHA256 sha (file);
    std::array<uint8_t, 32> digest {};
    sha.getRawData().copyTo (digest.data(), 0, digest.size());

    if (! CheckDrumModelDigest (digest))
    {
        log ("Drum ONNX model hash does not match the decoder contract: " + toHex (digest));
        session.reset();
        return false;
    }

    // The name holds the digest and not the path, so the same model found at two paths has one
    // shared name.
    return createSession ("Failed loading drum ONNX model: ", "file " + toHex (digest), [&]
    {
        return std::make_shared<zantic::ort::Session> (runtime.getApi(), getEnvironment(),
                                                       file.getFullPathName().toStdString(), sessionOptions.get());
    });
}

// Last step of both loads. With an empty sharedAs the session is made for this holder alone;
// otherwise it is requested from the runtime under a key.
bool DrumModelSession::createSession (const juce::String& failurePrefix, const juce::String& sharedAs,
                                      const std::function<std::shared_ptr<zantic::ort::Session>()>& make)
{
    if (! sessionOptions)
    {
        session.reset();
        return false;
    }

    try
    {
        if (sharedAs.isEmpty())
        {
            session = make();
            return checkSchemaAndKeep();
        }

        // A session's thread count is fixed when it is built, so it belongs in the key: "embedded
        // threads 1" and "embedded threads 2" are separate sessions.
        const auto key = (sharedAs + " threads " + juce::String (intraOpThreads)).toStdString();

        session = runtime.getKeptSession (key, [&]
        {
            // The member is set inside the callback because the schema check reads the session
            // from there. A session that fails the check is handed back as null.
            session = make();
            return checkSchemaAndKeep() ? session : nullptr;
        });

        return session != nullptr;
    }
    catch (const std::exception& e)
    {
        log (failurePrefix + juce::String (e.what()));
        // When make() throws, the member has not been assigned and may still hold the session of
        // an earlier load.
        session.reset();
        return false;
    }
}

bool DrumModelSession::CheckDrumModelDigest (const std::array<uint8_t, 32>& digest) const
{
    return toHex (digest) == expectedDigest;
}

// CheckDrumModelSchema() only answers and leaves the session alone; dropping a session that does
// not fit happens here.
bool DrumModelSession::checkSchemaAndKeep()
{
    if (CheckDrumModelSchema())
        return true;

    session.reset();
    return false;
}

bool DrumModelSession::CheckDrumModelSchema()
{
    using zantic::ort::Session;

    try
    {
        // The null test must come first, as the counts are read through the pointer. A holder
        // without a session fails with the same message.
        if (session == nullptr || session->getInputCount() != 1 || session->getOutputCount() != 2)
        {
            log ("Drum ONNX model has an unexpected input/output count");
            return false;
        }

        if (session->getInputName (0) != "audio")
        {
            log ("Drum ONNX input must be named 'audio'");
            return false;
        }

        const auto input = session->getInputSchema (0);

        // The one dimension has to be symbolic, since the number of samples differs from run to
        // run; a model with a fixed length is refused.
        if (! input.isTensor || input.elementType != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT
            || input.dimensions.size() != 1 || ! isSymbolic (input.dimensions[0]))
        {
            log ("Drum ONNX input must be a rank-one float tensor");
            return false;
        }

        for (size_t i = 0; i < 2; ++i)
        {
            if (session->getOutputName (i) != outputNames[i])
            {
                log ("Drum ONNX outputs must be named 'onset' and 'velocity'");
                return false;
            }

            const auto output = session->getOutputSchema (i);
            const auto& dims = output.dimensions;

            // Accepts [1 or symbolic, 9, symbolic]. The actual batch size and frame count are
            // checked on the tensors of each run.
            if (! output.isTensor || output.elementType != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || dims.size() != 3
                || ! (isSymbolic (dims[0]) || dims[0] == 1) || dims[1] != numDrumClasses || ! isSymbolic (dims[2]))
            {
                log ("Drum ONNX output schema is incompatible");
                return false;
            }
        }

        return true;
    }
    catch (const std::exception& e)
    {
        log ("Failed validating drum ONNX model: " + juce::String (e.what()));
        return false;
    }
}

//==============================================================================
bool DrumModelSession::RunDrumInference (const float* samples, int32_t n, AAudioToPitch::OutputResults& result)
{
    if (session == nullptr || samples == nullptr || n <= shortestSignal)
        return false;

    const auto& api = runtime.getApi();
    using zantic::ort::Exception;

    // After the outputs (the allocator's blocks too) are gone.
    const struct FreeMemoryAfterRun
    {
        DrumModelSession& owner;

        ~FreeMemoryAfterRun()
        {
            // An exception leaving a destructor would end the process, so a failed release is
            // dropped and the answer of the run stands.
            try { owner.getEnvironment().releaseFreeMemory(); }
            catch (const std::exception&) {}
        }
    } freeMemoryAfterRun { *this };

    try
    {
        zantic::ort::MemoryInfo memoryInfo (api);
        Exception::throwOnError (api, api.CreateCpuMemoryInfo (OrtDeviceAllocator, OrtMemTypeCPU, memoryInfo.put()));

        // The runtime only reads an input tensor, so wrapping the caller's const buffer is safe.
        const int64_t shape[] = { n };
        zantic::ort::Value input (api);
        // The tensor borrows the samples, so the caller's buffer must stay valid and unchanged
        // until the run returns.
        Exception::throwOnError (api, api.CreateTensorWithDataAsOrtValue (memoryInfo.get(), const_cast<float*> (samples),
                                                                         sizeof (float) * (size_t) n, shape, 1,
                                                                         ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, input.put()));

        auto outputs = session->run (runOptions.get(), { "audio" }, { input.get() }, { outputNames[0], outputNames[1] });

        if (outputs.size() != 2 || ! outputs[0] || ! outputs[1])
            return false;

        // From here on the caller's earlier activations are gone. A failure further down can leave
        // the map empty or holding "onset" alone, so its content counts only after true.
        result.activations.clear();
        // Whole hops only: 44100 samples give 86 frames, and the last 68 samples add none.
        const int32_t frames = n / hopSamples;

        for (size_t i = 0; i < 2; ++i)
        {
            auto& value = outputs[i];

            int isTensor = 0;
            Exception::throwOnError (api, api.IsTensor (value.get(), &isTensor));

            if (isTensor == 0)
                return false;

            zantic::ort::TensorTypeAndShapeInfo info (api);
            Exception::throwOnError (api, api.GetTensorTypeAndShape (value.get(), info.put()));

            ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
            size_t rank = 0, count = 0;
            Exception::throwOnError (api, api.GetTensorElementType (info.get(), &type));
            Exception::throwOnError (api, api.GetDimensionsCount (info.get(), &rank));
            Exception::throwOnError (api, api.GetTensorShapeElementCount (info.get(), &count));

            int64_t dims[3] = {};

            // The array has room for three dimensions. With another rank it stays at zeros and the
            // test below refuses the tensor.
            if (rank == 3)
                Exception::throwOnError (api, api.GetDimensions (info.get(), dims, 3));

            // For 44100 samples this demands [1, 9, 86] and 774 values. The copy loop relies on
            // it, because its count comes from the tensor while the block is sized from the sample
            // count.
            if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || rank != 3 || dims[0] != 1 || dims[1] != numDrumClasses
                || dims[2] != frames || count != (size_t) numDrumClasses * (size_t) frames)
            {
                log ("Drum ONNX inference returned an unexpected tensor shape");
                return false;
            }

            void* data = nullptr;
            // The pointer refers to memory owned by the output value, which goes away with
            // outputs; hence the copy into a block.
            Exception::throwOnError (api, api.GetTensorMutableData (value.get(), &data));
            const auto* source = static_cast<const float*> (data);

            auto block = std::make_shared<Block2d> (numDrumClasses, frames);

            // The tensor is row-major, one row per class: with 86 frames, class 2 at frame 5 is
            // element 2 * 86 + 5 = 177.
            for (size_t e = 0; e < count; ++e)
            {
                const float v = source[e];

                // This has to precede the clamp: NaN fails both comparisons there and would pass
                // through unchanged, and an infinity would turn into a plausible 0 or 1.
                if (! std::isfinite (v))
                {
                    log ("Drum ONNX inference returned a non-finite probability");
                    return false;
                }

                block->data[e] = v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
            }

            // Stored only after every value has passed, so a partly filled block never reaches the
            // result.
            result.activations[outputNames[i]] = std::move (block);
        }

        return true;
    }
    catch (const std::exception& e)
    {
        log ("Drum ONNX inference failed: " + juce::String (e.what()));
        return false;
    }
}

// Sets a flag in this holder's run options, which the runtime looks at while running. The
// interrupted run ends in an error that RunDrumInference() logs and answers with false.
void DrumModelSession::Terminate()
{
    if (! runOptions)
        return;

    const auto& api = runtime.getApi();

    // A returned status belongs to the caller and must be released. The error itself is ignored,
    // so nothing is thrown at the thread asking for the stop.
    if (auto* status = api.RunOptionsSetTerminate (runOptions.get()))
        api.ReleaseStatus (status);
}
