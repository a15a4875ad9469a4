#pragma once

#include "model/NoteEventList.h"

#include <juce_core/juce_core.h>

#include <memory>

/** About 24 drum hits a second over the nine drums, flams and doubles included: the player's
    heaviest realistic load. The same notes on every call. */
inline std::shared_ptr<NoteEventList> makeDenseDrumNotes (double seconds)
{
    auto notes = std::make_shared<NoteEventList>();
    const int drumNotes[] = { 36, 38, 42, 46, 43, 47, 50, 49, 51 };
    juce::Random random (42);

    for (double t = 0.0; t < seconds; t += 1.0 / 24.0)
    {
        auto n = std::make_unique<NoteEvent>();
        n->startTime = (float) (t + random.nextFloat() * 0.01f);
        n->endTime = n->startTime + 0.05f;
        n->note = drumNotes[random.nextInt (9)];
        n->velocity = 0.3f + 0.7f * random.nextFloat();
        notes->notes.push_back (std::move (n));
    }

    notes->Sort();
    return notes;
}
