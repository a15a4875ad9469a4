/*
 * Builds the interface id on first use and returns that same object afterwards.
 */
#include "platform/ReaperHostApplication.h"

namespace zantic::platform
{
const Steinberg::TUID& ReaperHostApplication::interfaceId() noexcept
{
    static const Steinberg::TUID id = INLINE_UID (0x79655E36, 0x77EE4267, 0xA573FEF7, 0x4912C27C);
    return id;
}
} // namespace zantic::platform
