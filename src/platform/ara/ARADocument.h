#pragma once

#include "platform/ara/ARAListenableModelClass.h"
#include "platform/ara/ARAProperties.h"
#include "platform/ara/ModelObjectList.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace zantic::ara
{
class DocumentController;
class ARADocument;
class ARAMusicalContext;
class ARARegionSequence;
class ARAAudioSource;

/** Told about the document as a whole: edit cycles, model-update polls, and the musical
    contexts, region sequences and audio sources coming and going. Message thread. */
class ARADocumentListener
{
public:
    virtual ~ARADocumentListener() = default;

    virtual void willBeginEditing (ARADocument*) {}
    /** The host is no longer editing when this arrives. */
    virtual void didEndEditing (ARADocument*) {}
    virtual void willNotifyModelUpdates (ARADocument*) {}
    virtual void didNotifyModelUpdates (ARADocument*) {}
    virtual void willUpdateDocumentProperties (ARADocument*, PropertiesPtr<ARADocumentProperties>) {}
    virtual void didUpdateDocumentProperties (ARADocument*) {}
    virtual void didAddMusicalContextToDocument (ARADocument*, ARAMusicalContext*) {}
    virtual void willRemoveMusicalContextFromDocument (ARADocument*, ARAMusicalContext*) {}
    virtual void didReorderMusicalContextsInDocument (ARADocument*) {}
    virtual void didAddRegionSequenceToDocument (ARADocument*, ARARegionSequence*) {}
    virtual void willRemoveRegionSequenceFromDocument (ARADocument*, ARARegionSequence*) {}
    virtual void didReorderRegionSequencesInDocument (ARADocument*) {}
    virtual void didAddAudioSourceToDocument (ARADocument*, ARAAudioSource*) {}
    virtual void willRemoveAudioSourceFromDocument (ARADocument*, ARAAudioSource*) {}
    virtual void willDestroyDocument (ARADocument*) {}
};

/** The root of the host's ARA model: the musical contexts, region sequences and audio sources
    of one host document, each list in document order (contexts and sequences sorted by their
    order index at the end of each edit cycle that changed it, ties in creation order).

    Owned by its document controller, which alone changes it. Message thread.
*/
class ARADocument  : public ARAListenableModelClass<ARADocumentListener>
{
public:
    using Listener = ARADocumentListener;

    explicit ARADocument (DocumentController* controller);
    ~ARADocument() override;

    DocumentController* getDocumentController() const noexcept   { return documentController; }
    /** Null when the host gave no name. */
    ARAUtf8String getName() const noexcept   { return name ? name->c_str() : nullptr; }

    const std::vector<ARAMusicalContext*>& getMusicalContexts() const noexcept   { return musicalContexts.get(); }
    const std::vector<ARARegionSequence*>& getRegionSequences() const noexcept   { return regionSequences.get(); }
    const std::vector<ARAAudioSource*>& getAudioSources() const noexcept         { return audioSources.get(); }

private:
    friend class DocumentController;

    DocumentController* documentController;   // not owned: it owns the document
    std::optional<std::string> name;
    ModelObjectList<ARAMusicalContext> musicalContexts;
    ModelObjectList<ARARegionSequence> regionSequences;
    ModelObjectList<ARAAudioSource> audioSources;

    void updateProperties (PropertiesPtr<ARADocumentProperties>);
    /** True when the order changed. */
    bool sortMusicalContextsByOrderIndex();
    bool sortRegionSequencesByOrderIndex();

    JUCE_DECLARE_NON_COPYABLE (ARADocument)
};
} // namespace zantic::ara
