/*
 * Supplies the default behaviour of a plug-in's document controller and ties the controller's
 * lifetime to the specialisation that owns it. The two point at each other: the controller gets
 * the specialisation at construction, and the specialisation's hooks pass the controller on to the
 * roles they make. The content, analysis and archive defaults describe a plug-in that offers
 * nothing and keeps no state, while the creation hooks return the library's own classes.
 */
#include "platform/ara/ARADocumentControllerSpecialisation.h"

namespace zantic::ara
{
// The derived part does not exist yet, so a virtual call made through this pointer during
// construction reaches the defaults here, not the plug-in's overrides. getDocumentController()
// also returns null until the new controller has been stored.
ARADocumentControllerSpecialisation::ARADocumentControllerSpecialisation (const ARADocumentControllerHostInstance& hostInstance)
    : documentController (std::make_unique<DocumentController> (hostInstance, this))
{
}

ARADocumentControllerSpecialisation::~ARADocumentControllerSpecialisation() = default;

void ARADocumentControllerSpecialisation::destroyDocumentControllerAndSpecialisation (DocumentController* dc)
{
    // A null controller is ignored.
    if (dc == nullptr)
        return;

    // Takes back the object the factory made with new. It is deleted at the end of the scope,
    // after the call below, so the plug-in's overrides still exist while the controller shuts
    // down. Deleting it also deletes dc, its member, so dc must not be used afterwards.
    std::unique_ptr<ARADocumentControllerSpecialisation> owner (dc->getSpecialisation());
    dc->destroyDocumentController();
}

//==============================================================================
std::unique_ptr<ARAPlaybackRenderer> ARADocumentControllerSpecialisation::doCreatePlaybackRenderer()
{
    return std::make_unique<ARAPlaybackRenderer> (getDocumentController());
}

std::unique_ptr<ARAEditorRenderer> ARADocumentControllerSpecialisation::doCreateEditorRenderer()
{
    return std::make_unique<ARAEditorRenderer> (getDocumentController());
}

std::unique_ptr<ARAEditorView> ARADocumentControllerSpecialisation::doCreateEditorView()
{
    return std::make_unique<ARAEditorView> (getDocumentController());
}

//==============================================================================
bool ARADocumentControllerSpecialisation::doIsAudioSourceContentAvailable (const ARAAudioSource*, ARAContentType)                { return false; }
ARAContentGrade ARADocumentControllerSpecialisation::doGetAudioSourceContentGrade (const ARAAudioSource*, ARAContentType)        { return kARAContentGradeInitial; }
// The null reader matches the "not available" answer above; a plug-in that offers content
// overrides availability, grade and reader together.
std::unique_ptr<ContentReader> ARADocumentControllerSpecialisation::doCreateAudioSourceContentReader (ARAAudioSource*, ARAContentType, const ARAContentTimeRange*)   { return {}; }

bool ARADocumentControllerSpecialisation::doIsAudioModificationContentAvailable (const ARAAudioModification*, ARAContentType)             { return false; }
ARAContentGrade ARADocumentControllerSpecialisation::doGetAudioModificationContentGrade (const ARAAudioModification*, ARAContentType)     { return kARAContentGradeInitial; }
std::unique_ptr<ContentReader> ARADocumentControllerSpecialisation::doCreateAudioModificationContentReader (ARAAudioModification*, ARAContentType, const ARAContentTimeRange*)   { return {}; }

bool ARADocumentControllerSpecialisation::doIsPlaybackRegionContentAvailable (const ARAPlaybackRegion*, ARAContentType)          { return false; }
ARAContentGrade ARADocumentControllerSpecialisation::doGetPlaybackRegionContentGrade (const ARAPlaybackRegion*, ARAContentType)  { return kARAContentGradeInitial; }
std::unique_ptr<ContentReader> ARADocumentControllerSpecialisation::doCreatePlaybackRegionContentReader (ARAPlaybackRegion*, ARAContentType, const ARAContentTimeRange*)   { return {}; }

// Nothing is ever reported as pending, which fits the request below doing nothing.
bool ARADocumentControllerSpecialisation::doIsAudioSourceContentAnalysisIncomplete (const ARAAudioSource*, ARAContentType)   { return false; }
void ARADocumentControllerSpecialisation::doRequestAudioSourceContentAnalysis (ARAAudioSource*, const std::vector<ARAContentType>&) {}

// True although nothing was read: having no state is not a failure. A plug-in with state overrides
// this and the store hook as a pair, since one must read what the other wrote.
bool ARADocumentControllerSpecialisation::doRestoreObjectsFromStream (ARAInputStream&, const ARARestoreObjectsFilter*)   { return true; }
bool ARADocumentControllerSpecialisation::doStoreObjectsToStream (ARAOutputStream&, const ARAStoreObjectsFilter*)        { return true; }

// Both pointers are written unchecked, so they must be valid. With 0 and 0, a region from 10 s to
// 14 s sounds only there; a head of 0.5 and a tail of 1 would widen that to 9.5 s to 15 s.
void ARADocumentControllerSpecialisation::doGetPlaybackRegionHeadAndTailTime (const ARAPlaybackRegion*, double* headTime, double* tailTime)
{
    *headTime = 0.0;
    *tailTime = 0.0;
}

//==============================================================================
std::unique_ptr<ARAMusicalContext> ARADocumentControllerSpecialisation::doCreateMusicalContext (ARADocument* document, ARAMusicalContextHostRef hostRef)
{
    return std::make_unique<ARAMusicalContext> (document, hostRef);
}

std::unique_ptr<ARARegionSequence> ARADocumentControllerSpecialisation::doCreateRegionSequence (ARADocument* document, ARARegionSequenceHostRef hostRef)
{
    return std::make_unique<ARARegionSequence> (document, hostRef);
}

std::unique_ptr<ARAAudioSource> ARADocumentControllerSpecialisation::doCreateAudioSource (ARADocument* document, ARAAudioSourceHostRef hostRef)
{
    // The new source has no format yet: sample count, rate and channel count are 0 and sample
    // access is off, so an override must not size anything from them here.
    return std::make_unique<ARAAudioSource> (document, hostRef);
}

std::unique_ptr<ARAAudioModification> ARADocumentControllerSpecialisation::doCreateAudioModification (ARAAudioSource* source, ARAAudioModificationHostRef hostRef,
                                                                                                      const ARAAudioModification* optionalModificationToClone)
{
    // The base class only records which modification was cloned and copies none of its data. A
    // subclass with edits of its own must copy them from that pointer, which is null for a plain
    // creation.
    return std::make_unique<ARAAudioModification> (source, hostRef, optionalModificationToClone);
}

std::unique_ptr<ARAPlaybackRegion> ARADocumentControllerSpecialisation::doCreatePlaybackRegion (ARAAudioModification* modification, ARAPlaybackRegionHostRef hostRef)
{
    return std::make_unique<ARAPlaybackRegion> (modification, hostRef);
}
} // namespace zantic::ara
