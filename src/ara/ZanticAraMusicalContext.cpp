#include "ara/ZanticAraMusicalContext.h"

#include "platform/ara/HostContentReader.h"

namespace
{
template <zantic::ara::ARAContentType type, typename Convert>
auto readAll (const zantic::ara::ARAMusicalContext* context, Convert&& convert)
    -> std::optional<std::vector<decltype (convert (std::declval<const typename zantic::ara::ContentTypeTraits<type>::DataType&>()))>>
{
    const zantic::ara::HostContentReader<type> reader (context);

    if (! reader.isValid())
        return std::nullopt;

    std::vector<decltype (convert (std::declval<const typename zantic::ara::ContentTypeTraits<type>::DataType&>()))> items;
    const auto count = reader.getEventCount();
    items.reserve ((size_t) juce::jmax (0, count));

    for (zantic::ara::ARAInt32 i = 0; i < count; ++i)
        if (const auto* event = reader.getDataForEvent (i))
            items.push_back (convert (*event));

    return items;
}
} // namespace

class ZanticAraMusicalContext::HostContext  : public MusicalContextInterface,
                                              private zantic::ara::ARAMusicalContextListener
{
public:
    explicit HostContext (ZanticAraMusicalContext& c)  : context (c)   { context.zantic::ara::ARAMusicalContext::addListener (this); }

    ~HostContext() override   { context.zantic::ara::ARAMusicalContext::removeListener (this); }

    std::optional<std::vector<TempoEntry>> readTempoEntries() const override
    {
        return readAll<zantic::ara::kARAContentTypeTempoEntries> (&context, [] (const zantic::ara::ARAContentTempoEntry& e)
        {
            return TempoEntry { e.timePosition, e.quarterPosition };
        });
    }

    std::optional<std::vector<BarSignature>> readBarSignatures() const override
    {
        return readAll<zantic::ara::kARAContentTypeBarSignatures> (&context, [] (const zantic::ara::ARAContentBarSignature& s)
        {
            return BarSignature { (int) s.numerator, (int) s.denominator, s.position };
        });
    }

    std::optional<std::vector<KeySignature>> readKeySignatures() const override
    {
        return readAll<zantic::ara::kARAContentTypeKeySignatures> (&context, [] (const zantic::ara::ARAContentKeySignature& k)
        {
            KeySignature key;
            key.root = (int) k.root;
            key.position = k.position;

            for (size_t i = 0; i < 12; ++i)
                key.intervals[i] = k.intervals[i] != zantic::ara::kARAKeySignatureIntervalUnused;

            return key;
        });
    }

private:
    ZanticAraMusicalContext& context;

    void doUpdateMusicalContextContent (zantic::ara::ARAMusicalContext*, zantic::ara::ARAContentUpdateScopes scopes) override
    {
        notifyContentChanged (scopes.getFlags());
    }

    void willDestroyMusicalContext (zantic::ara::ARAMusicalContext*) override   { notifyWillDestroy(); }
};

//==============================================================================
ZanticAraMusicalContext::ZanticAraMusicalContext (zantic::ara::ARADocument* document, zantic::ara::ARAMusicalContextHostRef hostRef)
    : zantic::ara::ARAMusicalContext (document, hostRef),
      hostContext (std::make_unique<HostContext> (*this))
{
}

ZanticAraMusicalContext::~ZanticAraMusicalContext() = default;

MusicalContextInterface& ZanticAraMusicalContext::asInterface() noexcept   { return *hostContext; }
