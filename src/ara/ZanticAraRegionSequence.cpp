/*
 * Ties one host track to the interface the views use. HostTrack listens to its own sequence, turns
 * each host notification into the plug-in's types and passes it on to its listeners, while its
 * getters read the sequence afresh and store nothing. The sequence owns its HostTrack, so an
 * interface pointer is valid no longer than the sequence. Regions and musical contexts of a
 * foreign type are left out or shown as null.
 */
#include "ara/ZanticAraRegionSequence.h"

#include "ara/AraTrackTable.h"
#include "ara/ZanticAraMusicalContext.h"
#include "ara/ZanticAraPlaybackRegion.h"

namespace
{
// The host's colour has no alpha, so it is made opaque. A null pointer becomes an empty optional,
// which keeps "no colour" apart from black.
std::optional<juce::Colour> colourOf (const ARA::ARAColor* c)
{
    return c != nullptr ? std::optional<juce::Colour> (juce::Colour::fromFloatRGBA (c->r, c->g, c->b, 1.0f)) : std::nullopt;
}

PlaybackRegionInterface* interfaceOf (juce::ARAPlaybackRegion* region)
{
    // A null region or one of another class gives null, and the callers below skip it.
    auto* own = dynamic_cast<ZanticAraPlaybackRegion*> (region);
    return own != nullptr ? &own->asInterface() : nullptr;
}
} // namespace

/** The track as the views see it; hears the host's notifications after the controller. */
class ZanticAraRegionSequence::HostTrack  : public RegionSequenceInterface,
                                            private juce::ARARegionSequenceListener
{
public:
    // Listens from construction to destruction. As a member of the sequence it is destroyed before
    // the base class, so the listener list still exists when it signs off.
    explicit HostTrack (ZanticAraRegionSequence& s)  : sequence (s)   { sequence.juce::ARARegionSequence::addListener (this); }
    ~HostTrack() override                                            { sequence.juce::ARARegionSequence::removeListener (this); }

    std::optional<juce::String> getHostName() const override
    {
        // A track the host left unnamed gives an empty optional, not an empty string;
        // getDisplayName is the one that goes through the track table.
        const ARA::ARAUtf8String name = sequence.getName();
        return name != nullptr ? std::optional<juce::String> (juce::String::fromUTF8 (name)) : std::nullopt;
    }

    juce::String getDisplayName() const override           { return araRegionSequenceName (&sequence); }
    juce::String getTrackLabel() override                   { return getAraTrackLabel (&sequence); }
    std::optional<juce::Colour> getColour() const override  { return colourOf (static_cast<const ARA::ARAColor*> (sequence.getColor())); }
    int getOrderIndex() const override                      { return sequence.getOrderIndex(); }
    // The sequence's address serves as the key: it is unique among living tracks, but a later
    // track may get the same address.
    const void* getHostObjectKey() const override           { return &sequence; }

    MusicalContextInterface* getMusicalContext() const override
    {
        auto* context = dynamic_cast<ZanticAraMusicalContext*> (sequence.juce::ARARegionSequence::getMusicalContext());
        return context != nullptr ? &context->asInterface() : nullptr;
    }

    std::vector<PlaybackRegionInterface*> getPlaybackRegions() const override
    {
        // Keeps the host's order, but may be shorter than the host's list because foreign regions
        // are skipped.
        std::vector<PlaybackRegionInterface*> regions;

        for (auto* region : sequence.getPlaybackRegions())
            if (auto* i = interfaceOf (region))
                regions.push_back (i);

        return regions;
    }

    // Public so that fromInterface, in the enclosing class, can reach it.
    ZanticAraRegionSequence& sequence;

private:
    void willUpdateRegionSequenceProperties (juce::ARARegionSequence*,
                                             ARA::PlugIn::PropertiesPtr<ARA::ARARegionSequenceProperties> p) override
    {
        // The sequence still holds its old values here, so the coming ones are passed along in a
        // record of their own. A listener can compare them with the getters.
        Properties next;
        next.name = p->name != nullptr ? std::optional<juce::String> (juce::String::fromUTF8 (p->name)) : std::nullopt;
        // The colour is read only if the host's record reaches that far; a shorter one counts as
        // having no colour.
        next.colour = p.implements<&ARA::ARARegionSequenceProperties::color>() ? colourOf (p->color) : std::nullopt;
        next.orderIndex = p->orderIndex;
        callListeners ([&] (Listener& l) { l.willUpdateRegionSequenceProperties (this, next); });
    }

    void didUpdateRegionSequenceProperties (juce::ARARegionSequence*) override
    {
        callListeners ([&] (Listener& l) { l.didUpdateRegionSequenceProperties (this); });
    }

    void didAddPlaybackRegionToRegionSequence (juce::ARARegionSequence*, juce::ARAPlaybackRegion* region) override
    {
        if (auto* i = interfaceOf (region))
            callListeners ([&] (Listener& l) { l.didAddPlaybackRegionToRegionSequence (this, i); });
    }

    void willRemovePlaybackRegionFromRegionSequence (juce::ARARegionSequence*, juce::ARAPlaybackRegion* region) override
    {
        if (auto* i = interfaceOf (region))
            callListeners ([&] (Listener& l) { l.willRemovePlaybackRegionFromRegionSequence (this, i); });
    }

    // The last call listeners get while the sequence is alive: pointers to this interface must be
    // dropped here, since it goes with the sequence.
    void willDestroyRegionSequence (juce::ARARegionSequence*) override
    {
        callListeners ([&] (Listener& l) { l.willDestroyRegionSequence (this); });
    }
};

//==============================================================================
ZanticAraRegionSequence::ZanticAraRegionSequence (juce::ARADocument* document, ARA::ARARegionSequenceHostRef hostRef)
    : juce::ARARegionSequence (document, hostRef),
      trackIdentity (juce::Uuid().toString()),
      hostTrack (std::make_unique<HostTrack> (*this))
{
}

// Defined here and not in the header, because unique_ptr needs the complete HostTrack to delete
// it.
ZanticAraRegionSequence::~ZanticAraRegionSequence() = default;

RegionSequenceInterface& ZanticAraRegionSequence::asInterface() noexcept   { return *hostTrack; }

ZanticAraRegionSequence* ZanticAraRegionSequence::fromInterface (RegionSequenceInterface* i) noexcept
{
    // The cast tells this class's interfaces from others, and null passes through as null.
    auto* track = dynamic_cast<HostTrack*> (i);
    return track != nullptr ? &track->sequence : nullptr;
}
