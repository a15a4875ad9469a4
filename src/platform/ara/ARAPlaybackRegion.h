#pragma once

#include "platform/ara/ARAListenableModelClass.h"
#include "platform/ara/ARAProperties.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace zantic::ara
{
class ARAAudioModification;
class ARAMusicalContext;
class ARARegionSequence;
class ARAPlaybackRegion;

/** Told about one playback region: its properties (times, sequence, name, colour) and content.
    Message thread. */
class ARAPlaybackRegionListener
{
public:
    virtual ~ARAPlaybackRegionListener() = default;

    /** The region still has its old properties. */
    virtual void willUpdatePlaybackRegionProperties (ARAPlaybackRegion*, PropertiesPtr<ARAPlaybackRegionProperties>) {}
    virtual void didUpdatePlaybackRegionProperties (ARAPlaybackRegion*) {}
    virtual void didUpdatePlaybackRegionContent (ARAPlaybackRegion*, ARAContentUpdateScopes) {}
    /** The region has left its region sequence and its modification by now. */
    virtual void willDestroyPlaybackRegion (ARAPlaybackRegion*) {}
};

/** One host region: a stretch of an audio modification placed on a region sequence's time line.

    Owned by its audio modification; a plug-in may make its own subclass
    (doCreatePlaybackRegion). Message thread.
*/
class ARAPlaybackRegion  : public ARAListenableModelClass<ARAPlaybackRegionListener>
{
public:
    using Listener = ARAPlaybackRegionListener;

    ARAPlaybackRegion (ARAAudioModification* audioModification, ARAPlaybackRegionHostRef hostRef);
    ~ARAPlaybackRegion() override;

    ARAAudioModification* getAudioModification() const noexcept   { return audioModification; }
    ARAPlaybackRegionHostRef getHostRef() const noexcept          { return hostRef; }
    ARARegionSequence* getRegionSequence() const noexcept         { return regionSequence; }
    ARAMusicalContext* getMusicalContext() const noexcept         { return musicalContext; }

    ARATimePosition getStartInModificationTime() const noexcept    { return startInModificationTime; }
    ARATimeDuration getDurationInModificationTime() const noexcept { return durationInModificationTime; }
    ARATimePosition getEndInModificationTime() const noexcept      { return startInModificationTime + durationInModificationTime; }
    ARATimePosition getStartInPlaybackTime() const noexcept        { return startInPlaybackTime; }
    ARATimeDuration getDurationInPlaybackTime() const noexcept     { return durationInPlaybackTime; }
    ARATimePosition getEndInPlaybackTime() const noexcept          { return startInPlaybackTime + durationInPlaybackTime; }
    ARAPlaybackTransformationFlags getTransformationFlags() const noexcept   { return transformationFlags; }

    /** Null when the host gave no name (or an ARA version without region names). */
    ARAUtf8String getName() const noexcept                        { return name ? name->c_str() : nullptr; }
    /** Null when the host gave no colour (or an ARA version without region colours). */
    const ARAColor* getColor() const noexcept                     { return color ? &*color : nullptr; }

    /** Time the plug-in may sound before the start and after the end, as it reports them to the
        host (DocumentController::getPlaybackRegionHeadAndTailTime). */
    double getHeadTime() const;
    double getTailTime() const;

    /** See ARAAudioSource::notifyContentChanged. */
    void notifyContentChanged (ARAContentUpdateScopes, bool notifyHost);

private:
    friend class DocumentController;

    ARAAudioModification* audioModification;   // not owned: it owns us
    ARAPlaybackRegionHostRef hostRef;
    ARARegionSequence* regionSequence = nullptr;   // not owned
    ARAMusicalContext* musicalContext = nullptr;   // not owned
    ARAPlaybackTransformationFlags transformationFlags = 0;
    ARATimePosition startInModificationTime = 0.0;
    ARATimeDuration durationInModificationTime = 0.0;
    ARATimePosition startInPlaybackTime = 0.0;
    ARATimeDuration durationInPlaybackTime = 0.0;
    std::optional<std::string> name;
    std::optional<ARAColor> color;

    void updateProperties (PropertiesPtr<ARAPlaybackRegionProperties>);

    JUCE_DECLARE_NON_COPYABLE (ARAPlaybackRegion)
};
} // namespace zantic::ara
