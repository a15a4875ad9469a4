/*
 * Paints the lane labels and turns mouse events on them into tooltips, auditioned notes and row
 * selections. Row count, positions and notes are asked of the editor at the time of use, so the
 * column holds no row layout of its own. The state it does keep is the sounding note with its
 * channel, the flat or sharp choice and the pointer height. mouseDown starts a note and
 * ReleaseSoundingNote ends it, whether called from mouseUp, the next press or the destructor.
 * Without an editor, paint stops after the white background and no note can start.
 */
#include "noteeditor/PianoVertical.h"

#include "lookandfeel/ZanticLookAndFeel.h"
#include "noteeditor/NoteEditor.h"
#include "noteeditor/NoteLayer.h"
#include "noteeditor/NoteName.h"

#include <juce_audio_utils/juce_audio_utils.h>

PianoVertical::PianoVertical (NoteEditor* editor, PitchModel& pitch, juce::MidiKeyboardState& keyboard)
    : keyboardState (&keyboard), pitchModel (&pitch), noteEditor (editor)
{
    pitchModel->addListener (this);
}

PianoVertical::~PianoVertical()
{
    // The keyboard state outlives this component, so a note still held here would stay on without
    // this.
    ReleaseSoundingNote();
    pitchModel->removeListener (this);
}

void PianoVertical::ReleaseSoundingNote()
{
    // A negative soundingNote means nothing sounds, which makes repeated calls harmless.
    if (soundingNote >= 0)
        keyboardState->noteOff (soundingChannel, soundingNote, 1.0f);

    soundingNote = -99;
}

void PianoVertical::MovePointer (int y)
{
    if (noteEditor == nullptr || ! noteEditor->HasLayers())
        return;

    const auto w = getWidth();
    // Marks the old place before pointerY changes, then the new one. The 10 by 10 area matches the
    // triangle in paint: at a height of 40 it covers 35 to 45.
    repaint (w - 10, pointerY - 5, 10, 10);
    pointerY = y;
    repaint (w - 10, pointerY - 5, 10, 10);
}

void PianoVertical::FollowKeyAt (double timeSeconds)
{
    if (noteEditor == nullptr)
        return;

    // Sharps are the default when the song has no key signature at this time.
    auto flats = 0;

    if (const auto* key = noteEditor->GetSongModel().GetKeySignatureAt (timeSeconds))
        flats = key->usesFlats != 0 ? 1 : 0;

    if (flats != useFlats)
    {
        useFlats = flats;
        repaint();
    }
}

// Tries the most specific name first and falls back step by step, ending at the pitch name, so a
// drum row whose note has no percussion name still gets a label.
juce::String PianoVertical::LabelFor (int n) const
{
    if (noteEditor == nullptr || ! noteEditor->IsDrumTrack())
        return NoteName (n, useFlats != 0);

    if (noteEditor->IsCompactDrumMode())
    {
        // These are the three tom lanes of drumLaneNotes. In compact mode they get plain tom
        // names, ahead of the General MIDI short names used below.
        if (n == 50) return "High tom";
        if (n == 47) return "Mid tom";
        if (n == 43) return "Low tom";
    }

    if (const auto* shortName = GetGmPercussionShortName (n))
        return shortName;

    // Reached when the note has no short name, that is outside 35..81.
    auto name = GetDrumClassName (n);
    return name.isNotEmpty() ? name : juce::String (NoteName (n, useFlats != 0));
}

//==============================================================================
void PianoVertical::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    auto rowHeight = noteEditor != nullptr ? noteEditor->RowHeight() : 0.0f;

    if (rowHeight <= 0.0f)
        rowHeight = (float) (h / 96);

    g.setColour (juce::Colours::white);
    g.fillRect (0, 0, juce::jmax (w, 0), h);
    const auto baseFont = juce::Font (rowHeight > 14.0f ? 14.0f : 10.0f);
    g.setFont (baseFont);
    g.setColour (juce::Colour (0xff555555));

    if (noteEditor == nullptr)
        return;

    const auto rows = noteEditor->NumRows();
    // NoteToY takes a position on a scale where all rows together span 792 units. With 9 rows each
    // is 88 units, so row 3 starts at 264.
    const auto units = 792.0 / rows;
    const auto drums = noteEditor->IsDrumTrack();

    // Below 7 pixels a row has no room for text, so labels and highlights are skipped while the
    // grid lines and pointer are still drawn.
    if (rowHeight >= 7.0f)
    {
        for (int i = 0; i < rows; ++i)
        {
            const auto n = noteEditor->RowToNote (i);
            const auto y = (float) noteEditor->NoteToY (units * i);
            const juce::Rectangle<float> row (0.0f, y, (float) w, rowHeight);

            if (y > (float) h || y + rowHeight < 0.0f)
                continue;

            if (drums)
            {
                if (i == noteEditor->GetHoveredRow())
                {
                    g.setColour (findColour (ZanticLookAndFeel::accentColourId).withAlpha (0.15f));
                    g.fillRect (row);
                }

                // Painted after the hover tint and before the label, so a hovered row that sounds
                // shows both colours beneath its text.
                if (n == soundingNote)
                {
                    g.setColour (findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId));
                    g.fillRect (row);
                }

                // Notes that have a lane of their own in compact mode are written darker than the
                // other percussion notes.
                const auto onLane = DrumLaneOf (n) >= 0;
                g.setColour (juce::Colour (onLane ? 0xff24282a : 0xff6b706e));
                g.setFont (juce::Font (rowHeight > 14.0f ? 13.0f : 10.0f));
                g.drawText (LabelFor (n), juce::Rectangle<float> (4.0f, y, (float) juce::jmax (w - 8, 0), juce::jmax (rowHeight, 0.0f)),
                            juce::Justification::centredLeft, true);
            }
            else
            {
                if (n == soundingNote)
                {
                    g.setColour (findColour (juce::MidiKeyboardComponent::keyDownOverlayColourId));
                    g.fillRect (row);
                }

                g.setColour (juce::Colour (0xff555555));
                g.setFont (baseFont);
                g.drawText (NoteName (n, useFlats != 0), juce::Rectangle<float> (0.0f, y + 1.0f, (float) w, rowHeight),
                            juce::Justification::centred, false);
            }
        }
    }

    g.setColour (juce::Colour (drums ? 0xffd2d5d4 : 0xff808080));

    // Runs one step past the last row to draw the bottom edge, passing 792 itself there instead of
    // a product that could be off by rounding.
    for (int i = 0; i <= rows; ++i)
        g.fillRect (juce::Rectangle<float> (0.0f, (float) noteEditor->NoteToY (i < rows ? units * i : 792.0), (float) w, 1.0f));

    juce::Path pointer;
    pointer.addTriangle ((float) w - 10.0f, (float) pointerY - 5.0f, (float) w, (float) pointerY,
                         (float) w - 10.0f, (float) pointerY + 5.0f);
    g.setColour (juce::Colour (0xff555555));
    g.fillPath (pointer);
}

//==============================================================================
void PianoVertical::mouseMove (const juce::MouseEvent& e)
{
    if (noteEditor == nullptr)
        return;

    // The editor owns the hovered row, so it is updated first and then read back; a negative row
    // means the mouse is over none.
    noteEditor->UpdateHoveredRow (e.position.y);
    const auto r = noteEditor->GetHoveredRow();

    if (r < 0)
    {
        setTooltip ({});
        return;
    }

    const auto n = noteEditor->RowToNote (r);
    juce::String text;

    // Compact lanes show the drum class and add the note number, as in "snare (GM 38)" for 38.
    // Full rows show the General MIDI name, and a note without one clears the tooltip.
    if (noteEditor->IsCompactDrumMode())
        text = GetDrumClassName (n);
    else if (const auto* full = GetGmPercussionName (n))
        text = full;

    if (text.isNotEmpty() && noteEditor->IsCompactDrumMode())
        text << " (GM " << n << ")";

    setTooltip (text);
}

void PianoVertical::mouseExit (const juce::MouseEvent&)
{
    if (noteEditor != nullptr)
        noteEditor->ClearHoveredRow();

    setTooltip ({});
}

void PianoVertical::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || noteEditor == nullptr || ! e.mods.isLeftButtonDown() || e.mods.isCtrlDown() || e.mods.isAltDown())
        return;

    // Shift+click selects and returns before any note starts. Without an active layer that allows
    // editing, the click does nothing.
    if (e.mods.isShiftDown())
    {
        if (auto* layer = noteEditor->GetActiveNoteLayer(); layer != nullptr && layer->IsEditingEnabled())
        {
            layer->SelectRow ({ 0.0f, e.position.y });
            noteEditor->repaint();
        }

        return;
    }

    noteEditor->NotifyClicked();
    // Ends any earlier note before soundingNote is overwritten, since its number and channel would
    // be lost and it could no longer be switched off.
    ReleaseSoundingNote();
    const auto n = noteEditor->NoteAtPoint ({ 0.0f, e.position.y });

    if (n >= 0 && n <= 127)
    {
        // Channel 10 is the General MIDI percussion channel. The channel is stored so that the
        // note-off matches the note-on even if the track type changes in between.
        soundingChannel = noteEditor->IsDrumTrack() ? 10 : 1;
        keyboardState->noteOn (soundingChannel, n, 1.0f);
        soundingNote = n;
    }

    repaint();
}

void PianoVertical::mouseUp (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    if (soundingNote >= 0)
    {
        ReleaseSoundingNote();
        repaint();
    }

    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void PianoVertical::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Passes on the wheel only while Shift and Ctrl are both held; other wheel moves over the
    // lanes are ignored here.
    if (isEnabled() && noteEditor != nullptr && e.mods.isShiftDown() && e.mods.isCtrlDown())
        noteEditor->mouseWheelMove (e, wheel);
}
