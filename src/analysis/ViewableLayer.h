#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <vector>

/** A layer that the note editor draws on its time line: note layers and spectrogram pictures.

    Held by std::shared_ptr; the note model keeps spectrogram layers per region and re-ranges them
    on the message thread. The name can be replaced from any thread.
*/
class ViewableLayer
{
public:
    ViewableLayer() = default;
    ViewableLayer (juce::String layerName, juce::uint32 layerColour);
    ViewableLayer (const ViewableLayer&);
    virtual ~ViewableLayer() = default;

    //==============================================================================
    virtual void setName (juce::String newName);
    virtual void setColour (juce::uint32 argb);
    virtual const std::vector<int>& getRowNotes() const;
    virtual bool isSpectrogram() const;
    virtual std::shared_ptr<juce::Image> getImage() const;

    /** Returns whether the layer changed; a layer without parameters never changes. */
    virtual bool setParameter (int kind, float value, std::string text);

    /** Where the layer sits on the song's time line, in seconds. */
    virtual void setSongRange (double start, double end);
    /** Which part of the source audio the layer shows, in seconds. */
    virtual void setSourceRange (double start, double end);
    virtual void changeSongRange (double start, double end);
    virtual void changeSourceRange (double start, double end);

    //==============================================================================
    juce::String getName() const;
    juce::uint32 getColour() const noexcept               { return colour; }
    juce::Range<double> getSongRange() const noexcept     { return { songStart, songEnd }; }
    juce::Range<double> getSourceRange() const noexcept   { return { sourceStart, sourceEnd }; }

protected:
    juce::uint32 colour = 0;
    std::vector<int> rowNotes;
    double songStart = 0.0, songEnd = 0.0;
    double sourceStart = 0.0, sourceEnd = 0.0;

private:
    mutable juce::SpinLock nameLock;
    juce::String name;

    ViewableLayer& operator= (const ViewableLayer&) = delete;
    JUCE_LEAK_DETECTOR (ViewableLayer)
};
