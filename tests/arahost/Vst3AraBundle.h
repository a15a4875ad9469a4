#pragma once

#include <ARA_API/ARAInterface.h>

#include <functional>
#include <memory>
#include <string>

namespace zantic::arahost
{
class Vst3AraInstance;
class Vst3HostRunLoop;

/** What an ARA host needs of a plug-in: its factory, and a way to make a plug-in instance and
    bind it to one of the factory's document controllers in given roles. The bound instance
    lives as long as the returned holder.
*/
struct AraPlugInRoute
{
    struct BoundInstance
    {
        std::unique_ptr<Vst3AraInstance> instance;
        const ARA::ARAPlugInExtensionInstance* extension = nullptr;   // owned by the instance
    };

    const ARA::ARAFactory* factory = nullptr;
    std::function<BoundInstance (ARA::ARADocumentControllerRef, ARA::ARAPlugInInstanceRoleFlags)> bindInstance;
};

/** A VST3 bundle loaded into this process the way an ARA host loads it: dlopen of the binary
    inside the bundle, the module's entry, and the ARA main factory the VST3 factory offers.

    It offers the plug-in a run loop, which the thread that calls into the plug-in must pump, as
    a host's message thread does: the plug-in's own timers and messages run there.
    Any thread may create it; the plug-in's own rules apply to what is called through it.
    Instances it makes must be destroyed before it is.
*/
class Vst3AraBundle
{
public:
    /** Loads a bundle folder (".../Name.vst3") or the .so inside one. Never throws: on failure
        isLoaded() is false and getError() says why. */
    explicit Vst3AraBundle (const std::string& bundleOrBinaryPath);
    ~Vst3AraBundle();

    bool isLoaded() const noexcept        { return error.empty(); }
    const std::string& getError() const   { return error; }
    const std::string& getBinaryPath() const { return binaryPath; }

    /** The run loop offered to the plug-in through the host context. */
    Vst3HostRunLoop& getRunLoop() const noexcept;

    /** The factory of the bundle's ARA main factory class, or nullptr when it offers none. */
    const ARA::ARAFactory* getARAFactory() const noexcept;

    /** A new, initialised instance of the bundle's audio effect class; nullptr on failure. */
    std::unique_ptr<Vst3AraInstance> createInstance() const;

    /** The factory and binding in the shape an in-process ARA host takes. */
    AraPlugInRoute getRoute() const;

    /** The path of the binary inside a bundle folder on this platform. */
    static std::string binaryInsideBundle (const std::string& bundlePath);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    std::string binaryPath, error;

    Vst3AraBundle (const Vst3AraBundle&) = delete;
    Vst3AraBundle& operator= (const Vst3AraBundle&) = delete;
};
} // namespace zantic::arahost
