/*
 * Turns two activation grids, one row per drum class and one column per frame, into timed drum
 * notes. setActivations supplies the grids; decode checks their shapes and the thresholds, then
 * passes the raw data to decodeHits. That picks and thins peaks class by class, optionally settles
 * hi-hat conflicts across classes, and sorts and filters what is left. decode finally wraps each
 * hit in a NoteEvent. Without activations the result is an empty list, not null.
 */
#include "analysis/DrumDecoder.h"

#include <algorithm>
#include <cmath>

// In decodeHits, a maxTime of 0 or less means no time limit, and a decodingMode of 1 turns on the
// hi-hat conflict step.
DrumDecoderParams DrumDecoderParams::forTrack (float sensitivity, const std::array<float, numDrumClasses>& classThresholds,
                                               double maxTime, float minNoteLength, int32_t decodingMode)
{
    DrumDecoderParams p;
    p.lowestNote = 21;
    p.highestNote = 108;
    p.flagA = p.flagB = false;
    p.sensitivity = sensitivity;
    p.frameThreshold = 0.3f;
    p.level = -2.0f;
    p.minNoteFrames = 5;
    p.thresholds = classThresholds;
    p.ghostNoteFilter = true;
    p.minNoteLengthSeconds = minNoteLength;
    p.maxTimeSeconds = maxTime;
    p.mode = decodingMode;
    return p;
}

//==============================================================================
DrumDecoder::DrumDecoder (const DrumDecoderParams& p) : params (p) {}

DrumDecoder::~DrumDecoder()
{
    velocityBlock.reset();
    onsetBlock.reset();
}

int DrumDecoder::getNumFrames() const
{
    return onsetBlock != nullptr ? onsetBlock->getNumColumns() : 0;
}

void DrumDecoder::setActivations (AAudioToPitch::OutputResults& result)
{
    // A missing name gives null, which decode answers with an empty list.
    const auto find = [&result] (const char* name) -> std::shared_ptr<Block2d>
    {
        const auto it = result.activations.find (name);
        return it != result.activations.end() ? it->second : nullptr;
    };

    setActivations (find ("onset"), find ("velocity"));
}

void DrumDecoder::setActivations (std::shared_ptr<Block2d> onset, std::shared_ptr<Block2d> velocity)
{
    onsetBlock = std::move (onset);
    velocityBlock = std::move (velocity);
}

// Takes over the sensitivity alone; thresholds, time limit and mode stay as constructed.
void DrumDecoder::setSensitivity (const PitchDecoderParams& other)
{
    params.sensitivity = other.sensitivity;
}

std::shared_ptr<NoteEventList> DrumDecoder::decode() const
{
    auto list = std::make_shared<NoteEventList>();

    // decodeHits indexes both grids with one frame count and nine rows, so a mismatch here would
    // make it read out of bounds.
    if (onsetBlock == nullptr || velocityBlock == nullptr
         || onsetBlock->getNumRows() != numDrumClasses || velocityBlock->getNumRows() != numDrumClasses
         || onsetBlock->getNumColumns() != velocityBlock->getNumColumns()
         || ! AreDrumThresholdsValid (params.thresholds))
        return list;

    const auto hits = decodeHits (onsetBlock->data.data(), velocityBlock->data.data(), onsetBlock->getNumColumns(), params);
    // The 1 ms floor gives a note some duration even when the setting is zero or negative.
    const auto length = std::max (params.minNoteLengthSeconds, 0.001f);
    list->notes.reserve (hits.size());

    for (const auto& hit : hits)
    {
        auto note = std::make_unique<NoteEvent>();
        note->startFrame = hit.frame;
        note->endFrame = hit.frame + 1;
        note->note = drumClassTable[(size_t) hit.drumClass].gmNote;
        note->velocity = hit.velocity;
        note->startTime = (float) hit.timeSeconds;
        note->endTime = note->startTime + length;
        note->onsetProbability = hit.onsetProbability;
        list->notes.push_back (std::move (note));
    }

    list->Sort();
    return list;
}

//==============================================================================
float DrumDecoder::combinedThreshold (float sensitivity, float threshold) noexcept
{
    // Keeping t off 0 and 1 avoids 0 / 0 below, for instance with s = 0 and t = 1.
    const auto t = std::clamp ((double) threshold, 0.000001, 0.999999);
    const auto s = std::clamp ((double) sensitivity, 0.0, 1.0);
    // Multiplies the odds of s and t. At s = 0.5 the threshold is unchanged; with t = 0.9, s = 0.8
    // raises it to about 0.973 and s = 0.2 lowers it to about 0.692, so a larger value lets fewer
    // hits through.
    const auto e = s * t / ((1.0 - s) * (1.0 - t) + s * t);
    // The floor of 0.06 applies at s = 0, where e is 0 and every frame would otherwise reach the
    // threshold.
    return (float) std::min (1.0, std::max (e, 0.06));
}

// Returns frames in ascending order, one for each unbroken run of candidates, so a flat top does
// not yield several hits.
std::vector<int> DrumDecoder::PickOnsetPeaks (const float* row, int numFrames, float threshold, int radius)
{
    std::vector<int> peaks;

    const auto isCandidate = [&] (int f)
    {
        const auto v = row[f];

        // Written as a negation so that a NaN activation is rejected too.
        if (! (v >= threshold))
            return false;

        // Only a strictly larger neighbour disqualifies a frame; equal ones all stay candidates
        // and are merged as a run below. The window is cut at both ends of the row.
        for (int g = std::max (f - radius, 0); g <= std::min (f + radius, numFrames - 1); ++g)
            if (row[g] > v)
                return false;

        return true;
    };

    for (int f = 0; f < numFrames;)
    {
        if (! isCandidate (f))
        {
            ++f;
            continue;
        }

        const auto runStart = f;
        auto runMax = row[f];

        while (f < numFrames && isCandidate (f))
            runMax = std::max (runMax, row[f++]);

        int count = 0;

        // Four equal frames 10 to 13 give count / 2 = 2 and so frame 12; three frames 10 to 12
        // give frame 11.
        for (int g = runStart; g < f; ++g)
            count += row[g] == runMax ? 1 : 0;

        // The middle of the frames holding the maximum; of two, the later.
        for (int g = runStart, index = 0; g < f; ++g)
            if (row[g] == runMax && index++ == count / 2)
                peaks.push_back (g);
    }

    return peaks;
}

// Keeps closed and open hi-hats from sounding on the same or adjacent frames, letting the more
// convincing hit win. Other classes pass straight through. The result is not in time order, so
// decodeHits sorts afterwards.
std::vector<DrumDecoder::Hit> DrumDecoder::ResolveHiHatConflicts (const std::vector<Hit>& hits,
                                                                  const std::array<float, numDrumClasses>& thresholds)
{
    struct Candidate { Hit hit; double margin; };

    std::vector<Hit> out;
    std::vector<Candidate> candidates;
    out.reserve (hits.size());
    // Without hi-hat hits this stays -1 and kept still gets two entries; otherwise the + 3 leaves
    // room for reading frame f + 1.
    int lastFrame = -1;

    for (const auto& hit : hits)
    {
        if (hit.drumClass != 2 && hit.drumClass != 3)
        {
            out.push_back (hit);
            continue;
        }

        const auto& info = drumClassTable[(size_t) hit.drumClass];
        const auto stored = thresholds[(size_t) hit.drumClass];
        // An untouched default is swapped for its decimal value, so that 0.9f, slightly off 0.9 in
        // single precision, does not shift the margin.
        const auto t = std::clamp (stored == info.defaultThreshold ? info.exactDefaultThreshold : (double) stored, 0.000001, 0.999999);
        const auto p = std::clamp ((double) hit.onsetProbability, 0.000001, 0.999999);
        // The margin is the log of the hit's odds over the threshold's odds, which makes classes
        // with different thresholds comparable: p = 0.95 against t = 0.9 gives ln (19 / 9), about
        // 0.75. Sensitivity plays no part here.
        candidates.push_back ({ hit, std::log (p / (1.0 - p) * (1.0 - t) / t) });
        lastFrame = std::max (lastFrame, hit.frame);
    }

    // Strongest margin first, as an accepted hit is never withdrawn. The tie-breaks make the
    // outcome independent of input order.
    std::sort (candidates.begin(), candidates.end(), [] (const Candidate& a, const Candidate& b)
    {
        if (a.margin != b.margin)      return a.margin > b.margin;
        if (a.hit.frame != b.hit.frame) return a.hit.frame < b.hit.frame;
        return a.hit.drumClass < b.hit.drumClass;
    });

    // Bit 1: a closed hi-hat kept at the frame, bit 2: an open one.
    std::vector<uint8_t> kept ((size_t) (lastFrame + 3), 0);

    for (const auto& c : candidates)
    {
        const auto f = c.hit.frame;
        const uint8_t own = c.hit.drumClass == 2 ? 1 : 2;
        const uint8_t other = own ^ 3;

        // A closed hi-hat kept at frame 100 rules out an open one at 99, 100 or 101, but not at
        // 102. Hits of the same kind do not clash.
        const auto clash = (f > 0 && (kept[(size_t) (f - 1)] & other) != 0)
                            || (kept[(size_t) f] & other) != 0
                            || (kept[(size_t) (f + 1)] & other) != 0;

        if (clash)
            continue;

        out.push_back (c.hit);
        kept[(size_t) f] |= own;
    }

    return out;
}

// Both arrays hold nine rows of numFrames values, one row after the other; the caller has to
// guarantee that size, as only null pointers and a frame count of 0 or less are caught.
std::vector<DrumDecoder::Hit> DrumDecoder::decodeHits (const float* onset, const float* velocity, int numFrames,
                                                       const DrumDecoderParams& params)
{
    std::vector<Hit> events;

    if (onset == nullptr || velocity == nullptr || numFrames <= 0 || ! AreDrumThresholdsValid (params.thresholds))
        return events;

    const auto frameSeconds = (double) hopSamples / sampleRateHz;
    std::vector<uint8_t> taken;

    for (int i = 0; i < numDrumClasses; ++i)
    {
        const auto& info = drumClassTable[(size_t) i];
        const auto* row = onset + (size_t) i * (size_t) numFrames;
        const auto e = combinedThreshold (params.sensitivity, params.thresholds[(size_t) i]);
        auto peaks = PickOnsetPeaks (row, numFrames, e, info.peakRadius);

        // Strongest first, the earlier frame on a tie, so that suppression below drops the weaker
        // neighbours.
        std::sort (peaks.begin(), peaks.end(), [row] (int a, int b)
        {
            return row[a] != row[b] ? row[a] > row[b] : a < b;
        });

        if (const auto n = info.suppression; n > 0)
        {
            taken.assign ((size_t) numFrames, 0);
            std::vector<int> keptPeaks;

            for (const auto p : peaks)
            {
                if (taken[(size_t) p] != 0)
                    continue;

                keptPeaks.push_back (p);

                // Blocks n - 1 frames either side: with n = 4, a peak kept at 100 removes those
                // from 97 to 103, while 104 can stay.
                for (int g = std::max (p - (n - 1), 0); g <= std::min (p + (n - 1), numFrames - 1); ++g)
                    taken[(size_t) g] = 1;
            }

            peaks = std::move (keptPeaks);
        }

        std::sort (peaks.begin(), peaks.end());

        for (const auto f : peaks)
        {
            Hit hit;
            hit.drumClass = i;
            hit.frame = f;
            // A negative class offset would put a hit at frame 0 before the start, so the time
            // stops at 0.
            hit.timeSeconds = std::max (f * frameSeconds + info.timeOffsetSeconds, 0.0);
            hit.onsetProbability = row[f];
            hit.velocity = velocity[(size_t) i * (size_t) numFrames + (size_t) f];
            events.push_back (hit);
        }
    }

    // Runs before the time limit, so a hi-hat that is cut off later can still displace a neighbour
    // here.
    if (params.mode == 1)
        events = ResolveHiHatConflicts (events, params.thresholds);

    // The frame decides when two hits of one class were both held at time 0.
    std::sort (events.begin(), events.end(), [] (const Hit& a, const Hit& b)
    {
        if (a.timeSeconds != b.timeSeconds) return a.timeSeconds < b.timeSeconds;
        if (a.drumClass != b.drumClass)     return a.drumClass < b.drumClass;
        return a.frame < b.frame;
    });

    std::vector<Hit> hits;
    hits.reserve (events.size());

    for (const auto& hit : events)
    {
        // The limit is exclusive: a hit exactly at maxTimeSeconds is dropped.
        if (hit.timeSeconds < 0.0 || (params.maxTimeSeconds > 0.0 && hit.timeSeconds >= params.maxTimeSeconds))
            continue;

        if (params.ghostNoteFilter && hit.drumClass == 1)
        {
            // Rounds to the nearest MIDI step. A snare velocity of 0.169 becomes 21 and is dropped
            // unless its onset reaches 0.95; 0.17 becomes 22 and stays.
            const auto midiVelocity = std::floor ((double) hit.velocity * 127.0 + 0.5);

            if (midiVelocity <= 21.0 && (double) hit.onsetProbability < 0.95)
                continue;
        }

        hits.push_back (hit);
    }

    // The note list's own order: start time as stored (single precision), then note.
    std::stable_sort (hits.begin(), hits.end(), [] (const Hit& a, const Hit& b)
    {
        // Times that differ in double precision can become equal as floats; the lower note then
        // goes first, and the stable sort keeps the earlier order for what still ties.
        const auto ta = (float) a.timeSeconds, tb = (float) b.timeSeconds;

        if (ta != tb)
            return ta < tb;

        return drumClassTable[(size_t) a.drumClass].gmNote < drumClassTable[(size_t) b.drumClass].gmNote;
    });

    return hits;
}
