#pragma once

#include "lookandfeel/ZanticLookAndFeel.h"

#include <memory>

/** The one look and feel of the process, made on first use (or the first use after every
    holder let go) and installed as JUCE's default look and feel. It lives while anyone holds
    the pointer; when the last holder lets go JUCE's default is reset and it is destroyed.
    Message thread. */
std::shared_ptr<ZanticLookAndFeel> GetSharedLookAndFeel();
