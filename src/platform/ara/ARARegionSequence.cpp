/*
 * Holds the host-given properties of a region sequence; adding and removing its playback regions
 * happens elsewhere, in the document controller.
 */
#include "platform/ara/ARARegionSequence.h"

namespace zantic::ara
{
ARARegionSequence::ARARegionSequence (ARADocument* doc, ARARegionSequenceHostRef ref)
    : document (doc), hostRef (ref)
{
}

ARARegionSequence::~ARARegionSequence() = default;

void ARARegionSequence::updateProperties (PropertiesPtr<ARARegionSequenceProperties> properties)
{
    // Every call replaces all four fields: one that the host's struct does not implement returns
    // to its default, so an order index of 3 becomes 0.
    name = properties.implements (&ARARegionSequenceProperties::name) && properties->name != nullptr
               ? std::optional<std::string> (properties->name) : std::nullopt;
    orderIndex = properties.implements (&ARARegionSequenceProperties::orderIndex) ? properties->orderIndex : 0;
    musicalContext = properties.implements (&ARARegionSequenceProperties::musicalContextRef) ? properties->musicalContextRef : nullptr;
    color = properties.implements (&ARARegionSequenceProperties::color) && properties->color != nullptr
                ? std::optional<ARAColor> (*properties->color) : std::nullopt;
}
} // namespace zantic::ara
