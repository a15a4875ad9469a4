#pragma once

namespace zantic::test
{
/** A test process killed by SIGPIPE dies without a word. This handler prints where the write
    came from and what each open file descriptor is, then dies of the same signal, so the exit
    status stays what it was. */
void installBrokenPipeReport();
} // namespace zantic::test
