#include "analysis/NonAraSpectrogramTask.h"

std::unique_ptr<NonAraSpectrogramTask> makeSpectrogramTask_NonAra (const NonAraSpectrogramTask::Settings&)
{
    // The spectrogram task over clip files is made here once it exists; until then requests
    // queue nothing and no layer appears.
    return nullptr;
}
