/*
 * Turns snap types into grid lengths in quarter notes and rounds song times to that grid. A
 * requested type is first resolved to a concrete one and then looked up in a single table.
 * SnapTime does its rounding in beats, through two replaceable functions that by default call the
 * derived model's conversions, so the lines follow tempo changes. SetSnapSettings stores a grid
 * choice and notifies the listeners, while SetSnapType stores a type without notifying them.
 */
#include "model/SongDataModel.h"

#include "model/AraTempoMap.h"

#include <cmath>

namespace
{
struct GridRow { int type; double beats; };

// Types 13 to 18 are triplet grids: 14 is 2/3 of a beat, three cells in two beats. A row added
// here also needs a case in GetSnapSubdivisions, or a bar counts as one cell for it.
constexpr GridRow gridRows[] = {
    { 3, 2.0 },        { 4, 1.0 },         { 8, 0.5 },        { 9, 0.25 },       { 10, 0.125 },
    { 11, 0.0625 },    { 12, 0.03125 },    { 13, 4.0 / 3.0 }, { 14, 2.0 / 3.0 }, { 15, 1.0 / 3.0 },
    { 16, 1.0 / 6.0 }, { 17, 1.0 / 12.0 }, { 18, 1.0 / 24.0 },
};

// A length without a row is stored as 6, which then resolves to itself and has no row, so SnapTime
// leaves times unchanged.
constexpr int noGrid = 0, adaptive = 2, halfNote = 3, quarterNote = 4, custom = 5, current = 6, unmatched = 6,
              quarterAlias = 7, halfAlias = 1;
} // namespace

SongDataModel::SongDataModel()
{
    // The virtual call happens when the function runs, not during construction, so it reaches the
    // derived model.
    secondsToBeats = [this] (double seconds) { return SecondsToBeats (seconds); };
    beatsToSeconds = [this] (double beats) { return BeatsToSeconds (beats); };
}

SongDataModel::~SongDataModel() = default;

//==============================================================================
int SongDataModel::GetSnapType() const
{
    return snapType;
}

int SongDataModel::ResolveSnapType (int type) const
{
    if (type == quarterAlias)
        return quarterNote;

    if (type == current)
        type = snapType;

    return type == halfAlias ? halfNote : type;
}

float SongDataModel::SnapTime (double seconds, int type, double context)
{
    const auto resolved = ResolveSnapType (type);

    if (resolved == noGrid || resolved == adaptive)
        return (float) seconds;

    if (resolved == custom)
        return (float) CustomSnap (seconds, context);

    const auto grid = GetGridLengthInBeats (resolved);

    if (! grid.has_value() || ! secondsToBeats || ! beatsToSeconds)
        return (float) seconds;

    const auto beats = secondsToBeats (seconds);
    const auto line = std::floor (beats / *grid + 0.5);
    return (float) beatsToSeconds (line * *grid);
}

void SongDataModel::SetSnapType (int type)
{
    snapType = type;
    adaptiveSnap = (type == adaptive);
    gridLengthBeats = GetGridLengthInBeats (ResolveSnapType (type));
}

int SongDataModel::GetSnapSubdivisions (int beatsPerBar, int type) const
{
    const auto n = beatsPerBar;

    switch (ResolveSnapType (type))
    {
        case 3:  return 2;
        case 4:  return n;
        case 8:  return 2 * n;
        case 9:  return 4 * n;
        case 10: return 8 * n;
        case 11: return 16 * n;
        case 12: return 32 * n;
        case 13: return 3;
        case 14: return 6;
        case 15: return 3 * n;
        case 16: return 6 * n;
        case 17: return 12 * n;
        case 18: return 24 * n;
        default: return 1;
    }
}

//==============================================================================
float SongDataModel::GetBeatLengthAt (double, int)          { return 0.25f; }
double SongDataModel::CustomSnap (double seconds, double)   { return seconds; }
bool SongDataModel::IsSnapEnabled() const                   { return snapEnabled; }
void SongDataModel::SetSnapEnabled (bool shouldSnap)        { snapEnabled = shouldSnap; }
float SongDataModel::GetDefaultTempo() const                { return 120.0f; }
MusicalContextInterface* SongDataModel::GetMusicalContext() const { return nullptr; }

//==============================================================================
void SongDataModel::SetSnapSettings (std::optional<double> newGridLengthBeats, bool isAdaptive, juce::String label)
{
    gridLengthBeats = newGridLengthBeats;
    adaptiveSnap = isAdaptive;
    snapLabel = std::move (label);
    snapType = GetSnapTypeForGrid (newGridLengthBeats, isAdaptive);

    // Called last, so listeners read the new length, flag, label and type together.
    listeners.call ([] (Listener& l) { l.snapSettingsChanged(); });
}

int SongDataModel::GetSnapTypeForGrid (std::optional<double> grid, bool isAdaptive)
{
    if (isAdaptive)
        return adaptive;

    if (! grid.has_value())
        return noGrid;

    // Compared with a tolerance because lengths such as 1/3 have no exact binary form.
    for (const auto& row : gridRows)
        if (std::abs (row.beats - *grid) < 1.0e-9)
            return row.type;

    return unmatched;
}

std::optional<double> SongDataModel::GetGridLengthInBeats (int type)
{
    for (const auto& row : gridRows)
        if (row.type == type)
            return row.beats;

    return std::nullopt;
}
