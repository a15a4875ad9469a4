#pragma once

#include "platform/ara/ARAAudioModification.h"

/** The plug-in's audio modification: one use of an audio source, with no changes of its own.
    Made by the document controller, owned by its audio source; message thread. */
class ZanticAraAudioModification  : public zantic::ara::ARAAudioModification
{
public:
    using zantic::ara::ARAAudioModification::ARAAudioModification;
};
