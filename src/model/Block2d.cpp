#include "model/Block2d.h"

#include <stdexcept>

Block2d::Block2d (int numRows, int numColumns)
    : rows (numRows), cols (numColumns)
{
    // Two negative dimensions would make a positive product and a block with a negative shape.
    if (numRows < 0 || numColumns < 0)
        throw std::length_error ("Block2d: negative size");

    data.assign ((size_t) numRows * (size_t) numColumns, 0.0f);
}
