#include "platform/ara/ARAMusicalContext.h"

namespace zantic::ara
{
ARAMusicalContext::ARAMusicalContext (ARADocument* doc, ARAMusicalContextHostRef ref, const juce::String& contextName)
    : document (doc), hostRef (ref), name (contextName)
{
}
} // namespace zantic::ara
