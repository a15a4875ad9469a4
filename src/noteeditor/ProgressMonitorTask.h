#pragma once

#include <cstdint>
#include <string>

/** A background job as a progress gauge follows it. Shared through std::shared_ptr; the job
    writes the fields and the gauge reads them on the message thread without a lock. */
struct ProgressMonitorTask
{
    enum State { idle = 0, noProgressYet = 1, running = 2 };

    std::string name;
    double progress = 0.0;          // 0 .. 1
    int state = idle;
    /** Steady-clock milliseconds at which the job should end; negative when unknown. */
    int64_t expectedEndMs = -1;
};
