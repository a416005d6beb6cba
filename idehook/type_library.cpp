/*
 * Describes IBuildTool and the classes that name it as constant tables, so nothing has to be built
 * at run time. The tables nest: a member entry refers to its parameter list, the interface to the
 * member table, and the library to the interface and class tables. Each table is therefore defined
 * above the one that refers to it. The two functions at the end hand out references into this
 * data, which has static storage and never changes, so callers may keep them.
 */
#include "idehook/type_library.hpp"

#include "idehook/interfaces.hpp"
#include "idehook/tool_object.hpp"

namespace kvidehook {

namespace {

using kvplat::ClassInfo;
using kvplat::InterfaceInfo;
using kvplat::MemberInfo;
using kvplat::MemberKind;
using kvplat::ParamDir;
using kvplat::ParamInfo;
using kvplat::ParamType;

constexpr ParamInfo kBoolValue[] = {{"pVal", ParamType::Bool, ParamDir::Retval}};
// Used for the delimiter as well as the title: the delimiter travels as text, though its
// description calls it a character.
constexpr ParamInfo kTextValue[] = {{"pVal", ParamType::Text, ParamDir::Retval}};
constexpr ParamInfo kLongValue[] = {{"pVal", ParamType::Long, ParamDir::Retval}};
// One index goes in and the four results come back through out parameters; none is marked as the
// return value, unlike in the property lists above.
constexpr ParamInfo kGetBuildOptionFlag[] = {
    {"nIndex", ParamType::Long, ParamDir::In},
    {"pstrPrefix", ParamType::Text, ParamDir::Out},
    {"pstrOptionIdentifier", ParamType::Text, ParamDir::Out},
    {"pstrOptionGenericName", ParamType::Text, ParamDir::Out},
    {"pFlagType", ParamType::Short, ParamDir::Out},
};
constexpr ParamInfo kGetBuildOptionsProperty[] = {
    {"index", ParamType::Long, ParamDir::In},
    {"pBuildPropType", ParamType::Short, ParamDir::Out},
    {"pstrDescription", ParamType::Text, ParamDir::Out},
    {"pstrSetOptions", ParamType::Text, ParamDir::Out},
    {"pstrClrOptions", ParamType::Text, ParamDir::Out},
    {"pnSize", ParamType::Long, ParamDir::Out},
};
constexpr ParamInfo kGetBuildToolInputFileExtensions[] = {
    {"pstrInputFileExtensions", ParamType::Text, ParamDir::Out},
    {"pstrInputFileDescription", ParamType::Text, ParamDir::Out},
};
constexpr ParamInfo kParseToolOutput[] = {
    {"singleLineOfBuildToolOutput", ParamType::Text, ParamDir::In},
    {"pErrorOrWarningFlag", ParamType::Long, ParamDir::Out},
    {"pLineNumber", ParamType::Long, ParamDir::Out},
    {"pstrFileName", ParamType::Text, ParamDir::Out},
};
constexpr ParamInfo kGetCommandLineString[] = {
    {"strWorkingDirectory", ParamType::Text, ParamDir::In},
    {"strInputFileName", ParamType::Text, ParamDir::In},
    {"strBuildOptions", ParamType::Text, ParamDir::In},
    {"pstrCommandToLaunchTool", ParamType::Text, ParamDir::Out},
    {"pstrOutputFileFullName", ParamType::Text, ParamDir::Out},
};
// A property that takes an argument: the processor goes in first and the return value comes last,
// as COM requires of a retval parameter.
constexpr ParamInfo kDefaultOptions[] = {
    {"processorType", ParamType::Long, ParamDir::In},
    {"pVal", ParamType::Text, ParamDir::Retval},
};

// Entries are numbered 1 to 12 without a gap and in table order, so the entry at index i has
// number i + 1; DefaultOptions, at index 11, is 12.
constexpr MemberInfo kMembers[] = {
    {1, "CompressOption", MemberKind::PropertyGet, kBoolValue,
     "Boolean flag that indicates whether or not build options are allowed to be combined by a common prefix"},
    {2, "CaseSensitive", MemberKind::PropertyGet, kBoolValue,
     "Boolean flag that indicates whether or not build options are case sensitive"},
    {3, "BuildOptionDelimiterChar", MemberKind::PropertyGet, kTextValue, "Character used to delimit build options"},
    {4, "MaxOptionStringLen", MemberKind::PropertyGet, kLongValue, "Maximum length of any build option string"},
    {5, "BuildOptionFlagCount", MemberKind::PropertyGet, kLongValue,
     "Number of build option flags supported by this build tool"},
    {6, "GetBuildOptionFlag", MemberKind::Method, kGetBuildOptionFlag,
     "Get each build option flag supported by this build tool"},
    {7, "GetBuildOptionsProperty", MemberKind::Method, kGetBuildOptionsProperty,
     "Get information for the GUI object to be created in the build options property page for this build tool"},
    {8, "BuildToolTitle", MemberKind::PropertyGet, kTextValue, "Title to display in the property page for this build tool"},
    {9, "GetBuildToolInputFileExtensions", MemberKind::Method, kGetBuildToolInputFileExtensions,
     "Get the list of input file extensions that identify files that this tool build to generate its output file"},
    {10, "ParseToolOutput", MemberKind::Method, kParseToolOutput,
     "method is used to count the number of errors and warning messages in the build tools output"},
    {11, "GetCommandLineString", MemberKind::Method, kGetCommandLineString,
     "Get the command string to use to launch this tool in a command shell"},
    {12, "DefaultOptions", MemberKind::PropertyGet, kDefaultOptions,
     "Default build options, for a particular target processor"},
};

// IBuildTool has to stay first, because build_tool_interface() takes it by position and not by
// name.
constexpr InterfaceInfo kInterfaces[] = {
    {"IBuildTool", IID_IBuildTool, "IBuildTool Interface", true, "IDispatch", kMembers},
};

// Each class gives its interface as text that matches the name in kInterfaces; the compiler
// doesn't check this, so a rename has to be made in both tables.
constexpr ClassInfo kClasses[] = {
    {"QhoCompiler", CLSID_Compiler, "KvidehookCompiler Class", true, "IBuildTool"},
    {"QhoAssembler", CLSID_Assembler, "KvidehookAssembler Class", true, "IBuildTool"},
    {"QhoLinker", CLSID_Linker, "KvidehookLinker Class", true, "IBuildTool"},
    {"QhoArchiver", CLSID_Archiver, "KvidehookArchiver Class", true, "IBuildTool"},
};

// The 2 and 0 agree with the 2.0 in the description, so they change together. stdole is the
// standard OLE library, which defines the IDispatch that IBuildTool derives from.
constexpr kvplat::TypeLibrary kLibrary{
    "QHOLib", LIBID_QHOLib, 2, 0, "Kvidehook 2.0 Type Library", "stdole", kInterfaces, kClasses,
};

}  // namespace

const kvplat::TypeLibrary& type_library() { return kLibrary; }
const kvplat::InterfaceInfo& build_tool_interface() { return kInterfaces[0]; }

}  // namespace kvidehook
