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
class ARAAudioSource;
class ARAAudioModification;
class ARAPlaybackRegion;

/** Told about one audio modification: its properties, content, undo deactivation and the
    playback regions made of it. Message thread. */
class ARAAudioModificationListener
{
public:
    virtual ~ARAAudioModificationListener() = default;

    virtual void willUpdateAudioModificationProperties (ARAAudioModification*, PropertiesPtr<ARAAudioModificationProperties>) {}
    virtual void didUpdateAudioModificationProperties (ARAAudioModification*) {}
    virtual void didUpdateAudioModificationContent (ARAAudioModification*, ARAContentUpdateScopes) {}
    virtual void willDeactivateAudioModificationForUndoHistory (ARAAudioModification*, bool /*deactivate*/) {}
    virtual void didDeactivateAudioModificationForUndoHistory (ARAAudioModification*, bool /*deactivate*/) {}
    virtual void didAddPlaybackRegionToAudioModification (ARAAudioModification*, ARAPlaybackRegion*) {}
    virtual void willRemovePlaybackRegionFromAudioModification (ARAAudioModification*, ARAPlaybackRegion*) {}
    virtual void willDestroyAudioModification (ARAAudioModification*) {}
};

/** One edit of an audio source (in this plug-in: one use of it, without changes of its own);
    it owns the playback regions made of it.

    Owned by its audio source; a plug-in may make its own subclass (doCreateAudioModification).
    Message thread.
*/
class ARAAudioModification  : public ARAListenableModelClass<ARAAudioModificationListener>
{
public:
    using Listener = ARAAudioModificationListener;

    ARAAudioModification (ARAAudioSource* audioSource, ARAAudioModificationHostRef hostRef,
                          const ARAAudioModification* optionalModificationToClone);
    ~ARAAudioModification() override;

    ARAAudioSource* getAudioSource() const noexcept                   { return audioSource; }
    ARAAudioModificationHostRef getHostRef() const noexcept           { return hostRef; }
    /** Null when the host gave no name. */
    ARAUtf8String getName() const noexcept                            { return name ? name->c_str() : nullptr; }
    ARAPersistentID getPersistentID() const noexcept                  { return persistentID.c_str(); }
    bool isDeactivatedForUndoHistory() const noexcept                 { return deactivatedForUndoHistory.load(); }
    /** The modification this one was cloned from, while it exists; null otherwise. */
    const ARAAudioModification* getClonedFrom() const noexcept        { return clonedFrom; }

    const std::vector<ARAPlaybackRegion*>& getPlaybackRegions() const noexcept   { return playbackRegions.get(); }

    /** See ARAAudioSource::notifyContentChanged. */
    void notifyContentChanged (ARAContentUpdateScopes, bool notifyHost);

private:
    friend class DocumentController;

    ARAAudioSource* audioSource;   // not owned: it owns us
    ARAAudioModificationHostRef hostRef;
    const ARAAudioModification* clonedFrom;   // not owned
    std::optional<std::string> name;
    std::string persistentID;
    std::atomic<bool> deactivatedForUndoHistory { false };
    ModelObjectList<ARAPlaybackRegion> playbackRegions;

    void updateProperties (PropertiesPtr<ARAAudioModificationProperties>);

    JUCE_DECLARE_NON_COPYABLE (ARAAudioModification)
};
} // namespace zantic::ara
