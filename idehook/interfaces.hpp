// The plug-in's interfaces and identifiers. The declaration order of the
// operations is their slot order; the IDE calls them through the table of
// entry points.
#pragma once

#include "idehook/platform/com.hpp"

namespace kvidehook {

using namespace kvplat;

// The class and library identifiers here differ in the last byte of their first field alone.
// kvhookhost keeps its own copies of the class and interface identifiers, so a changed value has
// to be changed there too.
inline constexpr CLSID CLSID_Compiler{0x15038DAD, 0xD6D8, 0x11D2, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
inline constexpr CLSID CLSID_Assembler{0x15038DAC, 0xD6D8, 0x11D2, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
inline constexpr CLSID CLSID_Linker{0x15038DAB, 0xD6D8, 0x11D2, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
inline constexpr CLSID CLSID_Archiver{0x15038DAE, 0xD6D8, 0x11D2, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
inline constexpr GUID LIBID_QHOLib{0x15038DAA, 0xD6D8, 0x11D2, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
inline constexpr IID IID_IBuildTool{0x26E01E92, 0xE425, 0x11D1, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
inline constexpr IID IID_IBuildToolCustom{0x7BA445A6, 0x4083, 0x11D4, {0x8B, 0x4A, 0x00, 0x10, 0x5A, 0x19, 0xBA, 0x8C}};

// The IDE's interface to every build tool: slots 3 to 23.
class IBuildToolCustom : public IUnknown {
public:
    // Slots 0 to 2 belong to IUnknown, so this is slot 3. A new, removed or moved virtual function
    // shifts every slot after it, and a virtual destructor would take slots as well. CustomVtbl in
    // kvhookhost lists the same order by hand.
    virtual HRESULT CompressOption(VARIANT_BOOL* value) = 0;
    virtual HRESULT CaseSensitive(VARIANT_BOOL* value) = 0;
    virtual HRESULT BuildOptionDelimiterChar(BSTR* value) = 0;
    virtual HRESULT MaxOptionStringLen(LONG* value) = 0;
    virtual HRESULT BuildOptionFlagCount(LONG* value) = 0;
    // Results come back through pointers, and the HRESULT tells success. The caller frees the
    // texts with SysFreeString and clears the variants, so what is stored there must be a real
    // BSTR, null, or a valid VARIANT.
    virtual HRESULT GetBuildOptionFlag(LONG index, BSTR* prefix, BSTR* identifier, BSTR* generic_name,
                                       SHORT* flag_type, LONG* scope, LONG* flags, VARIANT* default_value,
                                       VARIANT* min, VARIANT* max, BSTR* open_quote, BSTR* close_quote) = 0;
    // The option text goes in as well as out: the host can place its own text there before the
    // call and prints what it finds afterwards.
    virtual HRESULT GetSpecialOption(LONG index, BSTR* option) = 0;
    // There is no call for the number of entries. The host counts the index up from 0 and stops at
    // type 0 or at a failure.
    virtual HRESULT GetBuildOptionsProperty(LONG index, SHORT* type, BSTR* description, BSTR* set_options,
                                            BSTR* clear_options, LONG* size, BSTR* text_a, BSTR* text_b,
                                            LONG* number_a, LONG* scope, VARIANT* range_low,
                                            VARIANT* range_high) = 0;
    virtual HRESULT GetHelpFile(BSTR* path, LONG* context) = 0;
    virtual HRESULT BuildToolTitle(BSTR* title) = 0;
    virtual HRESULT GetToolCategory(LONG* category) = 0;
    virtual HRESULT GetInputFileKind(LONG index, BSTR* patterns, BSTR* description, BSTR* category,
                                     BSTR* extension_option) = 0;
    virtual HRESULT GetCommentDelimiters(LONG unused1, LONG unused2, BSTR* block_start, BSTR* block_end,
                                         BSTR* line_start) = 0;
    virtual HRESULT ParseToolOutput(BSTR line, LONG* kind, LONG* line_number, BSTR* file_name, BSTR* extra,
                                    LONG* extra_number) = 0;
    // Slot 17. The options go in and can come back changed, while both file lists are passed by
    // value and remain the caller's to clear.
    virtual HRESULT GetCommandLineString(BSTR working_directory, VARIANT input_files, BSTR* options,
                                         VARIANT second_files, SHORT* short_out, LONG* long_out, BSTR* command,
                                         BSTR* second_command, VARIANT* run_list, BSTR* output_files) = 0;
    virtual HRESULT GetExtraText(BSTR* text) = 0;
    // The family is a VARIANT so that it can be left out: the host passes an empty one here, and
    // for GetConfiguration an empty one or a text.
    virtual HRESULT GetConfigurationCount(VARIANT family, LONG* count) = 0;
    virtual HRESULT GetConfiguration(VARIANT family, LONG index, BSTR* name, BSTR* description,
                                     BSTR* options) = 0;
    virtual HRESULT NeedsConversion(LONG first, LONG second, VARIANT_BOOL* needed) = 0;
    // The table name returned here is what GetConversionOptionFlag takes as its first argument.
    virtual HRESULT GetConversionInfo(LONG first, LONG second, LONG unused1, LONG unused2, LONG unused3,
                                      LONG unused4, BSTR file_name, LONG* kind, BSTR* unused_text,
                                      BSTR* new_tool, VARIANT_BOOL* flag1, VARIANT_BOOL* flag2, BSTR* delimiter,
                                      BSTR* table_name, LONG* row_count) = 0;
    // A caller can walk a table without knowing its length: the host raises the index from 0 until
    // target comes back as -1.
    virtual HRESULT GetConversionOptionFlag(BSTR table_name, LONG index, BSTR* prefix, BSTR* identifier,
                                            BSTR* generic_name, SHORT* flag_type, LONG* scope, LONG* flags,
                                            VARIANT* default_value, VARIANT* min, VARIANT* max, BSTR* open_quote,
                                            BSTR* close_quote, LONG* target) = 0;
};

// The automation interface of the archiver: IDispatch, then its members.
class IBuildTool : public IDispatch {
public:
    // IUnknown and IDispatch take slots 0 to 6, so this is slot 7 and get_DefaultOptions is slot
    // 18. BuildToolVtbl in kvhookhost has to follow any change of order.
    virtual HRESULT get_CompressOption(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_CaseSensitive(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_BuildOptionDelimiterChar(BSTR* value) = 0;
    virtual HRESULT get_MaxOptionStringLen(LONG* value) = 0;
    virtual HRESULT get_BuildOptionFlagCount(LONG* value) = 0;
    // This has the same name as the operation of IBuildToolCustom but a shorter argument list,
    // ending at flag_type. The two are not interchangeable.
    virtual HRESULT GetBuildOptionFlag(LONG index, BSTR* prefix, BSTR* identifier, BSTR* generic_name,
                                       SHORT* flag_type) = 0;
    virtual HRESULT GetBuildOptionsProperty(LONG index, SHORT* type, BSTR* description, BSTR* set_options,
                                            BSTR* clear_options, LONG* size) = 0;
    virtual HRESULT get_BuildToolTitle(BSTR* value) = 0;
    virtual HRESULT GetBuildToolInputFileExtensions(BSTR* extensions, BSTR* description) = 0;
    virtual HRESULT ParseToolOutput(BSTR line, LONG* kind, LONG* line_number, BSTR* file_name) = 0;
    // Unlike slot 17 of IBuildToolCustom, this takes one input file, and its options are a plain
    // input with no way to hand back a new text.
    virtual HRESULT GetCommandLineString(BSTR working_directory, BSTR input_file, BSTR options, BSTR* command,
                                         BSTR* output_file) = 0;
    virtual HRESULT get_DefaultOptions(LONG processor_type, BSTR* value) = 0;
};

}  // namespace kvidehook
