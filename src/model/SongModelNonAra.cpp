/*
 * Builds a song timeline from a log of captured play-head positions. New snapshots are merged into
 * the log in time order, and rebuild derives tempo segments with running beat counts, then metre
 * changes, and last a bounded list of bars that depends on both. The conversion, grid and bar
 * queries read these derived lists. Damaged tempos and metres are replaced or limited when the
 * lists are built, while the log keeps the values it was given. The stream stores the log and the
 * keys, not the derived lists, so loading ends in the same rebuild as a capture.
 */
#include "model/SongModelNonAra.h"

#include "model/MidiFileWriter.h"
#include "model/PositionInfoSynthesiser.h"
#include "model/StoredText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int currentVersion = 2;
// Four doubles and three ints make 32 + 12 = 44 bytes; version 2 adds an int64 and two ints, 16
// bytes more. These sizes must match the fields that ReadFromStream reads.
constexpr juce::int64 snapshotBytesVersion1 = 44, snapshotBytesVersion2 = 60;
constexpr juce::int64 minimumKeyBytes = 8 + 1 + 1 + 4;   // position, two empty strings, flag
constexpr uint32_t version1Flags = 0x7d;

// A change begins at a bar start worked out from one snapshot, which may lie a rounding error
// after the same bar start reached by adding up bar lengths: lookups at a bar start look this
// far past it.
constexpr double sameTimeSeconds = 1.0e-6;

// A stored log is outside input: a tempo far beyond any host's asks a few seconds of song for
// hundreds of thousands of grid lines, and one near zero for bars at infinity.
double usableTempo (double bpm)
{
    // Zero, negative and non-finite tempos become 120; other values are limited to the allowed
    // range. Results are therefore always fit to divide by.
    return std::isfinite (bpm) && bpm > 0.0 ? std::clamp (bpm, SongModelNonAra::minTempo, SongModelNonAra::maxTempo) : 120.0;
}

// Beyond 255 neither a MIDI file nor a grid can show a metre; such values read as 4.
int32_t usableSignaturePart (int32_t value)
{
    return value >= 1 && value <= 255 ? value : 4;
}

double barStartSeconds (const PlayHeadSnapshot& s)
{
    // Goes back from the capture by the quarters since the bar line: at 5 s, position 10, bar
    // start 8 and 120 bpm, the bar began at 5 - 2 * 60 / 120 = 4 s.
    return s.timeSeconds - (s.ppqPosition - s.ppqOfLastBarStart) * 60.0 / usableTempo (s.bpm);
}

// Beyond this a time is damage, and the beats counted up to it would overflow to infinity.
bool isUsableTime (double seconds)
{
    return std::isfinite (seconds) && std::abs (seconds) <= SongModelNonAra::maxSongSeconds;
}

bool isUsable (const PlayHeadSnapshot& s)
{
    // The bar start is checked as well, because damaged quarter positions can spoil it even when
    // the capture time is good.
    return isUsableTime (s.timeSeconds) && isUsableTime (barStartSeconds (s));
}

double barSeconds (int32_t numerator, int32_t denominator, double bpm)
{
    // A 6/8 bar has 4 * 6 / 8 = 3 quarters and lasts 1.5 s at 120 bpm.
    return 4.0 * numerator / denominator * 60.0 / bpm;
}

/** Index of the last entry whose key is at most the value, which must not lie before the first
    entry's key. Tries the remembered index and its successor before bisecting. */
template <typename Entry, typename Key>
int findLastAtOrBefore (const std::vector<Entry>& entries, double value, int& cacheIndex, Key key)
{
    // True when entry i starts at or before the value and its successor, if there is one, starts
    // after it. The bounds check lets a remembered index of -1 or one past the end simply fail.
    const auto holds = [&] (int i)
    {
        return i >= 0 && i < (int) entries.size() && key (entries[(size_t) i]) <= value
                && (i + 1 == (int) entries.size() || key (entries[(size_t) i + 1]) > value);
    };

    if (holds (cacheIndex))
        return cacheIndex;

    if (holds (cacheIndex + 1))
        return ++cacheIndex;

    // Bisecting needs the entries in ascending key order. It finds the first entry beyond the
    // value, and the one before that is the answer.
    const auto after = std::upper_bound (entries.begin(), entries.end(), value,
                                         [&] (double v, const Entry& e) { return v < key (e); });
    cacheIndex = std::max (0, (int) std::distance (entries.begin(), after) - 1);
    return cacheIndex;
}

/** Reads fields while checking that the bytes are there; any shortfall marks the read failed. */
struct CheckedReader
{
    juce::InputStream& in;
    bool ok = true;

    bool has (juce::int64 bytes)
    {
        // A negative count means the stream doesn't know its length; then only its end can be
        // detected.
        const auto left = in.getNumBytesRemaining();

        if ((left >= 0 && left < bytes) || (left < 0 && in.isExhausted()))
            ok = false;

        // Once ok is false it stays false, and later reads give zeros or empty text without
        // reading on. Callers can thus read a run of fields and check once.
        return ok;
    }

    /** A count of items needing at least minimumBytes each must fit in what is left. */
    bool countFits (int32_t count, juce::int64 minimumBytes)
    {
        const auto left = in.getNumBytesRemaining();

        // Multiplied in 64 bits, so a large count cannot overflow. A count of zero or below
        // passes, and the loops that use it then do nothing.
        if (count > 0 && left >= 0 && (juce::int64) count * minimumBytes > left)
            ok = false;

        return ok;
    }

    int32_t readInt()            { return has (4) ? in.readInt() : 0; }
    juce::int64 readInt64()      { return has (8) ? in.readInt64() : 0; }
    double readDouble()          { return has (8) ? in.readDouble() : 0.0; }
    std::string readString()
    {
        juce::String text;

        if (has (1) && ! StoredText::read (in, text))
            ok = false;

        return ok ? text.toStdString() : std::string();
    }

    // The order of the fields is the stored format and must match writeKey.
    KeySignatureEntry readKey()
    {
        KeySignatureEntry key;
        key.position = readDouble();
        key.root = readString();
        key.name = readString();
        key.usesFlats = readInt();
        return key;
    }
};

void writeKey (juce::OutputStream& out, const KeySignatureEntry& key)
{
    out.writeDouble (key.position);
    out.writeString (juce::String::fromUTF8 (key.root.c_str()));
    out.writeString (juce::String::fromUTF8 (key.name.c_str()));
    out.writeInt (key.usesFlats);
}

void addReplacingSameKindAtSameTick (juce::MidiMessageSequence& meta, const juce::MidiMessage& event)
{
    const auto count = meta.getNumEvents();

    if (count > 0)
    {
        const auto& last = meta.getEventPointer (count - 1)->message;
        const auto sameKind = (event.isTempoMetaEvent() && last.isTempoMetaEvent())
                               || (event.isTimeSignatureMetaEvent() && last.isTimeSignatureMetaEvent());

        // When the last event is of the same kind and on the same tick it is removed first, so of
        // two such changes rounded to one tick the later stands.
        if (sameKind && last.getTimeStamp() == event.getTimeStamp())
            meta.deleteEvent (count - 1, false);
    }

    meta.addEvent (event);
}
} // namespace

SongModelNonAra::SongModelNonAra() = default;
SongModelNonAra::~SongModelNonAra() = default;

//==============================================================================
void SongModelNonAra::AddPlayHeadSnapshots (const std::vector<PlayHeadSnapshot>& newSnapshots)
{
    // Works on a copy, so a call that brings no usable snapshot returns without a rebuild or a
    // notification.
    auto log = snapshots;

    for (const auto& s : newSnapshots)
        if (std::isfinite (s.timeSeconds))   // a time that is not a number cannot be ordered
            log.push_back (s);

    if (log.size() == snapshots.size())
        return;

    // The stable sort keeps old snapshots ahead of new ones at equal times, so the merge below
    // lets the new capture replace the old one.
    std::stable_sort (log.begin(), log.end(), [] (const auto& a, const auto& b) { return a.timeSeconds < b.timeSeconds; });

    snapshots.clear();

    for (const auto& s : log)
    {
        // Captures less than a microsecond apart count as the same moment.
        if (! snapshots.empty() && std::abs (s.timeSeconds - snapshots.back().timeSeconds) < 1.0e-6)
            snapshots.back() = s;
        else
            snapshots.push_back (s);
    }

    // The derived lists must be ready before listeners query the model.
    rebuild();
    listeners.call ([] (Listener& l) { l.songChanged(); });
}

void SongModelNonAra::rebuild()
{
    // The remembered positions belong to the old lists.
    beatsCacheIndex = tempoCacheIndex = barSignatureCacheIndex = -1;
    // buildBars asks GetTempoAt and GetBarSignatureAt, so the tempo and metre lists must be
    // finished before it runs.
    buildTempoSegments();
    buildBarSignatures();
    buildBars();
}

void SongModelNonAra::buildTempoSegments()
{
    tempoSegments.clear();

    for (const auto& s : snapshots)
    {
        if (! isUsable (s))
            continue;

        const auto tempo = usableTempo (s.bpm);

        // Compared with the last segment, not the last snapshot, so a slow drift adds up until it
        // exceeds 0.01: after 120.0, 120.008 is ignored and 120.012 opens a segment. The segment
        // begins at the snapshot's bar start, not at its capture time.
        if (tempoSegments.empty() || std::abs (tempo - tempoSegments.back().bpm) > 0.01)
            tempoSegments.push_back ({ barStartSeconds (s), tempo, 0.0 });
    }

    // Bar starts are worked out from each snapshot and need not come out in the order of the
    // captures.
    std::stable_sort (tempoSegments.begin(), tempoSegments.end(),
                      [] (const auto& a, const auto& b) { return a.startSeconds < b.startSeconds; });

    std::vector<CapturedTempoSegment> kept;

    for (const auto& segment : tempoSegments)
    {
        // Of segments that begin at practically the same time, the last in sorted order stands.
        if (! kept.empty() && segment.startSeconds - kept.back().startSeconds < 1.0e-6)
            kept.back() = segment;
        else
            kept.push_back (segment);
    }

    // The first segment starts at beat 0 and each later one adds the beats of the one before: 120
    // bpm from 0 s and 90 bpm from 4 s give the second segment a start beat of 4 * 120 / 60 = 8.
    for (size_t i = 1; i < kept.size(); ++i)
        kept[i].startBeats = kept[i - 1].startBeats
                              + std::max (kept[i].startSeconds - kept[i - 1].startSeconds, 0.0) * kept[i - 1].bpm / 60.0;

    tempoSegments = std::move (kept);
}

void SongModelNonAra::buildBarSignatures()
{
    barSignatures.clear();

    for (const auto& s : snapshots)
    {
        if (! isUsable (s))
            continue;

        const auto numerator = usableSignaturePart (s.timeSigNumerator);
        const auto denominator = usableSignaturePart (s.timeSigDenominator);

        // Only a change from the preceding entry is recorded, so a return to an earlier metre gets
        // an entry of its own.
        if (barSignatures.empty() || barSignatures.back().numerator != numerator || barSignatures.back().denominator != denominator)
            barSignatures.push_back ({ barStartSeconds (s), numerator, denominator });
    }

    std::stable_sort (barSignatures.begin(), barSignatures.end(),
                      [] (const auto& a, const auto& b) { return a.startSeconds < b.startSeconds; });

    std::vector<CapturedBarSignature> kept;

    for (const auto& signature : barSignatures)
    {
        // Changes at the same bar start are merged as for the tempo segments, which leaves the
        // starts strictly ascending for the bisection.
        if (! kept.empty() && signature.startSeconds - kept.back().startSeconds < 1.0e-6)
            kept.back() = signature;
        else
            kept.push_back (signature);
    }

    barSignatures = std::move (kept);
}

void SongModelNonAra::buildBars()
{
    bars.clear();

    // These pointers go into snapshots, which must not change while the bars are built.
    std::vector<const PlayHeadSnapshot*> usable;

    for (const auto& s : snapshots)
        if (isUsable (s))
            usable.push_back (&s);

    if (usable.empty())
        return;

    // The first run of snapshots within one bar anchors bar 1.
    const auto* anchor = usable.front();

    for (size_t i = 1; i < usable.size(); ++i)
    {
        if (usable[i]->barNumber != usable.front()->barNumber
             || std::abs (usable[i]->ppqOfLastBarStart - usable[i - 1]->ppqOfLastBarStart) > 1.0e-6)
            break;

        // Moving on through the first bar makes its last usable snapshot the anchor, whose tempo
        // then sets the bar length used before the log.
        anchor = usable[i];
    }

    const auto signature = GetBarSignatureAt (anchor->timeSeconds);
    const auto anchorStart = barStartSeconds (*anchor);
    const auto barLength = barSeconds (signature.numerator, signature.denominator, usableTempo (anchor->bpm));

    // A count-in's bars all read 1: bar 1 is then the bar at zero, whole bars after the anchor.
    const auto anchorBar = anchor->ppqOfLastBarStart < -1.0e-6
                             ? std::round (anchor->ppqOfLastBarStart * signature.denominator / (4.0 * signature.numerator)) + 1.0
                             : (double) std::max (anchor->barNumber, 1);

    auto firstTime = anchor->timeSeconds, lastTime = anchor->timeSeconds;
    // Held in 64 bits so that adding 1 to the largest bar number below cannot overflow.
    auto lastBar = (juce::int64) std::max (anchor->barNumber, 1);

    for (const auto* s : usable)
    {
        firstTime = std::min (firstTime, s->timeSeconds);
        lastTime = std::max (lastTime, s->timeSeconds);
        lastBar = std::max (lastBar, (juce::int64) s->barNumber);
    }

    // A damaged bar number can put bar 1 anywhere before the log and the last bar anywhere after
    // it: the bars lying wholly before both the song's start and the log are skipped (bars before
    // the log share the anchor's bar length), and those after the one that follows the log's last
    // snapshot are not built.
    const auto barsBefore = std::floor ((std::min (firstTime, 0.0) - (anchorStart - barLength * (anchorBar - 1.0))) / barLength);
    // If bar 5 starts at 4 s and bars last 2 s, bar 1 would start at -4 s. With no snapshot before
    // zero, two bars lie wholly before the song, so the list begins with bar 3 at 4 - 2 * (5 - 3)
    // = 0 s.
    auto number = (juce::int64) 1 + (barsBefore > 0.0 ? (juce::int64) std::min (barsBefore, std::max (anchorBar - 1.0, 0.0)) : 0);
    auto start = anchorStart - barLength * (anchorBar - (double) number);

    // The count-in before bar 1 is in bar 1, as its numbers say.
    const auto logEnd = std::max (lastTime, start) + sameTimeSeconds;
    const auto lastNumber = std::min (lastBar + 1, (juce::int64) std::numeric_limits<int32_t>::max());

    for (; number <= lastNumber && bars.size() < (size_t) maxBars; ++number)
    {
        // Each bar has a single tempo and metre, those in force at its start.
        const auto tempo = GetTempoAt (start + sameTimeSeconds);
        const auto barSignature = GetBarSignatureAt (start + sameTimeSeconds);
        const auto end = start + barSeconds (barSignature.numerator, barSignature.denominator, tempo);

        // A stored tempo near zero puts the next bar at infinity: nothing after it has a place in time.
        if (! std::isfinite (start) || ! std::isfinite (end))
            break;

        bars.push_back ({ (int32_t) number, start, end, barSignature.numerator, barSignature.denominator, tempo });

        // Tested after the bar was added, so one bar beyond the last snapshot is kept.
        if (start > logEnd)
            break;

        // Each bar starts exactly where the one before ends. The range and grid queries rely on
        // this ascending order without gaps.
        start = end;
    }
}

//==============================================================================
double SongModelNonAra::GetTempoAt (double seconds)
{
    if (tempoSegments.empty())
        return 120.0;

    // A time at or before the first segment uses its tempo, which also keeps the precondition of
    // findLastAtOrBefore. Written as a negation so that a time that is not a number ends here too.
    if (! (seconds > tempoSegments.front().startSeconds))
        return usableTempo (tempoSegments.front().bpm);

    const auto index = findLastAtOrBefore (tempoSegments, seconds, tempoCacheIndex, [] (const auto& s) { return s.startSeconds; });
    return usableTempo (tempoSegments[(size_t) index].bpm);
}

CapturedBarSignature SongModelNonAra::GetBarSignatureAt (double seconds)
{
    if (barSignatures.empty())
        return { 0.0, 4, 4 };

    // Times before the first known metre take that metre, as GetTempoAt does with the tempo.
    if (! (seconds > barSignatures.front().startSeconds))
        return barSignatures.front();

    const auto index = findLastAtOrBefore (barSignatures, seconds, barSignatureCacheIndex, [] (const auto& s) { return s.startSeconds; });
    return barSignatures[(size_t) index];
}

double SongModelNonAra::SecondsToBeats (double seconds)
{
    // Without a tempo the song runs at 120 bpm, two beats a second; BeatsToSeconds uses the
    // inverse, half a second a beat.
    if (tempoSegments.empty())
        return seconds * 2.0;

    // Times before the first segment are held at its start and read as beat 0, so the way back
    // leads to that start and not to the original time.
    seconds = std::max (seconds, tempoSegments.front().startSeconds);
    const auto index = findLastAtOrBefore (tempoSegments, seconds, beatsCacheIndex, [] (const auto& s) { return s.startSeconds; });
    const auto& segment = tempoSegments[(size_t) index];
    // With 120 bpm from 0 s and 90 bpm from 4 s, 6 s is 2 * 90 / 60 + 8 = 11 beats.
    return std::max (seconds - segment.startSeconds, 0.0) * segment.bpm / 60.0 + segment.startBeats;
}

double SongModelNonAra::BeatsToSeconds (double beats)
{
    if (tempoSegments.empty())
        return beats * 0.5;

    if (beats <= tempoSegments.front().startBeats)
        return tempoSegments.front().startSeconds;

    // Beats at or before the first start were handled above, so at least one segment precedes the
    // result and std::prev is valid. In the example of 120 and then 90 bpm, beat 11 gives 3 * 60 /
    // 90 + 4 = 6 s.
    const auto after = std::upper_bound (tempoSegments.begin(), tempoSegments.end(), beats,
                                         [] (double b, const auto& s) { return b < s.startBeats; });
    const auto& segment = *std::prev (after);
    return std::max (beats - segment.startBeats, 0.0) * 60.0 / segment.bpm + segment.startSeconds;
}

//==============================================================================
float SongModelNonAra::GetBeatLengthAt (double seconds, int type)
{
    if (bars.empty())
        return 0.25f;

    const auto resolved = ResolveSnapType (type);
    // A time outside the list, before or after it, takes the length of the last bar.
    const auto* bar = &bars.back();

    for (const auto& b : bars)
    {
        if (b.startSeconds <= seconds && seconds < b.endSeconds)
        {
            bar = &b;
            break;
        }
    }

    // A 3/4 bar at 90 bpm lasts 2 s, and type 8 divides it into 6 cells of a third of a second.
    return (float) ((bar->endSeconds - bar->startSeconds) / GetSnapSubdivisions (bar->numerator, resolved));
}

std::pair<double, double> SongModelNonAra::GetBarRange (double startSeconds, double endSeconds)
{
    // The negated comparison also turns away bounds that are not numbers.
    if (bars.empty() || ! (startSeconds < endSeconds))
        return { startSeconds, endSeconds };

    std::optional<std::pair<double, double>> range;

    for (const auto& bar : bars)
    {
        if (bar.startSeconds > endSeconds)
            break;

        // Both comparisons are strict, so touching a bar line does not add a bar: with bars of 2
        // s, the range 2 to 4 s stays as it is.
        if (startSeconds < bar.endSeconds && endSeconds > bar.startSeconds)
        {
            if (! range.has_value())
                range = std::make_pair (bar.startSeconds, bar.endSeconds);
            else
                range->second = bar.endSeconds;
        }
    }

    return range.value_or (std::make_pair (startSeconds, endSeconds));
}

void SongModelNonAra::GetGridLines (double startSeconds, double endSeconds, bool barsOnly, bool expandToBars,
                                    std::vector<GridLine>& linesToFill)
{
    linesToFill.clear();

    if (! (startSeconds < endSeconds) || bars.empty())
        return;

    if (expandToBars)
    {
        std::tie (startSeconds, endSeconds) = GetBarRange (startSeconds, endSeconds);

        if (! (startSeconds < endSeconds))
            return;
    }

    for (const auto& bar : bars)
    {
        // A bar that reaches into the range gives all its beats, including those outside the
        // range, and a bar starting exactly at the end is included too.
        if (startSeconds >= bar.endSeconds)
            continue;

        if (bar.startSeconds > endSeconds)
            break;

        const auto numerator = bar.numerator > 0 ? bar.numerator : 4;
        const auto denominator = bar.denominator > 0 ? bar.denominator : 4;
        const auto tempo = usableTempo (bar.bpm);

        for (int k = 0; k < (barsOnly ? 1 : numerator); ++k)
        {
            // Reaching the limit ends the list early and keeps the lines gathered so far.
            if (linesToFill.size() >= (size_t) maxGridLines)
                return;

            // A beat is one note of the metre's denominator, 240 / (denominator * tempo) seconds
            // long: an eighth at 120 bpm takes 0.25 s.
            linesToFill.push_back ({ bar.number, bar.startSeconds + k * 240.0 / (denominator * tempo), k + 1, numerator });
        }
    }
}

const KeySignatureEntry* SongModelNonAra::GetKeySignatureAt (double seconds)
{
    // Without a key list the answer is currentKey. A returned pointer into keys is invalid once
    // ReadFromStream replaces that list.
    if (keys.empty())
        return &currentKey;

    if (seconds <= keys.front().position)
        return &keys.front();

    // Searched from the back so that the latest key at or before the time wins, which needs keys
    // in ascending order.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        if (it->position <= seconds)
            return &*it;

    return &keys.front();
}

//==============================================================================
juce::Result SongModelNonAra::WriteMidiWithMeta (const juce::File& file, juce::MidiMessageSequence& notes,
                                                 double startSeconds, double, const MidiExportOptions&)
{
    const double ticksPerQuarter = ppq;
    // Song positions are rounded to ticks first and the rounded start is then subtracted. With ppq
    // 960 and a steady 120 bpm from zero, 1.25 s is tick 2400 and a start at 1 s is tick 1920, so
    // the note lands on 480.
    const auto tickAt = [&] (double seconds) { return std::round (ticksPerQuarter * SecondsToBeats (seconds)); };
    const auto startTick = tickAt (startSeconds);

    for (auto* holder : notes)
        holder->message.setTimeStamp (tickAt (holder->message.getTimeStamp()) - startTick);

    juce::MidiMessageSequence meta;
    // Changes that round to tick 0 are not written below, so tick 0 carries what is in force
    // half a tick after the start.
    const auto tickZeroSeconds = BeatsToSeconds ((startTick + 0.5) / ticksPerQuarter);
    // The metre and tempo written here at tick 0 cover the time until the first change inside the
    // file.
    const auto signature = GetBarSignatureAt (tickZeroSeconds);
    meta.addEvent (MidiFileWriter::makeTimeSignatureEvent (signature.numerator >= 1 ? signature.numerator : 4,
                                                           signature.denominator >= 1 ? signature.denominator : 4, 0.0));
    meta.addEvent (*MidiFileWriter::makeTempoEvent (GetTempoAt (tickZeroSeconds), 0.0));

    for (const auto& s : barSignatures)
        if (const auto tick = tickAt (s.startSeconds) - startTick; tick > 0.0)
            addReplacingSameKindAtSameTick (meta, MidiFileWriter::makeTimeSignatureEvent (s.numerator, s.denominator, tick));

    for (const auto& segment : tempoSegments)
        if (const auto tick = tickAt (segment.startSeconds) - startTick; tick > 0.0)
            if (const auto event = MidiFileWriter::makeTempoEvent (segment.bpm, tick))
                addReplacingSameKindAtSameTick (meta, *event);

    return MidiFileWriter::write (file, meta, notes, ppq);
}

//==============================================================================
bool SongModelNonAra::WriteToStream (juce::OutputStream& out) const
{
    // The version comes first, because the size of a snapshot record depends on it. The order from
    // here on must match ReadFromStream.
    out.writeInt (currentVersion);
    out.writeInt (ppq);
    writeKey (out, currentKey);
    out.writeInt ((int) keys.size());

    for (const auto& key : keys)
        writeKey (out, key);

    out.writeInt ((int) snapshots.size());

    // Any field added here changes the record size, so it needs a new version and a new byte count
    // for the check on reading.
    for (const auto& s : snapshots)
    {
        out.writeDouble (s.timeSeconds);
        out.writeDouble (s.ppqPosition);
        out.writeDouble (s.ppqOfLastBarStart);
        out.writeInt (s.barNumber);
        out.writeDouble (s.bpm);
        out.writeInt (s.timeSigNumerator);
        out.writeInt (s.timeSigDenominator);
        out.writeInt64 (s.timeInSamples);
        out.writeInt ((int) s.validFlags);
        out.writeInt ((int) s.hostFlags);
    }

    return true;
}

bool SongModelNonAra::ReadFromStream (juce::InputStream& in)
{
    // Everything is read into local values, and the model stays as it was if any part fails.
    CheckedReader reader { in };
    const auto version = reader.readInt();

    if (! reader.ok || (version != 1 && version != 2))
        return false;

    const auto storedPpq = reader.readInt();
    const auto storedCurrentKey = reader.readKey();

    std::vector<KeySignatureEntry> storedKeys;
    const auto keyCount = reader.readInt();

    // The count is tested against the remaining bytes before the loop, so a damaged one is refused
    // at once: 1000 snapshots of version 2 need 60000 bytes.
    if (! reader.countFits (keyCount, minimumKeyBytes))
        return false;

    for (int i = 0; i < keyCount && reader.ok; ++i)
        storedKeys.push_back (reader.readKey());

    std::vector<PlayHeadSnapshot> storedSnapshots;
    const auto snapshotCount = reader.readInt();

    if (! reader.countFits (snapshotCount, version == 1 ? snapshotBytesVersion1 : snapshotBytesVersion2))
        return false;

    for (int i = 0; i < snapshotCount && reader.ok; ++i)
    {
        PlayHeadSnapshot s;
        s.timeSeconds = reader.readDouble();
        s.ppqPosition = reader.readDouble();
        s.ppqOfLastBarStart = reader.readDouble();
        s.barNumber = reader.readInt();
        s.bpm = reader.readDouble();
        s.timeSigNumerator = reader.readInt();
        s.timeSigDenominator = reader.readInt();

        if (version >= 2)
        {
            s.timeInSamples = reader.readInt64();
            s.validFlags = (uint32_t) reader.readInt();
            s.hostFlags = (uint32_t) reader.readInt();
        }
        else
        {
            // Version 1 records hold no flags, so both fields start from one fixed value.
            s.validFlags = s.hostFlags = version1Flags;
        }

        storedSnapshots.push_back (s);
    }

    // The last exit before the model is changed; a read cut short within the final record is
    // caught here.
    if (! reader.ok)
        return false;

    if (version == 1)
    {
        // Version 1 logs were not completed on capture: complete them as a capture now would.
        PositionInfoSynthesiser synthesiser;
        // One synthesiser goes through the whole log in its stored order, starting from a reset
        // state.
        synthesiser.reset (0.0, std::numeric_limits<double>::quiet_NaN());

        for (auto& s : storedSnapshots)
        {
            HostPositionValues host;
            host.timeSeconds = s.timeSeconds;
            host.ppqPosition = s.ppqPosition;
            host.ppqOfLastBarStart = s.ppqOfLastBarStart;
            host.bpm = s.bpm;

            // The metre is handed over only when both parts are positive; otherwise it counts as
            // not supplied by the host.
            if (s.timeSigNumerator > 0 && s.timeSigDenominator > 0)
            {
                host.timeSigNumerator = s.timeSigNumerator;
                host.timeSigDenominator = s.timeSigDenominator;
            }

            // A snapshot for which nothing can be derived stays as it was stored.
            if (const auto derived = synthesiser.synthesise (host, 0))
                s = *derived;
        }
    }

    // A division outside 1..32767 cannot be written to a MIDI file.
    ppq = (storedPpq >= 1 && storedPpq <= 0x7fff) ? storedPpq : 960;
    currentKey = storedCurrentKey;
    keys = std::move (storedKeys);
    snapshots = std::move (storedSnapshots);

    // Needs the new snapshots in place, and must finish before listeners ask for bars or tempos.
    rebuild();
    listeners.call ([] (Listener& l) { l.songChanged(); });
    return true;
}
