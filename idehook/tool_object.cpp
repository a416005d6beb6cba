/*
 * Implements the COM object through which a development environment asks about one build tool: its
 * options, property page, help, command lines, output lines and conversions. One class serves
 * compiler, linker and archiver. A constant ToolFacts record supplies the tables and simple
 * answers, and slots that differ more branch on the tool kind, with the linker also switching
 * between two sets of tables by its mode. Slots test their output pointers first, then write texts
 * and variants through Outputs, which releases old values and remembers a failed allocation until
 * the final result. Callers must therefore pass initialized texts and variants. Reference counting
 * on the custom part goes to the controlling unknown, either an outer object or the object's own
 * inner one.
 */
#include "idehook/tool_object.hpp"

#include <initializer_list>
#include <string>
#include <vector>

#include "idehook/archiver_tables.hpp"
#include "idehook/classify.hpp"
#include "idehook/command_line.hpp"
#include "idehook/compiler_tables.hpp"
#include "idehook/compiler_tool.hpp"
#include "idehook/linker_tables.hpp"
#include "idehook/linker_tool.hpp"
#include "idehook/module_paths.hpp"
#include "idehook/tool_text.hpp"

namespace kvidehook {

namespace {

// Counts living tool objects plus the locks taken through module_lock. It is atomic because
// objects can be created and released on different threads.
std::atomic<long> g_locks{0};

constexpr LONG kMaxOptionStringLen = 128;

// Outputs of one call: texts and variants are released before they are
// replaced; a failed allocation leaves a null text and makes the call
// answer E_OUTOFMEMORY.
class Outputs {
public:
    // A null value becomes an empty text, so a table row may leave a field null and the caller
    // still receives an allocated string. The slot must hold null or a valid text on entry.
    void text(BSTR* slot, const char* value) {
        if (!replace_text(slot, value ? value : "")) ok_ = false;
    }
    void text(BSTR* slot, const std::string& value) {
        if (!replace_text(slot, value)) ok_ = false;
    }
    void empty(VARIANT* v) { VariantClear(v); }
    // The variant is cleared while its type still describes what it holds. Setting the new type
    // first would lose the old string or array.
    void number(VARIANT* v, LONG n) {
        VariantClear(v);
        v->vt = VT_I4;
        v->lVal = n;
    }
    // The type is set only once the string exists. If the allocation fails, the variant stays
    // empty as VariantClear left it.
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
    // A failed allocation outranks whatever answer the slot passes in, even S_FALSE or
    // E_INVALIDARG.
    HRESULT result(HRESULT success = S_OK) const { return ok_ ? success : E_OUTOFMEMORY; }

private:
    // Once false it stays false, so a slot can fill all its outputs and ask for the result once at
    // the end.
    bool ok_ = true;
};

// Accepts pointers of different types and is true only if none is null. Slots call it before their
// first write, so a refused call changes nothing.
template <class... P>
bool all_present(P*... pointers) {
    return ((pointers != nullptr) && ...);
}

// The text at the lower bound of a one-dimensional array of texts; none for
// any other variant or an empty array.
bool first_file(const VARIANT& list, std::string& out) {
    // The order of the tests matters: type, then pointer, then dimensions, and only then are the
    // bounds read. The type must match exactly, so a list passed by reference is not accepted
    // either.
    if (list.vt != (VT_ARRAY | VT_BSTR) || !list.parray || list.parray->cDims != 1) return false;
    // The first element sits at the lower bound, not at zero: a list that starts at 3 is read at
    // index 3. An empty array has no element there and counts as no file.
    BSTR* at = safe_array_text(list.parray, list.parray->rgsabound[0].lLbound);
    if (!at) return false;
    out = from_bstr(*at);
    return true;
}

// Every text of a one-dimensional array of texts, in order; false (and no
// texts) for any other variant.
bool all_files(const VARIANT& list, std::vector<std::string>& out) {
    out.clear();
    if (list.vt != (VT_ARRAY | VT_BSTR) || !list.parray || list.parray->cDims != 1) return false;
    std::int32_t low = list.parray->rgsabound[0].lLbound;
    std::uint32_t n = list.parray->rgsabound[0].cElements;
    for (std::uint32_t i = 0; i < n; ++i) {
        // Indexes count up from the lower bound: a bound of -2 with three elements reads -2, -1
        // and 0. Null texts are kept as empty names, so positions in the result match those in the
        // list.
        BSTR* at = safe_array_text(list.parray, low + static_cast<std::int32_t>(i));
        if (!at) break;
        out.push_back(from_bstr(*at));
    }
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
    // The two quoted types exist only in the tables. The caller sees the plain text or text list
    // type and learns of the quotes from the two quote outputs.
    int type = row.flag_type == kQuotedText ? kText : row.flag_type == kQuotedTextList ? kTextList : row.flag_type;
    *flag_type = static_cast<SHORT>(type);
    bool quoted = row.flag_type == kQuotedText || row.flag_type == kQuotedTextList;
    o.text(open_quote, quoted ? "\"" : "");
    o.text(close_quote, quoted ? "\"" : "");
    // All three variants are emptied before any is set, so values left by an earlier call never
    // remain when the row has no default or range.
    o.empty(default_value);
    o.empty(min);
    o.empty(max);
    if (!defaults_and_ranges) return;
    // A default is given only if the row's flag says so. The mapped type is compared, so a quoted
    // text gets its default like a plain one, while text lists get none.
    if (row.flags & kHasDefault) {
        if (type == kNumber) o.number(default_value, row.default_number);
        if (type == kText) o.text(default_value, row.default_text);
    }
    // Ranges belong to numbers alone and do not depend on the default flag.
    if (row.flag_type == kNumber) {
        o.number(min, row.min);
        o.number(max, row.max);
    }
}

}  // namespace

void module_lock() { ++g_locks; }
// Lowers the count but stops at zero, so an unlock without a matching lock cannot make it
// negative. When another thread changes the count first, the failed exchange loads the current
// value into n and the test against zero runs again.
void module_unlock() {
    long n = g_locks.load();
    while (n > 0 && !g_locks.compare_exchange_weak(n, n - 1)) {
    }
}
long module_locks() { return g_locks.load(); }

// The values are positional, so a field added to ToolFacts needs its value at the same place in
// all three records. A record with an empty table makes the slots that read this table answer
// E_NOTIMPL.
const ToolFacts kCompilerFacts{ToolKind::Compiler,   "Compiler",        VARIANT_FALSE,         3,
                               131222,               true,              2,                     false,
                               compiler::kOptions,   compiler::kPage,   compiler::kInputKinds, compiler::kClassify};
// The linker's option rows and page are those of its plain mode; the
// configuration-tool mode has its own.
const ToolFacts kLinkerFacts{ToolKind::Linker,   "Linker",        VARIANT_FALSE,       1,
                             131224,             true,            2,                   false,
                             linker::kOptions,   linker::kPage,   linker::kInputKinds, linker::kClassify};
// The archiver is the one tool that also offers the automation interfaces. It uses a single
// configuration and has no comment delimiters.
const ToolFacts kArchiverFacts{ToolKind::Archiver,   "Archiver",          VARIANT_TRUE,         1,
                               131564,               false,               1,                    true,
                               archiver::kOptions,   archiver::kPage,     archiver::kInputKinds, archiver::kClassify};

// ---- the object -----------------------------------------------------------

ToolObject::ToolObject(const ToolFacts& f, IUnknown* outer)
    : automation(this), custom(this), inner(this), controlling(outer ? outer : &inner), facts(f) {
    // The key is worked out once from the host's path and kept for the life of the object. The
    // mode itself is not kept: tool_mode asks for it with this key on each call.
    if (f.kind == ToolKind::Linker) sectrix_key = linker::sectrix_key(host_path());
    // Locking comes last. If working out the key throws, the destructor does not run, and a lock
    // taken earlier would never be given back.
    module_lock();
}

ToolObject::~ToolObject() { module_unlock(); }

// The output is set to null before the lookup, so a refused interface leaves no stale pointer. The
// reference is added through the part that was found: for a part it lands on the controlling
// unknown, for IUnknown on the object itself. The automation interfaces are refused unless the
// facts allow them.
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

// This part is a member of the object it deletes, so the count is copied first and nothing of the
// object is touched after the delete.
ULONG InnerUnknown::Release() {
    ULONG n = --self_->refs;
    if (n == 0) delete self_;
    return n;
}

// Interface queries go to the controlling unknown too. In an aggregated object a query for
// IUnknown then gives the outer object from whichever interface it starts.
HRESULT CustomPart::QueryInterface(const IID& iid, void** out) { return self_->controlling->QueryInterface(iid, out); }
ULONG CustomPart::AddRef() { return self_->controlling->AddRef(); }
ULONG CustomPart::Release() { return self_->controlling->Release(); }
const ToolFacts& CustomPart::facts() const { return self_->facts; }

// For tools other than the linker the answer is false without any lookup.
bool CustomPart::tool_mode() const {
    return facts().kind == ToolKind::Linker && linker::tool_mode(self_->sectrix_key);
}

// The mode comes in as an argument and is not looked up here, so that a slot can decide it once
// and use that decision for everything it reads.
std::span<const OptionRow> CustomPart::options(bool tool) const {
    return tool ? std::span<const OptionRow>(linker::kToolOptions) : facts().options;
}

std::span<const PageRow> CustomPart::pages(bool tool) const {
    return tool ? std::span<const PageRow>(linker::kToolPage) : facts().pages;
}

// ---- IBuildToolCustom -----------------------------------------------------

HRESULT CustomPart::CompressOption(VARIANT_BOOL* value) {
    if (!value) return E_POINTER;
    *value = facts().compress_and_case;
    return S_OK;
}

// Both properties answer from the same field, so they cannot differ for a tool.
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

// The count includes the terminator row at the end of the table. The linker's mode is decided
// again in each call, so it can change between asking for the count and asking for the rows.
HRESULT CustomPart::BuildOptionFlagCount(LONG* value) {
    if (!value) return E_POINTER;
    auto table = options(tool_mode());
    if (table.empty()) return E_NOTIMPL;
    *value = static_cast<LONG>(table.size());
    return S_OK;
}

HRESULT CustomPart::GetBuildOptionFlag(LONG index, BSTR* prefix, BSTR* identifier, BSTR* generic_name,
                                       SHORT* flag_type, LONG* scope, LONG* flags, VARIANT* default_value,
                                       VARIANT* min, VARIANT* max, BSTR* open_quote, BSTR* close_quote) {
    if (!all_present(prefix, identifier, generic_name, flag_type, scope, flags, default_value, min, max, open_quote,
                     close_quote))
        return E_POINTER;
    // The linker's table depends on the registry: the mode is decided once,
    // so the count and the row come from the same table.
    auto table = options(tool_mode());
    if (table.empty()) return E_NOTIMPL;
    // With five rows, index 2 gives row 2, while 5 and -1 both give row 4. The test for an empty
    // table above keeps count - 1 from becoming negative.
    LONG count = static_cast<LONG>(table.size());
    // Any index outside the table, a negative one too, gives the terminator.
    LONG row = (index >= 0 && index < count) ? index : count - 1;
    Outputs o;
    // For the archiver the default and both range values stay empty, whatever its rows hold.
    hand_out_option(o, table[static_cast<std::size_t>(row)], facts().kind != ToolKind::Archiver, prefix,
                    identifier, generic_name, flag_type, scope, flags, default_value, min, max, open_quote,
                    close_quote);
    return o.result();
}

// The archiver answers S_OK with an empty text for every index. The other tools report an index
// they do not know with S_FALSE, also with an empty text.
HRESULT CustomPart::GetSpecialOption(LONG index, BSTR* option) {
    if (!option) return E_POINTER;
    Outputs o;
    switch (facts().kind) {
    case ToolKind::Archiver: o.text(option, ""); return o.result();
    case ToolKind::Compiler:
        // Here the text is both input and output. It is copied into a string before the slot is
        // replaced, since replacing releases the caller's text.
        if (index == -1) {
            // The options come in, the predefined symbols go out.
            o.text(option, compiler::predefined_symbols(from_bstr(*option)));
            return o.result();
        }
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
    // The local variable has the name of the member function and hides it already in its own
    // initializer, hence the explicit this.
    auto pages = this->pages(tool_mode());
    if (pages.empty()) return E_NOTIMPL;
    // The end of the page is reported through the type, not through the result. A caller has to
    // look at the type before it uses the other outputs, which keep their old values.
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

// The path is worked out from the module's own location on each call: a module in C:\P\K\kvkit\bin
// gives C:\P\docs\hlp\kvkit.hlp. Only the context number depends on the tool.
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
    // An index outside the table still answers S_OK but with four empty texts, so callers
    // recognize the end by the empty patterns.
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

// The first two arguments play no part. A tool without such comments gives three empty texts, not
// an error.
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
    std::string text = from_bstr(line);
    // A BSTR may contain zeros; whatever follows the first one is ignored. Without a zero, find
    // returns npos and the whole text is kept.
    text = text.substr(0, text.find('\0'));
    Classification c;
    if (tool_mode()) {
        // In this mode plain searches replace the scan table. ERROR is looked for first, so a line
        // with both words counts as an error, and the search is case-sensitive.
        if (text.find("ERROR") != text.npos) {
            c.kind = 2;
            if (text.find(linker::kMissingRecipe) != text.npos) {
                c.file = ".RCP";
                c.line = 0;
            }
        } else if (text.find("WARN") != text.npos) {
            c.kind = 1;
        }
    } else {
        c = classify_line(text, facts().classify);
        // The compiler's closing line can match an error row of the table. It is set back to kind
        // 0 afterwards, while the file and line that were found stay as they are.
        if (facts().kind == ToolKind::Compiler && c.kind == 2 && text.find(compiler::kClosingLine) != text.npos)
            c.kind = 0;
    }
    Outputs o;
    *kind = c.kind;
    *line_number = c.line;
    o.text(file_name, c.file);
    o.text(extra, "");
    // For the other tools the caller's value is left as it was.
    if (facts().kind == ToolKind::Archiver) *extra_number = 0;
    return o.result();
}

HRESULT CustomPart::GetCommandLineString(BSTR, VARIANT input_files, BSTR* options, VARIANT second_files,
                                         SHORT* short_out, LONG* long_out, BSTR* command, BSTR* second_command,
                                         VARIANT* run_list, BSTR* output_files) {
    if (!all_present(options, short_out, long_out, command, second_command, run_list, output_files))
        return E_POINTER;
    // The archiver takes just the first file of each list and is handled here; the other two tools
    // share build_command_line.
    if (facts().kind != ToolKind::Archiver) return build_command_line(input_files, options, second_files, short_out,
                                                                      long_out, command, second_command, run_list,
                                                                      output_files);
    *short_out = 0;
    *long_out = 1;
    std::string first, second;
    // Without a usable list the name stays empty, and archiver::command turns an empty name into
    // an empty command. This case is no error.
    bool have_first = first_file(input_files, first);
    bool have_second = first_file(second_files, second);
    Outputs o;
    // The run list is emptied before the first possible return, so the caller gets an empty
    // variant on refusal and also when the array cannot be created.
    VariantClear(run_list);
    // Both names are checked before either command is built, so one bad name empties all three
    // texts.
    if ((have_first && !archiver::usable_file_name(first)) || (have_second && !archiver::usable_file_name(second))) {
        o.text(command, "");
        o.text(second_command, "");
        o.text(output_files, "");
        return o.result(E_INVALIDARG);
    }
    // The archiver only reads the options; unlike the linker it does not hand back a changed text.
    o.text(output_files, archiver::output_file(from_bstr(*options)));
    o.text(command, archiver::command(first));
    o.text(second_command, archiver::command(second));
    SAFEARRAY* runs = SafeArrayCreateVector(VT_VARIANT, 0, 3);
    if (!runs) {
        o.fail();
    } else {
        // The archiver's run list always holds these three numbers in this order, each in its own
        // variant. Once stored in run_list the array belongs to the caller.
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

HRESULT CustomPart::build_command_line(const VARIANT& input_files, BSTR* options, const VARIANT& second_files,
                                       SHORT* short_out, LONG* long_out, BSTR* command, BSTR* second_command,
                                       VARIANT* run_list, BSTR* output_files) {
    // The mode is decided once, so the file chosen, the options and the commands all follow the
    // same one. VARIANT_TRUE is -1, which is what short_out then receives.
    bool tool = tool_mode();
    *short_out = tool ? static_cast<SHORT>(VARIANT_TRUE) : 0;
    *long_out = 1;
    std::vector<std::string> files, seconds;
    all_files(input_files, files);
    all_files(second_files, seconds);
    // An empty second list gives an empty name, since front must not be called on an empty vector.
    std::string first, second = seconds.empty() ? std::string() : seconds.front();
    bool have_recipe = false;
    // In tool mode the name comes from find_recipe, which looks through the whole list, and not
    // simply from its head. Whether it found one is kept for the output name and the command.
    if (tool)
        have_recipe = linker::find_recipe(files, first);
    else if (!files.empty())
        first = files.front();
    Outputs o;
    VariantClear(run_list);
    // The commands carry the names in double quotes, which cannot hold a
    // name that has one or a control character.
    if (!archiver::usable_file_name(first) || !archiver::usable_file_name(second)) {
        o.text(command, "");
        o.text(second_command, "");
        o.text(output_files, "");
        return o.result(E_INVALIDARG);
    }
    // The options are copied here because the linker branch replaces the caller's text at its end.
    std::string opts = from_bstr(*options);
    if (facts().kind == ToolKind::Compiler) {
        o.text(command, compiler::command(opts, first));
        // The second command also learns whether there is more than one input file, which the
        // names alone do not tell.
        o.text(second_command, compiler::second_command(opts, second, first, files.size() > 1));
        o.text(output_files, compiler::output_files(opts, first, files));
    } else {
        // The output name is taken from the changed options, the same text the caller gets back,
        // so the two agree.
        std::string changed = linker::changed_options(opts, tool);
        o.text(output_files, linker::output_file(changed, tool, have_recipe, first));
        if (tool) {
            // In this mode one text serves as both commands; in plain mode each command carries
            // its own file name.
            std::string text = linker::tool_command(have_recipe, first, second);
            o.text(command, text);
            o.text(second_command, text);
        } else {
            o.text(command, "kvshell \"" + first + "\"");
            o.text(second_command, "kvshell -@\"" + second + "\"");
        }
        o.text(options, changed);
    }
    SAFEARRAY* runs = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    if (!runs) {
        o.fail();
    } else {
        // The run list here is 0 then 1, one number for each of the two commands.
        for (int i = 0; i < 2; ++i) {
            VARIANT* v = safe_array_variant(runs, i);
            v->vt = VT_I4;
            v->lVal = i;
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

HRESULT CustomPart::GetConfiguration(VARIANT family, LONG index, BSTR* name, BSTR* description, BSTR* options) {
    if (!all_present(name, description, options)) return E_POINTER;
    if (facts().kind != ToolKind::Archiver) {
        Outputs o;
        bool tool = tool_mode();
        // The linker has separate rows for its two modes. The compiler's row type is used for all
        // of them, so the code below needs no further distinction.
        std::span<const compiler::ConfigurationRow> rows = facts().kind == ToolKind::Compiler
                                                               ? std::span(compiler::kConfigurations)
                                                           : tool ? std::span(linker::kToolConfigurations)
                                                                  : std::span(linker::kConfigurations);
        // An index past the end gives empty texts with S_OK, so the caller has to look at the name
        // and not at the result.
        if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) {
            for (BSTR* t : {name, description, options}) o.text(t, "");
            return o.result();
        }
        const compiler::ConfigurationRow& row = rows[static_cast<std::size_t>(index)];
        std::string text = row.options;
        // The family adds options only if it arrives as a text. It is put in upper case and
        // searched for the names in the tables, so case does not matter and a name may stand
        // anywhere in the family, but the names in the tables must be in upper case.
        if (family.vt == VT_BSTR) {
            std::string upper_family = upper(from_bstr(family.bstrVal));
            if (facts().kind == ToolKind::Compiler) {
                if (upper_family.find(compiler::kFamily.name) != std::string::npos)
                    text += std::string(" ") + compiler::kFamily.options;
            } else {
                // Each linker row whose name occurs adds its options, so a family that contains
                // two of the names gets both, in table order.
                for (const compiler::ConfigurationRow& f : linker::kFamilies)
                    if (upper_family.find(f.name) != std::string::npos) text += std::string(" ") + f.options;
            }
        }
        o.text(name, row.name);
        o.text(description, row.description);
        o.text(options, text);
        return o.result();
    }
    // The archiver has one configuration, whatever the index and family.
    Outputs o;
    o.text(name, archiver::kConfigurationName);
    o.text(description, archiver::kConfigurationDescription);
    o.text(options, archiver::kConfigurationOptions);
    return o.result();
}

// The condition covers the kind test and the compiler's own test together, so the linker and the
// archiver always answer false whatever the two numbers are.
HRESULT CustomPart::NeedsConversion(LONG first, LONG second, VARIANT_BOOL* needed) {
    if (!needed) return E_POINTER;
    *needed = facts().kind == ToolKind::Compiler && compiler::needs_conversion(first, second) ? VARIANT_TRUE
                                                                                            : VARIANT_FALSE;
    return S_OK;
}

HRESULT CustomPart::GetConversionInfo(LONG first, LONG second, LONG, LONG, LONG, LONG, BSTR file_name, LONG* kind,
                                      BSTR* unused_text,
                                      BSTR* new_tool, VARIANT_BOOL* flag1, VARIANT_BOOL* flag2, BSTR* delimiter,
                                      BSTR* table_name, LONG* row_count) {
    if (!all_present(kind, unused_text, new_tool, flag1, flag2, delimiter, table_name, row_count)) return E_POINTER;
    // The outputs first get the answer for no conversion. Each early return below then leaves a
    // complete result, and only a real conversion overwrites it.
    Outputs o;
    *kind = 0;
    *row_count = 0;
    *flag1 = VARIANT_FALSE;
    *flag2 = VARIANT_FALSE;
    for (BSTR* t : {unused_text, new_tool, delimiter, table_name}) o.text(t, "");
    if (facts().kind != ToolKind::Compiler) return o.result();
    compiler::ConversionInfo info = compiler::conversion_info(first, second, from_bstr(file_name));
    if (info.kind == 0) return o.result();
    *kind = info.kind;
    *row_count = info.rows;
    *flag1 = *flag2 = info.flags ? VARIANT_TRUE : VARIANT_FALSE;
    o.text(new_tool, info.new_tool);
    o.text(delimiter, info.delimiter);
    o.text(table_name, info.table);
    return o.result();
}

HRESULT CustomPart::GetConversionOptionFlag(BSTR table_name, LONG index, BSTR* prefix, BSTR* identifier, BSTR* generic_name,
                                            SHORT* flag_type, LONG* scope, LONG* flags, VARIANT* default_value,
                                            VARIANT* min, VARIANT* max, BSTR* open_quote, BSTR* close_quote,
                                            LONG* target) {
    if (!all_present(prefix, identifier, generic_name, flag_type, scope, flags, default_value, min, max, open_quote,
                     close_quote, target))
        return E_POINTER;
    Outputs o;
    // As in GetConversionInfo, a complete empty answer comes first, here with -1 as the target for
    // no row.
    for (BSTR* t : {prefix, identifier, generic_name, open_quote, close_quote}) o.text(t, "");
    for (VARIANT* v : {default_value, min, max}) o.empty(v);
    *flag_type = 0;
    *scope = 0;
    *flags = 0;
    *target = -1;
    if (facts().kind != ToolKind::Compiler) return o.result();
    auto table = compiler::conversion_table(from_bstr(table_name));
    // An unknown table name must return here, because size() - 1 of an empty table would wrap
    // around to a huge index.
    if (table.empty()) return o.result();
    // Any index outside the table, a negative one too, gives the terminator.
    std::size_t row = (index >= 0 && static_cast<std::size_t>(index) < table.size())
                          ? static_cast<std::size_t>(index)
                          : table.size() - 1;
    // The texts emptied above are replaced, not leaked, since Outputs releases what a slot holds.
    // The same Outputs object is passed on, so a failure in either pass reaches the final result.
    hand_out_option(o, table[row].option, true, prefix, identifier, generic_name, flag_type, scope, flags,
                    default_value, min, max, open_quote, close_quote);
    *target = table[row].target;
    return o.result();
}

}  // namespace kvidehook
