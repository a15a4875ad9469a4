#pragma once

/** What the note editor's tools need to snap times to the song's grid.

    Snap types are small integers: 0 no grid, 2 adaptive, 5 custom, 6 the model's current type,
    and the grid types of SongDataModel::GetGridLengthInBeats. Message thread only.
*/
struct SnappingInterface
{
    virtual ~SnappingInterface() = default;

    virtual int GetSnapType() const = 0;
    virtual int ResolveSnapType (int type) const = 0;

    /** Returns the time moved to the nearest grid line, or unchanged when the type has no grid. */
    virtual float SnapTime (double seconds, int type, double context) = 0;

    virtual void SetSnapType (int type) = 0;

    /** Number of grid cells in one bar of beatsPerBar beats. */
    virtual int GetSnapSubdivisions (int beatsPerBar, int type) const = 0;
};
