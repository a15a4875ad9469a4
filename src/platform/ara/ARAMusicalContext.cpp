/*
 * Copies the host's property record into the context's own members, so later getters do not depend
 * on the record's pointers.
 */
#include "platform/ara/ARAMusicalContext.h"

namespace zantic::ara
{
ARAMusicalContext::ARAMusicalContext (ARADocument* doc, ARAMusicalContextHostRef ref)
    : document (doc), hostRef (ref)
{
}

ARAMusicalContext::~ARAMusicalContext() = default;

void ARAMusicalContext::updateProperties (PropertiesPtr<ARAMusicalContextProperties> properties)
{
    name = properties->name != nullptr ? std::optional<std::string> (properties->name) : std::nullopt;
    orderIndex = properties->orderIndex;
    // The size check must come first: in a shorter record the colour pointer lies beyond what the
    // host filled in.
    color = properties.implements (&ARAMusicalContextProperties::color) && properties->color != nullptr
                ? std::optional<ARAColor> (*properties->color) : std::nullopt;
}
} // namespace zantic::ara
