#pragma once


#include <juce_core/juce_core.h>

#include <memory>

/** One host audio source as the waveform views and caches read it: its format, whether the host
    lets the plug-in read its samples, and readers over those samples.

    The ARA layer implements it over the host's audio source and forwards the host's audio-source
    notifications to the listeners, in the order the host sends them; tests serve it from captured
    clips or a simulated source. Message thread only, except the Reader, which may be used from a
    background thread. The object outlives every notification it sends, up to and including
    willDestroyAudioSource.
*/
class AudioSourceInterface
{
public:
    AudioSourceInterface() = default;
    virtual ~AudioSourceInterface() = default;

    //==============================================================================
    /** The host's description of the source, as it announces a change of it. */
    struct Properties
    {
        juce::String name;
        double sampleRate = 0.0;
        int channelCount = 0;
        juce::int64 sampleCount = 0;
    };

    virtual juce::String getName() const = 0;
    virtual double getSampleRate() const = 0;
    virtual int getChannelCount() const = 0;
    virtual juce::int64 getSampleCount() const = 0;

    /** Whether the host lets the plug-in read the samples now. */
    virtual bool isSampleAccessEnabled() const = 0;
    /** True while the host keeps the source only for its undo history (it is not in use). */
    virtual bool isDeactivatedForUndoHistory() const = 0;

    //==============================================================================
    /** Reads the source's samples as 32-bit floats.

        Made on the message thread while sample access is enabled; may then be used from any one
        thread at a time. Its owner destroys it before sample access ends (at the latest in
        willEnableAudioSourceSamplesAccess with enable false) and before the source is destroyed.
    */
    class Reader
    {
    public:
        virtual ~Reader() = default;

        /** Writes numSamples samples from startSample on into each of the getChannelCount()
            destinations. False when the host could not deliver them; the destinations then hold
            nothing usable. */
        virtual bool readSamples (juce::int64 startSample, juce::int64 numSamples, float* const* destinations) = 0;
    };

    /** Null when sample access is off or the host gives no reader. */
    virtual std::unique_ptr<Reader> createReader() = 0;

    //==============================================================================
    /** Bits of the content-update flags, as the host sends them: a set bit says that part of the
        content did NOT change. 0 means everything may have changed. */
    enum UpdateScopeFlags
    {
        signalScopeRemainsUnchanged   = 1,
        notesScopeRemainsUnchanged    = 2,
        timingScopeRemainsUnchanged   = 4,
        tonalityScopeRemainsUnchanged = 8,
        harmonicScopeRemainsUnchanged = 16
    };

    /** The host's notifications about one source. The will/did pairs bracket the change: "will"
        sees the old state, "did" the new one. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void willUpdateAudioSourceProperties (AudioSourceInterface*, const Properties& /*newProperties*/) {}
        virtual void didUpdateAudioSourceProperties (AudioSourceInterface*) {}
        virtual void doUpdateAudioSourceContent (AudioSourceInterface*, int /*scopeFlags*/) {}
        virtual void willEnableAudioSourceSamplesAccess (AudioSourceInterface*, bool /*enable*/) {}
        virtual void didEnableAudioSourceSamplesAccess (AudioSourceInterface*, bool /*enable*/) {}
        virtual void willDeactivateAudioSourceForUndoHistory (AudioSourceInterface*, bool /*deactivate*/) {}
        virtual void didDeactivateAudioSourceForUndoHistory (AudioSourceInterface*, bool /*deactivate*/) {}
        virtual void willDestroyAudioSource (AudioSourceInterface*) {}
    };

    /** A listener may remove itself (or others) from within a callback. */
    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

    //==============================================================================
    // Called by the implementation as the host's notifications arrive.

    void notifyWillUpdateProperties (const Properties& newProperties)
    {
        listeners.call ([this, &newProperties] (Listener& l) { l.willUpdateAudioSourceProperties (this, newProperties); });
    }

    void notifyDidUpdateProperties()
    {
        listeners.call ([this] (Listener& l) { l.didUpdateAudioSourceProperties (this); });
    }

    void notifyContentChanged (int scopeFlags)
    {
        listeners.call ([this, scopeFlags] (Listener& l) { l.doUpdateAudioSourceContent (this, scopeFlags); });
    }

    void notifyWillEnableSamplesAccess (bool enable)
    {
        listeners.call ([this, enable] (Listener& l) { l.willEnableAudioSourceSamplesAccess (this, enable); });
    }

    void notifyDidEnableSamplesAccess (bool enable)
    {
        listeners.call ([this, enable] (Listener& l) { l.didEnableAudioSourceSamplesAccess (this, enable); });
    }

    void notifyWillDeactivateForUndoHistory (bool deactivate)
    {
        listeners.call ([this, deactivate] (Listener& l) { l.willDeactivateAudioSourceForUndoHistory (this, deactivate); });
    }

    void notifyDidDeactivateForUndoHistory (bool deactivate)
    {
        listeners.call ([this, deactivate] (Listener& l) { l.didDeactivateAudioSourceForUndoHistory (this, deactivate); });
    }

    void notifyWillDestroy()
    {
        listeners.call ([this] (Listener& l) { l.willDestroyAudioSource (this); });
    }

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (AudioSourceInterface)
};
