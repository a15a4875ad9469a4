/*
 * Checks that copying OutputResults is shallow: the activation blocks and the note list are held
 * by shared pointers, so a change made through the copy shows in the first object. The defaults
 * are checked beforehand on a fresh object.
 */
#include "model/AAudioToPitch.h"

#include <gtest/gtest.h>

TEST (AAudioToPitch, CopiedResultsShareTheirBlocksAndNoteLists)
{
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    EXPECT_TRUE (results->activations.empty());
    EXPECT_EQ (results->notes, nullptr);
    EXPECT_EQ (results->hiddenNotes, nullptr);
    EXPECT_FLOAT_EQ (results->sensitivity, 0.1f);
    EXPECT_EQ (results->mode, 1);
    EXPECT_FALSE (results->thresholdsSet);
    EXPECT_EQ ((uint32_t) results->noteColour, 0xffffffffu);

    results->activations["onset"] = std::make_shared<Block2d> (9, 3);
    results->notes = std::make_shared<NoteEventList>();

    auto copy = *results;
    copy.activations["onset"]->at (0, 0) = 0.5f;
    copy.notes->Insert (std::make_unique<NoteEvent>());

    EXPECT_EQ (results->activations["onset"]->at (0, 0), 0.5f);
    EXPECT_EQ (results->notes->notes.size(), 1u);
}
