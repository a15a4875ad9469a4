#pragma once

#include "platform/ara/ARATypes.h"

namespace zantic::ara
{
/** The host's side of document archives: the bytes of the archive being read or written, the
    id under which an archive was stored, and the progress the plug-in reports while it works.

    Reads must stay inside the archive (position + length at most its size). A write or read
    that the host cannot serve returns false. Message thread, only during a store or restore.
*/
class ARAArchivingControllerInterface
{
public:
    virtual ~ARAArchivingControllerInterface() = default;

    virtual ARASize getArchiveSize (ARAArchiveReaderHostRef) = 0;
    virtual bool readBytesFromArchive (ARAArchiveReaderHostRef, ARASize position, ARASize length, ARAByte* buffer) = 0;
    virtual bool writeBytesToArchive (ARAArchiveWriterHostRef, ARASize position, ARASize length, const ARAByte* buffer) = 0;

    /** 0 to 1. */
    virtual void notifyDocumentArchivingProgress (float value) = 0;
    virtual void notifyDocumentUnarchivingProgress (float value) = 0;

    /** The document archive id the archive was stored under. */
    virtual ARAPersistentID getDocumentArchiveID (ARAArchiveReaderHostRef) = 0;
};
} // namespace zantic::ara
