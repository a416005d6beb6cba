// Unit tests of the build tools' pure parts and of slots whose edges the
// test host cannot reach: unusual variants, failed allocations, missing
// output pointers and the conversion slots.
#include <gtest/gtest.h>

#include <string>

#include "idehook/archiver_tables.hpp"
#include "idehook/classify.hpp"
#include "idehook/command_line.hpp"
#include "idehook/module_paths.hpp"
#include "idehook/module_resources.hpp"
#include "idehook/type_library.hpp"
#include "idehook/tool_object.hpp"

using namespace kvidehook;

namespace {

// Rows are whole tool lines with the kind, line number and file they must give: 1 for warnings, 2
// for errors, 0 for neither. A line that yields no number reports 1, as ">> warning: x" does, and
// one that yields no name reports an empty file. Captures survive a failed match, so "kept.c"
// keeps its name although its kind is 0. The "z.c" row is built with an explicit length because a
// plain C string would stop at the embedded zero, and the zero must reach the classifier.
TEST(Classify, ArchiverLines) {
    struct Row {
        std::string line;
        LONG kind, number;
        std::string file;
    };
    const Row rows[] = {
        {"\"x.c\", line 3: [W055] u", 1, 3, "x.c"},
        {"\"x.asm\", line 8:  BAD", 2, 8, "x.asm"},
        {"\"x.asm\", line 8: WARNING - text", 1, 8, "x.asm"},
        {"\"x.asm\",line 8:WARNING-text", 1, 8, "x.asm"},  // a blank of a pattern matches no blank too
        {">> warning: x", 2, 1, ""},
        {">>", 0, 1, ""},
        {"  -->  error: x", 2, 1, ""},
        {"-->error:x", 2, 1, ""},
        {"  -->  warning: x", 1, 1, ""},
        {"", 0, 1, ""},
        {" *** ERROR line 12", 2, 12, ""},
        {" *** ERRline 7", 2, 1, ""},
        {"\"kept.c\" but nothing matches", 0, 1, "kept.c"},
        {"\"a.c\", line 5x", 2, 5, "a.c"},
        {std::string("\"z.c\", line 2\0 ignored", 21), 2, 2, "z.c"},
        {"\"\", line 4", 0, 1, ""},  // an empty name is no conversion
    };
    for (const auto& r : rows) {
        Classification c = classify_line(r.line, archiver::kClassify);
        EXPECT_EQ(c.kind, r.kind) << r.line;
        EXPECT_EQ(c.line, r.number) << r.line;
        EXPECT_EQ(c.file, r.file) << r.line;
    }
}

// The scan has to run past all 5000 letters before it can read the 77, so cutting the name during
// the scan would lose the number. Only the name handed out is limited to kMaxFileName.
TEST(Classify, LongCapturesAreCutWhenHandedOut) {
    std::string name(5000, 'f');
    Classification c = classify_line("\"" + name + "\", line 77", archiver::kClassify);
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.line, 77);
    EXPECT_EQ(c.file, std::string(kMaxFileName, 'f'));
    // The same length in the message part must not stop the line from counting as an error.
    std::string message(5000, 'm');
    c = classify_line(">> " + message, archiver::kClassify);
    EXPECT_EQ(c.kind, 2);
}

// The first row reads "n.c" and 6, then fails because "note:" differs from "never" at its second
// letter. The second row has no pattern and matches on the contained text "note:" alone, so kind 3
// comes from it while the file and number come from the first.
TEST(Classify, ContainsTestsAndCapturesAcrossPatterns) {
    // A later pattern sees what an earlier failed one captured.
    const ScanRow rows[] = {
        {"\"%[^\"]\", line %d: never", 3, "FLM", 1, nullptr},
        {nullptr, 0, nullptr, 3, "note:"},
    };
    Classification c = classify_line("\"n.c\", line 6: note: x", rows);
    EXPECT_EQ(c.kind, 3);
    EXPECT_EQ(c.line, 6);
    EXPECT_EQ(c.file, "n.c");
}

// The rows fix how the output name is found: without -o it is a.lib, and the first real -o wins
// over later ones. The name may follow directly, after a blank or after a tab. Quotes keep inner
// blanks, outer ones are trimmed, and an unclosed quote runs to the end. In "x-o b.lib -o c.lib"
// the first -o sits inside a word and does not count, hence c.lib. A -o with nothing behind it
// gives an empty name, not the default.
TEST(CommandLine, OutputFile) {
    const std::pair<const char*, const char*> rows[] = {
        {"-r -o mylib.lib", "mylib.lib"},
        {"", "a.lib"},
        {"-r", "a.lib"},
        {"-o my-lib.lib", "my-lib.lib"},
        {"-o \"my lib.lib\" -q", "my lib.lib"},
        {"-o \"  padded  \"", "padded"},
        {"-o \"open to the end", "open to the end"},
        {"-omine", "mine"},
        {"-o", ""},
        {"-o\tt.lib", "t.lib"},
        {"-xo a.lib", "a.lib"},
        {"x-o b.lib -o c.lib", "c.lib"},
        {"-o first.lib -o second.lib", "first.lib"},
    };
    for (const auto& [options, want] : rows) EXPECT_EQ(archiver::output_file(options), want) << options;
    // An empty name must give an empty command. The command line slot relies on this when a list
    // yields no file, since it then passes an empty name on.
    EXPECT_EQ(archiver::command("lib.cmd"), "kvpack @\"lib.cmd\"");
    EXPECT_EQ(archiver::command(""), "");
    // A double quote would end the quoted name in the command early, and control characters, 0x7F
    // among them, are refused as well. Blanks, backslashes and bytes above 0x7F stay allowed.
    for (const char* bad : {"a\"b", "a\nb", "a\tb", "\x7f"}) EXPECT_FALSE(archiver::usable_file_name(bad)) << bad;
    EXPECT_TRUE(archiver::usable_file_name("C:\\p q\\l\xE9.cmd"));
}

// The directory text is the path without its file name, with each separator turned into a bar. The
// help path drops three directory names below the file: C:\P\K\kvkit\bin loses bin, kvkit and K
// and leaves C:\P. With too few names only the fixed tail remains. The mixed row shows that
// slashes do not separate once the path has a backslash, so its directory is C: alone.
TEST(ModulePaths, Texts) {
    struct Row {
        const char* path;
        const char* dir;
        const char* help;
    };
    const Row rows[] = {
        {"C:\\x\\y\\kvidehook.dll", "KVK_C:|x|y|", "\\docs\\hlp\\kvkit.hlp"},
        {"C:\\P\\K\\kvkit\\bin\\k.dll", "KVK_C:|P|K|kvkit|bin|", "C:\\P\\docs\\hlp\\kvkit.hlp"},
        {"/opt/kvkit/bin/kvidehook.so", "KVK_|opt|kvkit|bin|", "/docs/hlp/kvkit.hlp"},
        {"/a/b/kvkit/bin/k.so", "KVK_|a|b|kvkit|bin|", "/a/docs/hlp/kvkit.hlp"},
        {"C:\\mixed/kvkit/bin/k.dll", "KVK_C:|", "\\docs\\hlp\\kvkit.hlp"},
        {"k.dll", "KVK_", "\\docs\\hlp\\kvkit.hlp"},
        {"", "KVK_", "\\docs\\hlp\\kvkit.hlp"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(module_dir_text(r.path), r.dir) << r.path;
        EXPECT_EQ(help_file_path(r.path), r.help) << r.path;
    }
    EXPECT_EQ(double_apostrophes("it's 'q'"), "it''s ''q''");
}

// An object of a tool class, released at the end.
struct Tool {
    // With a null outer the object is its own controlling unknown, so references taken through its
    // parts count on the object itself. The release in the destructor gives back the reference the
    // object was created with.
    explicit Tool(const ToolFacts& f) : object(new ToolObject(f, nullptr)) {}
    ~Tool() { object->inner.Release(); }
    IBuildToolCustom& c() { return object->custom; }
    ToolObject* object;
};

// Builds an array variant whose indexes start at the given bound: with -2 the first name is stored
// at index -2. The array owns the strings, so clearing the variant frees them, and the caller of
// this helper owns the variant.
VARIANT text_list(std::int32_t lower, std::initializer_list<const char*> names) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = SafeArrayCreateVector(VT_BSTR, lower, static_cast<std::uint32_t>(names.size()));
    std::int32_t i = lower;
    for (const char* n : names) *safe_array_text(v.parray, i++) = to_bstr(n);
    return v;
}

struct CommandOut {
    HRESULT h;
    std::string command, second, output;
};

// Takes over both variants and clears them before returning, so a caller must not use or clear a
// filled one afterwards. An empty variant can be passed again and again because clearing it
// changes nothing. The texts start as null and the run list is initialized because the slot
// releases whatever they hold before it writes.
CommandOut run_command(IBuildToolCustom& c, VARIANT first, VARIANT second, const char* options = "-r") {
    BSTR opts = to_bstr(options);
    BSTR command = nullptr, second_command = nullptr, output = nullptr;
    SHORT s = 9;
    LONG l = 9;
    VARIANT runs;
    VariantInit(&runs);
    CommandOut out;
    out.h = c.GetCommandLineString(nullptr, first, &opts, second, &s, &l, &command, &second_command, &runs, &output);
    out.command = from_bstr(command);
    out.second = from_bstr(second_command);
    out.output = from_bstr(output);
    for (BSTR b : {opts, command, second_command, output}) SysFreeString(b);
    VariantClear(&runs);
    VariantClear(&first);
    VariantClear(&second);
    return out;
}

TEST(ArchiverSlots, FileListsOfEveryShape) {
    Tool t(kArchiverFacts);
    VARIANT empty;
    VariantInit(&empty);
    // The element at the lower bound, whatever the bound.
    CommandOut o = run_command(t.c(), text_list(3, {"third.cmd", "x.cmd"}), text_list(-2, {"minus.cmd"}));
    EXPECT_EQ(o.h, S_OK);
    EXPECT_EQ(o.command, "kvpack @\"third.cmd\"");
    EXPECT_EQ(o.second, "kvpack @\"minus.cmd\"");
    // Not a one-dimensional array of texts: an empty list.
    VARIANT single;
    VariantInit(&single);
    single.vt = VT_BSTR;
    single.bstrVal = to_bstr("alone.cmd");
    // This is an array too, but of variants and not of texts, so the element type alone has to
    // rule it out.
    VARIANT variants;
    VariantInit(&variants);
    variants.vt = VT_ARRAY | VT_VARIANT;
    variants.parray = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    o = run_command(t.c(), single, variants);
    EXPECT_EQ(o.h, S_OK);
    EXPECT_EQ(o.command, "");
    EXPECT_EQ(o.second, "");
    VARIANT two_dims = text_list(0, {"a.cmd"});
    // SafeArrayCreateVector makes one dimension only. Overwriting the count leaves the variant
    // type valid, so the call gets as far as the test of the dimensions.
    two_dims.parray->cDims = 2;
    o = run_command(t.c(), two_dims, empty);
    EXPECT_EQ(o.command, "");
    // The type is right but there is no array behind it, so the pointer must be tested before the
    // dimensions are read.
    VARIANT null_array;
    VariantInit(&null_array);
    null_array.vt = VT_ARRAY | VT_BSTR;
    o = run_command(t.c(), null_array, empty);
    EXPECT_EQ(o.h, S_OK);
    EXPECT_EQ(o.command, "");
    // A null text in the list is an empty name.
    VARIANT holes = text_list(0, {"x"});
    // The element still owns its string; it is freed before the null is stored so that it does not
    // leak.
    SysFreeString(*safe_array_text(holes.parray, 0));
    *safe_array_text(holes.parray, 0) = nullptr;
    o = run_command(t.c(), holes, empty);
    EXPECT_EQ(o.command, "");
    // A control character in the second file is refused too.
    o = run_command(t.c(), text_list(0, {"a.cmd"}), text_list(0, {"b\x01.cmd"}), "-o x.lib");
    EXPECT_EQ(o.h, E_INVALIDARG);
    EXPECT_EQ(o.command, "");
    EXPECT_EQ(o.output, "");
}

TEST(ArchiverSlots, FailedAllocationGivesOutOfMemory) {
    Tool t(kArchiverFacts);
    BSTR texts[5] = {};
    SHORT type = 0;
    LONG scope = 0, flags = 0;
    VARIANT v[3];
    for (auto& x : v) VariantInit(&x);
    // One allocation may succeed and the next ones fail: the prefix gets its text, the identifier
    // stays null, and the call goes on to the end before it reports the failure. Passing -1 lets
    // allocations succeed again.
    fail_allocations_after(1);
    HRESULT h = t.c().GetBuildOptionFlag(1, &texts[0], &texts[1], &texts[2], &type, &scope, &flags, &v[0], &v[1],
                                         &v[2], &texts[3], &texts[4]);
    fail_allocations_after(-1);
    EXPECT_EQ(h, E_OUTOFMEMORY);
    EXPECT_NE(texts[0], nullptr);
    EXPECT_EQ(texts[1], nullptr);
    for (BSTR b : texts) SysFreeString(b);

    // Through IBuildTool the copies of the inputs fail first.
    BSTR in = to_bstr("lib.cmd"), command = nullptr, output = nullptr;
    fail_allocations_after(0);
    h = t.object->automation.GetCommandLineString(nullptr, in, in, &command, &output);
    fail_allocations_after(-1);
    EXPECT_EQ(h, E_OUTOFMEMORY);
    // The run list is the last allocation of slot 17.
    for (long n = 0; n < 8; ++n) {
        fail_allocations_after(n);
        h = t.object->automation.GetCommandLineString(nullptr, in, in, &command, &output);
        fail_allocations_after(-1);
        EXPECT_TRUE(h == E_OUTOFMEMORY || h == S_OK) << n;
    }
    // With failures switched off, the same output slots must still work after the broken rounds.
    h = t.object->automation.GetCommandLineString(nullptr, in, in, &command, &output);
    EXPECT_EQ(h, S_OK);
    for (BSTR b : {in, command, output}) SysFreeString(b);
}

// Each call has a null among its output pointers, at a different place from slot to slot. The
// pointers are tested before anything is written, which is why one variable can stand in for
// several outputs and b is still null at the end. In ParseToolOutput the null line is allowed; the
// null extra text is what gets refused.
TEST(ArchiverSlots, MissingOutputPointers) {
    Tool t(kArchiverFacts);
    BSTR b = nullptr;
    LONG l = 0;
    SHORT s = 0;
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(t.c().CompressOption(nullptr), E_POINTER);
    EXPECT_EQ(t.c().BuildOptionDelimiterChar(nullptr), E_POINTER);
    EXPECT_EQ(t.c().GetBuildOptionFlag(0, &b, &b, &b, &s, &l, &l, &v, &v, nullptr, &b, &b), E_POINTER);
    EXPECT_EQ(t.c().GetBuildOptionsProperty(0, &s, &b, &b, &b, &l, &b, &b, &l, &l, &v, nullptr), E_POINTER);
    EXPECT_EQ(t.c().GetHelpFile(&b, nullptr), E_POINTER);
    EXPECT_EQ(t.c().ParseToolOutput(nullptr, &l, &l, &b, nullptr, &l), E_POINTER);
    EXPECT_EQ(t.c().GetCommandLineString(nullptr, v, nullptr, v, &s, &l, &b, &b, &v, &b), E_POINTER);
    EXPECT_EQ(t.object->automation.GetTypeInfoCount(nullptr), E_POINTER);
    EXPECT_EQ(b, nullptr);  // nothing was handed out
}

TEST(ArchiverSlots, ParseToolOutputSetsTheExtras) {
    Tool a(kArchiverFacts);
    BSTR line = to_bstr("\"x.c\", line 3: [W055] u");
    BSTR file = to_bstr("old"), extra = to_bstr("old");
    // The values set beforehand make an untouched output visible. The 55 must become 0, which the
    // slot does for the archiver only.
    LONG kind = -1, number = -1, extra_number = 55;
    ASSERT_EQ(a.c().ParseToolOutput(line, &kind, &number, &file, &extra, &extra_number), S_OK);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(from_bstr(file), "x.c");
    EXPECT_EQ(from_bstr(extra), "");
    EXPECT_EQ(extra_number, 0);
    // A null line is the empty line.
    ASSERT_EQ(a.c().ParseToolOutput(nullptr, &kind, &number, &file, &extra, &extra_number), S_OK);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(number, 1);
    for (BSTR b : {line, file, extra}) SysFreeString(b);
}

TEST(ConversionSlots, LinkerAndArchiverConvertNothing) {
    for (const ToolFacts* f : {&kLinkerFacts, &kArchiverFacts}) {
        Tool t(*f);
        // Outputs are filled with 7, 9 and "old" throughout this test so that one the slot forgets
        // to set would show up.
        VARIANT_BOOL needed = 7;
        EXPECT_EQ(t.c().NeedsConversion(0, 2, &needed), S_OK);
        EXPECT_EQ(needed, VARIANT_FALSE);
        BSTR name = to_bstr("main.asm");
        BSTR texts[4];
        for (auto& x : texts) x = to_bstr("old");
        LONG kind = 9, rows = 9;
        VARIANT_BOOL b1 = 7, b2 = 7;
        EXPECT_EQ(t.c().GetConversionInfo(0, 2, 0, 0, 0, 0, name, &kind, &texts[0], &texts[1], &b1, &b2, &texts[2],
                                          &texts[3], &rows),
                  S_OK);
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(b1, VARIANT_FALSE);
        EXPECT_EQ(b2, VARIANT_FALSE);
        // Texts without content are handed out as allocated strings of length zero, not as null.
        for (BSTR x : texts) {
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(SysStringLen(x), 0u);
            SysFreeString(x);
        }
        BSTR table = to_bstr("AssemblerToShell");
        BSTR out[5];
        for (auto& x : out) x = to_bstr("old");
        VARIANT v[3];
        for (auto& x : v) {
            VariantInit(&x);
            x.vt = VT_BSTR;
            x.bstrVal = to_bstr("old");
        }
        SHORT type = 7;
        LONG scope = 7, flags = 7, target = 7;
        // A valid looking index, a large one and a negative one answer alike, because tools other
        // than the compiler return before the table name or the index is looked at. Each round
        // replaces the texts of the round before, so one release after the loop is enough.
        for (LONG index : {0, 13, -1}) {
            EXPECT_EQ(t.c().GetConversionOptionFlag(table, index, &out[0], &out[1], &out[2], &type, &scope, &flags,
                                                    &v[0], &v[1], &v[2], &out[3], &out[4], &target),
                      S_OK);
            EXPECT_EQ(target, -1);
            EXPECT_EQ(v[0].vt, VT_EMPTY);
            EXPECT_EQ(from_bstr(out[1]), "");
        }
        for (BSTR x : out) SysFreeString(x);
        SysFreeString(table);
        SysFreeString(name);
    }
    // The same pair of numbers gives true for the compiler, so the false above comes from the kind
    // of tool and not from the arguments.
    Tool compiler(kCompilerFacts);
    VARIANT_BOOL needed;
    EXPECT_EQ(compiler.c().NeedsConversion(0, 2, &needed), S_OK);
    EXPECT_EQ(needed, VARIANT_TRUE);
}

TEST(Identity, AggregatedPartsDelegate) {
    // A minimal outer object counting its references.
    struct Outer : IUnknown {
        ULONG refs = 1;
        IUnknown* inner = nullptr;
        HRESULT QueryInterface(const IID& iid, void** out) override {
            if (iid == IID_IUnknown) {
                *out = this;
                ++refs;
                return S_OK;
            }
            // Everything but IUnknown goes to the inner object. IUnknown must be answered by the
            // outer object itself, or the two would show different identities.
            return inner->QueryInterface(iid, out);
        }
        ULONG AddRef() override { return ++refs; }
        ULONG Release() override { return --refs; }
    } outer;
    auto* object = new ToolObject(kArchiverFacts, &outer);
    outer.inner = &object->inner;
    // Exactly one lock is expected, which holds only if the objects of other tests have been
    // released.
    EXPECT_EQ(module_locks(), 1);
    void* p = nullptr;
    ASSERT_EQ(object->inner.QueryInterface(IID_IBuildTool, &p), S_OK);
    EXPECT_EQ(p, static_cast<void*>(&object->automation));
    // The query went to the inner object, yet the reference landed on the outer one, because the
    // parts pass their counting to the controlling unknown.
    EXPECT_EQ(outer.refs, 2u);
    void* back = nullptr;
    ASSERT_EQ(static_cast<IBuildTool*>(p)->QueryInterface(IID_IUnknown, &back), S_OK);
    EXPECT_EQ(back, static_cast<void*>(&outer));
    // The two queries raised the outer count from 1 to 3; these two releases bring it back to 1.
    static_cast<IBuildTool*>(p)->Release();
    outer.Release();
    EXPECT_EQ(outer.refs, 1u);
    // The inner count is separate from the outer one and alone decides when the object is deleted,
    // which also gives back the module lock.
    object->inner.Release();
    EXPECT_EQ(module_locks(), 0);
}

TEST(Module, ResourcesAndTypeLibrary) {
    const auto resources = module_resources();
    for (int id : {102, 104, 201}) {
        const kvplat::Resource* r = kvplat::find_resource(resources, "REGISTRY", id);
        ASSERT_NE(r, nullptr) << id;
        EXPECT_EQ(r->language, 1033);
        EXPECT_NE(r->text.find("%MODULE%"), std::string_view::npos) << id;
    }
    EXPECT_EQ(kvplat::find_resource(resources, "REGISTRY", 103), nullptr);
    const kvplat::Resource* name = kvplat::find_resource(resources, "STRING", 100);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text, "Kvidehook");
    const kvplat::Resource* version = kvplat::find_resource(resources, "VERSION", 1);
    ASSERT_NE(version, nullptr);
    // The resource stores its object as an untyped pointer, so the cast is right only because the
    // entry was looked up as VERSION.
    const auto* data = static_cast<const VersionData*>(version->object);
    // The four version parts become the digits of one number: 2, 4, 1 and 5 give 2415.
    EXPECT_EQ(data->file_version[0] * 1000 + data->file_version[1] * 100 + data->file_version[2] * 10 +
                  data->file_version[3],
              2415);
    EXPECT_STREQ(data->file_name, "KVIDEHOOK.DLL");
    const kvplat::Resource* lib = kvplat::find_resource(resources, "TYPELIB", 1);
    ASSERT_NE(lib, nullptr);
    const auto& t = *static_cast<const kvplat::TypeLibrary*>(lib->object);
    EXPECT_EQ(guid_text(t.libid), "{15038DAA-D6D8-11D2-A809-0000861897E5}");
    EXPECT_EQ(t.major, 2);
    EXPECT_EQ(t.minor, 0);
    // Dispatch identifiers follow the slot order, one to twelve.
    const auto& members = build_tool_interface().members;
    ASSERT_EQ(members.size(), 12u);
    // Callers that bind late use these numbers, so moving a member would change which method they
    // reach.
    for (std::size_t i = 0; i < members.size(); ++i) EXPECT_EQ(members[i].id, static_cast<DISPID>(i + 1));
    ASSERT_EQ(t.classes.size(), 4u);
    EXPECT_STREQ(t.classes[1].name, "QhoAssembler");
    EXPECT_EQ(t.classes[1].clsid, CLSID_Assembler);
}

}  // namespace
