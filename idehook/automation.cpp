// The archiver's automation interface: each IBuildTool member forwards to
// the same object's IBuildToolCustom, and IDispatch maps names and calls
// onto the members from the type library's description of them.
#include <string>
#include <vector>

#include "idehook/tool_object.hpp"

namespace kvidehook {

namespace {

// Releases what a forwarder received into locals.
struct Locals {
    // Both lists hold addresses of the forwarder's locals, so a Locals is declared after them: it
    // is then destroyed first, while they still exist. Each entry must be initialized (null text
    // or VariantInit) before any return, as the destructor frees whatever it finds.
    std::vector<BSTR*> texts;
    std::vector<VARIANT*> variants;
    ~Locals() {
        for (BSTR* t : texts) SysFreeString(*t);
        for (VARIANT* v : variants) VariantClear(v);
    }
};

constexpr std::uint32_t kFamilyField = 320;  // bits 22-31 of a processor type
constexpr std::uint32_t kFamilyKind = 6;     // bits 14-17

}  // namespace

// Identity and lifetime belong to the controlling object: these three calls keep no count here, so
// a client that asks this part for an interface gets the same answer as from the whole.
HRESULT AutomationPart::QueryInterface(const IID& iid, void** out) {
    return self_->controlling->QueryInterface(iid, out);
}
ULONG AutomationPart::AddRef() { return self_->controlling->AddRef(); }
ULONG AutomationPart::Release() { return self_->controlling->Release(); }

HRESULT AutomationPart::get_CompressOption(VARIANT_BOOL* value) { return self_->custom.CompressOption(value); }
HRESULT AutomationPart::get_CaseSensitive(VARIANT_BOOL* value) { return self_->custom.CaseSensitive(value); }
HRESULT AutomationPart::get_BuildOptionDelimiterChar(BSTR* value) {
    return self_->custom.BuildOptionDelimiterChar(value);
}
HRESULT AutomationPart::get_MaxOptionStringLen(LONG* value) { return self_->custom.MaxOptionStringLen(value); }
HRESULT AutomationPart::get_BuildOptionFlagCount(LONG* value) { return self_->custom.BuildOptionFlagCount(value); }
HRESULT AutomationPart::get_BuildToolTitle(BSTR* value) { return self_->custom.BuildToolTitle(value); }

// The custom call reports more than this interface has room for. The extra values land in locals
// and are freed by the guard after the return value is computed; the caller's pointers are passed
// straight through.
HRESULT AutomationPart::GetBuildOptionFlag(LONG index, BSTR* prefix, BSTR* identifier, BSTR* generic_name,
                                           SHORT* flag_type) {
    LONG scope = 0, flags = 0;
    VARIANT def, min, max;
    VariantInit(&def);
    VariantInit(&min);
    VariantInit(&max);
    BSTR open_quote = nullptr, close_quote = nullptr;
    Locals locals{{&open_quote, &close_quote}, {&def, &min, &max}};
    return self_->custom.GetBuildOptionFlag(index, prefix, identifier, generic_name, flag_type, &scope, &flags, &def,
                                            &min, &max, &open_quote, &close_quote);
}

HRESULT AutomationPart::GetBuildOptionsProperty(LONG index, SHORT* type, BSTR* description, BSTR* set_options,
                                                BSTR* clear_options, LONG* size) {
    BSTR text_a = nullptr, text_b = nullptr;
    LONG number_a = 0, scope = 0;
    VARIANT low, high;
    VariantInit(&low);
    VariantInit(&high);
    Locals locals{{&text_a, &text_b}, {&low, &high}};
    return self_->custom.GetBuildOptionsProperty(index, type, description, set_options, clear_options, size, &text_a,
                                                 &text_b, &number_a, &scope, &low, &high);
}

HRESULT AutomationPart::GetBuildToolInputFileExtensions(BSTR* extensions, BSTR* description) {
    BSTR category = nullptr, extension_option = nullptr;
    Locals locals{{&category, &extension_option}, {}};
    // Index 0 asks for the first input kind; further kinds cannot be reached through this member.
    return self_->custom.GetInputFileKind(0, extensions, description, &category, &extension_option);
}

HRESULT AutomationPart::ParseToolOutput(BSTR line, LONG* kind, LONG* line_number, BSTR* file_name) {
    BSTR extra = nullptr;
    LONG extra_number = 0;
    Locals locals{{&extra}, {}};
    return self_->custom.ParseToolOutput(line, kind, line_number, file_name, &extra, &extra_number);
}

HRESULT AutomationPart::GetCommandLineString(BSTR working_directory, BSTR input_file, BSTR options, BSTR* command,
                                             BSTR* output_file) {
    // The one input file becomes a one-element list; the options go by
    // reference to a copy, so that the caller's text stays the caller's.
    VARIANT files, second, runs;
    VariantInit(&files);
    VariantInit(&second);
    VariantInit(&runs);
    BSTR options_copy = SysAllocStringLen(options, SysStringLen(options));
    BSTR second_command = nullptr;
    // second stays empty and is passed by value, so it needs no release. files is listed while
    // still empty; the guard takes over the array once vt and parray are set below.
    Locals locals{{&options_copy, &second_command}, {&files, &runs}};
    SAFEARRAY* list = SafeArrayCreateVector(VT_BSTR, 0, 1);
    if (!list || !options_copy) {
        // The array is not in files yet, so the guard would miss it.
        SafeArrayDestroy(list);
        return E_OUTOFMEMORY;
    }
    files.vt = VT_ARRAY | VT_BSTR;
    files.parray = list;
    BSTR* element = safe_array_text(list, 0);
    *element = SysAllocStringLen(input_file, SysStringLen(input_file));
    // From here on clearing files releases the array with its element, so a plain return is
    // enough.
    if (!*element) return E_OUTOFMEMORY;
    SHORT short_out = 0;
    LONG long_out = 0;
    return self_->custom.GetCommandLineString(working_directory, files, &options_copy, second, &short_out, &long_out,
                                              command, &second_command, &runs, output_file);
}

HRESULT AutomationPart::get_DefaultOptions(LONG processor_type, BSTR* value) {
    auto bits = static_cast<std::uint32_t>(processor_type);
    // For example 0x50018000 passes: shifted right by 22 it gives 320, and bits 14-17 give 6. The
    // low 14 bits and bits 18-21 do not matter.
    bool family = (bits >> 22) == kFamilyField && ((bits >> 14) & 0xF) == kFamilyKind;
    VARIANT family_text;
    VariantInit(&family_text);
    BSTR name = nullptr, description = nullptr;
    Locals locals{{&name, &description}, {&family_text}};
    // The type is set only after the allocation is known to have worked; until then the guard sees
    // an empty variant.
    family_text.bstrVal = to_bstr(family ? "VRXQ9XXX" : "");
    if (!family_text.bstrVal) return E_OUTOFMEMORY;
    family_text.vt = VT_BSTR;
    // Configuration 0 supplies the options; its name and description are dropped.
    return self_->custom.GetConfiguration(family_text, 0, &name, &description, value);
}

// ---- IDispatch ------------------------------------------------------------

HRESULT AutomationPart::GetTypeInfoCount(std::uint32_t* count) {
    if (!count) return E_POINTER;
    *count = 0;  // no type information is handed out
    return S_OK;
}

HRESULT AutomationPart::GetTypeInfo(std::uint32_t, LCID, void** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    return DISP_E_BADINDEX;
}

// The first name selects the member; the others are looked up among its parameters, whose position
// becomes the id. Each slot of ids gets a value even when its name is unknown, so one bad
// parameter name fails the call without hiding the ids found for the others.
HRESULT AutomationPart::GetIDsOfNames(const IID& iid, OLECHAR** names, std::uint32_t count, LCID, DISPID* ids) {
    if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (!names || !ids) return E_POINTER;
    const MemberInfo* member = names[0] ? find_member(build_tool_interface(), from_bstr(names[0])) : nullptr;
    HRESULT result = S_OK;
    ids[0] = member ? member->id : DISPID_UNKNOWN;
    if (!member) result = DISP_E_UNKNOWNNAME;
    for (std::uint32_t i = 1; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        if (member && names[i]) {
            std::string name = from_bstr(names[i]);
            for (std::size_t p = 0; p < member->params.size(); ++p)
                if (equal_nocase(member->params[p].name, name)) ids[i] = static_cast<DISPID>(p);
        }
        if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
}

namespace {

// Whether an argument can carry a parameter: ins by value or by
// reference, outs only by reference to the exact type.
bool fits(const VARIANT& v, const ParamInfo& p) {
    VARTYPE base = v.vt & ~VT_BYREF;
    bool byref = (v.vt & VT_BYREF) != 0;
    // A null reference is refused here, since in_long, in_text and call follow these pointers
    // without looking.
    if (byref && !v.byref) return false;
    if (p.dir == ParamDir::In) {
        if (p.type == ParamType::Text) return base == VT_BSTR;
        // Numbers go in as either width; in_long widens a 16-bit one.
        return base == VT_I4 || base == VT_I2;
    }
    // Outs are not converted: the callee writes through the pointer, so the width must be exact. A
    // parameter type other than Text, Short or Bool is taken as a 32-bit number.
    VARTYPE want = p.type == ParamType::Text    ? VT_BSTR
                   : p.type == ParamType::Short ? VT_I2
                   : p.type == ParamType::Bool  ? VT_BOOL
                                                : VT_I4;
    return byref && base == want;
}

LONG in_long(const VARIANT& v) {
    bool byref = (v.vt & VT_BYREF) != 0;
    if ((v.vt & ~VT_BYREF) == VT_I2) return byref ? *v.piVal : v.iVal;
    return byref ? *v.plVal : v.lVal;
}

BSTR in_text(const VARIANT& v) { return (v.vt & VT_BYREF) ? *v.pbstrVal : v.bstrVal; }

}  // namespace

HRESULT AutomationPart::Invoke(DISPID id, const IID& iid, LCID, std::uint16_t flags, DISPPARAMS* params,
                               VARIANT* result, EXCEPINFO*, std::uint32_t* arg_error) {
    if (!(iid == IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    const MemberInfo* m = find_member(build_tool_interface(), id);
    if (!m) return DISP_E_MEMBERNOTFOUND;
    std::uint16_t wanted = m->kind == MemberKind::PropertyGet ? DISPATCH_PROPERTYGET : DISPATCH_METHOD;
    // flags is a bit set, so a caller may ask for a method and a property at once; the bit for
    // this member's kind has to be there.
    if (!(flags & wanted)) return DISP_E_MEMBERNOTFOUND;
    if (!params) return E_INVALIDARG;
    if (params->cNamedArgs) return DISP_E_NONAMEDARGS;
    // A return value travels in result, not in the argument list, so it is left out of the count.
    std::vector<const ParamInfo*> declared;
    for (const auto& p : m->params)
        if (p.dir != ParamDir::Retval) declared.push_back(&p);
    if (params->cArgs != declared.size()) return DISP_E_BADPARAMCOUNT;
    if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
    // Arguments arrive last one first.
    std::vector<VARIANT*> args(declared.size());
    for (std::size_t i = 0; i < declared.size(); ++i) {
        // With three arguments, declared parameter 0 is rgvarg[2] and parameter 2 is rgvarg[0].
        std::uint32_t at = params->cArgs - 1 - static_cast<std::uint32_t>(i);
        args[i] = &params->rgvarg[at];
        if (!fits(*args[i], *declared[i])) {
            // The reported position is the one in rgvarg, not the declared one.
            if (arg_error) *arg_error = at;
            return DISP_E_TYPEMISMATCH;
        }
    }
    VARIANT retval;
    VariantInit(&retval);
    HRESULT h = call(*m, args.data(), &retval);
    if (result && !failed(h)) {
        // The plain copy below hands a returned text over to the caller, so retval is not cleared
        // on this path. On failure, or when no result is wanted, it is freed here instead.
        VariantClear(result);
        *result = retval;
    } else {
        VariantClear(&retval);
    }
    return h;
}

// Relies on Invoke: a holds the declared arguments in declared order, with count and types already
// checked, so the union members below are read without a test. The ids are those of the type
// library's description, and a parameter change there needs the same change here.
HRESULT AutomationPart::call(const MemberInfo& m, VARIANT** a, VARIANT* retval) {
    // Stays for an id that the description has but the switch does not.
    HRESULT h = E_UNEXPECTED;
    switch (m.id) {
    case 1:
    case 2:
        retval->vt = VT_BOOL;
        return m.id == 1 ? get_CompressOption(&retval->boolVal) : get_CaseSensitive(&retval->boolVal);
    case 3:
    case 8:
        h = m.id == 3 ? get_BuildOptionDelimiterChar(&retval->bstrVal) : get_BuildToolTitle(&retval->bstrVal);
        retval->vt = VT_BSTR;
        return h;
    case 4:
    case 5:
        retval->vt = VT_I4;
        return m.id == 4 ? get_MaxOptionStringLen(&retval->lVal) : get_BuildOptionFlagCount(&retval->lVal);
    case 6:
        return GetBuildOptionFlag(in_long(*a[0]), a[1]->pbstrVal, a[2]->pbstrVal, a[3]->pbstrVal, a[4]->piVal);
    case 7:
        return GetBuildOptionsProperty(in_long(*a[0]), a[1]->piVal, a[2]->pbstrVal, a[3]->pbstrVal, a[4]->pbstrVal,
                                       a[5]->plVal);
    case 9: return GetBuildToolInputFileExtensions(a[0]->pbstrVal, a[1]->pbstrVal);
    case 10: return ParseToolOutput(in_text(*a[0]), a[1]->plVal, a[2]->plVal, a[3]->pbstrVal);
    case 11:
        return GetCommandLineString(in_text(*a[0]), in_text(*a[1]), in_text(*a[2]), a[3]->pbstrVal, a[4]->pbstrVal);
    case 12:
        h = get_DefaultOptions(in_long(*a[0]), &retval->bstrVal);
        retval->vt = VT_BSTR;
        return h;
    }
    return h;
}

}  // namespace kvidehook
