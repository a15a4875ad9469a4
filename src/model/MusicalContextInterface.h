#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

/** The musical content of one host musical context (tempo, bars, keys), as the ARA song model
    reads it.

    The ARA layer implements the three readers over the host's content readers and forwards the
    host's content-update and destruction notifications to the listeners. Each reader returns
    nothing when the host does not offer that content for the context. Message thread only.
*/
class MusicalContextInterface
{
public:
    MusicalContextInterface() = default;

    /** Listeners still attached are told, so that none keeps a pointer to a context that its
        host destroyed on its own schedule. */
    virtual ~MusicalContextInterface()   { notifyWillDestroy(); }

    //==============================================================================
    struct TempoEntry
    {
        double timePosition = 0.0;      // seconds
        double quarterPosition = 0.0;
    };

    struct BarSignature
    {
        int numerator = 4;
        int denominator = 4;
        double position = 0.0;          // quarters
    };

    struct KeySignature
    {
        int root = 0;                    // circle-of-fifths index: 0 C, 1 G, -1 F
        std::array<bool, 12> intervals {}; // semitones above the root that the key uses
        double position = 0.0;          // quarters
    };

    virtual std::optional<std::vector<TempoEntry>> readTempoEntries() const = 0;
    virtual std::optional<std::vector<BarSignature>> readBarSignatures() const = 0;
    virtual std::optional<std::vector<KeySignature>> readKeySignatures() const = 0;

    //==============================================================================
    /** Bits of the content-update flags, as the host sends them. */
    enum UpdateScopeFlags
    {
        timingScopeRemainsUnchanged   = 4,
        harmonicScopeRemainsUnchanged = 16
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void doUpdateMusicalContextContent (MusicalContextInterface*, int /*scopeFlags*/) {}
        virtual void willDestroyMusicalContext (MusicalContextInterface*) {}
    };

    void addListener (Listener* l)      { listeners.add (l); }
    void removeListener (Listener* l)   { listeners.remove (l); }

    /** Called by the owner of the context when the host changed its content. */
    void notifyContentChanged (int scopeFlags)
    {
        listeners.call ([this, scopeFlags] (Listener& l) { l.doUpdateMusicalContextContent (this, scopeFlags); });
    }

    /** Called by the owner of the context just before it goes away (the destructor calls it
        too, for listeners that are still attached). */
    void notifyWillDestroy()
    {
        listeners.call ([this] (Listener& l) { l.willDestroyMusicalContext (this); });
    }

private:
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (MusicalContextInterface)
};
