#pragma once

#include "noteeditor/NoteLayer.h"

/** The note layer the note editor makes for each analysed region. */
class ZanticNoteLayer  : public NoteLayer
{
public:
    using NoteLayer::NoteLayer;
};
