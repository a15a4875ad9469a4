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

/** Told about one musical context: its properties, its content (tempo, bars, keys) and the
    region sequences that follow it. Message thread. */
class ARAMusicalContextListener
{
public:
    virtual ~ARAMusicalContextListener() = default;

    virtual void willUpdateMusicalContextProperties (ARAMusicalContext*, PropertiesPtr<ARAMusicalContextProperties>) {}
    virtual void didUpdateMusicalContextProperties (ARAMusicalContext*) {}
    virtual void doUpdateMusicalContextContent (ARAMusicalContext*, ARAContentUpdateScopes) {}
    virtual void didAddRegionSequenceToMusicalContext (ARAMusicalContext*, ARARegionSequence*) {}
    virtual void willRemoveRegionSequenceFromMusicalContext (ARAMusicalContext*, ARARegionSequence*) {}
    virtual void didReorderRegionSequencesInMusicalContext (ARAMusicalContext*) {}
    virtual void willDestroyMusicalContext (ARAMusicalContext*) {}
};

/** One host musical context: the tempo map, bar signatures and keys a group of region
    sequences follows. Its content is read from the host through a HostContentReader.

    Owned by its document; a plug-in may make its own subclass (doCreateMusicalContext).
    Message thread.
*/
class ARAMusicalContext  : public ARAListenableModelClass<ARAMusicalContextListener>
{
public:
    using Listener = ARAMusicalContextListener;

    ARAMusicalContext (ARADocument* document, ARAMusicalContextHostRef hostRef);
    ~ARAMusicalContext() override;

    ARADocument* getDocument() const noexcept               { return document; }
    ARAMusicalContextHostRef getHostRef() const noexcept    { return hostRef; }

    /** Null when the host gave no name. */
    ARAUtf8String getName() const noexcept                  { return name ? name->c_str() : nullptr; }
    ARAInt32 getOrderIndex() const noexcept                 { return orderIndex; }
    /** Null when the host gave no colour. */
    const ARAColor* getColor() const noexcept               { return color ? &*color : nullptr; }

    /** In the order they joined the context. */
    const std::vector<ARARegionSequence*>& getRegionSequences() const noexcept   { return regionSequences.get(); }

private:
    friend class DocumentController;

    ARADocument* document;   // not owned
    ARAMusicalContextHostRef hostRef;
    std::optional<std::string> name;
    ARAInt32 orderIndex = 0;
    std::optional<ARAColor> color;
    ModelObjectReferences<ARARegionSequence> regionSequences;

    void updateProperties (PropertiesPtr<ARAMusicalContextProperties>);

    JUCE_DECLARE_NON_COPYABLE (ARAMusicalContext)
};
} // namespace zantic::ara
