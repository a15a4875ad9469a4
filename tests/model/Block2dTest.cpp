/*
 * Checks that Block2d starts zeroed, stores its values row by row and throws for a negative
 * dimension, while a zero dimension gives an empty block.
 */
#include "model/Block2d.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST (Block2d, IsZeroFilledRowMajorAndRefusesNegativeShapes)
{
    struct Case { const char* what; int rows, cols; bool throws; size_t size; };
    // Two negative dimensions have a positive product, -2 * -3 = 6, so a check on the product
    // alone would let them through.
    const Case cases[] = {
        { "nine drum rows",        9, 4,  false, 36 },
        { "no columns",            9, 0,  false, 0 },
        { "no rows",               0, 7,  false, 0 },
        { "negative rows",        -1, 5,  true,  0 },
        { "negative columns",      5, -1, true,  0 },
        { "both negative",        -2, -3, true,  0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.throws)
        {
            EXPECT_THROW (Block2d (c.rows, c.cols), std::length_error);
            continue;
        }

        Block2d b (c.rows, c.cols);
        EXPECT_EQ (b.data.size(), c.size);
        EXPECT_EQ (b.isEmpty(), c.size == 0);
        for (auto v : b.data)
            EXPECT_EQ (v, 0.0f);
    }

    Block2d b (3, 4);
    b.at (2, 1) = 5.0f;
    // Row 2, column 1 of a block four wide is element 9.
    EXPECT_EQ (b.data[2 * 4 + 1], 5.0f);
    EXPECT_EQ (b.getRow (2)[1], 5.0f);
}
