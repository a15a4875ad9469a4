#pragma once

#include "platform/ara/ARAListenableModelClass.h"
#include "platform/ara/ARAProperties.h"
#include "platform/ara/ModelObjectList.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>
#include <string>

namespace zantic::ara
{
class ARADocument;
class ARAAudioSource;
class ARAAudioModification;

/** Told about one audio source: its properties and content, the host's sample access and undo
    deactivation, and its audio modifications. will/did pairs bracket each change: "will" sees
    the old state, "did" the new one. Message thread. */
class ARAAudioSourceListener
{
public:
    virtual ~ARAAudioSourceListener() = default;

    virtual void willUpdateAudioSourceProperties (ARAAudioSource*, PropertiesPtr<ARAAudioSourceProperties>) {}
    virtual void didUpdateAudioSourceProperties (ARAAudioSource*) {}
    virtual void doUpdateAudioSourceContent (ARAAudioSource*, ARAContentUpdateScopes) {}
    virtual void didUpdateAudioSourceAnalysisProgress (ARAAudioSource*, ARAAnalysisProgressState, float /*progress*/) {}
    /** With enable false, every reader of the source must be finished and destroyed on return. */
    virtual void willEnableAudioSourceSamplesAccess (ARAAudioSource*, bool /*enable*/) {}
    virtual void didEnableAudioSourceSamplesAccess (ARAAudioSource*, bool /*enable*/) {}
    virtual void willDeactivateAudioSourceForUndoHistory (ARAAudioSource*, bool /*deactivate*/) {}
    virtual void didDeactivateAudioSourceForUndoHistory (ARAAudioSource*, bool /*deactivate*/) {}
    virtual void didAddAudioModificationToAudioSource (ARAAudioSource*, ARAAudioModification*) {}
    virtual void willRemoveAudioModificationFromAudioSource (ARAAudioSource*, ARAAudioModification*) {}
    /** Sample access has ended by now; no reader of the source may be left. */
    virtual void willDestroyAudioSource (ARAAudioSource*) {}
};

/** One host audio file (or recording): its format, the host's permission to read its samples,
    and the audio modifications made of it, which it owns.

    Owned by its document; a plug-in may make its own subclass (doCreateAudioSource). Message
    thread, except the two state queries, which any thread may make.
*/
class ARAAudioSource  : public ARAListenableModelClass<ARAAudioSourceListener>
{
public:
    using Listener = ARAAudioSourceListener;

    ARAAudioSource (ARADocument* document, ARAAudioSourceHostRef hostRef);
    ~ARAAudioSource() override;

    ARADocument* getDocument() const noexcept                 { return document; }
    ARAAudioSourceHostRef getHostRef() const noexcept         { return hostRef; }

    ARAUtf8String getName() const noexcept                    { return name ? name->c_str() : nullptr; }
    ARAPersistentID getPersistentID() const noexcept          { return persistentID.c_str(); }
    ARASampleCount getSampleCount() const noexcept            { return sampleCount; }
    ARASampleRate getSampleRate() const noexcept              { return sampleRate; }
    ARAChannelCount getChannelCount() const noexcept          { return channelCount; }
    bool merits64BitSamples() const noexcept                  { return use64BitSamples; }

    bool isSampleAccessEnabled() const noexcept               { return sampleAccessEnabled.load(); }
    bool isDeactivatedForUndoHistory() const noexcept         { return deactivatedForUndoHistory.load(); }

    const std::vector<ARAAudioModification*>& getAudioModifications() const noexcept   { return audioModifications.get(); }

    /** The plug-in changed what it knows of the source (analysis): listeners hear it now, the
        host (with notifyHost) at its next model-update poll. Message thread. */
    void notifyContentChanged (ARAContentUpdateScopes, bool notifyHost);

    /** The plug-in's analysis of the source started, got so far (0 to 1), or completed. Any
        thread; the host hears of it at its next model-update poll. */
    void notifyAnalysisProgressStarted();
    void notifyAnalysisProgressUpdated (float progress);
    void notifyAnalysisProgressCompleted();

private:
    friend class DocumentController;

    ARADocument* document;   // not owned
    ARAAudioSourceHostRef hostRef;
    std::optional<std::string> name;
    std::string persistentID;
    ARASampleCount sampleCount = 0;
    ARASampleRate sampleRate = 0.0;
    ARAChannelCount channelCount = 0;
    bool use64BitSamples = false;
    std::atomic<bool> sampleAccessEnabled { false };
    std::atomic<bool> deactivatedForUndoHistory { false };
    ModelObjectList<ARAAudioModification> audioModifications;

    void updateProperties (PropertiesPtr<ARAAudioSourceProperties>);

    JUCE_DECLARE_NON_COPYABLE (ARAAudioSource)
};
} // namespace zantic::ara
