#pragma once

namespace zantic
{
/** The product version as the host's plug-in scan reports it ("1.0.1"). It comes from the
    build's project version, so the About window, the log and the diagnostics can't drift from
    what the user sees in the host's plug-in list.
*/
inline constexpr const char* productVersion = JucePlugin_VersionString;
} // namespace zantic
