/*
 * Loads a VST3 plug-in on Linux, starts its module, and picks out its ARA main factory and an
 * audio effect class. The constructor does all of this and, where a step fails, leaves a message
 * in error and stops; the pieces gathered so far sit in Impl, whose destructor undoes just those.
 * createInstance then makes components from the effect class and initialises them with the same
 * host context the factory got. getRoute packs the ARA factory and a function that creates and
 * binds an instance into one value. Plug-in code runs from the loaded library, so instances must
 * be gone before the bundle is.
 */
#include "arahost/Vst3AraBundle.h"

#include "arahost/Vst3AraInstance.h"
#include "arahost/Vst3HostRunLoop.h"
#include "arahost/Vst3Interfaces.h"

#include <algorithm>
#include <atomic>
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

    // A path that doesn't exist also gives false; it is then taken as a binary, and dlopen
    // supplies the error message.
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
        // When the path can't be resolved, the one given is used as it stands.
        return Vst3AraBundle::binaryInsideBundle (::realpath (path.c_str(), resolved) != nullptr ? std::string (resolved) : path);
    }

   #if defined (__SANITIZE_THREAD__)
    constexpr bool underThreadSanitizer = true;
   #elif defined (__has_feature)
    constexpr bool underThreadSanitizer = __has_feature (thread_sanitizer);
   #else
    constexpr bool underThreadSanitizer = false;
   #endif

    // The thread sanitizer runs the atexit handlers an unloaded bundle left behind after its code
    // is gone; a bundle that stays mapped runs them at exit like any other library.
    constexpr int openFlags = RTLD_NOW | RTLD_LOCAL | (underThreadSanitizer ? RTLD_NODELETE : 0);

    /** The host context a plug-in's factory and components get: this host's name and run loop. */
    class HostApplication final : public Vst::IHostApplication
    {
    public:
        explicit HostApplication (Vst3HostRunLoop& loop) : runLoop (loop) {}

        tresult PLUGIN_API getName (Vst::String128 name) override
        {
            const char ascii[] = "Zantic ARA test host";
            // Widens each character to the 16-bit type of String128. The range includes the
            // terminating zero, 21 characters in all, well within the 128 available.
            std::copy (std::begin (ascii), std::end (ascii), name);
            return kResultOk;
        }

        tresult PLUGIN_API createInstance (TUID, TUID, void** object) override
        {
            *object = nullptr;
            return kNotImplemented;
        }

        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            // The run loop is a separate object, so the request is passed on to it, and it does
            // its own reference counting.
            if (FUnknownPrivate::iidEqual (iid, INLINE_UID_OF (Linux::IRunLoop)))
                return runLoop.queryInterface (iid, object);

            if (FUnknownPrivate::iidEqual (iid, INLINE_UID_OF (FUnknown)) || FUnknownPrivate::iidEqual (iid, INLINE_UID_OF (Vst::IHostApplication)))
            {
                // A successful query hands out a reference, which the caller gives back with
                // release.
                addRef();
                *object = static_cast<Vst::IHostApplication*> (this);
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        uint32 PLUGIN_API addRef() override   { return ++refCount; }
        // Reaching zero deletes nothing, because the object is a member of Impl and lives exactly
        // as long as that does.
        uint32 PLUGIN_API release() override  { return --refCount; }

    private:
        Vst3HostRunLoop& runLoop;
        std::atomic<uint32> refCount { 1 };
    };
} // namespace

struct Vst3AraBundle::Impl
{
    // First, so that they outlive the factory and the module, which may hold on to them.
    Vst3HostRunLoop runLoop;
    HostApplication hostApplication { runLoop };
    void* library = nullptr;
    ModuleExitFunction moduleExit = nullptr;
    IPluginFactory* factory = nullptr;
    ARA::IMainFactory* mainFactory = nullptr;
    TUID effectClass {};
    bool hasEffectClass = false;

    // The order is fixed: both factories run code from the library, so they are released before
    // the module exits, and the library is closed last. Each step checks its pointer because
    // loading may have stopped early; after a failed module entry, for example, only dlclose runs.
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

// Turns "/a/Foo.vst3/" into "/a/Foo.vst3/Contents/x86_64-linux/Foo.so". It works on the text alone
// and doesn't look at the disk.
std::string Vst3AraBundle::binaryInsideBundle (const std::string& bundlePath)
{
    auto bundle = bundlePath;

    // Trailing slashes would leave an empty name after the last slash. The size condition keeps a
    // lone "/" from becoming an empty string.
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();

    const auto slash = bundle.find_last_of ('/');
    auto name = slash == std::string::npos ? bundle : bundle.substr (slash + 1);

    // The suffix is removed only at the very end, where its position plus its 5 characters equals
    // the length; "Foo.vst3.old" keeps its name.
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
    impl->library = ::dlopen (openPath.c_str(), openFlags);

    if (impl->library == nullptr)
    {
        // Fetched once and kept, since dlerror clears the message when it is read.
        const auto* reason = ::dlerror();
        error = "cannot load " + binaryPath + ": " + (reason != nullptr ? reason : "unknown error");
        return;
    }

    // The bundle brings fontconfig in, and fontconfig's caches are reachable only through its own
    // globals: unloaded with the bundle, they would show as leaks at the process's end.
    ::dlopen ("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);

    const auto moduleEntry = reinterpret_cast<ModuleEntryFunction> (::dlsym (impl->library, "ModuleEntry"));
    const auto moduleExit = reinterpret_cast<ModuleExitFunction> (::dlsym (impl->library, "ModuleExit"));
    const auto getFactory = reinterpret_cast<GetFactoryFunction> (::dlsym (impl->library, "GetPluginFactory"));

    // All three are required before any of them is called, so a library that isn't a VST3 module
    // is never started.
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

    // Stored only now, so that the destructor calls the module's exit just when its entry
    // succeeded.
    impl->moduleExit = moduleExit;
    impl->factory = getFactory();

    if (impl->factory == nullptr)
    {
        error = binaryPath + " returned no plug-in factory";
        return;
    }

    // Before any instance: the plug-in takes the run loop for its instances from here.
    if (auto* factory3 = queryVst3Interface<IPluginFactory3> (impl->factory, INLINE_UID_OF (IPluginFactory3)))
    {
        factory3->setHostContext (&impl->hostApplication);
        // Gives back the reference that the query added; the factory itself stays held by Impl.
        factory3->release();
    }

    for (int32 i = 0; i < impl->factory->countClasses(); ++i)
    {
        PClassInfo info;

        if (impl->factory->getClassInfo (i, &info) != kResultOk)
            continue;

        // The first main factory that can be created is kept. If creating one fails, the pointer
        // stays null and a later class of the same category gets its turn.
        if (std::strcmp (info.category, kARAMainFactoryClass) == 0 && impl->mainFactory == nullptr)
        {
            void* object = nullptr;

            if (impl->factory->createInstance (info.cid, INLINE_UID_OF (ARA::IMainFactory), &object) == kResultOk)
                impl->mainFactory = static_cast<ARA::IMainFactory*> (object);
        }
        else if (std::strcmp (info.category, kVstAudioEffectClass) == 0 && ! impl->hasEffectClass)
        {
            // The ID is copied because info lasts only for one pass of the loop.
            std::memcpy (impl->effectClass, info.cid, sizeof (TUID));
            impl->hasEffectClass = true;
        }
    }

    // A missing ARA main factory is not an error here: the bundle still loads, and getARAFactory
    // returns null.
    if (! impl->hasEffectClass)
        error = binaryPath + " offers no audio effect class";
}

// Defaulted here because the unique_ptr needs the complete Impl to destroy it.
Vst3AraBundle::~Vst3AraBundle() = default;

Vst3HostRunLoop& Vst3AraBundle::getRunLoop() const noexcept
{
    return impl->runLoop;
}

const ARA::ARAFactory* Vst3AraBundle::getARAFactory() const noexcept
{
    // The result points into the plug-in and is valid only while the bundle stays loaded.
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

    if (component->initialize (&impl->hostApplication) != kResultOk)
    {
        // The component never became initialised, so it is only released and not terminated.
        component->release();
        return {};
    }

    // The reference gained from the factory passes to the instance; it is not released here.
    return std::make_unique<Vst3AraInstance> (component);
}

AraPlugInRoute Vst3AraBundle::getRoute() const
{
    AraPlugInRoute route;
    route.factory = getARAFactory();
    // The function captures this bundle by pointer, so the bundle must outlive each copy of the
    // route.
    route.bindInstance = [this] (ARA::ARADocumentControllerRef controller, ARA::ARAPlugInInstanceRoleFlags roles)
    {
        AraPlugInRoute::BoundInstance bound;
        bound.instance = createInstance();

        // If no instance could be made, the result goes back with a null instance and without
        // binding, which callers have to check.
        if (bound.instance != nullptr)
            bound.extension = bound.instance->bind (controller, roles);

        return bound;
    };
    return route;
}
} // namespace zantic::arahost
