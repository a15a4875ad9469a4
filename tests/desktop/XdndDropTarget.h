#pragma once

#include "PrivateXServer.h"

#include <cstdint>

namespace zantic::test
{
/** A small top-level window that accepts XDND drops of "text/uri-list" (version 5, copy), as a
    DAW's arrange window does, and records what the drag source sent it. */
class XdndDropTarget
{
public:
    XdndDropTarget (PrivateXServer&, juce::Rectangle<int> screenBounds);
    ~XdndDropTarget();

    juce::Rectangle<int> getBounds() const noexcept   { return bounds; }

    /** What the source offered in XdndEnter and what arrived; read after runUntil. */
    juce::StringArray offeredTypes;
    int enters = 0, positions = 0, leaves = 0, drops = 0;
    std::uintptr_t sourceWindow = 0;
    bool selectionConverted = false, finished = false;
    juce::String uriList;     // the bytes of the dropped "text/uri-list", as sent

    /** The local files the URI list names (file:// URIs, percent-decoded; comments skipped). */
    juce::StringArray getDroppedFiles() const;

private:
    PrivateXServer& server;
    juce::Rectangle<int> bounds;
    std::uintptr_t window = 0;

    void handle (void* xEvent);

    JUCE_DECLARE_NON_COPYABLE (XdndDropTarget)
};
} // namespace zantic::test
