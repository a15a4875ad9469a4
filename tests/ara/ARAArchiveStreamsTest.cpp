/*
 * Runs the two archive streams against a simulated host that can refuse a read or write at a
 * chosen byte and counts breaches of the archiving contract. Both streams keep their own position
 * and remember a refusal, so later calls fail even where the host would accept them. Streams are
 * used between the begin and end calls of a restore or store.
 */
#include "platform/ara/ARAInputStream.h"
#include "platform/ara/ARAOutputStream.h"
#include "platform/ara/testing/SimulatedArchiving.h"

#include <gtest/gtest.h>

using namespace zantic::ara;
using namespace zantic::ara::testing;

TEST (ARAInputStream, ReadsStayInsideTheArchiveAndARefusedReadFailsForGood)
{
    ContractBreaches breaches;
    SimulatedArchiving archiving (breaches);
    const SimulatedArchive archive { "id", { 1, 2, 3, 4, 5, 6 } };
    const auto* reader = archiving.beginRestore (archive);

    ARAInputStream in (archiving, reader);
    EXPECT_EQ (in.getTotalLength(), 6);
    // Little-endian: bytes 1 and 2 give 0x0201, leaving four.
    EXPECT_EQ (in.readShort(), 0x0201);

    char rest[16] {};
    EXPECT_EQ (in.read (rest, 16), 4) << "a read past the end is cut to what is left";
    EXPECT_TRUE (in.isExhausted());
    EXPECT_EQ (in.read (rest, 4), 0);
    EXPECT_FALSE (in.failed());
    EXPECT_TRUE (in.setPosition (100));
    // The position asked for, 100, is held at the length.
    EXPECT_EQ (in.getPosition(), 6);

    archiving.failReadAtByte = 3;
    // Byte 2 can still be read; the next read meets byte 3 and is refused.
    in.setPosition (2);
    EXPECT_EQ (in.read (rest, 1), 1);
    EXPECT_EQ (in.read (rest, 1), 0);
    EXPECT_TRUE (in.failed());
    in.setPosition (0);
    EXPECT_EQ (in.read (rest, 1), 0) << "a failed archive stays failed";

    archiving.endRestore();
    EXPECT_EQ (breaches.total(), 0) << breaches.describe();
}

TEST (ARAOutputStream, WritesLandAtTheirPositionUntilTheHostRefusesOne)
{
    ContractBreaches breaches;
    SimulatedArchiving archiving (breaches);
    SimulatedArchive archive;
    const auto* writer = archiving.beginStore (archive);

    ARAOutputStream out (archiving, writer);
    EXPECT_TRUE (out.writeInt (0x04030201));
    EXPECT_EQ (archive.bytes, (std::vector<uint8_t> { 1, 2, 3, 4 }));

    // Five bytes fit, at 0 to 4; the sixth is refused.
    archiving.failWriteAtByte = 5;
    EXPECT_TRUE (out.writeByte (9));
    EXPECT_FALSE (out.writeByte (10));
    EXPECT_TRUE (out.failed());
    archiving.failWriteAtByte.reset();
    EXPECT_FALSE (out.writeByte (11)) << "a failed archive stays failed";
    EXPECT_EQ (archive.bytes.size(), 5u);

    archiving.notifyDocumentArchivingProgress (0.5f);
    // Lower than before on purpose, to cause the one breach counted below.
    archiving.notifyDocumentArchivingProgress (0.25f);
    archiving.endStore();
    EXPECT_EQ (breaches.count (ContractBreaches::archiveProgressOutOfOrder), 1) << "progress never goes back";
}
