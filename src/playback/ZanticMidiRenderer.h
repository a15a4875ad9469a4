#pragma once

#include "model/PitchModel.h"
#include "playback/StereoBalance.h"
#include "playback/ZanticMultiMidiTrackPlayer.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>

/** Plays the notes of one song track: one MidiTrack per region (or captured clip) of the track,
    built and rebuilt as the note model announces regions, results and mix settings, and the
    track's audio settings applied to the host audio of its regions.

    The track filter decides which notifications concern this renderer; every notification naming
    a track is ignored unless the filter accepts it (results changes are not filtered).

    Message thread: construction, notifications, track building. Audio thread: applyRegionAudioMix
    and renderNotes. Owned by a playback renderer; registers with the note model for its life.
*/
class ZanticMidiRenderer  : public PitchModel::Listener
{
public:
    using TrackFilter = std::function<bool (const juce::String& trackKey)>;

    /** @param model    not owned, outlives the renderer
        @param factory  not owned
        @param filter   must be set */
    ZanticMidiRenderer (PitchModel* model, SynthFactory* factory, TrackFilter filter);
    ~ZanticMidiRenderer() override;

    //==============================================================================
    /** False, changing nothing, when the track has no group. */
    bool syncTrackSettings (const juce::String& trackKey);
    void addRegionTrack (const juce::String& resultKey);
    void removeRegionTrack (const juce::String& resultKey);
    /** Restarts the region's track on its current notes, rebuilding it when the region turned
        from piano to drums or back (keeping volume, pan, position and activity). */
    void reloadRegionTrack (const juce::String& resultKey);
    void renameRegionTrack (const juce::String& oldKey, const juce::String& newKey);
    void reloadRegionIfAccepted (const juce::String& trackKey, const juce::String& regionKey);

    //==============================================================================
    /** Audio thread: the track's audio volume and balance on the host audio in the region;
        silence when the host is stopped or play audio is off. */
    void applyRegionAudioMix (const juce::AudioSourceChannelInfo&, bool hostPlaying) noexcept;
    /** Audio thread: adds the notes of the block starting at the song time (seconds). */
    void renderNotes (juce::AudioBuffer<float>&, double blockStartSeconds) noexcept;

    ZanticMultiMidiTrackPlayer& getPlayer() noexcept   { return *player; }
    bool isPlayingMidi() const noexcept                { return playMidi.load(); }
    bool isPlayingAudio() const noexcept               { return playAudio.load(); }
    float getAudioVolume() const noexcept              { return audioVolume.load(); }
    const StereoBalance& getBalance() const noexcept   { return balance; }
    /** Whether the region's track was built with the drum set; false when there is none. */
    bool isDrumTrack (const juce::String& resultKey) const;

    //==============================================================================
    void groupRemoved (juce::String group) override;
    void regionPlaced (const juce::String& track, const juce::String& region, double songStart, double songEnd) override;
    void regionRemoved (const juce::String& track, const juce::String& region) override;
    void resultsChanged (juce::String resultKey, bool showMidi, bool showNotes) override;
    void regionNotesChanged (const juce::String& track, juce::String resultKey) override;
    void playAudioChanged (juce::String group, bool on) override;
    void playMidiChanged (juce::String group, bool on) override;
    void midiVolChanged (juce::String group, float value) override;
    void midiPanChanged (juce::String group, float value) override;
    void audioPlayVolChanged (juce::String group, float value) override;
    void audioPlayPanChanged (juce::String group, float value) override;

private:
    PitchModel* model;   // not owned
    TrackFilter filter;
    std::unique_ptr<ZanticMultiMidiTrackPlayer> player;
    std::atomic<bool> playMidi { false }, playAudio { false };
    std::atomic<float> audioVolume { 1.0f };
    StereoBalance balance;
    std::map<juce::String, bool> drumKinds;

    bool accepts (const juce::String& trackKey) const   { return filter (trackKey); }
    void installSynth (const juce::String& resultKey, MidiTrack& track, bool drums);
    static juce::String trackPart (const juce::String& key)   { return key.upToFirstOccurrenceOf ("|", false, false); }

    JUCE_DECLARE_NON_COPYABLE (ZanticMidiRenderer)
};
