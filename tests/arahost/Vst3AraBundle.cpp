#include "arahost/Vst3AraBundle.h"

#include "arahost/Vst3AraInstance.h"
#include "arahost/Vst3Interfaces.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>

namespace zantic::arahost
{
using namespace Steinberg;

namespace
{
    using ModuleEntryFunction = bool (PLUGIN_API*) (void*);
    using ModuleExitFunction = bool (PLUGIN_API*) ();
    using GetFactoryFunction = IPluginFactory* (PLUGIN_API*) ();

    bool isFolder (const std::string& path)
    {
        struct stat info {};
        return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    // The bundle's own name names its binary, so "x.vst3/Contents/.." must become "x.vst3" first.
    std::string resolveBinaryPath (const std::string& path)
    {
        if (! isFolder (path))
            return path;

        char resolved[PATH_MAX];
        return Vst3AraBundle::binaryInsideBundle (::realpath (path.c_str(), resolved) != nullptr ? std::string (resolved) : path);
    }
} // namespace

struct Vst3AraBundle::Impl
{
    void* library = nullptr;
    ModuleExitFunction moduleExit = nullptr;
    IPluginFactory* factory = nullptr;
    ARA::IMainFactory* mainFactory = nullptr;
    TUID effectClass {};
    bool hasEffectClass = false;

    ~Impl()
    {
        if (mainFactory != nullptr)
            mainFactory->release();

        if (factory != nullptr)
            factory->release();

        if (moduleExit != nullptr)
            moduleExit();

        if (library != nullptr)
            ::dlclose (library);
    }
};

std::string Vst3AraBundle::binaryInsideBundle (const std::string& bundlePath)
{
    auto bundle = bundlePath;

    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();

    const auto slash = bundle.find_last_of ('/');
    auto name = slash == std::string::npos ? bundle : bundle.substr (slash + 1);

    if (const auto dot = name.rfind (".vst3"); dot != std::string::npos && dot + 5 == name.size())
        name.erase (dot);

    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

Vst3AraBundle::Vst3AraBundle (const std::string& path)
    : impl (std::make_unique<Impl>()),
      binaryPath (resolveBinaryPath (path))
{
    // A name without a slash would make dlopen search the library path instead of this file.
    const auto openPath = binaryPath.find ('/') == std::string::npos ? "./" + binaryPath : binaryPath;
    impl->library = ::dlopen (openPath.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (impl->library == nullptr)
    {
        const auto* reason = ::dlerror();
        error = "cannot load " + binaryPath + ": " + (reason != nullptr ? reason : "unknown error");
        return;
    }

    const auto moduleEntry = reinterpret_cast<ModuleEntryFunction> (::dlsym (impl->library, "ModuleEntry"));
    const auto moduleExit = reinterpret_cast<ModuleExitFunction> (::dlsym (impl->library, "ModuleExit"));
    const auto getFactory = reinterpret_cast<GetFactoryFunction> (::dlsym (impl->library, "GetPluginFactory"));

    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
    {
        error = binaryPath + " lacks a VST3 module's entry points";
        return;
    }

    if (! moduleEntry (impl->library))
    {
        error = "the module entry of " + binaryPath + " failed";
        return;
    }

    impl->moduleExit = moduleExit;
    impl->factory = getFactory();

    if (impl->factory == nullptr)
    {
        error = binaryPath + " returned no plug-in factory";
        return;
    }

    for (int32 i = 0; i < impl->factory->countClasses(); ++i)
    {
        PClassInfo info;

        if (impl->factory->getClassInfo (i, &info) != kResultOk)
            continue;

        if (std::strcmp (info.category, kARAMainFactoryClass) == 0 && impl->mainFactory == nullptr)
        {
            void* object = nullptr;

            if (impl->factory->createInstance (info.cid, INLINE_UID_OF (ARA::IMainFactory), &object) == kResultOk)
                impl->mainFactory = static_cast<ARA::IMainFactory*> (object);
        }
        else if (std::strcmp (info.category, kVstAudioEffectClass) == 0 && ! impl->hasEffectClass)
        {
            std::memcpy (impl->effectClass, info.cid, sizeof (TUID));
            impl->hasEffectClass = true;
        }
    }

    if (! impl->hasEffectClass)
        error = binaryPath + " offers no audio effect class";
}

Vst3AraBundle::~Vst3AraBundle() = default;

const ARA::ARAFactory* Vst3AraBundle::getARAFactory() const noexcept
{
    return impl->mainFactory != nullptr ? impl->mainFactory->getFactory() : nullptr;
}

std::unique_ptr<Vst3AraInstance> Vst3AraBundle::createInstance() const
{
    if (! isLoaded())
        return {};

    void* object = nullptr;

    if (impl->factory->createInstance (impl->effectClass, INLINE_UID_OF (Vst::IComponent), &object) != kResultOk || object == nullptr)
        return {};

    auto* component = static_cast<Vst::IComponent*> (object);

    // The plug-in may keep the context; this host offers it nothing to query.
    if (component->initialize (nullptr) != kResultOk)
    {
        component->release();
        return {};
    }

    return std::make_unique<Vst3AraInstance> (component);
}

AraPlugInRoute Vst3AraBundle::getRoute() const
{
    AraPlugInRoute route;
    route.factory = getARAFactory();
    route.bindInstance = [this] (ARA::ARADocumentControllerRef controller, ARA::ARAPlugInInstanceRoleFlags roles)
    {
        AraPlugInRoute::BoundInstance bound;
        bound.instance = createInstance();

        if (bound.instance != nullptr)
            bound.extension = bound.instance->bind (controller, roles);

        return bound;
    };
    return route;
}
} // namespace zantic::arahost
