#pragma once

#include "model/NoteEvent.h"

#include <vector>

/** What the note editor needs of a note model for its clipboard. */
class PitchModelInterface
{
public:
    virtual ~PitchModelInterface() = default;

    virtual const std::vector<NoteEvent>& GetClipboard() const = 0;
    virtual void ClearClipboard() = 0;
    /** Replaces the clipboard with copies of the given notes, in order; null entries are skipped. */
    virtual void SetClipboard (const std::vector<NoteEvent*>& notes) = 0;
};
