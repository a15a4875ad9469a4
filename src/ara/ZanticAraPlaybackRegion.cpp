/*
 * Adapts an ARA playback region to the interface the views use. The region owns one adapter, which
 * answers queries from the live ARA objects and turns the host's notifications into calls on its
 * own listeners. Before a property update it hands over the incoming values, because the region
 * still holds the old ones; afterwards listeners read the region itself. The adapter registers on
 * the region when constructed and unregisters when destroyed, which works because a derived
 * class's members go before the ARA base that holds the listener list.
 */
#include "ara/ZanticAraPlaybackRegion.h"

#include "ara/ZanticAraAudioSource.h"
#include "ara/ZanticAraRegionSequence.h"
#include "ara/ZanticDocumentController.h"
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
std::optional<juce::Colour> colourOf (const ARA::ARAColor* c)
{
    // An ARA colour has no alpha, so the result is made opaque. A null pointer means no colour was
    // set, which differs from black.
    return c != nullptr ? std::optional<juce::Colour> (juce::Colour::fromFloatRGBA (c->r, c->g, c->b, 1.0f)) : std::nullopt;
}

juce::String textOf (const char* utf8)
{
    return utf8 != nullptr ? juce::String::fromUTF8 (utf8) : juce::String();
}
} // namespace

/** The region as the views see it; hears the host's notifications after the controller. */
class ZanticAraPlaybackRegion::HostRegion  : public PlaybackRegionInterface,
                                             private juce::ARAPlaybackRegionListener
{
public:
    explicit HostRegion (ZanticAraPlaybackRegion& r)  : region (r)   { region.juce::ARAPlaybackRegion::addListener (this); }
    ~HostRegion() override                                          { region.juce::ARAPlaybackRegion::removeListener (this); }

    juce::Range<double> getPlaybackRange() const override
    {
        return { region.getStartInPlaybackTime(), region.getEndInPlaybackTime() };
    }

    juce::Range<double> getModificationRange() const override
    {
        return { region.getStartInAudioModificationTime(), region.getEndInAudioModificationTime() };
    }

    juce::String getName() const override
    {
        const auto* modification = region.getAudioModification();

        // The first non-empty name wins: region, then modification, then source. A null region
        // name, an empty modification name and a source called "Vox" give "Vox".
        for (ARA::ARAUtf8String name : { (ARA::ARAUtf8String) region.getName(), (ARA::ARAUtf8String) static_cast<ARA::ARAUtf8String> (modification->getName()),
                                         (ARA::ARAUtf8String) static_cast<ARA::ARAUtf8String> (modification->getAudioSource()->getName()) })
            if (name != nullptr && *name != 0)
                return juce::String::fromUTF8 (name);

        return {};
    }

    std::optional<juce::Colour> getColour() const override
    {
        // The region's own colour comes first; without one the region takes its sequence's, and
        // has none if that is missing too.
        if (const ARA::ARAColor* own = static_cast<const ARA::ARAColor*> (region.getColor()))
            return colourOf (own);

        const auto* sequence = region.getRegionSequence();
        return sequence != nullptr ? colourOf (static_cast<const ARA::ARAColor*> (sequence->getColor())) : std::nullopt;
    }

    AudioSourceInterface* getAudioSource() const override
    {
        auto* source = dynamic_cast<ZanticAraAudioSource*> (region.getAudioModification()->getAudioSource());
        return source != nullptr ? &source->asInterface() : nullptr;
    }

    RegionSequenceInterface* getRegionSequence() const override
    {
        auto* sequence = dynamic_cast<ZanticAraRegionSequence*> (region.getRegionSequence());
        return sequence != nullptr ? &sequence->asInterface() : nullptr;
    }

    juce::String getRegionKey() const override
    {
        // The key comes from the controller's identity map, so it is empty when the document
        // yields no controller.
        auto* controller = ZanticDocumentController::of (region.getAudioModification()->getAudioSource()->getDocument());
        return controller != nullptr ? juce::String (controller->getIdentityMap().identityOf (&region)) : juce::String();
    }

    // This is the address of the ARA region, not of this adapter, and identifies it only while the
    // region lives.
    const void* getHostObjectKey() const override   { return &region; }

    ZanticAraPlaybackRegion& region;

private:
    void willUpdatePlaybackRegionProperties (juce::ARAPlaybackRegion*,
                                             ARA::PlugIn::PropertiesPtr<ARA::ARAPlaybackRegionProperties> p) override
    {
        Properties next;
        // The host sends start and duration, while listeners get start and end: 4.0 s with a
        // duration of 2.5 s becomes 4.0 to 6.5.
        next.playbackRange = { p->startInPlaybackTime, p->startInPlaybackTime + p->durationInPlaybackTime };
        next.modificationRange = { p->startInModificationTime, p->startInModificationTime + p->durationInModificationTime };

        // A host may pass a shorter struct that lacks the optional fields, so implements() must
        // confirm a field is there before it is read. An absent or null name leaves next.name
        // untouched.
        if (p.implements<&ARA::ARAPlaybackRegionProperties::name>() && p->name != nullptr)
            next.name = textOf (p->name);

        if (p.implements<&ARA::ARAPlaybackRegionProperties::color>())
            next.colour = colourOf (p->color);

        callListeners ([&] (Listener& l) { l.willUpdatePlaybackRegionProperties (this, next); });
    }

    void didUpdatePlaybackRegionProperties (juce::ARAPlaybackRegion*) override
    {
        callListeners ([&] (Listener& l) { l.didUpdatePlaybackRegionProperties (this); });
    }

    void didUpdatePlaybackRegionContent (juce::ARAPlaybackRegion*, juce::ARAContentUpdateScopes scopes) override
    {
        callListeners ([&] (Listener& l) { l.didUpdatePlaybackRegionContent (this, (ARA::ARAContentUpdateFlags) scopes); });
    }

    void willDestroyPlaybackRegion (juce::ARAPlaybackRegion*) override
    {
        callListeners ([&] (Listener& l) { l.willDestroyPlaybackRegion (this); });
    }
};

//==============================================================================
ZanticAraPlaybackRegion::ZanticAraPlaybackRegion (juce::ARAAudioModification* modification, ARA::ARAPlaybackRegionHostRef hostRef)
    : juce::ARAPlaybackRegion (modification, hostRef),
      hostRegion (std::make_unique<HostRegion> (*this))
{
}

// Defaulted here rather than in the header because the unique_ptr needs the complete HostRegion to
// delete it.
ZanticAraPlaybackRegion::~ZanticAraPlaybackRegion() = default;

PlaybackRegionInterface& ZanticAraPlaybackRegion::asInterface() noexcept   { return *hostRegion; }

ZanticAraPlaybackRegion* ZanticAraPlaybackRegion::fromInterface (PlaybackRegionInterface* i) noexcept
{
    // The cast also turns a null argument into null, so callers need no check of their own
    // beforehand.
    auto* host = dynamic_cast<HostRegion*> (i);
    return host != nullptr ? &host->region : nullptr;
}
