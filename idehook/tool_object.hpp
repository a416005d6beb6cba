// The build-tool objects. Every object has the IDE's interface
// IBuildToolCustom; the archiver's also answers the automation interface
// IBuildTool (with IDispatch), which sits at the object's start, the
// IBuildToolCustom part behind it. Each object is reference-counted and can
// be aggregated: its own IUnknown is the inner one, and every interface
// passes reference counting and queries to the controlling IUnknown.
#pragma once

#include <atomic>
#include <span>
#include <string>

#include "idehook/interfaces.hpp"
#include "idehook/platform/typelib.hpp"
#include "idehook/tool_tables.hpp"

namespace kvidehook {

enum class ToolKind { Compiler, Linker, Archiver };

// What a tool class answers. Empty tables are tables not built yet: the
// slots that read them answer E_NOTIMPL.
struct ToolFacts {
    ToolKind kind;
    const char* title;
    VARIANT_BOOL compress_and_case;  // slots 3 and 4
    LONG category;
    LONG help_context;
    bool c_comments;  // "/*", "*/", "//" rather than three empty texts
    LONG configuration_count;
    bool automation;  // answers IBuildTool and IDispatch
    std::span<const OptionRow> options;
    std::span<const PageRow> pages;
    std::span<const InputKindRow> input_kinds;
    std::span<const ScanRow> classify;
};

extern const ToolFacts kCompilerFacts;
extern const ToolFacts kLinkerFacts;
extern const ToolFacts kArchiverFacts;

// Objects and locks of the module that are alive; the module can be
// unloaded when this is zero.
void module_lock();
void module_unlock();
long module_locks();

class ToolObject;

class AutomationPart final : public IBuildTool {
public:
    explicit AutomationPart(ToolObject* self) : self_(self) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, void** info) override;
    HRESULT GetIDsOfNames(const IID& iid, OLECHAR** names, std::uint32_t count, LCID lcid, DISPID* ids) override;
    HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t* arg_error) override;
    HRESULT get_CompressOption(VARIANT_BOOL* value) override;
    HRESULT get_CaseSensitive(VARIANT_BOOL* value) override;
    HRESULT get_BuildOptionDelimiterChar(BSTR* value) override;
    HRESULT get_MaxOptionStringLen(LONG* value) override;
    HRESULT get_BuildOptionFlagCount(LONG* value) override;
    HRESULT GetBuildOptionFlag(LONG index, BSTR* prefix, BSTR* identifier, BSTR* generic_name,
                               SHORT* flag_type) override;
    HRESULT GetBuildOptionsProperty(LONG index, SHORT* type, BSTR* description, BSTR* set_options,
                                    BSTR* clear_options, LONG* size) override;
    HRESULT get_BuildToolTitle(BSTR* value) override;
    HRESULT GetBuildToolInputFileExtensions(BSTR* extensions, BSTR* description) override;
    HRESULT ParseToolOutput(BSTR line, LONG* kind, LONG* line_number, BSTR* file_name) override;
    HRESULT GetCommandLineString(BSTR working_directory, BSTR input_file, BSTR options, BSTR* command,
                                 BSTR* output_file) override;
    HRESULT get_DefaultOptions(LONG processor_type, BSTR* value) override;

private:
    HRESULT call(const kvplat::MemberInfo& m, VARIANT** args, VARIANT* retval);
    ToolObject* self_;
};

class CustomPart final : public IBuildToolCustom {
public:
    explicit CustomPart(ToolObject* self) : self_(self) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CompressOption(VARIANT_BOOL* value) override;
    HRESULT CaseSensitive(VARIANT_BOOL* value) override;
    HRESULT BuildOptionDelimiterChar(BSTR* value) override;
    HRESULT MaxOptionStringLen(LONG* value) override;
    HRESULT BuildOptionFlagCount(LONG* value) override;
    HRESULT GetBuildOptionFlag(LONG index, BSTR* prefix, BSTR* identifier, BSTR* generic_name, SHORT* flag_type,
                               LONG* scope, LONG* flags, VARIANT* default_value, VARIANT* min, VARIANT* max,
                               BSTR* open_quote, BSTR* close_quote) override;
    HRESULT GetSpecialOption(LONG index, BSTR* option) override;
    HRESULT GetBuildOptionsProperty(LONG index, SHORT* type, BSTR* description, BSTR* set_options,
                                    BSTR* clear_options, LONG* size, BSTR* text_a, BSTR* text_b, LONG* number_a,
                                    LONG* scope, VARIANT* range_low, VARIANT* range_high) override;
    HRESULT GetHelpFile(BSTR* path, LONG* context) override;
    HRESULT BuildToolTitle(BSTR* title) override;
    HRESULT GetToolCategory(LONG* category) override;
    HRESULT GetInputFileKind(LONG index, BSTR* patterns, BSTR* description, BSTR* category,
                             BSTR* extension_option) override;
    HRESULT GetCommentDelimiters(LONG unused1, LONG unused2, BSTR* block_start, BSTR* block_end,
                                 BSTR* line_start) override;
    HRESULT ParseToolOutput(BSTR line, LONG* kind, LONG* line_number, BSTR* file_name, BSTR* extra,
                            LONG* extra_number) override;
    HRESULT GetCommandLineString(BSTR working_directory, VARIANT input_files, BSTR* options, VARIANT second_files,
                                 SHORT* short_out, LONG* long_out, BSTR* command, BSTR* second_command,
                                 VARIANT* run_list, BSTR* output_files) override;
    HRESULT GetExtraText(BSTR* text) override;
    HRESULT GetConfigurationCount(VARIANT family, LONG* count) override;
    HRESULT GetConfiguration(VARIANT family, LONG index, BSTR* name, BSTR* description, BSTR* options) override;
    HRESULT NeedsConversion(LONG first, LONG second, VARIANT_BOOL* needed) override;
    HRESULT GetConversionInfo(LONG first, LONG second, LONG unused1, LONG unused2, LONG unused3, LONG unused4,
                              BSTR file_name, LONG* kind, BSTR* unused_text, BSTR* new_tool, VARIANT_BOOL* flag1,
                              VARIANT_BOOL* flag2, BSTR* delimiter, BSTR* table_name, LONG* row_count) override;
    HRESULT GetConversionOptionFlag(BSTR table_name, LONG index, BSTR* prefix, BSTR* identifier, BSTR* generic_name,
                                    SHORT* flag_type, LONG* scope, LONG* flags, VARIANT* default_value, VARIANT* min,
                                    VARIANT* max, BSTR* open_quote, BSTR* close_quote, LONG* target) override;

private:
    const ToolFacts& facts() const;
    // The linker's configuration-tool mode, decided afresh by each call.
    bool tool_mode() const;
    HRESULT build_command_line(const VARIANT& input_files, BSTR* options, const VARIANT& second_files,
                               SHORT* short_out, LONG* long_out, BSTR* command, BSTR* second_command,
                               VARIANT* run_list, BSTR* output_files);
    std::span<const OptionRow> options(bool tool) const;
    std::span<const PageRow> pages(bool tool) const;
    ToolObject* self_;
};

class InnerUnknown final : public IUnknown {
public:
    explicit InnerUnknown(ToolObject* self) : self_(self) {}
    HRESULT QueryInterface(const IID& iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

private:
    ToolObject* self_;
};

class ToolObject {
public:
    // The object starts with one reference, held through `inner`.
    ToolObject(const ToolFacts& facts, IUnknown* outer);
    ~ToolObject();
    ToolObject(const ToolObject&) = delete;
    ToolObject& operator=(const ToolObject&) = delete;

    AutomationPart automation;  // first: the object's start
    CustomPart custom;
    InnerUnknown inner;
    IUnknown* controlling;  // the outer object, or `inner`
    std::atomic<ULONG> refs{1};
    const ToolFacts& facts;
    // The linker's registry key of the configuration tool, built once.
    std::string sectrix_key;
};

// The type library the module carries and its IBuildTool entry.
const kvplat::InterfaceInfo& build_tool_interface();

}  // namespace kvidehook
