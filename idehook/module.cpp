// The module: its class table, the class factories and the four entry
// points the IDE calls.
#include "idehook/module.hpp"

#include <memory>
#include <mutex>
#include <new>

#include "idehook/module_paths.hpp"
#include "idehook/module_resources.hpp"
#include "idehook/platform/regscript.hpp"
#include "idehook/tool_object.hpp"

namespace kvidehook {

namespace {

// Ties a class id to the facts its objects are built from and to its registry script. The script
// number must match a REGISTRY row of the module's resources, or registration ends with
// E_UNEXPECTED.
struct ClassEntry {
    const CLSID* clsid;
    const ToolFacts* facts;
    int script;  // "REGISTRY" resource
};

// Registration walks the classes in this order.
const ClassEntry kClasses[] = {
    {&CLSID_Compiler, &kCompilerFacts, 102},
    {&CLSID_Linker, &kLinkerFacts, 104},
    {&CLSID_Archiver, &kArchiverFacts, 201},
};
constexpr std::size_t kClassCount = sizeof kClasses / sizeof kClasses[0];

// The longest path the host's short form can hold, its terminator included.
constexpr std::size_t kMaxPath = 260;

// A class factory lives as long as the module. The references the IDE
// holds keep the module loaded; the module's own does not count.
class ClassFactory final : public IClassFactory {
public:
    explicit ClassFactory(const ClassEntry& e) : entry_(e) {}

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // Each outside reference also takes a module lock, so can_unload_now answers S_FALSE while one
    // is held. The extra 1 in the result stands for the module's own reference.
    ULONG AddRef() override {
        module_lock();
        return ++held_ + 1;
    }
    ULONG Release() override {
        // A surplus Release stops here, so it can't take away a module lock that belongs to
        // another holder.
        if (held_.load() == 0) return 1;
        module_unlock();
        return --held_ + 1;
    }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // An outer object may ask for the inner IUnknown only.
        if (outer && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
        auto* object = new (std::nothrow) ToolObject(*entry_.facts, outer);
        if (!object) return E_OUTOFMEMORY;
        // The query goes to inner because an aggregated object must answer for its own IUnknown
        // here, not pass the question to the outer one. The Release after it drops the creator's
        // reference: on success the caller's remains.
        HRESULT h = object->inner.QueryInterface(iid, out);
        object->inner.Release();
        return h;
    }
    // Shares the lock count with the factory references, so a lock without its unlock keeps the
    // module loaded.
    HRESULT LockServer(BOOL lock) override {
        if (lock)
            module_lock();
        else
            module_unlock();
        return S_OK;
    }

private:
    const ClassEntry& entry_;
    std::atomic<ULONG> held_{0};
};

std::mutex g_factory_lock;
std::unique_ptr<ClassFactory> g_factories[kClassCount];

// Enters one class in the registry or takes it out. The scripts put their placeholders between
// apostrophes, so an apostrophe inside a path has to be doubled or it would end the text early.
HRESULT run_class_script(const ClassEntry& entry, bool register_mode) {
    std::string path = module_path();
    std::string module = path;
    // Applies when this code is part of the host program itself; a path of 259 characters still
    // fits, one of 260 does not.
    if (path == host_path()) {
        // The host's short form: names here have no other form, but the
        // form must still fit its buffer.
        if (path.size() >= kMaxPath) return E_OUTOFMEMORY;
    }
    const kvplat::Resource* script = kvplat::find_resource(module_resources(), "REGISTRY", entry.script);
    if (!script) return E_UNEXPECTED;
    std::vector<kvplat::Replacement> replacements{
        {"Module", double_apostrophes(module)},
        {"ModuleDir", double_apostrophes(module_dir_text(path))},
        {"ModulePathName", double_apostrophes(path)},
    };
    return kvplat::run_registry_script(script->text, replacements, register_mode);
}

}  // namespace

HRESULT get_class_object(const CLSID* clsid, const IID* iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!clsid || !iid) return E_INVALIDARG;
    for (std::size_t i = 0; i < kClassCount; ++i) {
        if (!(*kClasses[i].clsid == *clsid)) continue;
        ClassFactory* factory;
        {
            // Keeps two threads from both building the factory. The pointer stays good after the
            // lock is dropped because a filled slot is not replaced; a failed allocation leaves
            // the slot empty, and the next call tries again.
            std::lock_guard<std::mutex> hold(g_factory_lock);
            if (!g_factories[i]) {
                g_factories[i].reset(new (std::nothrow) ClassFactory(kClasses[i]));
                if (!g_factories[i]) return E_OUTOFMEMORY;
            }
            factory = g_factories[i].get();
        }
        return factory->QueryInterface(*iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT can_unload_now() { return module_locks() == 0 ? S_OK : S_FALSE; }

HRESULT register_server() {
    // Stops at the first failure and leaves the classes already entered in place; the type library
    // follows only when all scripts succeeded.
    for (const auto& entry : kClasses)
        if (HRESULT h = run_class_script(entry, true); failed(h)) return h;
    const kvplat::Resource* lib = kvplat::find_resource(module_resources(), "TYPELIB", 1);
    if (!lib) return E_UNEXPECTED;
    return kvplat::register_type_library(*static_cast<const kvplat::TypeLibrary*>(lib->object), module_path());
}

HRESULT unregister_server() {
    HRESULT first = S_OK;
    for (const auto& entry : kClasses) {
        HRESULT h = run_class_script(entry, false);
        // Goes on after a failure so that the remaining classes are still tried, and keeps the
        // first error: if compiler and archiver both fail, the compiler's code is returned.
        if (failed(h) && !failed(first)) first = h;
    }
    return first;
}

}  // namespace kvidehook

extern "C" {

__attribute__((visibility("default"))) kvplat::HRESULT DllGetClassObject(const kvplat::CLSID* clsid,
                                                                          const kvplat::IID* iid, void** out) {
    return kvidehook::get_class_object(clsid, iid, out);
}

__attribute__((visibility("default"))) kvplat::HRESULT DllCanUnloadNow() { return kvidehook::can_unload_now(); }

__attribute__((visibility("default"))) kvplat::HRESULT DllRegisterServer() { return kvidehook::register_server(); }

__attribute__((visibility("default"))) kvplat::HRESULT DllUnregisterServer() {
    return kvidehook::unregister_server();
}
}
