/*
 * Checks how a spectrogram block turns cell values, times and rows into what the editor shows.
 * Values become pixel opacity, times become column numbers and rows become note numbers. The
 * picture is made from the block, kept between calls and replaced after a colour change.
 */
#include "analysis/ZanticDrumsDisplayGeometry.h"
#include "noteeditor/SpectrogramBlock2d.h"

#include <gtest/gtest.h>

TEST (SpectrogramBlock2d, CellValuesBecomeAlphaBySquare)
{
    struct Case { float value; int alpha; };
    // The alpha is 255 times the square of the value held within 0..1: 0.5 gives 63.75, rounded to
    // 64, and 0.1 gives 2.55, rounded to 3.
    const Case cases[] = { { -1.0f, 0 }, { 0.0f, 0 }, { 0.5f, 64 }, { 0.1f, 3 }, { 1.0f, 255 }, { 3.0f, 255 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ ((int) SpectrogramBlock2d::alphaOf (c.value), c.alpha);
    }
}

TEST (SpectrogramBlock2d, MapsTimeToColumnsAndRowsToNotes)
{
    const ZanticDrumsDisplayGeometry geometry;
    SpectrogramBlock2d layer ("kit|r1:pitch", std::make_shared<Block2d> (88, 4), 1, 0xff00ff00, geometry);

    // One second is 1.0 / 0.024 = 41.67 columns and comes out as 42; a time before the start is
    // held at column 0.
    EXPECT_EQ (layer.columnAt (1.0), 42);
    EXPECT_EQ (layer.columnAt (-3.0), 0);
    EXPECT_DOUBLE_EQ (layer.getSecondsPerColumn(), 0.024);
    EXPECT_EQ (layer.getNumBins(), 88);
    ASSERT_EQ (layer.getRowNotes().size(), 88u);
    EXPECT_EQ (layer.getRowNotes().front(), 108);
    EXPECT_EQ (layer.getRowNotes().back(), 21);
    EXPECT_TRUE (layer.isSpectrogram());
}

TEST (SpectrogramBlock2d, PictureHasTheLowestBinAtTheBottomAndFollowsColourChanges)
{
    const ZanticDrumsDisplayGeometry geometry;
    auto block = std::make_shared<Block2d> (3, 2);
    block->at (0, 0) = 1.0f;    // lowest bin, first frame
    block->at (2, 1) = 0.5f;    // highest bin, second frame
    SpectrogramBlock2d layer ("k|r:pitch", block, 1, 0xff102030, geometry);

    auto picture = layer.getImage();
    ASSERT_NE (picture, nullptr);
    ASSERT_EQ (picture->getWidth(), 2);
    ASSERT_EQ (picture->getHeight(), 3);
    // x is the frame and y is height - 1 - bin, so bin 0 of frame 0 lands on (0, 2) and bin 2 of
    // frame 1 on (1, 0).
    EXPECT_EQ (picture->getPixelAt (0, 2).getAlpha(), 255);
    EXPECT_EQ (picture->getPixelAt (1, 0).getAlpha(), 64);
    EXPECT_EQ (picture->getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (layer.getImage(), picture);   // cached

    layer.setColour (0xffff0000);
    auto recoloured = layer.getImage();
    EXPECT_NE (recoloured, picture);         // rebuilt at once
    EXPECT_EQ (recoloured->getPixelAt (0, 2).getRed(), 255);

    SpectrogramBlock2d empty ("k|r:pitch", nullptr, 1, 0xff102030, geometry);
    EXPECT_EQ (empty.getImage(), nullptr);
}
