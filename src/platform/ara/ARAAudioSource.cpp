/*
 * Keeps an audio source's format and names as last given by the host, and forwards its content and
 * analysis news to the document controller. The source calls no listener itself here; its document
 * must therefore outlive it.
 */
#include "platform/ara/ARAAudioSource.h"

#include "platform/ara/ARAAudioModification.h"
#include "platform/ara/ARADocument.h"
#include "platform/ara/DocumentController.h"

namespace zantic::ara
{
ARAAudioSource::ARAAudioSource (ARADocument* doc, ARAAudioSourceHostRef ref)
    : document (doc), hostRef (ref)
{
}

ARAAudioSource::~ARAAudioSource() = default;

void ARAAudioSource::updateProperties (PropertiesPtr<ARAAudioSourceProperties> properties)
{
    // The text is copied, so the host's string need not outlive the call.
    name = properties->name != nullptr ? std::optional<std::string> (properties->name) : std::nullopt;
    persistentID = properties->persistentID != nullptr ? properties->persistentID : "";
    // Plain fields, unlike the two atomic flags: another thread must not read them while this
    // runs.
    sampleCount = properties->sampleCount;
    sampleRate = properties->sampleRate;
    channelCount = properties->channelCount;
    use64BitSamples = properties->merits64BitSamples;
}

void ARAAudioSource::notifyContentChanged (ARAContentUpdateScopes scopes, bool notifyHost)
{
    document->getDocumentController()->internalNotifyAudioSourceContentChanged (this, scopes, notifyHost);
}
void ARAAudioSource::notifyAnalysisProgressStarted()
{
    document->getDocumentController()->notifyAudioSourceAnalysisProgress (this, kARAAnalysisProgressStarted, 0.0f);
}

void ARAAudioSource::notifyAnalysisProgressUpdated (float progress)
{
    // Passed on unclamped, so the caller keeps it within 0 to 1.
    document->getDocumentController()->notifyAudioSourceAnalysisProgress (this, kARAAnalysisProgressUpdated, progress);
}

void ARAAudioSource::notifyAnalysisProgressCompleted()
{
    document->getDocumentController()->notifyAudioSourceAnalysisProgress (this, kARAAnalysisProgressCompleted, 1.0f);
}
} // namespace zantic::ara
