#include "ara/ZanticAraPlaybackRegion.h"

#include "ara/ZanticAraAudioSource.h"
#include "ara/ZanticAraRegionSequence.h"
#include "ara/ZanticDocumentController.h"
#include "platform/ara/ARAAudioModification.h"

namespace
{
std::optional<juce::Colour> colourOf (const zantic::ara::ARAColor* c)
{
    return c != nullptr ? std::optional<juce::Colour> (juce::Colour::fromFloatRGBA (c->r, c->g, c->b, 1.0f)) : std::nullopt;
}

juce::String textOf (const char* utf8)
{
    return utf8 != nullptr ? juce::String::fromUTF8 (utf8) : juce::String();
}
} // namespace

/** The region as the views see it; hears the host's notifications after the controller. */
class ZanticAraPlaybackRegion::HostRegion  : public PlaybackRegionInterface,
                                             private zantic::ara::ARAPlaybackRegionListener
{
public:
    explicit HostRegion (ZanticAraPlaybackRegion& r)  : region (r)   { region.zantic::ara::ARAPlaybackRegion::addListener (this); }
    ~HostRegion() override                                          { region.zantic::ara::ARAPlaybackRegion::removeListener (this); }

    juce::Range<double> getPlaybackRange() const override
    {
        return { region.getStartInPlaybackTime(), region.getEndInPlaybackTime() };
    }

    juce::Range<double> getModificationRange() const override
    {
        return { region.getStartInModificationTime(), region.getEndInModificationTime() };
    }

    juce::String getName() const override
    {
        const auto* modification = region.getAudioModification();

        for (auto* name : { region.getName(), modification->getName(), modification->getAudioSource()->getName() })
            if (name != nullptr && *name != 0)
                return juce::String::fromUTF8 (name);

        return {};
    }

    std::optional<juce::Colour> getColour() const override
    {
        if (const auto* own = region.getColor())
            return colourOf (own);

        const auto* sequence = region.getRegionSequence();
        return sequence != nullptr ? colourOf (sequence->getColor()) : std::nullopt;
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
        auto* controller = ZanticDocumentController::of (region.getAudioModification()->getAudioSource()->getDocument());
        return controller != nullptr ? juce::String (controller->getIdentityMap().identityOf (&region)) : juce::String();
    }

    const void* getHostObjectKey() const override   { return &region; }

    ZanticAraPlaybackRegion& region;

private:
    void willUpdatePlaybackRegionProperties (zantic::ara::ARAPlaybackRegion*,
                                             zantic::ara::PropertiesPtr<zantic::ara::ARAPlaybackRegionProperties> p) override
    {
        Properties next;
        next.playbackRange = { p->startInPlaybackTime, p->startInPlaybackTime + p->durationInPlaybackTime };
        next.modificationRange = { p->startInModificationTime, p->startInModificationTime + p->durationInModificationTime };

        if (p.implements (&zantic::ara::ARAPlaybackRegionProperties::name) && p->name != nullptr)
            next.name = textOf (p->name);

        if (p.implements (&zantic::ara::ARAPlaybackRegionProperties::color))
            next.colour = colourOf (p->color);

        callListeners ([&] (Listener& l) { l.willUpdatePlaybackRegionProperties (this, next); });
    }

    void didUpdatePlaybackRegionProperties (zantic::ara::ARAPlaybackRegion*) override
    {
        callListeners ([&] (Listener& l) { l.didUpdatePlaybackRegionProperties (this); });
    }

    void didUpdatePlaybackRegionContent (zantic::ara::ARAPlaybackRegion*, zantic::ara::ARAContentUpdateScopes scopes) override
    {
        callListeners ([&] (Listener& l) { l.didUpdatePlaybackRegionContent (this, scopes.getFlags()); });
    }

    void willDestroyPlaybackRegion (zantic::ara::ARAPlaybackRegion*) override
    {
        callListeners ([&] (Listener& l) { l.willDestroyPlaybackRegion (this); });
    }
};

//==============================================================================
ZanticAraPlaybackRegion::ZanticAraPlaybackRegion (zantic::ara::ARAAudioModification* modification, zantic::ara::ARAPlaybackRegionHostRef hostRef)
    : zantic::ara::ARAPlaybackRegion (modification, hostRef),
      hostRegion (std::make_unique<HostRegion> (*this))
{
}

ZanticAraPlaybackRegion::~ZanticAraPlaybackRegion() = default;

PlaybackRegionInterface& ZanticAraPlaybackRegion::asInterface() noexcept   { return *hostRegion; }

ZanticAraPlaybackRegion* ZanticAraPlaybackRegion::fromInterface (PlaybackRegionInterface* i) noexcept
{
    auto* host = dynamic_cast<HostRegion*> (i);
    return host != nullptr ? &host->region : nullptr;
}
