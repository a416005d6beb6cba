/*
 * Holds the module's resources as a constant table: registry scripts, type library, name string
 * and version data. Registration finds a row by type and number, then either fills the paths into
 * a script and runs it, or uses the object the row points to. Text rows carry a null object and
 * object rows an empty text, so the reader must know from the type which one to use.
 */
#include "idehook/module_resources.hpp"

#include "idehook/type_library.hpp"

namespace kvidehook {

namespace {

// The Windows language number of U.S. English. The lookups made for registration pass only type
// and number, so those two have to tell the rows apart.
constexpr int kEnglish = 1033;

// NoRemove keys are shared with other entries, so unregistering leaves them. ForceRemove clears a
// key with its old contents before it is written again. The ProgID keys have neither word and go
// when the class is unregistered. The class id stands here four times and must match the one
// kClasses pairs with this script.
constexpr const char kCompilerScript[] = R"(HKLM
{
    NoRemove SOFTWARE
    {
        NoRemove Korvane
        {
            NoRemove '%ModuleDir%'
            {
                NoRemove VRXQ47XX
                {
                    NoRemove 'Build Tools'
                    {
                        NoRemove Compiler = s 'Korvane Q47xx Compiler'
                        {
                            ForceRemove BT_CLSID
                            {
                                val CLSID = s '{15038DAD-D6D8-11D2-A809-0000861897E5}'
                                val InstallPath = s '%ModulePathName%'
                            }
                        }
                    }
                }
            }
        }
    }
}
HKCR
{
    KvidehookCompiler.KvidehookCompiler.2 = s 'KvidehookCompiler Class'
    {
        CLSID = s '{15038DAD-D6D8-11D2-A809-0000861897E5}'
    }
    KvidehookCompiler.KvidehookCompiler = s 'KvidehookCompiler Class'
    {
        CLSID = s '{15038DAD-D6D8-11D2-A809-0000861897E5}'
        CurVer = s 'KvidehookCompiler.KvidehookCompiler.2'
    }
    NoRemove CLSID
    {
        ForceRemove '{15038DAD-D6D8-11D2-A809-0000861897E5}' = s 'KvidehookCompiler Class'
        {
            ProgID = s 'KvidehookCompiler.KvidehookCompiler.2'
            VersionIndependentProgID = s 'KvidehookCompiler.KvidehookCompiler'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

// Shares the branch down to Build Tools with the other two scripts and adds its own Linker key.
// '%ModuleDir%' has to stay a single key name, which is why module_dir_text replaces the
// separators by '|'; a backslash would split it into nested keys.
constexpr const char kLinkerScript[] = R"(HKLM
{
    NoRemove SOFTWARE
    {
        NoRemove Korvane
        {
            NoRemove '%ModuleDir%'
            {
                NoRemove VRXQ47XX
                {
                    NoRemove 'Build Tools'
                    {
                        NoRemove Linker = s 'Korvane Q47xx Linker'
                        {
                            ForceRemove BT_CLSID
                            {
                                val CLSID = s '{15038DAB-D6D8-11D2-A809-0000861897E5}'
                                val InstallPath = s '%ModulePathName%'
                            }
                        }
                    }
                }
            }
        }
    }
}
HKCR
{
    KvidehookLinker.KvidehookLinker.2 = s 'KvidehookLinker Class'
    {
        CLSID = s '{15038DAB-D6D8-11D2-A809-0000861897E5}'
    }
    KvidehookLinker.KvidehookLinker = s 'KvidehookLinker Class'
    {
        CLSID = s '{15038DAB-D6D8-11D2-A809-0000861897E5}'
        CurVer = s 'KvidehookLinker.KvidehookLinker.2'
    }
    NoRemove CLSID
    {
        ForceRemove '{15038DAB-D6D8-11D2-A809-0000861897E5}' = s 'KvidehookLinker Class'
        {
            ProgID = s 'KvidehookLinker.KvidehookLinker.2'
            VersionIndependentProgID = s 'KvidehookLinker.KvidehookLinker'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

// As in the other scripts, the Apartment model makes COM create and call the object on a
// single-threaded apartment's thread. Another value would let calls arrive on other threads.
constexpr const char kArchiverScript[] = R"(HKLM
{
    NoRemove SOFTWARE
    {
        NoRemove Korvane
        {
            NoRemove '%ModuleDir%'
            {
                NoRemove VRXQ47XX
                {
                    NoRemove 'Build Tools'
                    {
                        NoRemove Archiver = s 'Korvane Q47xx Archiver'
                        {
                            ForceRemove BT_CLSID
                            {
                                val CLSID = s '{15038DAE-D6D8-11D2-A809-0000861897E5}'
                                val InstallPath = s '%ModulePathName%'
                            }
                        }
                    }
                }
            }
        }
    }
}
HKCR
{
    KvidehookArchiver.KvidehookArchiver.2 = s 'KvidehookArchiver Class'
    {
        CLSID = s '{15038DAE-D6D8-11D2-A809-0000861897E5}'
    }
    KvidehookArchiver.KvidehookArchiver = s 'KvidehookArchiver Class'
    {
        CLSID = s '{15038DAE-D6D8-11D2-A809-0000861897E5}'
        CurVer = s 'KvidehookArchiver.KvidehookArchiver.2'
    }
    NoRemove CLSID
    {
        ForceRemove '{15038DAE-D6D8-11D2-A809-0000861897E5}' = s 'KvidehookArchiver Class'
        {
            ProgID = s 'KvidehookArchiver.KvidehookArchiver.2'
            VersionIndependentProgID = s 'KvidehookArchiver.KvidehookArchiver'
            ForceRemove Programmable
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

constexpr VersionData kVersion{{2, 4, 0, 15}, "KVIDEHOOK.DLL"};

// The numbers 102, 104 and 201 are the ones kClasses names. register_server casts the TYPELIB
// object from an untyped pointer, so that row has to point to a TypeLibrary, one that lives as
// long as this table.
const kvplat::Resource kResources[] = {
    {"REGISTRY", 102, kEnglish, kCompilerScript, nullptr},
    {"REGISTRY", 104, kEnglish, kLinkerScript, nullptr},
    {"REGISTRY", 201, kEnglish, kArchiverScript, nullptr},
    {"TYPELIB", 1, kEnglish, {}, &type_library()},
    {"STRING", 100, kEnglish, "Kvidehook", nullptr},
    {"VERSION", 1, kEnglish, {}, &kVersion},
};

}  // namespace

// The span only refers to the table, which lives as long as the module; the caller owns nothing.
std::span<const kvplat::Resource> module_resources() { return kResources; }

}  // namespace kvidehook
