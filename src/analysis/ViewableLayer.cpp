/*
 * Stores a layer's colour, row notes and time ranges, with defaults for subclasses to override: no
 * image, no spectrogram, no parameter that changes. Only the name is guarded by a lock; the other
 * fields are read and written without one.
 */
#include "analysis/ViewableLayer.h"

ViewableLayer::ViewableLayer (juce::String layerName, juce::uint32 layerColour)
    : colour (layerColour), name (std::move (layerName))
{
}

// Goes through getName so that the other layer's name is copied under its lock; the copy gets a
// fresh lock of its own.
ViewableLayer::ViewableLayer (const ViewableLayer& other)
    : colour (other.colour),
      rowNotes (other.rowNotes),
      songStart (other.songStart),
      songEnd (other.songEnd),
      sourceStart (other.sourceStart),
      sourceEnd (other.sourceEnd),
      name (other.getName())
{
}

void ViewableLayer::setName (juce::String newName)
{
    const juce::SpinLock::ScopedLockType lock (nameLock);
    // The old text leaves in newName, which is destroyed after the lock is released.
    name.swapWith (newName);
}

juce::String ViewableLayer::getName() const
{
    const juce::SpinLock::ScopedLockType lock (nameLock);
    return name;
}

void ViewableLayer::setColour (juce::uint32 argb)                  { colour = argb; }
const std::vector<int>& ViewableLayer::getRowNotes() const         { return rowNotes; }
bool ViewableLayer::isSpectrogram() const                          { return false; }
std::shared_ptr<juce::Image> ViewableLayer::getImage() const       { return {}; }
bool ViewableLayer::setParameter (int, float, std::string)         { return false; }
void ViewableLayer::setSongRange (double start, double end)        { songStart = start; songEnd = end; }
void ViewableLayer::setSourceRange (double start, double end)      { sourceStart = start; sourceEnd = end; }
void ViewableLayer::changeSongRange (double start, double end)     { setSongRange (start, end); }
void ViewableLayer::changeSourceRange (double start, double end)   { setSourceRange (start, end); }
