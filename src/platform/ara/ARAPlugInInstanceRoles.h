#pragma once

#include "platform/ara/ARATypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

namespace zantic::ara
{
class DocumentController;
class ARAPlaybackRegion;
class ARARegionSequence;

/** Common base of the two renderer roles: the audio calls a bound instance forwards to them.
    prepareToPlay, releaseResources and reset on the message thread while the host does not
    render; processBlock on the audio thread. */
class ARARenderer
{
public:
    enum class AlwaysNonRealtime { no, yes };

    virtual ~ARARenderer() = default;

    virtual void prepareToPlay (double sampleRate, int maximumSamplesPerBlock, int numChannels,
                                juce::AudioProcessor::ProcessingPrecision precision,
                                AlwaysNonRealtime alwaysNonRealtime = AlwaysNonRealtime::no);
    virtual void releaseResources() {}
    virtual void reset() {}

    /** False when the block could not be rendered (the instance then renders it without ARA). */
    virtual bool processBlock (juce::AudioBuffer<float>& buffer, juce::AudioProcessor::Realtime realtime,
                               const juce::AudioPlayHead::PositionInfo& positionInfo) noexcept = 0;
};

//==============================================================================
/** The playback-renderer role: replaces the instance's audio with the rendering of the playback
    regions the host assigned to it. The host changes the assignment on the message thread
    while the instance is not prepared. Made by the document controller; owned by the bound
    instance. */
class ARAPlaybackRenderer  : public ARARenderer
{
public:
    explicit ARAPlaybackRenderer (DocumentController* documentController);
    ~ARAPlaybackRenderer() override;

    /** Null once the document controller is gone. */
    DocumentController* getDocumentController() const noexcept   { return documentController; }
    const std::vector<ARAPlaybackRegion*>& getPlaybackRegions() const noexcept   { return playbackRegions; }

    /** Host calls. */
    void addPlaybackRegion (ARAPlaybackRegion*);
    void removePlaybackRegion (ARAPlaybackRegion*);

    bool processBlock (juce::AudioBuffer<float>&, juce::AudioProcessor::Realtime,
                       const juce::AudioPlayHead::PositionInfo&) noexcept override   { return false; }

protected:
    virtual void willAddPlaybackRegion (ARAPlaybackRegion*) {}
    virtual void didAddPlaybackRegion (ARAPlaybackRegion*) {}
    virtual void willRemovePlaybackRegion (ARAPlaybackRegion*) {}

private:
    friend class DocumentController;
    DocumentController* documentController;   // not owned
    std::vector<ARAPlaybackRegion*> playbackRegions;

    JUCE_DECLARE_NON_COPYABLE (ARAPlaybackRenderer)
};

//==============================================================================
/** The editor-renderer role: adds to the instance's audio what the editor plays (auditions)
    for the playback regions and region sequences the host assigned to it. Made by the document
    controller; owned by the bound instance. */
class ARAEditorRenderer  : public ARARenderer
{
public:
    explicit ARAEditorRenderer (DocumentController* documentController);
    ~ARAEditorRenderer() override;

    DocumentController* getDocumentController() const noexcept   { return documentController; }
    const std::vector<ARAPlaybackRegion*>& getPlaybackRegions() const noexcept   { return playbackRegions; }
    const std::vector<ARARegionSequence*>& getRegionSequences() const noexcept   { return regionSequences; }

    /** Host calls. */
    void addPlaybackRegion (ARAPlaybackRegion*);
    void removePlaybackRegion (ARAPlaybackRegion*);
    void addRegionSequence (ARARegionSequence*);
    void removeRegionSequence (ARARegionSequence*);

    bool processBlock (juce::AudioBuffer<float>&, juce::AudioProcessor::Realtime,
                       const juce::AudioPlayHead::PositionInfo&) noexcept override   { return true; }

private:
    friend class DocumentController;
    DocumentController* documentController;   // not owned
    std::vector<ARAPlaybackRegion*> playbackRegions;
    std::vector<ARARegionSequence*> regionSequences;

    JUCE_DECLARE_NON_COPYABLE (ARAEditorRenderer)
};

//==============================================================================
/** What the user selected in the host: regions, sequences and an optional time range. */
struct ARAViewSelection
{
    std::vector<ARAPlaybackRegion*> playbackRegions;
    std::vector<ARARegionSequence*> regionSequences;
    std::optional<ARAContentTimeRange> timeRange;
};

/** The editor-view role: the host's selection and the region sequences it asks the editor to
    hide, and whether the instance's editor is open. Made by the document controller; owned by
    the bound instance. Message thread. */
class ARAEditorView
{
public:
    explicit ARAEditorView (DocumentController* documentController);
    virtual ~ARAEditorView();

    DocumentController* getDocumentController() const noexcept   { return documentController; }
    const ARAViewSelection& getViewSelection() const noexcept     { return selection; }
    const std::vector<ARARegionSequence*>& getHiddenRegionSequences() const noexcept   { return hiddenRegionSequences; }
    bool isEditorOpen() const noexcept                            { return editorOpen; }

    /** Host calls. Objects are kept only while they exist. */
    void notifySelection (const ARAViewSelection&);
    void notifyHideRegionSequences (const std::vector<ARARegionSequence*>&);

    /** The instance's editor opened or closed (AudioProcessorEditorARAExtension). */
    void setEditorOpen (bool isOpen) noexcept   { editorOpen = isOpen; }

    /** Told about the host's selection and hidden sequences. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onNewSelection (const ARAViewSelection&) {}
        virtual void onHideRegionSequences (const std::vector<ARARegionSequence*>&) {}
    };

    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

protected:
    virtual void doNotifySelection (const ARAViewSelection&);
    virtual void doNotifyHideRegionSequences (const std::vector<ARARegionSequence*>&);

private:
    friend class DocumentController;
    DocumentController* documentController;   // not owned
    ARAViewSelection selection;
    std::vector<ARARegionSequence*> hiddenRegionSequences;
    bool editorOpen = false;
    juce::ListenerList<Listener> listeners;

    void forgetObject (const void* object);

    JUCE_DECLARE_NON_COPYABLE (ARAEditorView)
};
} // namespace zantic::ara
