/*
 * Opens a path, checks the resulting descriptor and wraps it in a stream that owns it and closes
 * it when destroyed. The stream keeps its own position and passes it to each pread, so a seek only
 * stores a number and the descriptor's own offset plays no part.
 */
#include "platform/RegularFileInputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zantic
{
namespace
{
    class RegularFileInputStream  : public juce::InputStream
    {
    public:
        explicit RegularFileInputStream (int fileDescriptor) noexcept   : fd (fileDescriptor) {}
        ~RegularFileInputStream() override                              { ::close (fd); }

        juce::int64 getTotalLength() override
        {
            struct stat info {};
            // Asked anew on each call, so a file that grows or shrinks is noticed; the -1 of a
            // failure makes isExhausted true, as position is never negative.
            return ::fstat (fd, &info) == 0 ? (juce::int64) info.st_size : -1;
        }

        bool isExhausted() override                     { return position >= getTotalLength(); }
        juce::int64 getPosition() override              { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            if (newPosition < 0)
                return false;

            // A position past the end is accepted: a read there gives 0 bytes.
            position = newPosition;
            return true;
        }

        int read (void* destBuffer, int maxBytesToRead) override
        {
            if (maxBytesToRead <= 0)
                return 0;

            for (;;)
            {
                const auto got = ::pread (fd, destBuffer, (size_t) maxBytesToRead, (off_t) position);

                if (got < 0 && errno == EINTR)
                    continue;

                // End of file and a read error both come back as 0, with position unchanged.
                if (got <= 0)
                    return 0;

                position += got;
                return (int) got;
            }
        }

    private:
        const int fd;
        juce::int64 position = 0;
    };
} // namespace

std::unique_ptr<juce::InputStream> openRegularFileForReading (const juce::File& file)
{
    // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);

    if (fd < 0)
        return {};

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        return {};
    }

    return std::make_unique<RegularFileInputStream> (fd);
}
} // namespace zantic
