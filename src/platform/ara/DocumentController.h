#pragma once

#include "platform/ara/ARAArchivingControllerInterface.h"
#include "platform/ara/ARAAudioAccessControllerInterface.h"
#include "platform/ara/ARAContentAccessControllerInterface.h"
#include "platform/ara/ARAModelUpdateControllerInterface.h"
#include "platform/ara/ARAPlaybackControllerInterface.h"
#include "platform/ara/ARAProperties.h"
#include "platform/ara/ContentReader.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zantic::ara
{
class ARADocument;
class ARAMusicalContext;
class ARARegionSequence;
class ARAAudioSource;
class ARAAudioModification;
class ARAPlaybackRegion;
class ARAPlaybackRenderer;
class ARAEditorRenderer;
class ARAEditorView;
class ARADocumentControllerSpecialisation;
class PlugInExtension;
struct ARAHostStoreObjectsFilter;
struct ARAHostRestoreObjectsFilter;

/** The interfaces a host hands a document controller when it creates it; any may be null. They
    outlive the controller. */
struct ARADocumentControllerHostInstance
{
    ARAAudioAccessControllerInterface* audioAccessController = nullptr;       // not owned
    ARAContentAccessControllerInterface* contentAccessController = nullptr;   // not owned
    ARAModelUpdateControllerInterface* modelUpdateController = nullptr;       // not owned
    ARAPlaybackControllerInterface* playbackController = nullptr;             // not owned
    ARAArchivingControllerInterface* archivingController = nullptr;           // not owned
};

/** The plug-in's controller of one host document, as the ARA library presents it: the entry
    point for every host call, the owner of the document and its model graph, and the way to
    the host's controllers.

    Host calls arrive on the message thread. The model graph changes only between beginEditing
    and endEditing, in the order an ARA host's calls produce: objects are created, filled in and
    then added (didAdd...), and removed from their sequence, modification and document
    (willRemove...) before they are destroyed (willDestroy...). Every notification goes first
    to the specialisation, then to the object's own listeners; an exception from either is
    logged and goes no further. The host-is-editing flag is already clear when didEndEditing
    arrives.

    Content-change notifications for the host are merged per object and held until the host
    polls (notifyModelUpdates); those about destroyed objects are dropped.

    Owned by its specialisation, which the host creates and destroys through the ARAFactory.
*/
class DocumentController
{
public:
    /** specialisation may be null: every hook then keeps the library's default. */
    DocumentController (const ARADocumentControllerHostInstance& hostInstance,
                        ARADocumentControllerSpecialisation* specialisation);
    ~DocumentController();

    ARADocument* getDocument() const noexcept   { return document.get(); }
    ARADocumentControllerSpecialisation* getSpecialisation() const noexcept   { return specialisation; }

    /** Each null when the host does not offer it. */
    ARAAudioAccessControllerInterface* getHostAudioAccessController() const noexcept       { return hostInstance.audioAccessController; }
    ARAContentAccessControllerInterface* getHostContentAccessController() const noexcept   { return hostInstance.contentAccessController; }
    ARAModelUpdateControllerInterface* getHostModelUpdateController() const noexcept       { return hostInstance.modelUpdateController; }
    ARAPlaybackControllerInterface* getHostPlaybackController() const noexcept             { return hostInstance.playbackController; }
    ARAArchivingControllerInterface* getHostArchivingController() const noexcept           { return hostInstance.archivingController; }

    //==============================================================================
    // Host calls: edit cycles and polling
    void beginEditing();
    void endEditing();
    bool isHostEditingDocument() const noexcept   { return hostIsEditing; }

    /** The host's poll: willNotifyModelUpdates, then the held notifications, then
        didNotifyModelUpdates. */
    void notifyModelUpdates();

    /** The host is about to destroy the controller: willDestroyDocument, then every object
        still in the document goes, without further notifications. */
    void destroyDocumentController();

    //==============================================================================
    // Host calls: the model graph (inside edit cycles)
    void updateDocumentProperties (const ARADocumentProperties&);

    ARAMusicalContext* createMusicalContext (ARAMusicalContextHostRef, const ARAMusicalContextProperties&);
    void updateMusicalContextProperties (ARAMusicalContext*, const ARAMusicalContextProperties&);
    void updateMusicalContextContent (ARAMusicalContext*, const ARAContentTimeRange* range, ARAContentUpdateFlags);
    void destroyMusicalContext (ARAMusicalContext*);

    ARARegionSequence* createRegionSequence (ARARegionSequenceHostRef, const ARARegionSequenceProperties&);
    void updateRegionSequenceProperties (ARARegionSequence*, const ARARegionSequenceProperties&);
    /** The host empties a sequence before it destroys it; regions left in it are destroyed first. */
    void destroyRegionSequence (ARARegionSequence*);

    ARAAudioSource* createAudioSource (ARAAudioSourceHostRef, const ARAAudioSourceProperties&);
    void updateAudioSourceProperties (ARAAudioSource*, const ARAAudioSourceProperties&);
    void updateAudioSourceContent (ARAAudioSource*, const ARAContentTimeRange* range, ARAContentUpdateFlags);
    /** Also outside edit cycles. */
    void enableAudioSourceSamplesAccess (ARAAudioSource*, bool enable);
    void deactivateAudioSourceForUndoHistory (ARAAudioSource*, bool deactivate);
    void destroyAudioSource (ARAAudioSource*);

    ARAAudioModification* createAudioModification (ARAAudioSource*, ARAAudioModificationHostRef, const ARAAudioModificationProperties&);
    ARAAudioModification* cloneAudioModification (ARAAudioModification* source, ARAAudioModificationHostRef, const ARAAudioModificationProperties&);
    void updateAudioModificationProperties (ARAAudioModification*, const ARAAudioModificationProperties&);
    void deactivateAudioModificationForUndoHistory (ARAAudioModification*, bool deactivate);
    void destroyAudioModification (ARAAudioModification*);

    ARAPlaybackRegion* createPlaybackRegion (ARAAudioModification*, ARAPlaybackRegionHostRef, const ARAPlaybackRegionProperties&);
    void updatePlaybackRegionProperties (ARAPlaybackRegion*, const ARAPlaybackRegionProperties&);
    void destroyPlaybackRegion (ARAPlaybackRegion*);

    //==============================================================================
    // Host calls: the content the plug-in offers (outside edit cycles)
    bool isAudioSourceContentAvailable (const ARAAudioSource*, ARAContentType);
    ARAContentGrade getAudioSourceContentGrade (const ARAAudioSource*, ARAContentType);
    std::unique_ptr<ContentReader> createAudioSourceContentReader (ARAAudioSource*, ARAContentType, const ARAContentTimeRange*);
    bool isAudioSourceContentAnalysisIncomplete (const ARAAudioSource*, ARAContentType);
    void requestAudioSourceContentAnalysis (ARAAudioSource*, const std::vector<ARAContentType>&);

    bool isAudioModificationContentAvailable (const ARAAudioModification*, ARAContentType);
    ARAContentGrade getAudioModificationContentGrade (const ARAAudioModification*, ARAContentType);
    std::unique_ptr<ContentReader> createAudioModificationContentReader (ARAAudioModification*, ARAContentType, const ARAContentTimeRange*);

    bool isPlaybackRegionContentAvailable (const ARAPlaybackRegion*, ARAContentType);
    ARAContentGrade getPlaybackRegionContentGrade (const ARAPlaybackRegion*, ARAContentType);
    std::unique_ptr<ContentReader> createPlaybackRegionContentReader (ARAPlaybackRegion*, ARAContentType, const ARAContentTimeRange*);

    void getPlaybackRegionHeadAndTailTime (const ARAPlaybackRegion*, double* headTime, double* tailTime);

    //==============================================================================
    // Host calls: archives. A restore happens inside an edit cycle, a store outside one. Each
    // hands the specialisation a stream over the host's reader or writer and a filter (null:
    // the whole document); false without a host archiving controller or when an error escapes.
    bool restoreObjectsFromArchive (ARAArchiveReaderHostRef, const ARAHostRestoreObjectsFilter*);
    bool storeObjectsToArchive (ARAArchiveWriterHostRef, const ARAHostStoreObjectsFilter*);

    //==============================================================================
    // The plug-in's side
    /** Held for the host's next poll, merged with what is held for the object already. */
    void notifyAudioSourceContentChanged (ARAAudioSource*, ARAContentUpdateScopes);
    void notifyAudioModificationContentChanged (ARAAudioModification*, ARAContentUpdateScopes);
    void notifyPlaybackRegionContentChanged (ARAPlaybackRegion*, ARAContentUpdateScopes);
    /** Any thread: held for the host's next poll; a run of updates of one source keeps the last. */
    void notifyAudioSourceAnalysisProgress (ARAAudioSource*, ARAAnalysisProgressState, float progress);

    /** The model objects' notifyContentChanged: listeners now, the host (optionally) later. */
    void internalNotifyAudioSourceContentChanged (ARAAudioSource*, ARAContentUpdateScopes, bool notifyHost);
    void internalNotifyAudioModificationContentChanged (ARAAudioModification*, ARAContentUpdateScopes, bool notifyHost);
    void internalNotifyPlaybackRegionContentChanged (ARAPlaybackRegion*, ARAContentUpdateScopes, bool notifyHost);

    /** The instance roles bound to this document, in binding order. */
    const std::vector<ARAPlaybackRenderer*>& getPlaybackRenderers() const noexcept   { return playbackRenderers; }
    const std::vector<ARAEditorRenderer*>& getEditorRenderers() const noexcept       { return editorRenderers; }
    const std::vector<ARAEditorView*>& getEditorViews() const noexcept               { return editorViews; }

    //==============================================================================
    // Roles: made for PlugInExtension, which owns them; they unregister when destroyed.
    std::unique_ptr<ARAPlaybackRenderer> createPlaybackRenderer();
    std::unique_ptr<ARAEditorRenderer> createEditorRenderer();
    std::unique_ptr<ARAEditorView> createEditorView();
    void roleDestroyed (ARAPlaybackRenderer*) noexcept;
    void roleDestroyed (ARAEditorRenderer*) noexcept;
    void roleDestroyed (ARAEditorView*) noexcept;
    void extensionBound (PlugInExtension*);
    void extensionDestroyed (PlugInExtension*) noexcept;

private:
    template <typename Object>
    struct PendingUpdate
    {
        Object* object;
        ARAContentUpdateScopes scopes;
    };

    ARADocumentControllerHostInstance hostInstance;
    ARADocumentControllerSpecialisation* specialisation;   // not owned: it owns us; null once detached
    std::unique_ptr<ARADocument> document;
    bool hostIsEditing = false;
    bool musicalContextOrderChanged = false, regionSequenceOrderChanged = false;

    std::vector<PendingUpdate<ARAAudioSource>> pendingAudioSourceUpdates;
    std::vector<PendingUpdate<ARAAudioModification>> pendingModificationUpdates;
    std::vector<PendingUpdate<ARAPlaybackRegion>> pendingRegionUpdates;

    struct PendingProgress
    {
        ARAAudioSource* source;
        ARAAnalysisProgressState state;
        float value;
    };

    std::mutex progressLock;
    std::vector<PendingProgress> pendingProgress;   // guarded by progressLock

    std::vector<ARAPlaybackRenderer*> playbackRenderers;   // not owned
    std::vector<ARAEditorRenderer*> editorRenderers;       // not owned
    std::vector<ARAEditorView*> editorViews;               // not owned
    std::vector<PlugInExtension*> extensions;              // not owned

    template <typename ModelObject, typename Function, typename... Args>
    void notifyListeners (const char* what, Function ModelObject::Listener::* function, ModelObject* object, Args... args);

    template <typename Object>
    static void hold (std::vector<PendingUpdate<Object>>&, Object*, ARAContentUpdateScopes);

    /** Drops held notifications and role references of an object that goes away. */
    void forget (const void* object);

    void destroyPlaybackRegionsOf (ARAAudioModification*);
    void destroyModificationsOf (ARAAudioSource*);
    void deleteEverything();
    void clearRoleReferences() noexcept;

    JUCE_DECLARE_NON_COPYABLE (DocumentController)
};
} // namespace zantic::ara
