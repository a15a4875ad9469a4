/*
 * Lets the song model read the host's tempo, bar and key data as plain values. A shared template
 * opens a content reader for one content type, converts each event and returns the list, while the
 * adapter supplies the conversions and passes content changes and the context's end to its own
 * listeners.
 */
#include "ara/ZanticAraMusicalContext.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
template <ARA::ARAContentType type, typename Convert>
auto readAll (const juce::ARAMusicalContext* context, Convert&& convert)
    -> std::optional<std::vector<decltype (convert (std::declval<const typename ARA::ContentTypeMapper<type>::DataType&>()))>>
{
    const ARA::PlugIn::HostContentReader<type> reader (context);

    // No reader means the host offers no such content, reported as nullopt; content without events
    // gives an empty vector instead.
    if (! reader)
        return std::nullopt;

    std::vector<decltype (convert (std::declval<const typename ARA::ContentTypeMapper<type>::DataType&>()))> items;
    const auto count = reader.getEventCount();
    items.reserve ((size_t) juce::jmax (0, count));

    // Events without data are skipped, so the result can be shorter than the count and its indices
    // need not match the host's.
    for (ARA::ARAInt32 i = 0; i < count; ++i)
        if (const auto* event = reader.getDataPtrForEvent (i))
            items.push_back (convert (*event));

    return items;
}
} // namespace

class ZanticAraMusicalContext::HostContext  : public MusicalContextInterface,
                                              private juce::ARAMusicalContextListener
{
public:
    // Registered for the adapter's whole life; the context owns the adapter, so the reference
    // stays valid.
    explicit HostContext (ZanticAraMusicalContext& c)  : context (c)   { context.juce::ARAMusicalContext::addListener (this); }

    ~HostContext() override   { context.juce::ARAMusicalContext::removeListener (this); }

    std::optional<std::vector<TempoEntry>> readTempoEntries() const override
    {
        return readAll<ARA::kARAContentTypeTempoEntries> (&context, [] (const ARA::ARAContentTempoEntry& e)
        {
            return TempoEntry { e.timePosition, e.quarterPosition };
        });
    }

    std::optional<std::vector<BarSignature>> readBarSignatures() const override
    {
        return readAll<ARA::kARAContentTypeBarSignatures> (&context, [] (const ARA::ARAContentBarSignature& s)
        {
            return BarSignature { (int) s.numerator, (int) s.denominator, s.position };
        });
    }

    std::optional<std::vector<KeySignature>> readKeySignatures() const override
    {
        return readAll<ARA::kARAContentTypeKeySignatures> (&context, [] (const ARA::ARAContentKeySignature& k)
        {
            KeySignature key;
            key.root = (int) k.root;
            key.position = k.position;

            // Reduces each interval to used or unused, dropping any further meaning of the host's
            // value. A major scale sets 0, 2, 4, 5, 7, 9 and 11.
            for (size_t i = 0; i < 12; ++i)
                key.intervals[i] = k.intervals[i] != ARA::kARAKeySignatureIntervalUnused;

            return key;
        });
    }

private:
    ZanticAraMusicalContext& context;

    void doUpdateMusicalContextContent (juce::ARAMusicalContext*, juce::ARAContentUpdateScopes scopes) override
    {
        notifyContentChanged ((ARA::ARAContentUpdateFlags) scopes);
    }

    void willDestroyMusicalContext (juce::ARAMusicalContext*) override   { notifyWillDestroy(); }
};

//==============================================================================
ZanticAraMusicalContext::ZanticAraMusicalContext (juce::ARADocument* document, ARA::ARAMusicalContextHostRef hostRef)
    : juce::ARAMusicalContext (document, hostRef),
      hostContext (std::make_unique<HostContext> (*this))
{
}

// Defaulted here and not in the header, because the unique_ptr can delete HostContext only where
// that class is complete.
ZanticAraMusicalContext::~ZanticAraMusicalContext() = default;

MusicalContextInterface& ZanticAraMusicalContext::asInterface() noexcept   { return *hostContext; }
