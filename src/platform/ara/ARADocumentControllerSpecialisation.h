#pragma once

#include "platform/ara/ARAAudioModification.h"
#include "platform/ara/ARAAudioSource.h"
#include "platform/ara/ARAInputStream.h"
#include "platform/ara/ARAOutputStream.h"
#include "platform/ara/ARARestoreObjectsFilter.h"
#include "platform/ara/ARAStoreObjectsFilter.h"
#include "platform/ara/ARADocument.h"
#include "platform/ara/ARAMusicalContext.h"
#include "platform/ara/ARAPlaybackRegion.h"
#include "platform/ara/ARAPlugInInstanceRoles.h"
#include "platform/ara/ARARegionSequence.h"
#include "platform/ara/DocumentController.h"

#include <memory>
#include <type_traits>
#include <vector>

namespace zantic::ara
{
class ARADocumentControllerSpecialisation;

/** How a host makes and ends the plug-in's document controllers. */
struct ARAFactory
{
    DocumentController* (*createDocumentController) (const ARADocumentControllerHostInstance&);
    void (*destroyDocumentController) (DocumentController*);

    /** The id the plug-in stores its document archives under, and older ids it still reads;
        a host offers a restore only archives stored under one of them. */
    const char* documentArchiveID = nullptr;
    std::vector<const char*> compatibleDocumentArchiveIDs;
};

/** The customisation points of the plug-in's ARA document controller, with the listener
    operations of every model object: a plug-in derives from it, overrides what it needs and
    hands the host a factory made by createARAFactory.

    It hears every notification about every model object before that object's own listeners
    do. The do... hooks make the plug-in's own model-object and role classes and answer the
    host's content queries; each has the library's default. Message thread.
*/
class ARADocumentControllerSpecialisation  : public ARADocumentListener,
                                             public ARAMusicalContextListener,
                                             public ARARegionSequenceListener,
                                             public ARAAudioSourceListener,
                                             public ARAAudioModificationListener,
                                             public ARAPlaybackRegionListener
{
public:
    explicit ARADocumentControllerSpecialisation (const ARADocumentControllerHostInstance& hostInstance);
    ~ARADocumentControllerSpecialisation() override;

    DocumentController* getDocumentController() noexcept   { return documentController.get(); }
    ARADocument* getDocument() const noexcept               { return documentController->getDocument(); }

    /** One factory per specialisation type; the archive ids of its first call hold. */
    template <typename SpecialisationType>
    static const ARAFactory* createARAFactory (const char* documentArchiveID = nullptr,
                                               std::vector<const char*> compatibleDocumentArchiveIDs = {})
    {
        static_assert (std::is_base_of_v<ARADocumentControllerSpecialisation, SpecialisationType>);

        static const ARAFactory factory {
            [] (const ARADocumentControllerHostInstance& instance) -> DocumentController*
            {
                // The controller's lifetime is the host's: destroyDocumentController ends it.
                return (new SpecialisationType (instance))->getDocumentController();
            },
            &destroyDocumentControllerAndSpecialisation,
            documentArchiveID,
            std::move (compatibleDocumentArchiveIDs)
        };

        return &factory;
    }

    template <typename Specialisation = ARADocumentControllerSpecialisation>
    static Specialisation* getSpecialisedDocumentController (DocumentController* dc) noexcept
    {
        return dc != nullptr ? dynamic_cast<Specialisation*> (dc->getSpecialisation()) : nullptr;
    }

protected:
    friend class DocumentController;

    //==============================================================================
    virtual std::unique_ptr<ARAPlaybackRenderer> doCreatePlaybackRenderer();
    virtual std::unique_ptr<ARAEditorRenderer> doCreateEditorRenderer();
    virtual std::unique_ptr<ARAEditorView> doCreateEditorView();

    //==============================================================================
    // Content the plug-in offers the host. Defaults: nothing is available.
    virtual bool doIsAudioSourceContentAvailable (const ARAAudioSource*, ARAContentType);
    virtual ARAContentGrade doGetAudioSourceContentGrade (const ARAAudioSource*, ARAContentType);
    virtual std::unique_ptr<ContentReader> doCreateAudioSourceContentReader (ARAAudioSource*, ARAContentType, const ARAContentTimeRange*);

    virtual bool doIsAudioModificationContentAvailable (const ARAAudioModification*, ARAContentType);
    virtual ARAContentGrade doGetAudioModificationContentGrade (const ARAAudioModification*, ARAContentType);
    virtual std::unique_ptr<ContentReader> doCreateAudioModificationContentReader (ARAAudioModification*, ARAContentType, const ARAContentTimeRange*);

    virtual bool doIsPlaybackRegionContentAvailable (const ARAPlaybackRegion*, ARAContentType);
    virtual ARAContentGrade doGetPlaybackRegionContentGrade (const ARAPlaybackRegion*, ARAContentType);
    virtual std::unique_ptr<ContentReader> doCreatePlaybackRegionContentReader (ARAPlaybackRegion*, ARAContentType, const ARAContentTimeRange*);

    virtual bool doIsAudioSourceContentAnalysisIncomplete (const ARAAudioSource*, ARAContentType);
    virtual void doRequestAudioSourceContentAnalysis (ARAAudioSource*, const std::vector<ARAContentType>&);

    /** Archives: the stream is over the host's reader or writer, the filter never null (it
        stands for the whole document when the host gave none). Defaults: nothing is read,
        nothing is written, both succeed. Inside an edit cycle (restore), outside one (store). */
    virtual bool doRestoreObjectsFromStream (ARAInputStream&, const ARARestoreObjectsFilter*);
    virtual bool doStoreObjectsToStream (ARAOutputStream&, const ARAStoreObjectsFilter*);

    /** Seconds the plug-in may sound before and after a region. Default 0 and 0. */
    virtual void doGetPlaybackRegionHeadAndTailTime (const ARAPlaybackRegion*, double* headTime, double* tailTime);

    //==============================================================================
    // The plug-in's own model-object classes.
    virtual std::unique_ptr<ARAMusicalContext> doCreateMusicalContext (ARADocument*, ARAMusicalContextHostRef);
    virtual std::unique_ptr<ARARegionSequence> doCreateRegionSequence (ARADocument*, ARARegionSequenceHostRef);
    virtual std::unique_ptr<ARAAudioSource> doCreateAudioSource (ARADocument*, ARAAudioSourceHostRef);
    virtual std::unique_ptr<ARAAudioModification> doCreateAudioModification (ARAAudioSource*, ARAAudioModificationHostRef,
                                                                             const ARAAudioModification* optionalModificationToClone);
    virtual std::unique_ptr<ARAPlaybackRegion> doCreatePlaybackRegion (ARAAudioModification*, ARAPlaybackRegionHostRef);

private:
    std::unique_ptr<DocumentController> documentController;

    static void destroyDocumentControllerAndSpecialisation (DocumentController*);

    JUCE_DECLARE_NON_COPYABLE (ARADocumentControllerSpecialisation)
};
} // namespace zantic::ara
