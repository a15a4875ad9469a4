#pragma once

#include "platform/ara/ARATypes.h"

#include <juce_core/juce_core.h>

namespace zantic::ara
{
class ARADocument;

/** One host musical context: the tempo map and bar signatures a group of regions follows.
    Its content is read from the host through a HostContentReader.

    Owned by its document; message thread.
*/
class ARAMusicalContext
{
public:
    ARAMusicalContext (ARADocument* document, ARAMusicalContextHostRef hostRef, const juce::String& name);

    ARADocument* getDocument() const noexcept               { return document; }
    ARAMusicalContextHostRef getHostRef() const noexcept    { return hostRef; }
    const juce::String& getName() const noexcept            { return name; }

private:
    ARADocument* document;   // not owned
    ARAMusicalContextHostRef hostRef;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE (ARAMusicalContext)
};
} // namespace zantic::ara
