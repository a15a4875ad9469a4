#pragma once

#include "platform/ara/ARAListenableModelClass.h"
#include "platform/ara/ARAProperties.h"
#include "platform/ara/ModelObjectList.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace zantic::ara
{
class ARADocument;
class ARAMusicalContext;
class ARARegionSequence;
class ARAPlaybackRegion;

/** Told about one region sequence: its properties and the playback regions that join and leave
    it. Message thread. */
class ARARegionSequenceListener
{
public:
    virtual ~ARARegionSequenceListener() = default;

    /** The sequence still has its old properties. */
    virtual void willUpdateRegionSequenceProperties (ARARegionSequence*, PropertiesPtr<ARARegionSequenceProperties>) {}
    virtual void didUpdateRegionSequenceProperties (ARARegionSequence*) {}
    virtual void willRemovePlaybackRegionFromRegionSequence (ARARegionSequence*, ARAPlaybackRegion*) {}
    virtual void didAddPlaybackRegionToRegionSequence (ARARegionSequence*, ARAPlaybackRegion*) {}
    virtual void willDestroyRegionSequence (ARARegionSequence*) {}
};

/** One host track: an ordered set of playback regions that play through one channel strip.

    Owned by its document; a plug-in may make its own subclass (doCreateRegionSequence). A
    sequence is empty when the host destroys it. Message thread.
*/
class ARARegionSequence  : public ARAListenableModelClass<ARARegionSequenceListener>
{
public:
    using Listener = ARARegionSequenceListener;

    ARARegionSequence (ARADocument* document, ARARegionSequenceHostRef hostRef);
    ~ARARegionSequence() override;

    ARADocument* getDocument() const noexcept                   { return document; }
    ARARegionSequenceHostRef getHostRef() const noexcept        { return hostRef; }
    ARAMusicalContext* getMusicalContext() const noexcept       { return musicalContext; }

    /** Null when the host gave no name. */
    ARAUtf8String getName() const noexcept                      { return name ? name->c_str() : nullptr; }
    ARAInt32 getOrderIndex() const noexcept                     { return orderIndex; }
    /** Null when the host gave no colour. */
    const ARAColor* getColor() const noexcept                   { return color ? &*color : nullptr; }

    /** In the order they joined the sequence. */
    const std::vector<ARAPlaybackRegion*>& getPlaybackRegions() const noexcept   { return playbackRegions.get(); }

private:
    friend class DocumentController;

    ARADocument* document;   // not owned
    ARARegionSequenceHostRef hostRef;
    std::optional<std::string> name;
    ARAInt32 orderIndex = 0;
    ARAMusicalContext* musicalContext = nullptr;   // not owned
    std::optional<ARAColor> color;
    ModelObjectReferences<ARAPlaybackRegion> playbackRegions;

    void updateProperties (PropertiesPtr<ARARegionSequenceProperties>);

    JUCE_DECLARE_NON_COPYABLE (ARARegionSequence)
};
} // namespace zantic::ara
