/*
 * Converts between seconds and beats using the tempo entries read from the musical context.
 * rebuild turns them into segments of constant tempo, each storing its start in seconds and in
 * beats, and both conversions search that sorted list. Beats count from the start of the first
 * segment.
 */
#include "model/AraTempoMap.h"

#include <algorithm>
#include <cmath>

AraTempoMap::AraTempoMap (MusicalContextInterface* contextToRead)
    : context (contextToRead)
{
    rebuild();
}

std::vector<std::pair<double, double>> AraTempoMap::collectTempoPairs (const std::vector<MusicalContextInterface::TempoEntry>& entries)
{
    std::vector<std::pair<double, double>> pairs;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto time = entries[i].timePosition;

        if (! std::isfinite (time))
            continue;

        if (i + 1 == entries.size())
        {
            // The last entry has no successor to derive a tempo from, so it repeats the previous
            // tempo, or takes 120 if there is none.
            pairs.emplace_back (time, pairs.empty() ? 120.0 : pairs.back().second);
            continue;
        }

        const auto secondsToNext = entries[i + 1].timePosition - time;

        // The negated comparison also rejects NaN, besides entries that coincide or run backwards.
        if (! (secondsToNext >= 1.0e-6))
            continue;

        // Entries at 0 s and 2 s, four quarters apart, give 4 * 60 / 2 = 120 bpm.
        const auto tempo = (entries[i + 1].quarterPosition - entries[i].quarterPosition) * 60.0 / secondsToNext;

        if (std::isfinite (tempo) && tempo > 0.0)
            pairs.emplace_back (time, tempo);
    }

    // Stable, so entries at the same time keep their order and the loop below lets the last one
    // win.
    std::stable_sort (pairs.begin(), pairs.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<std::pair<double, double>> unique;

    for (const auto& p : pairs)
    {
        if (! unique.empty() && p.first - unique.back().first <= 1.0e-12)
            unique.back() = p;
        else
            unique.push_back (p);
    }

    return unique;
}

void AraTempoMap::rebuild()
{
    segments.clear();

    if (context == nullptr)
        return;

    std::vector<std::pair<double, double>> pairs;

    if (const auto entries = context->readTempoEntries())
        pairs = collectTempoPairs (*entries);

    // Guarantees at least one segment whenever there is a context.
    if (pairs.empty())
        pairs.emplace_back (0.0, 120.0);

    double beats = 0.0;

    for (size_t i = 0; i < pairs.size(); ++i)
    {
        // Adds the beats of the segment just ended: 2 s at 120 bpm start the next one at beat 4.
        if (i > 0)
            beats += std::max (pairs[i].first - segments.back().startSeconds, 0.0) * segments.back().bpm / 60.0;

        // The tempo floor keeps the division in beatsToSeconds from hitting zero.
        segments.push_back ({ pairs[i].first, beats, std::max (pairs[i].second, 1.0e-6) });
    }

    barSignatures.clear();

    if (const auto signatures = context->readBarSignatures())
        for (const auto& s : *signatures)
            barSignatures.push_back ({ s.position, s.numerator, s.denominator });

    std::stable_sort (barSignatures.begin(), barSignatures.end(),
                      [] (const auto& a, const auto& b) { return a.quarterPosition < b.quarterPosition; });
}

double AraTempoMap::secondsToBeats (double seconds) const
{
    if (segments.empty())
        return 0.0;

    // Finds the first segment starting later than the given time; the one before it applies, so a
    // boundary belongs to the later segment.
    const auto after = std::upper_bound (segments.begin(), segments.end(), seconds,
                                         [] (double t, const auto& s) { return t < s.startSeconds; });
    const auto index = after == segments.begin() ? size_t (0) : (size_t) std::distance (segments.begin(), after) - 1;
    const auto& segment = segments[index];

    // The last segment is not clamped and continues at its tempo without end.
    if (index + 1 < segments.size())
        seconds = std::clamp (seconds, segment.startSeconds, segments[index + 1].startSeconds);

    return (seconds - segment.startSeconds) * segment.bpm / 60.0 + segment.startBeats;
}

double AraTempoMap::beatsToSeconds (double beats) const
{
    if (segments.empty())
        return 0.0;

    const auto after = std::upper_bound (segments.begin(), segments.end(), beats,
                                         [] (double b, const auto& s) { return b < s.startBeats; });
    // Beats before the first segment extend it backwards: at 120 bpm from 0 s, beat -2 is at -1 s.
    const auto& segment = after == segments.begin() ? segments.front() : *std::prev (after);
    return (beats - segment.startBeats) * 60.0 / segment.bpm + segment.startSeconds;
}
