/*
 * Binds the factory to its concrete task class, keeping that class out of callers' includes.
 */
#include "analysis/NonAraSpectrogramTask.h"

#include "analysis/SpectrogramTask_NonAra.h"

std::unique_ptr<NonAraSpectrogramTask> makeSpectrogramTask_NonAra (const NonAraSpectrogramTask::Settings& settings)
{
    return std::make_unique<SpectrogramTask_NonAra> (settings);
}
