#pragma once

#include "NoteEditorTestKit.h"
#include "common/SteadySong.h"

#include <algorithm>
#include <tuple>

namespace zantic::test
{
/** A note as the tests write it: source seconds and MIDI note. */
struct Span
{
    float start, end;
    int note;
    float velocity = 0.75f;
};

inline const juce::ModifierKeys left { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys shiftLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys ctrlLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };
inline const juce::ModifierKeys altLeft { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

inline std::shared_ptr<NoteEventList> makeSpans (const std::vector<Span>& spans)
{
    auto list = std::make_shared<NoteEventList>();

    for (const auto& s : spans)
    {
        auto n = std::make_unique<NoteEvent>();
        n->startTime = s.start;
        n->endTime = s.end;
        n->note = s.note;
        n->velocity = s.velocity;
        list->notes.push_back (std::move (n));
    }

    list->Sort();
    return list;
}

/** Both orders hold and agree with each other. */
inline bool isConsistent (const NoteEventList& list)
{
    std::vector<const NoteEvent*> raw;

    for (const auto& n : list.notes)
        raw.push_back (n.get());

    if (! std::is_sorted (raw.begin(), raw.end(), NoteEventList::CompareStartNoteEnd) || list.byEnd.size() != raw.size())
        return false;

    if (! std::is_sorted (list.byEnd.begin(), list.byEnd.end(), NoteEventList::CompareEndNote))
        return false;

    for (const auto* n : list.byEnd)
        if (std::find (raw.begin(), raw.end(), n) == raw.end())
            return false;

    return true;
}

/** The notes of a list as (start, end, note), in list order. */
inline std::vector<std::tuple<float, float, int>> spansOf (const NoteEventList& list)
{
    std::vector<std::tuple<float, float, int>> result;

    for (const auto& n : list.notes)
        result.emplace_back (n->startTime, n->endTime, n->note);

    return result;
}

/** The editor scene with helpers for editing: a pitched layer, notes by time and row, gestures. */
struct EditingScene  : NoteEditorScene
{
    EditingScene()
    {
        makeSteadySong (song, 20.0);
        song.SetSnapEnabled (true);
        song.SetSnapType (9);   // a sixteenth: 0.125 s at 120 bpm, 10 px in the scene
    }

    NoteEditor& ed() const          { return *editor; }

    /** Makes the active layer a pitched one over 88 rows, holding those notes. */
    NoteLayer& pitched (const std::vector<Span>& spans)
    {
        editor->SetCompactDrumRows (false);
        auto& layer = active();
        layer.SetDrumMode (false);
        layer.SetNotes (makeSpans (spans));
        return layer;
    }

    NoteEvent* find (float start, int midi) const
    {
        for (auto& n : active().GetNotes()->notes)
            if (std::abs (n->startTime - start) < 1.0e-4f && n->note == midi)
                return n.get();

        return nullptr;
    }

    /** Centre of a note's row, x at that timeline time. */
    juce::Point<float> at (double seconds, int midi) const
    {
        auto& layer = active();
        const auto geometry = layer.GetRowGeometry();
        const auto top = layer.RowTopOf (midi, geometry);
        const auto y = (editor->NoteToY (top) + editor->NoteToY (top + geometry.rowUnits)) * 0.5;
        return { editor->TimeToX (seconds), (float) y };
    }

    void gesture (juce::Point<float> from, std::initializer_list<juce::Point<float>> path, juce::ModifierKeys mods = left)
    {
        mouse.down (*editor, from, mods);

        for (auto p : path)
            mouse.drag (*editor, p);

        mouse.up (*editor, path.size() > 0 ? *(path.end() - 1) : from);
    }

    /** The undo history's step names, latest first. */
    juce::StringArray steps() const     { return undo.getUndoDescriptions(); }
};
} // namespace zantic::test
