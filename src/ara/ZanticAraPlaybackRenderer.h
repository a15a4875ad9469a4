#pragma once

#include "model/PitchModel.h"
#include "model/ProcessingLockInterface.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include "playback/ResidentRegionPlayer.h"
#include "playback/ZanticMidiRenderer.h"

#include <map>
#include <memory>
#include <vector>

class ZanticAraAudioSource;
class ZanticDocumentController;

/** What an ARA host hears of the plug-in: the cached host audio of every playback region
    assigned to this renderer, sample-exact on the song timeline, with the notes of each region
    sequence played by the sampler on top. Each track's audio switch, volume and pan act on its
    regions' audio; its MIDI switch on its notes.

    In realtime a block never waits: while the host edits (the processing lock is taken for
    writing) the output ramps from its last value to silence over 3 ms and crossfades back when
    blocks resume. Offline a block waits for the lock and for the prepared source audio, but
    not forever: a block gives up after offlineWaitLimitMs without the lock or a newly prepared
    block, renders silence, returns false and logs the failure once per run of failing blocks.

    Message thread: construction, the host's region assignments, updateAfterEditCycle and the
    listeners. prepareToPlay and releaseResources while the host does not render. processBlock
    on the audio or offline render thread, where it allocates nothing. ARA assigns regions
    outside edit cycles only while the host does not render; a host that does it anyway gets
    the same dropout as for an edit, never a block over a half-changed schedule. Made by the
    document controller, owned by the bound instance.
*/
class ZanticAraPlaybackRenderer  : public juce::ARAPlaybackRenderer,
                                   public PitchModel::Listener,
                                   public juce::ARARegionSequence::Listener
{
public:
    /** All four outlive the renderer. */
    ZanticAraPlaybackRenderer (ARA::PlugIn::DocumentController*, ZanticDocumentController&, SynthFactory*, ProcessingLockInterface&);
    ~ZanticAraPlaybackRenderer() override;

    //==============================================================================
    void prepareToPlay (double sampleRate, int maximumSamplesPerBlock, int numChannels,
                        juce::AudioProcessor::ProcessingPrecision, AlwaysNonRealtime) override;
    void releaseResources() override;
    /** False when the block could not be rendered whole: unprepared or oversized buffers, a
        region without a player, missing cache audio, or an offline wait that gave up. */
    bool processBlock (juce::AudioBuffer<float>&, juce::AudioProcessor::Realtime,
                       const juce::AudioPlayHead::PositionInfo&) noexcept override;

    // The host's assignments, held against the blocks that read what they change.
    void addPlaybackRegion (ARA::ARAPlaybackRegionRef) noexcept override;
    void removePlaybackRegion (ARA::ARAPlaybackRegionRef) noexcept override;

    /** Called by the controller at the end of each edit cycle, still holding the lock: after the
        sources' caches were staged, before their preparation starts. */
    void updateAfterEditCycle();

    //==============================================================================
    /** One region's resident audio on the song timeline, in output samples. */
    struct ResidentScheduleEntry
    {
        juce::ARAPlaybackRegion* region = nullptr;
        ZanticAraAudioSource* audioSource = nullptr;
        juce::int64 songStart = 0;
        juce::int64 songEnd = 0;
        juce::int64 sourceOffset = 0;             // added to a song position gives the source position
        ResidentRegionPlayer* player = nullptr;
        ResidentRegionPlayer* predecessor = nullptr;   // the region this one continues seamlessly
        ZanticMidiRenderer* midiRenderer = nullptr;
        juce::ARARegionSequence* regionSequence = nullptr;
    };

    /** The schedule positions of a region at the output rate. */
    static juce::int64 computeSongStart (const juce::ARAPlaybackRegion&, double outputRate) noexcept;
    static juce::int64 computeSongEnd (const juce::ARAPlaybackRegion&, double outputRate) noexcept;
    static juce::int64 computeSourceOffset (const juce::ARAPlaybackRegion&, double outputRate) noexcept;

    void createResidentSource (juce::ARAPlaybackRegion*);
    void rebuildResidentPlayback (bool force);

    //==============================================================================
    // Track sync: one MIDI renderer per region sequence, one MIDI track per region in it.
    ZanticMidiRenderer& ensureMidiRenderer (juce::ARARegionSequence*);
    ZanticMidiRenderer* findMidiRendererForTrack (const juce::String& trackKey);
    bool playsRegionKey (const juce::String& trackKey, const juce::String& regionKey);
    void syncMidiRenderers();
    void relabelRegionSequence (juce::ARARegionSequence*);

    //==============================================================================
    const std::vector<ResidentScheduleEntry>& getSchedule() const noexcept   { return schedule; }
    ResidentRegionPlayer* getResidentPlayer (const juce::ARAPlaybackRegion*) const;
    const std::map<juce::ARARegionSequence*, std::unique_ptr<ZanticMidiRenderer>>& getMidiRenderers() const noexcept   { return midiRenderers; }
    const std::map<juce::ARARegionSequence*, juce::String>& getListenedSequences() const noexcept   { return listenedSequences; }
    int getFadeLength() const noexcept   { return fadeLength; }

    /** How long an offline block waits for the lock or for newly prepared audio. */
    static constexpr int defaultOfflineWaitLimitMs = 10000;
    void setOfflineWaitLimitMs (int limitMs) noexcept   { offlineWaitLimitMs = limitMs; }

    static const char* const offlineFailureMessage;

protected:
    void willAddPlaybackRegion (ARA::PlugIn::PlaybackRegion*) noexcept override;
    void didAddPlaybackRegion (ARA::PlugIn::PlaybackRegion*) noexcept override;
    void willRemovePlaybackRegion (ARA::PlugIn::PlaybackRegion*) noexcept override;

    //==============================================================================
    void groupAdded (juce::String trackKey, const juce::String& displayName, juce::Colour colour,
                     bool showSpectrogram, bool showNotes, bool showMidi, juce::String algorithm, juce::String profile,
                     bool playAudio, bool playMidi, float midiVolume, float midiPan, float audioVolume, float audioPan) override;
    void trackListChanged() override;
    void regionCloned (const std::string& track, const std::string& oldRegion, const std::string& newRegion) override;
    void regionSourceRangeChanged (const juce::String&, const juce::String&, double, double, double) override {}
    void regionPlaybackRangeChanged (const juce::String& track, const juce::String& region, double previousStart,
                                     double songStart, double songEnd) override;
    void regionKeyRenamed (const std::string& track, const std::string& oldRegion, const std::string& newRegion) override;

    void willUpdateRegionSequenceProperties (juce::ARARegionSequence*,
                                             ARA::PlugIn::PropertiesPtr<ARA::ARARegionSequenceProperties>) override;
    void willDestroyRegionSequence (juce::ARARegionSequence*) override;

private:
    ProcessingLockInterface* processingLock;   // not owned
    juce::SpinLock assignmentLock;              // held by the host's assignments, tried by each block
    std::map<const juce::ARAPlaybackRegion*, std::unique_ptr<ResidentRegionPlayer>> residentPlayers;
    std::vector<ResidentScheduleEntry> schedule;
    juce::int64 blockCounter = 0;
    juce::int64 expectedBlockStart = 0;
    bool lastBlockContinuous = false;
    bool offlineFailureLogged = false;
    std::vector<float> lastSamples;
    int fadeLength = 16;
    int fadeState = 0;   // 0 idle, 1 dropout fade-out, 2 recovery crossfade
    int fadeCounter = 0;
    std::vector<float> heldSamples;
    int numChannels = 2;
    double sampleRate = 0.0;
    int maximumSamplesPerBlock = 128;
    std::unique_ptr<juce::AudioBuffer<float>> scratch;
    ZanticDocumentController* documentController;   // not owned
    PitchModel* pitchModel;                         // not owned
    SynthFactory* synthFactory;                     // not owned
    std::map<juce::ARARegionSequence*, std::unique_ptr<ZanticMidiRenderer>> midiRenderers;
    std::map<juce::ARARegionSequence*, juce::String> listenedSequences;
    std::map<const juce::ARAPlaybackRegion*, juce::String> pendingRegionIdentities;
    int offlineWaitLimitMs = defaultOfflineWaitLimitMs;

    bool renderSchedule (juce::AudioBuffer<float>&, bool realtime, juce::int64 blockStart, bool continuous, juce::int64 block,
                         bool& failed) noexcept;
    bool failOfflineBlock (juce::AudioBuffer<float>&) noexcept;
    void runDropoutFade (juce::AudioBuffer<float>&, bool isPlaying) noexcept;
    void runEndOfBlockFade (juce::AudioBuffer<float>&, bool realtime, bool rendered) noexcept;
    void storeLastSamples (const juce::AudioBuffer<float>&) noexcept;

    juce::String regionKeyOf (const juce::ARAPlaybackRegion*) const;
    juce::String resultKeyOf (const juce::ARAPlaybackRegion*) const;
    void listenTo (juce::ARARegionSequence*);
    void stopListeningTo (juce::ARARegionSequence*);
    void renameOrAddRegionTrack (const juce::String& track, const juce::String& oldRegion, const juce::String& newRegion,
                                 bool addWhenOldIsKept);

    JUCE_DECLARE_NON_COPYABLE (ZanticAraPlaybackRenderer)
};
