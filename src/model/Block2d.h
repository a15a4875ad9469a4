#pragma once

#include <cstddef>
#include <vector>

/** A rows-by-columns matrix of floats in row order: element (r, c) lives at data[r * cols + c].

    Holds the network's activations (one row per drum class, one column per hop) and spectrogram
    tiles. Shared through std::shared_ptr; once a block has been handed on, nobody writes to it,
    so any number of threads may read it.
*/
class Block2d
{
public:
    Block2d() = default;

    /** Zero-filled. A negative dimension throws std::length_error, as an impossible vector
        length would; a product of 0 gives an empty block. */
    Block2d (int numRows, int numColumns);

    int getNumRows() const noexcept       { return rows; }
    int getNumColumns() const noexcept    { return cols; }
    bool isEmpty() const noexcept         { return data.empty(); }

    float* getRow (int r) noexcept               { return data.data() + (size_t) r * (size_t) cols; }
    const float* getRow (int r) const noexcept   { return data.data() + (size_t) r * (size_t) cols; }

    float& at (int r, int c) noexcept              { return data[(size_t) r * (size_t) cols + (size_t) c]; }
    float at (int r, int c) const noexcept         { return data[(size_t) r * (size_t) cols + (size_t) c]; }

    bool operator== (const Block2d& other) const   { return rows == other.rows && cols == other.cols && data == other.data; }
    bool operator!= (const Block2d& other) const   { return ! operator== (other); }

    int rows = 0;
    int cols = 0;
    std::vector<float> data;
};
