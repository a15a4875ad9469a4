/*
 * Writes the plug-in's ARA archive and reads it back. Storing puts down a version number, an
 * optional track tree as XML, then per audio modification its ids and the regions that have
 * results, each with name, clip key, track name, track reference and a results block. Restoring
 * walks the same layout, with branches for older versions, and translates archived modification
 * ids into those the host now uses. Entries carry no length, so the reader must consume each field
 * even when it will discard the entry. Results are applied as they are read, so what precedes a
 * damaged spot is kept.
 */
#include "ara/ZanticDocumentController.h"

#include "ara/AraTrackTable.h"
#include "ara/AraTrackTree.h"
#include "core/StoredAnalysisResults.h"
#include "ara/ZanticAraPersistIO.h"
#include "ara/ZanticAraRegionSequence.h"
#include "model/StoredText.h"
#include "model/StoredXml.h"

#include <tuple>


namespace
{
// The least a stored entry can take: its strings' zero bytes and its counts, and per region a
// results block without activations or notes. A count that the bytes left cannot back is damage.
constexpr juce::int64 minResultsBlockBytes = 4 + 8 + 8 + 4 + 4 * 8 + 4 + 4 + 4;

// One zero byte for the modification id, another from version 4 on for the audio source id, and
// four bytes for the region count: 6 bytes at version 4, 5 before it. These figures must stay
// lower bounds of what writeArchive puts down, or countFits would turn away good archives.
juce::int64 minModificationEntryBytes (int version)   { return 1 + (version >= 4 ? 1 : 0) + 4; }
// Three strings, a fourth (the track reference) from version 8 on, and the 68 bytes of an empty
// results block: 72 bytes at version 8, 71 before it.
juce::int64 minRegionEntryBytes (int version)         { return 3 + (version >= 8 ? 1 : 0) + minResultsBlockBytes; }

juce::int64 bytesLeft (juce::InputStream& in)
{
    // A total length smaller than the position counts as nothing left, so a negative size never
    // reaches the division in countFits.
    return std::max ((juce::int64) 0, in.getTotalLength() - in.getPosition());
}

bool countFits (juce::InputStream& in, juce::int64 count, juce::int64 minEntryBytes)
{
    // Dividing the bytes left avoids the overflow that multiplying a huge damaged count could
    // cause. With 720 bytes left and 72 per region, 10 passes and 11 does not. Zero and negative
    // counts pass, since the loops that use them then run no rounds.
    return count <= 0 || count <= bytesLeft (in) / minEntryBytes;
}

/** JUCE's readInt and readInt64, but a value the stream cannot deliver whole is no value. */
bool readInt32 (juce::InputStream& in, int32_t& value)
{
    char bytes[4];

    // On a short read the caller's value stays as it was, so callers have to test the result
    // before they use it.
    if (in.read (bytes, 4) != 4)
        return false;

    // Little-endian matches JUCE's writeInt on the storing side: the bytes 08 00 00 00 give 8.
    value = (int32_t) juce::ByteOrder::littleEndianInt (bytes);
    return true;
}

bool readInt64 (juce::InputStream& in, juce::int64& value)
{
    char bytes[8];

    if (in.read (bytes, 8) != 8)
        return false;

    value = (juce::int64) juce::ByteOrder::littleEndianInt64 (bytes);
    return true;
}

/** A stored string; valid is false when its bytes are not UTF-8 or the archive ends inside it.
    The stream stands after its zero byte either way, so what follows still reads. */
struct ArchivedText
{
    juce::String text;
    bool valid = false;
    bool notUtf8 = false;   // rather than cut off by the end of the archive
};

ArchivedText readText (juce::InputStream& in)
{
    ArchivedText result;
    result.valid = StoredText::read (in, result.text);
    // A failed read with bytes still to come means bad text in the middle of the archive. A
    // damaged string that ends exactly at the archive's end cannot be told apart and counts as cut
    // off.
    result.notUtf8 = ! result.valid && ! in.isExhausted();
    return result;
}

// Gives an invalid tree for text that does not parse. Callers can still iterate it, as an invalid
// ValueTree has no children.
juce::ValueTree parseTrackTree (const juce::String& text)
{
    juce::String refusal;

    if (auto xml = StoredXml::parse (text, refusal))
        return juce::ValueTree::fromXml (*xml);

    if (refusal.isNotEmpty())
        juce::Logger::writeToLog ("ARA archive: the track tree was left out: " + refusal);

    return {};
}

/** The track reference of archives that predate it: the track name without "|". */
juce::String referenceFromTrackName (const juce::String& trackName)
{
    // A name made up of nothing but bars would leave an empty reference, hence the placeholder.
    const auto name = RemoveBarsFromKey (trackName);
    return name.isEmpty() ? juce::String ("no name") : name;
}

// Empty for a null sequence or one that is not our own class, because dynamic_cast gives null for
// both. The stored reference is then the prefix alone.
juce::String sequenceTrackIdentity (juce::ARARegionSequence* sequence)
{
    auto* own = dynamic_cast<ZanticAraRegionSequence*> (sequence);
    return own != nullptr ? own->trackIdentity : juce::String();
}
} // namespace

//==============================================================================
bool ZanticDocumentController::doStoreObjectsToStream (juce::ARAOutputStream& output, const juce::ARAStoreObjectsFilter* filter)
{
    try
    {
        return storeArchive (output, filter);
    }
    catch (...)
    {
        juce::Logger::writeToLog ("ERROR Writing ARA saved data!");
    }

    return false;
}

// An incomplete archive still reports success to the host, because the results applied before the
// damage stay in use. Only an exception makes the restore fail.
bool ZanticDocumentController::doRestoreObjectsFromStream (juce::ARAInputStream& input, const juce::ARARestoreObjectsFilter* filter)
{
    try
    {
        if (! restoreArchive (input, filter))
            juce::Logger::writeToLog ("Incomplete ARA archive; keeping successfully read data.");

        return true;
    }
    catch (...)
    {
        juce::Logger::writeToLog ("ERROR Reading ARA saved data!");
    }

    return false;
}

//==============================================================================
bool ZanticDocumentController::storeArchive (juce::OutputStream& output, const juce::ARAStoreObjectsFilter* filter)
{
    // Without a filter from the host, one built from the document alone stands in for it.
    const juce::ARAStoreObjectsFilter wholeDocument (getAraDocument());
    const auto stored = writeArchive (output, filter != nullptr ? *filter : wholeDocument);

    // Sent after a failed write as well, so the host's progress display does not stay at a
    // fraction.
    if (auto* host = getDocumentController()->getHostArchivingController())
        host->notifyDocumentArchivingProgress (1.0f);

    return stored;
}

// Writes the fields in exactly the order readArchive expects. A change to the order or number of
// fields needs a new archiveVersion and a matching branch in the reader. Any failed write returns
// at once, before the cached clip references are touched.
bool ZanticDocumentController::writeArchive (juce::OutputStream& output, const juce::ARAStoreObjectsFilter& filter)
{
    if (! output.writeInt (archiveVersion))
        return false;

    if (filter.shouldStoreDocumentData())
    {
        if (! output.writeInt (1))
            return false;

        const auto& toStore = filter.getAudioModificationsToStore<juce::ARAAudioModification>();
        // The predicate tells the tree builder whether a modification belongs to this store, so a
        // partial archive can leave out the others.
        const auto tree = makeTrackMetadataTree ([&toStore] (const juce::ARAAudioModification* m)
        {
            return std::find (toStore.begin(), toStore.end(), m) != toStore.end();
        });
        const auto xml = tree.createXml();

        if (xml == nullptr || ! output.writeString (xml->toString()))
            return false;
    }

    const auto& modifications = filter.getAudioModificationsToStore<juce::ARAAudioModification>();

    if (! output.writeInt64 ((juce::int64) modifications.size()))
        return false;

    // Region, clip key, track reference: what cachedClipRefs becomes once every byte is written.
    std::vector<std::tuple<const juce::ARAPlaybackRegion*, juce::String, juce::String>> written;
    auto* host = getDocumentController()->getHostArchivingController();

    for (size_t i = 0; i < modifications.size(); ++i)
    {
        auto* modification = modifications[i];

        if (! output.writeString (juce::String::fromUTF8 (modification->getPersistentID().c_str()))
            || ! output.writeString (juce::String::fromUTF8 (modification->getAudioSource()->getPersistentID().c_str())))
            return false;

        // Gathered before anything is written, because the region count precedes the entries and
        // has to match them. Holding the results here also means they are not asked for a second
        // time.
        std::vector<std::pair<juce::ARAPlaybackRegion*, PitchModel::ResultsPtr>> withResults;

        for (auto* region : modification->getPlaybackRegions<juce::ARAPlaybackRegion>())
        {
            // A region without results gets no entry in the archive, but it is noted with empty
            // strings so that its earlier clip reference is replaced once the store succeeds.
            if (auto results = getResultsForRegion (region))
                withResults.emplace_back (region, std::move (results));
            else
                written.emplace_back (region, juce::String(), juce::String());
        }

        if (! output.writeInt ((int) withResults.size()))
            return false;

        for (const auto& [region, results] : withResults)
        {
            auto* sequence = region->getRegionSequence();
            const ARA::ARAUtf8String hostName = static_cast<ARA::ARAUtf8String> (sequence->getName());
            // The host's name is taken only if something remains of it without its bars; a null
            // name or "||" falls back to the track label. The name is stored with its bars, the
            // check merely tests a stripped copy.
            const auto trackName = hostName != nullptr && RemoveBarsFromKey (juce::String::fromUTF8 (hostName)).isNotEmpty()
                                       ? juce::String::fromUTF8 (hostName)
                                       : getAraTrackLabel (sequence);
            // readArchive accepts a key only if it begins with the modification's id and "~", so
            // the key format and that test have to change together.
            const auto clipKey = makeClipCacheKey (region);
            const auto reference = trackReferencePrefix + sequenceTrackIdentity (sequence);

            if (! output.writeString (static_cast<ARA::ARAUtf8String> (region->getName()) != nullptr ? juce::String::fromUTF8 (static_cast<ARA::ARAUtf8String> (region->getName())) : juce::String ("no name"))
                || ! output.writeString (clipKey)
                || ! output.writeString (trackName)
                || ! output.writeString (reference))
                return false;

            // The block goes to the host in one write: value by value it would be one host call
            // per number.
            juce::MemoryOutputStream block;

            if (! writeNoteResults (block, results) || ! output.write (block.getData(), block.getDataSize()))
            {
                juce::Logger::writeToLog ("ERROR Writing ARA to persist data!");
                return false;
            }

            written.emplace_back (region, clipKey, reference);
        }

        if (host != nullptr)
            host->notifyDocumentArchivingProgress ((float) i / (float) modifications.size());
    }

    for (const auto& [region, clipKey, reference] : written)
        setCachedClipRef (region, clipKey, reference);

    return true;
}

//==============================================================================
bool ZanticDocumentController::restoreArchive (juce::ARAInputStream& input, const juce::ARARestoreObjectsFilter* filter)
{
    const juce::ARARestoreObjectsFilter wholeDocument (nullptr, getAraDocument());
    return readArchive (input, filter != nullptr ? *filter : wholeDocument);
}

bool ZanticDocumentController::readArchive (juce::ARAInputStream& input, const juce::ARARestoreObjectsFilter& filter)
{
    auto* host = getDocumentController()->getHostArchivingController();

    // The host may offer no archiving controller, so progress goes through this null check.
    const auto reportProgress = [host] (float value)
    {
        if (host != nullptr)
            host->notifyDocumentUnarchivingProgress (value);
    };

    // Ends a damaged read with full progress and false. Regions applied up to then are not rolled
    // back.
    const auto incomplete = [&reportProgress]
    {
        reportProgress (1.0f);
        return false;
    };

    int32_t version = 0;

    if (! readInt32 (input, version) || version == 0)
        return false;

    // Versions 3 and 4 hold the tree without a flag, from 5 on an int precedes it, and 1 and 2 go
    // straight to the modification count.
    if (version == 3 || version == 4 || (version >= 5 && filter.shouldRestoreDocumentData()))
    {
        int32_t documentFlag = 1;

        if (version >= 5 && (! readInt32 (input, documentFlag) || documentFlag == 0))
            return false;

        const auto treeText = readText (input);

        if (treeText.notUtf8)
            juce::Logger::writeToLog ("ARA archive: the track tree is not UTF-8 text and was left out");

        auto tree = treeText.valid ? parseTrackTree (treeText.text) : juce::ValueTree();

        // A ValueTree copy refers to the same node, so remapping through these loop variables
        // changes the tree itself. A group without a regions child yields an invalid tree and the
        // inner loop does nothing.
        for (auto group : tree)
        {
            auto regions = group.getChildWithName (AraTrackTree::araTrackRegions);

            for (auto region : regions)
                remapRestoredRegion (region, filter);
        }

        setPendingRestoredTree (tree);
    }

    juce::int64 numModifications = 0;
    auto damagedText = false;

    // One line for the whole archive, however many of its names are damaged.
    const juce::ScopeGuard logDamagedText { [&damagedText]
    {
        if (damagedText)
            juce::Logger::writeToLog ("ARA archive: clips whose names are not UTF-8 text were left out");
    } };

    if (! readInt64 (input, numModifications) || ! countFits (input, numModifications, minModificationEntryBytes (version)))
        return incomplete();

    for (juce::int64 i = 0; i < numModifications; ++i)
    {
        if (input.isExhausted() || input.failed())
            return incomplete();

        const auto archivedText = readText (input);
        const auto& archivedId = archivedText.text;
        // Null when the id text is damaged or the filter has no match for it. The entry's regions
        // are still read in full, because the next modification starts right after them.
        const auto* current = archivedText.valid ? filter.getAudioModificationToRestoreStateWithID<juce::ARAAudioModification> (archivedId.toRawUTF8()) : nullptr;
        damagedText = damagedText || archivedText.notUtf8;
        const auto currentId = current != nullptr ? juce::String::fromUTF8 (current->getPersistentID().c_str()) : juce::String();

        // Remembers which current id took over from the archived one, also for a modification
        // without stored regions.
        if (current != nullptr)
            restoredModificationIds[archivedId] = currentId;

        // The audio source id is read merely to move past it.
        if (version >= 4)
            readText (input);

        int32_t numRegions = 0;

        if (! readInt32 (input, numRegions) || ! countFits (input, numRegions, minRegionEntryBytes (version)))
            return incomplete();

        for (int32_t j = 0; j < numRegions; ++j)
        {
            if (input.isExhausted() || input.failed())
                return incomplete();

            const auto regionName = readText (input);
            const auto clipText = readText (input);
            const auto trackText = readText (input);
            // Before version 8 there is no reference in the stream, so it is derived from the
            // track name and marked valid. If the track name itself is damaged, namesWhole rejects
            // the region anyway.
            const auto referenceText = version >= 8 ? readText (input) : ArchivedText { referenceFromTrackName (trackText.text), true, false };
            const auto namesWhole = regionName.valid && clipText.valid && trackText.valid && referenceText.valid;
            damagedText = damagedText || regionName.notUtf8 || clipText.notUtf8 || trackText.notUtf8 || referenceText.notUtf8;

            auto clipKey = clipText.text;
            const auto& trackName = trackText.text;
            const auto& reference = referenceText.text;

            ZanticAraPersistIO::ClipInput clip (input);
            // The block is read even when the names are damaged, since its end is where the next
            // region begins. A version above archiveVersion is read with the newest layout known
            // here.
            auto results = readNoteResults (clip, std::min (version, (int32_t) archiveVersion));

            if (results == nullptr || clip.sawShortRead() || input.failed())
                return incomplete();

            // The "~" keeps ids apart that merely start alike: "mod1" must not claim a key that
            // begins with "mod10~".
            const auto prefix = archivedId + "~";

            if (current != nullptr && namesWhole && clipKey.startsWith (prefix))
            {
                // Swaps the id at the front and keeps the rest: with archived id "mod1" and
                // current id "mod7", "mod1~x" becomes "mod7~x".
                clipKey = currentId + clipKey.substring (archivedId.length());
                applyRegionResults (clipKey.toStdString(), trackName.toStdString(), std::move (results), PitchModel::restoredResults, reference);
            }
        }

        // Four modifications report 0, 0.25, 0.5 and 0.75; the call after the loop supplies the
        // final 1.
        reportProgress ((float) ((double) i / (double) numModifications));
    }

    reportProgress (1.0f);
    return ! input.failed();
}

// Moves one region of the restored track tree from its archived modification id to the current
// one, the counterpart of the clip key change in readArchive. The edits take no undo manager, so
// they cannot be undone.
void ZanticDocumentController::remapRestoredRegion (juce::ValueTree& region, const juce::ARARestoreObjectsFilter& filter)
{
    const auto idText = region[AraTrackTree::id].toString();
    const juce::String base (AraClipSuffix::stripClipSuffix (idText.toStdString()));
    const auto tilde = base.lastIndexOfChar ('~');
    // For trees without a modification property the id is cut from the region id at its last "~",
    // so an id that itself contains "~" survives: a stripped "m~1~r" gives "m~1".
    const auto fallback = tilde < 0 ? base : base.substring (0, tilde);
    const auto archivedId = region.hasProperty (AraTrackTree::modification) ? region[AraTrackTree::modification].toString() : fallback;

    const auto* current = filter.getAudioModificationToRestoreStateWithID<juce::ARAAudioModification> (archivedId.toRawUTF8());

    // A region whose modification is not being restored stays in the tree with its archived ids.
    if (current == nullptr)
        return;

    const auto currentId = juce::String::fromUTF8 (current->getPersistentID().c_str());
    const auto prefix = archivedId + "~";

    if (idText.startsWith (prefix))
        region.setProperty (AraTrackTree::id, currentId + idText.substring (archivedId.length()), nullptr);

    // Tested separately from the region's id, because the two may differ; a missing property reads
    // as empty text and fails the prefix test.
    const auto cachedId = region[AraTrackTree::cachedId].toString();

    if (cachedId.startsWith (prefix))
        region.setProperty (AraTrackTree::cachedId, currentId + cachedId.substring (archivedId.length()), nullptr);

    region.setProperty (AraTrackTree::modification, currentId, nullptr);
}
