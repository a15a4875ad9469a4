#pragma once

#include <cstddef>

/** The drum model's bytes as built into the plug-in: read-only, alive for the whole process.

    Until the trained model lands this is the small test model that passes the schema check,
    so analysis runs end to end but its notes mean nothing.
*/
struct EmbeddedDrumModel
{
    /** Null when the build has no embedded model. */
    static const void* getData() noexcept;
    static size_t getSize() noexcept;
};
