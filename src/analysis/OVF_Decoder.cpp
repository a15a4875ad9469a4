/*
 * Turns onset, note and velocity activations, with pitches as rows and frames as columns, into a
 * sorted note list. setActivations must come before decode, which otherwise returns an empty list.
 * decode collects onset candidates, follows each through the note activations to find its length,
 * then writes out those longer than one frame.
 */
#include "analysis/OVF_Decoder.h"

#include <algorithm>
#include <cmath>

OVF_Decoder::OVF_Decoder (int hopSamples, float rate, const OvfDecoderParams& p)
    : hop (hopSamples), sampleRate (rate), params (p)
{
    // -1 stands for the model's own limit at either end of the range.
    if (params.lowestNote == -1)
        params.lowestNote = params.modelLowestNote;

    if (params.highestNote == -1)
        params.highestNote = params.modelHighestNote;
}

OVF_Decoder::~OVF_Decoder()
{
    velocityBlock.reset();
    noteBlock.reset();
    onsetBlock.reset();
}

int OVF_Decoder::getNumFrames() const
{
    return onsetBlock != nullptr ? onsetBlock->getNumColumns() : 0;
}

void OVF_Decoder::setActivations (AAudioToPitch::OutputResults& result)
{
    lastValueA = lastValueB = -1.0f;
    activationsSet = true;
    onsetBlock = result.activations["onset"];
    noteBlock = result.activations["note"];
    velocityBlock = result.activations["velocity"];
}

std::shared_ptr<NoteEventList> OVF_Decoder::decode() const
{
    auto list = std::make_shared<NoteEventList>();

    if (onsetBlock == nullptr || noteBlock == nullptr || velocityBlock == nullptr)
        return list;

    const auto rows = onsetBlock->getNumRows(), frames = onsetBlock->getNumColumns();

    if (noteBlock->getNumRows() != rows || noteBlock->getNumColumns() != frames
         || velocityBlock->getNumRows() != rows || velocityBlock->getNumColumns() != frames)
        return list;

    if (frames < 5 || rows <= 0 || std::isnan (onsetBlock->at (0, 0)))
        return list;

    list->notes.reserve (1000);

    struct Candidate
    {
        int row, start;
        float velocity, onset;
        int length = 0;
    };

    std::vector<Candidate> candidates;
    const auto& onset = *onsetBlock;
    const auto& note = *noteBlock;
    const auto& velocity = *velocityBlock;

    // Going row by row keeps candidates of one pitch adjacent and in time order, which the scan
    // below relies on. Neighbouring frames above the threshold each become a candidate.
    for (int r = 0; r < rows; ++r)
        for (int f = 0; f < frames; ++f)
            if (onset.at (r, f) > params.getOnsetThreshold())
                candidates.push_back ({ r, f, 0.0f, onset.at (r, f) });

    for (auto& c : candidates)
    {
        // Averages three frames centred on the onset, shifted inwards at the edges: of 100 frames,
        // start 0 reads 0 to 2 and start 99 reads 97 to 99. The minimum of five frames keeps the
        // window inside the block.
        const auto i = std::min (std::max (c.start - 1, 0), frames - 3);
        c.velocity = (velocity.at (c.row, i) + velocity.at (c.row, i + 1) + velocity.at (c.row, i + 2)) * 0.33333334f;
    }

    const auto count = candidates.size();

    for (size_t k = 0; k < count;)
    {
        auto& c = candidates[k];
        const auto r = c.row, start = c.start;
        const auto sameRow = [&] (size_t j) { return j < count && candidates[j].row == r; };

        auto next = k + 1;
        // A note may run up to the next candidate of its pitch, or to the last frame if there is
        // none.
        auto limit = sameRow (next) ? candidates[next].start : frames;
        // Rows 0 to 16 must scan four frames before silence may end the note, rows 17 to 24 three,
        // and higher rows none.
        const auto minScan = r <= 16 ? 4 : (r <= 24 ? 3 : 0);
        int silent = 0, g = start, end = 0;

        for (;;)
        {
            bool stopped = false;

            while (g < limit)
            {
                // One frame more than gapFrames must be silent in a row. With gapFrames 2 in row
                // 30, a note from frame 10 that sounds through 14 stops at g = 18 with silent = 3,
                // and its length is 18 - 10 - 3 = 5.
                if (g - start >= minScan && silent >= params.gapFrames + 1)
                {
                    stopped = true;
                    break;
                }

                silent = note.at (r, g) < params.frameThreshold ? silent + 1 : 0;
                ++g;
            }

            if (stopped)
            {
                end = g;
                break;
            }

            // Still sounding into a weaker repeat of the same pitch: swallow it and go on.
            if (silent == 0 && sameRow (next) && (double) onset.at (r, start) * 0.9 > (double) onset.at (r, limit))
            {
                // The scan carries on from g with a later limit. An onset of 0.8 swallows repeats
                // below 0.72; a stronger one ends this note and starts its own.
                candidates[next].length = 0;
                ++next;
                limit = sameRow (next) ? candidates[next].start : frames;
                continue;
            }

            // Leaves a frame free before the next onset: start 10 and limit 20 with no silence
            // give length 9, so the note ends at frame 19.
            end = limit - 1;
            break;
        }

        auto length = std::max (end - start - silent, 0);

        // Only a note that sounded is stretched to the minimum; a length of 0 stays 0 and is
        // dropped below.
        if (length > 0)
            length = std::max (length, (int) params.minNoteFrames);

        c.length = length;
        // Jumps past the swallowed repeats, so they are never scanned as notes of their own.
        k = next;
    }

    for (const auto& c : candidates)
    {
        if (c.length <= 1)
            continue;

        auto n = std::make_unique<NoteEvent>();
        n->startFrame = c.start;
        n->endFrame = c.start + c.length;
        // Row 0 is the model's lowest note, whatever lowestNote is set to.
        n->note = c.row + params.modelLowestNote;
        n->velocity = c.velocity;
        // Frames become seconds through the hop: frame 100 with a hop of 512 at 44100 Hz is about
        // 1.161 s, plus the offset.
        n->startTime = (float) (n->startFrame * hop) / sampleRate + params.timeOffsetSeconds;
        n->endTime = (float) (n->endFrame * hop) / sampleRate + params.timeOffsetSeconds;
        n->onsetProbability = c.onset;
        list->notes.push_back (std::move (n));
    }

    list->Sort();

    // Notes that start in frames 0 to 3 and last more than three frames get a fixed onset
    // probability. Stopping at the first later start relies on the sort above.
    for (auto& n : list->notes)
    {
        if (n->startFrame > 3)
            break;

        if (n->endFrame - n->startFrame > 3)
            n->onsetProbability = 0.7f;
    }

    return list;
}
