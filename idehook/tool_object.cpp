#include "idehook/tool_object.hpp"

#include <initializer_list>
#include <string>

#include "idehook/archiver_tables.hpp"
#include "idehook/classify.hpp"
#include "idehook/command_line.hpp"
#include "idehook/module_paths.hpp"

namespace kvidehook {

namespace {

std::atomic<long> g_locks{0};

constexpr LONG kMaxOptionStringLen = 128;

// Outputs of one call: texts and variants are released before they are
// replaced; a failed allocation leaves a null text and makes the call
// answer E_OUTOFMEMORY.
class Outputs {
public:
    void text(BSTR* slot, const char* value) {
        if (!replace_text(slot, value ? value : "")) ok_ = false;
    }
    void text(BSTR* slot, const std::string& value) {
        if (!replace_text(slot, value)) ok_ = false;
    }
    void empty(VARIANT* v) { VariantClear(v); }
    void number(VARIANT* v, LONG n) {
        VariantClear(v);
        v->vt = VT_I4;
        v->lVal = n;
    }
    void text(VARIANT* v, const char* value) {
        VariantClear(v);
        BSTR s = to_bstr(value ? value : "");
        if (!s) {
            ok_ = false;
            return;
        }
        v->vt = VT_BSTR;
        v->bstrVal = s;
    }
    void fail() { ok_ = false; }
    HRESULT result(HRESULT success = S_OK) const { return ok_ ? success : E_OUTOFMEMORY; }

private:
    bool ok_ = true;
};

template <class... P>
bool all_present(P*... pointers) {
    return ((pointers != nullptr) && ...);
}

// The text at the lower bound of a one-dimensional array of texts; none for
// any other variant or an empty array.
bool first_file(const VARIANT& list, std::string& out) {
    if (list.vt != (VT_ARRAY | VT_BSTR) || !list.parray || list.parray->cDims != 1) return false;
    BSTR* at = safe_array_text(list.parray, list.parray->rgsabound[0].lLbound);
    if (!at) return false;
    out = from_bstr(*at);
    return true;
}

// One option row handed out as GetBuildOptionFlag does.
void hand_out_option(Outputs& o, const OptionRow& row, bool defaults_and_ranges, BSTR* prefix, BSTR* identifier,
                     BSTR* generic_name, SHORT* flag_type, LONG* scope, LONG* flags, VARIANT* default_value,
                     VARIANT* min, VARIANT* max, BSTR* open_quote, BSTR* close_quote) {
    o.text(prefix, row.prefix);
    o.text(identifier, row.identifier);
    o.text(generic_name, row.generic_name);
    *scope = row.scope;
    *flags = row.flags;
    int type = row.flag_type == kQuotedText ? kText : row.flag_type == kQuotedTextList ? kTextList : row.flag_type;
    *flag_type = static_cast<SHORT>(type);
    bool quoted = row.flag_type == kQuotedText || row.flag_type == kQuotedTextList;
    o.text(open_quote, quoted ? "\"" : "");
    o.text(close_quote, quoted ? "\"" : "");
    o.empty(default_value);
    o.empty(min);
    o.empty(max);
    if (!defaults_and_ranges) return;
    if (row.flags & kHasDefault) {
        if (type == kNumber) o.number(default_value, row.default_number);
        if (type == kText) o.text(default_value, row.default_text);
    }
    if (row.flag_type == kNumber) {
        o.number(min, row.min);
        o.number(max, row.max);
    }
}

}  // namespace

void module_lock() { ++g_locks; }
void module_unlock() {
    long n = g_locks.load();
    while (n > 0 && !g_locks.compare_exchange_weak(n, n - 1)) {
    }
}
long module_locks() { return g_locks.load(); }

const ToolFacts kCompilerFacts{ToolKind::Compiler, "Compiler", VARIANT_FALSE, 3, 131222, true, 2, false, {}, {}, {}, {}};
const ToolFacts kLinkerFacts{ToolKind::Linker, "Linker", VARIANT_FALSE, 1, 131224, true, 2, false, {}, {}, {}, {}};
const ToolFacts kArchiverFacts{ToolKind::Archiver,   "Archiver",          VARIANT_TRUE,         1,
                               131564,               false,               1,                    true,
                               archiver::kOptions,   archiver::kPage,     archiver::kInputKinds, archiver::kClassify};

// ---- the object -----------------------------------------------------------

ToolObject::ToolObject(const ToolFacts& f, IUnknown* outer)
    : automation(this), custom(this), inner(this), controlling(outer ? outer : &inner), facts(f) {
    module_lock();
}

ToolObject::~ToolObject() { module_unlock(); }

HRESULT InnerUnknown::QueryInterface(const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IUnknown* found = nullptr;
    if (iid == IID_IUnknown)
        found = this;
    else if (iid == IID_IBuildToolCustom)
        found = &self_->custom;
    else if (self_->facts.automation && (iid == IID_IBuildTool || iid == IID_IDispatch))
        found = &self_->automation;
    if (!found) return E_NOINTERFACE;
    found->AddRef();
    *out = found;
    return S_OK;
}

ULONG InnerUnknown::AddRef() { return ++self_->refs; }

ULONG InnerUnknown::Release() {
    ULONG n = --self_->refs;
    if (n == 0) delete self_;
    return n;
}

HRESULT CustomPart::QueryInterface(const IID& iid, void** out) { return self_->controlling->QueryInterface(iid, out); }
ULONG CustomPart::AddRef() { return self_->controlling->AddRef(); }
ULONG CustomPart::Release() { return self_->controlling->Release(); }
const ToolFacts& CustomPart::facts() const { return self_->facts; }

// ---- IBuildToolCustom -----------------------------------------------------

HRESULT CustomPart::CompressOption(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    *value = facts().compress_and_case;
    return S_OK;
}

HRESULT CustomPart::CaseSensitive(VARIANT_BOOL* value) { return CompressOption(value); }

HRESULT CustomPart::BuildOptionDelimiterChar(BSTR* value) {
    if (!value) return E_POINTER;
    Outputs o;
    o.text(value, "-");
    return o.result();
}

HRESULT CustomPart::MaxOptionStringLen(LONG* value) {
    if (!value) return E_POINTER;
    *value = kMaxOptionStringLen;
    return S_OK;
}

HRESULT CustomPart::BuildOptionFlagCount(LONG* value) {
    if (!value) return E_POINTER;
    if (facts().options.empty()) return E_NOTIMPL;
    *value = static_cast<LONG>(facts().options.size());
    return S_OK;
}

HRESULT CustomPart::GetBuildOptionFlag(LONG index, BSTR* prefix, BSTR* identifier, BSTR* generic_name,
                                       SHORT* flag_type, LONG* scope, LONG* flags, VARIANT* default_value,
                                       VARIANT* min, VARIANT* max, BSTR* open_quote, BSTR* close_quote) {
    if (!all_present(prefix, identifier, generic_name, flag_type, scope, flags, default_value, min, max, open_quote,
                     close_quote))
        return E_POINTER;
    LONG count = 0;
    // The count comes from the object's own answer, which for some tools
    // depends on the registry.
    if (HRESULT h = BuildOptionFlagCount(&count); failed(h)) return h;
    if (count <= 0) return E_UNEXPECTED;
    // Any index outside the table, a negative one too, gives the terminator.
    LONG row = (index >= 0 && index < count) ? index : count - 1;
    Outputs o;
    hand_out_option(o, facts().options[static_cast<std::size_t>(row)], facts().kind != ToolKind::Archiver, prefix,
                    identifier, generic_name, flag_type, scope, flags, default_value, min, max, open_quote,
                    close_quote);
    return o.result();
}

HRESULT CustomPart::GetSpecialOption(LONG index, BSTR* option) {
    if (!option) return E_POINTER;
    Outputs o;
    switch (facts().kind) {
    case ToolKind::Archiver: o.text(option, ""); return o.result();
    case ToolKind::Compiler:
        if (index == -1) return E_NOTIMPL;  // the predefined symbols come with the compiler's tables
        if (index == 0 || index == 1) {
            o.text(option, index == 0 ? "-pm" : "-xx");
            return o.result();
        }
        break;
    case ToolKind::Linker:
        if (index == 0 || index == 1) {
            o.text(option, index == 0 ? "-pm" : "-px");
            return o.result();
        }
        break;
    }
    o.text(option, "");
    return o.result(S_FALSE);
}

HRESULT CustomPart::GetBuildOptionsProperty(LONG index, SHORT* type, BSTR* description, BSTR* set_options,
                                            BSTR* clear_options, LONG* size, BSTR* text_a, BSTR* text_b,
                                            LONG* number_a, LONG* scope, VARIANT* range_low, VARIANT* range_high) {
    if (!all_present(type, description, set_options, clear_options, size, text_a, text_b, number_a, scope,
                     range_low, range_high))
        return E_POINTER;
    const auto& pages = facts().pages;
    if (pages.empty()) return E_NOTIMPL;
    if (index < 0 || static_cast<std::size_t>(index) >= pages.size()) {
        *type = kEnd;  // nothing else is touched
        return S_OK;
    }
    const PageRow& row = pages[static_cast<std::size_t>(index)];
    Outputs o;
    *type = static_cast<SHORT>(row.type);
    o.text(description, row.description);
    o.text(set_options, row.set_options);
    o.text(clear_options, row.clear_options);
    *size = row.size;
    o.text(text_a, row.text_a);
    o.text(text_b, row.text_b);
    *number_a = row.number_a;
    *scope = row.scope;
    o.empty(range_low);
    o.empty(range_high);
    return o.result();
}

HRESULT CustomPart::GetHelpFile(BSTR* path, LONG* context) {
    if (!all_present(path, context)) return E_POINTER;
    Outputs o;
    o.text(path, help_file_path(module_path()));
    *context = facts().help_context;
    return o.result();
}

HRESULT CustomPart::BuildToolTitle(BSTR* title) {
    if (!title) return E_POINTER;
    Outputs o;
    o.text(title, facts().title);
    return o.result();
}

HRESULT CustomPart::GetToolCategory(LONG* category) {
    if (!category) return E_POINTER;
    *category = facts().category;
    return S_OK;
}

HRESULT CustomPart::GetInputFileKind(LONG index, BSTR* patterns, BSTR* description, BSTR* category,
                                     BSTR* extension_option) {
    if (!all_present(patterns, description, category, extension_option)) return E_POINTER;
    const auto& kinds = facts().input_kinds;
    if (kinds.empty()) return E_NOTIMPL;
    Outputs o;
    if (index >= 0 && static_cast<std::size_t>(index) < kinds.size()) {
        const InputKindRow& row = kinds[static_cast<std::size_t>(index)];
        o.text(patterns, row.patterns);
        o.text(description, row.description);
        o.text(category, row.category);
        o.text(extension_option, row.extension_option);
    } else {
        for (BSTR* t : {patterns, description, category, extension_option}) o.text(t, "");
    }
    return o.result();
}

HRESULT CustomPart::GetCommentDelimiters(LONG, LONG, BSTR* block_start, BSTR* block_end, BSTR* line_start) {
    if (!all_present(block_start, block_end, line_start)) return E_POINTER;
    bool c = facts().c_comments;
    Outputs o;
    o.text(block_start, c ? "/*" : "");
    o.text(block_end, c ? "*/" : "");
    o.text(line_start, c ? "//" : "");
    return o.result();
}

HRESULT CustomPart::ParseToolOutput(BSTR line, LONG* kind, LONG* line_number, BSTR* file_name, BSTR* extra,
                                    LONG* extra_number) {
    if (!all_present(kind, line_number, file_name, extra, extra_number)) return E_POINTER;
    if (facts().classify.empty()) return E_NOTIMPL;
    Classification c = classify_line(from_bstr(line), facts().classify);
    Outputs o;
    *kind = c.kind;
    *line_number = c.line;
    o.text(file_name, c.file);
    o.text(extra, "");
    if (facts().kind == ToolKind::Archiver) *extra_number = 0;
    return o.result();
}

HRESULT CustomPart::GetCommandLineString(BSTR, VARIANT input_files, BSTR* options, VARIANT second_files,
                                         SHORT* short_out, LONG* long_out, BSTR* command, BSTR* second_command,
                                         VARIANT* run_list, BSTR* output_files) {
    if (!all_present(options, short_out, long_out, command, second_command, run_list, output_files))
        return E_POINTER;
    if (facts().kind != ToolKind::Archiver) return E_NOTIMPL;
    *short_out = 0;
    *long_out = 1;
    std::string first, second;
    bool have_first = first_file(input_files, first);
    bool have_second = first_file(second_files, second);
    Outputs o;
    VariantClear(run_list);
    if ((have_first && !archiver::usable_file_name(first)) || (have_second && !archiver::usable_file_name(second))) {
        o.text(command, "");
        o.text(second_command, "");
        o.text(output_files, "");
        return o.result(E_INVALIDARG);
    }
    o.text(output_files, archiver::output_file(from_bstr(*options)));
    o.text(command, archiver::command(first));
    o.text(second_command, archiver::command(second));
    SAFEARRAY* runs = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    if (!runs) {
        o.fail();
    } else {
        const LONG order[3] = {0, 2, 1};
        for (int i = 0; i < 3; ++i) {
            VARIANT* v = safe_array_variant(runs, i);
            v->vt = VT_I4;
            v->lVal = order[i];
        }
        run_list->vt = VT_ARRAY | VT_VARIANT;
        run_list->parray = runs;
    }
    return o.result();
}

HRESULT CustomPart::GetExtraText(BSTR* text) {
    if (!text) return E_POINTER;
    Outputs o;
    o.text(text, "");
    return o.result();
}

HRESULT CustomPart::GetConfigurationCount(VARIANT, LONG* count) {
    if (!count) return E_POINTER;
    *count = facts().configuration_count;
    return S_OK;
}

HRESULT CustomPart::GetConfiguration(VARIANT, LONG index, BSTR* name, BSTR* description, BSTR* options) {
    if (!all_present(name, description, options)) return E_POINTER;
    if (facts().kind != ToolKind::Archiver) return E_NOTIMPL;
    Outputs o;
    bool row = index >= 0;
    o.text(name, row ? archiver::kConfigurationName : "");
    o.text(description, row ? archiver::kConfigurationDescription : "");
    o.text(options, row ? archiver::kConfigurationOptions : "");
    return o.result();
}

HRESULT CustomPart::NeedsConversion(LONG, LONG, VARIANT_BOOL* needed) {
    if (!needed) return E_POINTER;
    if (facts().kind == ToolKind::Compiler) return E_NOTIMPL;
    *needed = VARIANT_FALSE;
    return S_OK;
}

HRESULT CustomPart::GetConversionInfo(LONG, LONG, LONG, LONG, LONG, LONG, BSTR, LONG* kind, BSTR* unused_text,
                                      BSTR* new_tool, VARIANT_BOOL* flag1, VARIANT_BOOL* flag2, BSTR* delimiter,
                                      BSTR* table_name, LONG* row_count) {
    if (!all_present(kind, unused_text, new_tool, flag1, flag2, delimiter, table_name, row_count)) return E_POINTER;
    if (facts().kind == ToolKind::Compiler) return E_NOTIMPL;
    Outputs o;
    *kind = 0;
    *row_count = 0;
    *flag1 = VARIANT_FALSE;
    *flag2 = VARIANT_FALSE;
    for (BSTR* t : {unused_text, new_tool, delimiter, table_name}) o.text(t, "");
    return o.result();
}

HRESULT CustomPart::GetConversionOptionFlag(BSTR, LONG, BSTR* prefix, BSTR* identifier, BSTR* generic_name,
                                            SHORT* flag_type, LONG* scope, LONG* flags, VARIANT* default_value,
                                            VARIANT* min, VARIANT* max, BSTR* open_quote, BSTR* close_quote,
                                            LONG* target) {
    if (!all_present(prefix, identifier, generic_name, flag_type, scope, flags, default_value, min, max, open_quote,
                     close_quote, target))
        return E_POINTER;
    if (facts().kind == ToolKind::Compiler) return E_NOTIMPL;
    Outputs o;
    for (BSTR* t : {prefix, identifier, generic_name, open_quote, close_quote}) o.text(t, "");
    for (VARIANT* v : {default_value, min, max}) o.empty(v);
    *flag_type = 0;
    *scope = 0;
    *flags = 0;
    *target = -1;
    return o.result();
}

}  // namespace kvidehook
