/*
 * Answers timeline questions from one host musical context, reading its tempo entries and bar
 * signatures afresh for each query. Selecting a context moves the listener registration, rebuilds
 * the stored keys and points the snapping functions at a new tempo map; the host's change
 * callbacks later refresh those two stored parts. Times become quarters through HostTempoConverter
 * and bars or beats through HostBarConverter, and lines travel the same way back to seconds. MIDI
 * export uses the tempo conversion to place notes and tempo, metre and key events on one tick
 * scale.
 */
#include "model/SongDataModelAra.h"

#include "model/AraTempoMap.h"
#include "model/HostBarConverter.h"
#include "model/HostTempoConverter.h"
#include "model/KeySignatureNaming.h"
#include "model/MidiFileWriter.h"

#include <cmath>
#include <limits>

SongDataModelAra::SongDataModelAra() = default;

SongDataModelAra::~SongDataModelAra()
{
    // The context holds a pointer to this listener and must not call it once it is gone.
    if (context != nullptr)
        context->removeListener (this);
}

//==============================================================================
void SongDataModelAra::selectMusicalContext (MusicalContextInterface* newContext)
{
    // Selecting the same context again neither registers twice nor tells the listeners.
    if (newContext == context)
        return;

    if (context != nullptr)
        context->removeListener (this);

    context = newContext;

    if (context != nullptr)
        context->addListener (this);

    rebuildKeySignatures();

    if (context != nullptr)
    {
        // Both functions below capture a raw pointer to this map. Whenever the map is replaced
        // they must be replaced too, before the listeners run and may snap a time.
        tempoMap = std::make_unique<AraTempoMap> (context);
        // Deselecting keeps these: the last map stays in use for snapping.
        secondsToBeats = [map = tempoMap.get()] (double seconds) { return map->secondsToBeats (seconds); };
        beatsToSeconds = [map = tempoMap.get()] (double beats) { return map->beatsToSeconds (beats); };
    }

    listeners.call ([] (SongDataModel::Listener& l) { l.songChanged(); });
}

MusicalContextInterface* SongDataModelAra::GetMusicalContext() const
{
    return context;
}

void SongDataModelAra::rebuildKeySignatures()
{
    // One default entry stays when there is no context or the host offers no key list, and
    // barMapChanged is then not sent. A list that is offered but empty clears the entries instead,
    // and GetKeySignatureAt falls back to initialKey.
    keySignatures.assign (1, KeySignatureEntry());

    if (context == nullptr)
        return;

    const auto hostKeys = context->readKeySignatures();

    if (! hostKeys.has_value())
        return;

    const HostTempoConverter tempo (context->readTempoEntries());
    keySignatures.clear();

    for (const auto& key : *hostKeys)
    {
        KeySignatureEntry entry;
        entry.root = GetKeyRootText (key.root, key.intervals);
        entry.name = GetKeySignatureName (key.root, key.intervals);
        // The host gives key positions in quarters; they are stored in seconds, so the list goes
        // stale when the tempo changes.
        entry.position = tempo.timeAtQuarter (key.position);
        entry.usesFlats = IsFlatKeyName (entry.root) ? 1 : 0;
        keySignatures.push_back (std::move (entry));
    }

    listeners.call ([] (SongDataModel::Listener& l) { l.barMapChanged(); });
}

void SongDataModelAra::doUpdateMusicalContextContent (MusicalContextInterface*, int scopeFlags)
{
    // The flags name what stayed the same, so a clear bit means a change; flags of 0 refresh both
    // the tempo map and the keys.
    const auto timingChanged = (scopeFlags & MusicalContextInterface::timingScopeRemainsUnchanged) == 0;

    if (timingChanged && tempoMap != nullptr)
        tempoMap->rebuild();

    // Keys are placed in seconds through the tempo map: a new tempo moves them as well.
    if (timingChanged || (scopeFlags & MusicalContextInterface::harmonicScopeRemainsUnchanged) == 0)
        rebuildKeySignatures();
}

void SongDataModelAra::willDestroyMusicalContext (MusicalContextInterface* dying)
{
    if (dying != context)
        return;

    // Deselecting here removes the registration while the context still exists, resets the keys
    // and tells the listeners.
    selectMusicalContext (nullptr);

    // The map stays in use for snapping but can never read its context again.
    if (tempoMap != nullptr)
        tempoMap->context = nullptr;
}

//==============================================================================
double SongDataModelAra::SecondsToBeats (double seconds)
{
    if (context == nullptr)
        return 0.0;

    // These are quarters on the host's scale. The secondsToBeats member goes through tempoMap,
    // which counts from the first tempo entry, so results of the two must not be mixed.
    return HostTempoConverter (context->readTempoEntries()).quarterAtTime (seconds);
}

double SongDataModelAra::BeatsToSeconds (double beats)
{
    if (context == nullptr)
        return 0.0;

    return HostTempoConverter (context->readTempoEntries()).timeAtQuarter (beats);
}

float SongDataModelAra::GetBeatLengthAt (double seconds, int type)
{
    if (context == nullptr)
        return 0.25f;

    const auto resolved = ResolveSnapType (type);
    const HostTempoConverter tempo (context->readTempoEntries());
    const HostBarConverter bars (context->readBarSignatures());

    if (! tempo.isAvailable() || ! bars.isAvailable())
        return 0.25f;

    const auto quarter = tempo.quarterAtTime (seconds);
    const auto bar = bars.barIndexOfQuarter (quarter);
    // The bar is measured in seconds between its two bar lines, so a tempo change inside it is
    // averaged over its cells. A 4/4 bar at 120 bpm lasts 2 s, and type 8 divides it into 8 cells
    // of 0.25 s.
    const auto start = tempo.timeAtQuarter (bars.quarterOfBar (bar));
    const auto end = tempo.timeAtQuarter (bars.quarterOfBar (bar + 1));
    const auto numerator = bars.signatureAtQuarter (quarter).numerator;

    return (float) ((end - start) / GetSnapSubdivisions (numerator, resolved));
}

std::pair<double, double> SongDataModelAra::GetBarRange (double startSeconds, double endSeconds)
{
    if (context == nullptr)
        return { startSeconds, endSeconds };

    const HostTempoConverter tempo (context->readTempoEntries());
    const HostBarConverter bars (context->readBarSignatures());

    if (! tempo.isAvailable() || ! bars.isAvailable())
        return { startSeconds, endSeconds };

    // With 4/4 bars of 2 s from time zero, 2.5 to 3 s lies within the second bar and becomes 2 to
    // 4 s.
    const auto first = bars.barIndexOfQuarter (tempo.quarterAtTime (startSeconds));
    const auto last = bars.barIndexOfQuarter (tempo.quarterAtTime (endSeconds));

    // The first bar may begin before the song does; its start is then held at 0.
    return { std::max (tempo.timeAtQuarter (bars.quarterOfBar (first)), 0.0),
             tempo.timeAtQuarter (bars.quarterOfBar (last + 1)) };
}

void SongDataModelAra::GetGridLines (double startSeconds, double endSeconds, bool barsOnly, bool expandToBars,
                                     std::vector<GridLine>& linesToFill)
{
    linesToFill.clear();

    if (context == nullptr)
        return;

    if (expandToBars)
        std::tie (startSeconds, endSeconds) = GetBarRange (startSeconds, endSeconds);

    const HostTempoConverter tempo (context->readTempoEntries());
    const HostBarConverter bars (context->readBarSignatures());

    if (! tempo.isAvailable() || ! bars.isAvailable())
        return;

    // A time on a beat line, such as a bar start from GetBarRange, can come back from the
    // conversion to quarters a rounding error past that line; the line still belongs to the range.
    const auto onLine = [] (double beat) { return 1.0e-9 * std::max (1.0, std::abs (beat)); };
    const auto startBeat = bars.beatAtQuarter (tempo.quarterAtTime (startSeconds));
    const auto endBeat = bars.beatAtQuarter (tempo.quarterAtTime (endSeconds));
    // Only whole beats inside the range get a line: beats 3.2 to 6.9 give 4 as first and 6 as
    // last, three lines. The tolerance grows with the beat number, as rounding errors do.
    const auto firstBeat = std::ceil (startBeat - onLine (startBeat));
    const auto lastBeat = std::floor (endBeat + onLine (endBeat));

    // An infinite bound would keep the loop below from ending.
    if (! std::isfinite (firstBeat) || ! std::isfinite (lastBeat))
        return;

    // Counted in whole steps: at very large beat numbers adding 1.0 would not move on.
    const auto count = lastBeat - firstBeat + 1.0;

    for (double step = 0.0; step < count; step += 1.0)
    {
        const auto quarter = bars.quarterOfBeat (firstBeat + step);
        const auto& signature = bars.signatureAtQuarter (quarter);
        // Counted in beats of the metre's denominator from where the signature begins. With 6/8
        // from quarter 4, quarter 8.5 is 4.5 * 8 / 4 = 9 beats in, which leaves 3 within the bar
        // and is shown as beat 4.
        const auto beatsIntoSignature = (quarter - signature.position) * signature.denominator / 4.0;
        auto inBar = std::fmod (beatsIntoSignature, (double) signature.numerator);

        // fmod keeps the sign of its first argument, so a beat before the first signature comes
        // out negative: -1 in 4/4 becomes 3, the bar's last beat.
        if (inBar < 0.0)
            inBar += signature.numerator;

        // Rounded rather than cut off, since a whole beat may arrive as 2.9999999.
        const auto beatInBar = (int) std::nearbyint (inBar);

        if (barsOnly && beatInBar != 0)
            continue;

        GridLine line;
        // Limited before the cast, because converting a double outside the range of int32_t is
        // undefined.
        line.bar = (int32_t) std::clamp (bars.barIndexOfQuarter (quarter) + 1.0, (double) std::numeric_limits<int32_t>::min(),
                                         (double) std::numeric_limits<int32_t>::max());
        line.time = tempo.timeAtQuarter (quarter);
        line.beat = beatInBar + 1;
        line.beatsPerBar = signature.numerator;
        linesToFill.push_back (line);
    }
}

// The result points into keySignatures or at initialKey; a pointer into the list is invalid after
// the next rebuild.
const KeySignatureEntry* SongDataModelAra::GetKeySignatureAt (double seconds)
{
    if (keySignatures.empty())
        return &initialKey;

    // Searching from the back finds the latest key at or before the time, provided the host lists
    // its keys in order. A time before all of them gets the first key.
    for (auto it = keySignatures.rbegin(); it != keySignatures.rend(); ++it)
        if (it->position <= seconds)
            return &*it;

    return &keySignatures.front();
}

//==============================================================================
juce::Result SongDataModelAra::WriteMidiWithMeta (const juce::File& file, juce::MidiMessageSequence& notes,
                                                  double startSeconds, double endSeconds, const MidiExportOptions& options)
{
    if (context == nullptr)
    {
        const juce::String message ("SongDataModelAra::WriteMidiWithMeta: No ARA musical context selected, cannot export MIDI.");
        juce::Logger::writeToLog (message);
        return juce::Result::fail (message);
    }

    // Exceptions from the conversions or the writer become a failed result, so a caller has one
    // kind of error to handle.
    try
    {
        return writeMidi (file, notes, startSeconds, endSeconds, options);
    }
    catch (const std::exception& e)
    {
        const auto message = "Exception in WriteMidiWithMeta: " + juce::String (e.what());
        juce::Logger::writeToLog (message);
        return juce::Result::fail (message);
    }
}

// Places notes relative to the start of the range, moves them on by whole bars when a start bar is
// asked for, and then builds tempo, metre and key events with the same offset. The context must
// not be null, which WriteMidiWithMeta checks.
juce::Result SongDataModelAra::writeMidi (const juce::File& file, juce::MidiMessageSequence& notes,
                                          double startSeconds, double endSeconds, const MidiExportOptions& options)
{
    const auto tempoEntries = context->readTempoEntries();
    const auto hostSignatures = context->readBarSignatures();
    const HostTempoConverter tempo (tempoEntries);
    const double ticksPerQuarter = options.ticksPerQuarter;
    const auto startQuarter = tempo.quarterAtTime (startSeconds);

    // With 480 ticks per quarter and a range starting at quarter 4, a note at quarter 5.5 gets
    // tick 720.
    for (auto* holder : notes)
        holder->message.setTimeStamp ((tempo.quarterAtTime (holder->message.getTimeStamp()) - startQuarter) * ticksPerQuarter);

    std::vector<MusicalContextInterface::BarSignature> signatures;

    if (hostSignatures.has_value())
        for (const auto& s : *hostSignatures)
            if (s.numerator >= 1 && s.denominator >= 1 && std::isfinite (s.position))
                signatures.push_back (s);

    double offsetTicks = 0.0;

    if (options.applyStartBar && options.startBar > 1)
    {
        MusicalContextInterface::BarSignature atZero;
        double latest = -std::numeric_limits<double>::infinity();

        for (const auto& s : signatures)
        {
            const auto time = tempo.timeAtQuarter (s.position);

            // Finds the metre in force at time zero, which sets the length of the bars placed
            // ahead; of entries at the same time the later one wins.
            if (time <= 0.0 && time >= latest)
            {
                latest = time;
                atZero = s;
            }
        }

        // Start bar 5 in 3/4 puts four bars of three quarters ahead: 12 * 480 = 5760 ticks.
        offsetTicks = std::round (4.0 / atZero.denominator * atZero.numerator * (options.startBar - 1) * ticksPerQuarter);

        if (offsetTicks > 0.0)
            notes.addTimeToMessages (offsetTicks);
        else
            offsetTicks = 0.0;
    }

    juce::MidiMessageSequence meta;
    const auto tickOf = [&] (double seconds)
    {
        // The same formula as for the notes plus their offset, so events and notes stay aligned.
        return std::max (0.0, offsetTicks + ticksPerQuarter * (tempo.quarterAtTime (seconds) - startQuarter));
    };

    // Events before the range leave only the last of them, moved to the start of the range.
    const auto addInRange = [&] (auto& events, auto makeEvent)
    {
        // The sort is stable, so of several events at one time before the range the last in the
        // host's order is the one carried in.
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        std::optional<size_t> inForce;

        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto time = events[i].first;

            if (time < startSeconds)
            {
                inForce = i;
                continue;
            }

            // An event exactly at the start takes the place of the one carried in from before.
            if (time == startSeconds)
                inForce.reset();
            else if (time > endSeconds)
                continue;

            if (auto event = makeEvent (events[i].second, tickOf (time)))
                meta.addEvent (*event);
        }

        // With tempos at 0, 3 and 10 s and a range of 5 to 8 s, only the one from 3 s is written,
        // at the tick where the range starts. Adding it last does no harm, as the sequence inserts
        // events by time.
        if (inForce.has_value())
            if (auto event = makeEvent (events[*inForce].second, offsetTicks))
                meta.addEvent (*event);
    };

    auto tempos = tempoEntries.has_value() ? AraTempoMap::collectTempoPairs (*tempoEntries)
                                           : std::vector<std::pair<double, double>>();

    // A file without host tempos still gets an explicit 120 bpm, and below, one without signatures
    // gets 4/4.
    if (tempos.empty())
        meta.addEvent (*MidiFileWriter::makeTempoEvent (120.0, offsetTicks));
    else
        addInRange (tempos, [] (double bpm, double tick) { return MidiFileWriter::makeTempoEvent (bpm, tick); });

    std::vector<std::pair<double, MusicalContextInterface::BarSignature>> timedSignatures;

    for (const auto& s : signatures)
        timedSignatures.emplace_back (tempo.timeAtQuarter (s.position), s);

    if (timedSignatures.empty())
        meta.addEvent (MidiFileWriter::makeTimeSignatureEvent (4, 4, offsetTicks));
    else
        addInRange (timedSignatures, [] (const MusicalContextInterface::BarSignature& s, double tick)
                    { return std::optional<juce::MidiMessage> (MidiFileWriter::makeTimeSignatureEvent (s.numerator, s.denominator, tick)); });

    if (options.writeKeySignatures)
    {
        std::vector<std::pair<double, MusicalContextInterface::KeySignature>> timedKeys;

        if (const auto keys = context->readKeySignatures())
            for (const auto& k : *keys)
                timedKeys.emplace_back (tempo.timeAtQuarter (k.position), k);

        addInRange (timedKeys, [] (const MusicalContextInterface::KeySignature& k, double tick)
        {
            // The MIDI event knows only major and minor: a key without the note four semitones
            // above its root, the major third, is written as minor.
            const auto isMinor = ! k.intervals[4];
            auto event = juce::MidiMessage::keySignatureMetaEvent (GetMidiSharpsOrFlats (k.root, isMinor), isMinor);
            event.setTimeStamp (tick);
            return std::optional<juce::MidiMessage> (event);
        });
    }

    return MidiFileWriter::write (file, meta, notes, options.ticksPerQuarter);
}
