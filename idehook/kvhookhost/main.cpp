// kvhookhost: loads the plug-in the way the IDE does and runs one command
// on it (or one per line of the standard input, all in the one loaded
// module). It calls the plug-in only through its exported entry points and
// the tables of entry points of the interfaces, declared here as plain
// structures of function pointers in slot order. Texts are printed in [ ].
//
//   kvhookhost [-l LIB] [-m MODULE] [-e HOST] [-r REG] [CMD ARGS]
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "idehook/platform/com.hpp"
#include "idehook/platform/registry.hpp"

using namespace kvplat;

namespace {

// ---- the interfaces as the host sees them ---------------------------------

struct UnknownVtbl {
    // The first argument of each function is the object itself, which C++ passes as the hidden
    // "this". These three slots open every table below, which is why release() can treat any
    // interface pointer as an Unknown.
    HRESULT (*QueryInterface)(void*, const GUID*, void**);
    ULONG (*AddRef)(void*);
    ULONG (*Release)(void*);
};

struct ClassFactoryVtbl {
    // Embedding the base table as the first member puts its functions at slots 0 to 2, just as
    // inheritance does in the plug-in.
    UnknownVtbl unknown;
    HRESULT (*CreateInstance)(void*, void* outer, const GUID*, void**);
    HRESULT (*LockServer)(void*, BOOL);
};

struct CustomVtbl {
    // The order and the argument types have to match IBuildToolCustom exactly. The compiler cannot
    // compare the two, so a difference shows up as a call to the wrong function or as garbled
    // arguments.
    UnknownVtbl unknown;
    HRESULT (*CompressOption)(void*, VARIANT_BOOL*);
    HRESULT (*CaseSensitive)(void*, VARIANT_BOOL*);
    HRESULT (*BuildOptionDelimiterChar)(void*, BSTR*);
    HRESULT (*MaxOptionStringLen)(void*, LONG*);
    HRESULT (*BuildOptionFlagCount)(void*, LONG*);
    HRESULT (*GetBuildOptionFlag)(void*, LONG, BSTR*, BSTR*, BSTR*, SHORT*, LONG*, LONG*, VARIANT*, VARIANT*,
                                  VARIANT*, BSTR*, BSTR*);
    HRESULT (*GetSpecialOption)(void*, LONG, BSTR*);
    HRESULT (*GetBuildOptionsProperty)(void*, LONG, SHORT*, BSTR*, BSTR*, BSTR*, LONG*, BSTR*, BSTR*, LONG*, LONG*,
                                       VARIANT*, VARIANT*);
    HRESULT (*GetHelpFile)(void*, BSTR*, LONG*);
    HRESULT (*BuildToolTitle)(void*, BSTR*);
    HRESULT (*GetToolCategory)(void*, LONG*);
    HRESULT (*GetInputFileKind)(void*, LONG, BSTR*, BSTR*, BSTR*, BSTR*);
    HRESULT (*GetCommentDelimiters)(void*, LONG, LONG, BSTR*, BSTR*, BSTR*);
    HRESULT (*ParseToolOutput)(void*, BSTR, LONG*, LONG*, BSTR*, BSTR*, LONG*);
    HRESULT (*GetCommandLineString)(void*, BSTR, VARIANT, BSTR*, VARIANT, SHORT*, LONG*, BSTR*, BSTR*, VARIANT*,
                                    BSTR*);
    HRESULT (*GetExtraText)(void*, BSTR*);
    HRESULT (*GetConfigurationCount)(void*, VARIANT, LONG*);
    HRESULT (*GetConfiguration)(void*, VARIANT, LONG, BSTR*, BSTR*, BSTR*);
    HRESULT (*NeedsConversion)(void*, LONG, LONG, VARIANT_BOOL*);
    HRESULT (*GetConversionInfo)(void*, LONG, LONG, LONG, LONG, LONG, LONG, BSTR, LONG*, BSTR*, BSTR*, VARIANT_BOOL*,
                                 VARIANT_BOOL*, BSTR*, BSTR*, LONG*);
    HRESULT (*GetConversionOptionFlag)(void*, BSTR, LONG, BSTR*, BSTR*, BSTR*, SHORT*, LONG*, LONG*, VARIANT*,
                                       VARIANT*, VARIANT*, BSTR*, BSTR*, LONG*);
};

struct DispatchVtbl {
    // IDispatch adds four functions after the first three, which leaves slot 7 for the first
    // member of BuildToolVtbl.
    UnknownVtbl unknown;
    HRESULT (*GetTypeInfoCount)(void*, std::uint32_t*);
    HRESULT (*GetTypeInfo)(void*, std::uint32_t, LCID, void**);
    HRESULT (*GetIDsOfNames)(void*, const GUID*, OLECHAR**, std::uint32_t, LCID, DISPID*);
    HRESULT (*Invoke)(void*, DISPID, const GUID*, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                      std::uint32_t*);
};

struct BuildToolVtbl {
    // The IUnknown slots lie two levels down here, as dispatch.unknown. Held expects them one
    // level down, hence the separate HeldBuildTool.
    DispatchVtbl dispatch;
    HRESULT (*CompressOption)(void*, VARIANT_BOOL*);
    HRESULT (*CaseSensitive)(void*, VARIANT_BOOL*);
    HRESULT (*BuildOptionDelimiterChar)(void*, BSTR*);
    HRESULT (*MaxOptionStringLen)(void*, LONG*);
    HRESULT (*BuildOptionFlagCount)(void*, LONG*);
    HRESULT (*GetBuildOptionFlag)(void*, LONG, BSTR*, BSTR*, BSTR*, SHORT*);
    HRESULT (*GetBuildOptionsProperty)(void*, LONG, SHORT*, BSTR*, BSTR*, BSTR*, LONG*);
    HRESULT (*BuildToolTitle)(void*, BSTR*);
    HRESULT (*GetBuildToolInputFileExtensions)(void*, BSTR*, BSTR*);
    HRESULT (*ParseToolOutput)(void*, BSTR, LONG*, LONG*, BSTR*);
    HRESULT (*GetCommandLineString)(void*, BSTR, BSTR, BSTR, BSTR*, BSTR*);
    HRESULT (*DefaultOptions)(void*, LONG, BSTR*);
};

template <class V>
struct Object {
    // An object is known by its first word alone, the pointer to its table. What follows in memory
    // belongs to the plug-in and is not described, so an Object must not be copied or created by
    // the host.
    const V* v;
};
using Unknown = Object<UnknownVtbl>;
using Factory = Object<ClassFactoryVtbl>;
using Custom = Object<CustomVtbl>;
using Dispatch = Object<DispatchVtbl>;
using BuildTool = Object<BuildToolVtbl>;

const GUID kClsidCompiler{0x15038DAD, 0xD6D8, 0x11D2, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
// The life command alone asks for this class; tool_clsid offers no name for it.
const GUID kClsidAssembler{0x15038DAC, 0xD6D8, 0x11D2, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
const GUID kClsidLinker{0x15038DAB, 0xD6D8, 0x11D2, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
const GUID kClsidArchiver{0x15038DAE, 0xD6D8, 0x11D2, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
const GUID kIidBuildTool{0x26E01E92, 0xE425, 0x11D1, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
const GUID kIidCustom{0x7BA445A6, 0x4083, 0x11D4, {0x8B, 0x4A, 0x00, 0x10, 0x5A, 0x19, 0xBA, 0x8C}};

struct Module {
    // main fills these members once, before the first command runs, and closes the handle after
    // the last one. The function pointers are valid between those two points.
    void* handle = nullptr;
    HRESULT (*get_class_object)(const GUID*, const GUID*, void**) = nullptr;
    HRESULT (*can_unload_now)() = nullptr;
    HRESULT (*register_server)() = nullptr;
    HRESULT (*unregister_server)() = nullptr;
};

Module g_module;

// A command line that cannot be run.
struct Usage {
    // Thrown from any depth and caught in main, which prints the text and makes the exit status 1.
    // With commands from the standard input it ends just the current line.
    std::string text;
};

// ---- printing -------------------------------------------------------------

std::string show(BSTR s) { return s ? "[" + from_bstr(s) + "]" : "null"; }

std::string show(const VARIANT& v);

// Reads the first dimension, starting from its own lower bound rather than from 0. Two texts a and
// b print as "{[a] [b]}", and an array without elements prints as "{}".
std::string show_array(SAFEARRAY* a) {
    if (!a) return "{null}";
    std::string out = "{";
    std::int32_t lo = a->rgsabound[0].lLbound;
    for (std::uint32_t i = 0; i < a->rgsabound[0].cElements; ++i) {
        if (i) out += " ";
        std::int32_t at = lo + static_cast<std::int32_t>(i);
        // Both accessors are tried on the element, and whichever returns a pointer supplies the
        // text. This handles arrays of texts and arrays of variants with the same loop.
        if (BSTR* t = safe_array_text(a, at)) out += show(*t);
        if (VARIANT* v = safe_array_variant(a, at)) out += show(*v);
    }
    return out + "}";
}

std::string show(const VARIANT& v) {
    bool byref = (v.vt & VT_BYREF) != 0;
    std::string amp = byref ? "&" : "";
    // Arrays have to be handled before the switch: their type is VT_ARRAY combined with the
    // element type, which matches none of the cases.
    if (v.vt & VT_ARRAY) return amp + "ARRAY" + show_array(byref ? *v.pparray : v.parray);
    switch (v.vt & ~VT_BYREF) {
    case VT_EMPTY: return "EMPTY";
    // With VT_BYREF the union holds a pointer to the value, otherwise the value. A long 5 prints
    // as "I4:5", and through a pointer as "&I4:5".
    case VT_I2: return amp + "I2:" + std::to_string(byref ? *v.piVal : v.iVal);
    case VT_I4: return amp + "I4:" + std::to_string(byref ? *v.plVal : v.lVal);
    case VT_BOOL: return amp + "BOOL:" + std::to_string(byref ? *v.pboolVal : v.boolVal);
    case VT_BSTR: return amp + "BSTR:" + show(byref ? *v.pbstrVal : v.bstrVal);
    }
    // For other types just the type number is printed, since nothing here tells which member of
    // the union would be valid.
    return "VT:" + std::to_string(v.vt);
}

// Output slots, filled before a call with marks ("?" texts, -7 numbers, a
// "?" text in variants) that the callee must release or leave alone.
struct Texts {
    // The slots own their strings. Objects of this type stay local and are not copied, because a
    // copy would free the same strings again.
    std::vector<BSTR> t;
    explicit Texts(int n) : t(static_cast<std::size_t>(n), nullptr) {
        for (auto& s : t) s = to_bstr("?");
    }
    ~Texts() {
        // This frees whatever the slot holds by now: the mark, if the callee left it alone, or the
        // callee's text. A null slot is fine for SysFreeString.
        for (BSTR s : t) SysFreeString(s);
    }
    BSTR* operator[](int i) { return &t[static_cast<std::size_t>(i)]; }
    std::string at(int i) const { return show(t[static_cast<std::size_t>(i)]); }
};

struct Variants {
    std::vector<VARIANT> v;
    explicit Variants(int n) : v(static_cast<std::size_t>(n)) {
        for (auto& x : v) {
            VariantInit(&x);
            // The type is set together with the text so that VariantClear, here or in the callee,
            // knows there is a string to free.
            x.vt = VT_BSTR;
            x.bstrVal = to_bstr("?");
        }
    }
    ~Variants() {
        for (auto& x : v) VariantClear(&x);
    }
    VARIANT* operator[](int i) { return &v[static_cast<std::size_t>(i)]; }
    std::string at(int i) const { return show(v[static_cast<std::size_t>(i)]); }
};

// Stands in numeric outputs before a call. A printed -7 therefore suggests that the callee did not
// write the value.
constexpr LONG kMark = -7;

LONG parse_number(const std::string& text) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an old error would make
    // a good number look bad.
    errno = 0;
    long long n = std::strtoll(text.c_str(), &end, 0);
    // Base 0 accepts decimal, 0x and leading-zero octal. The range covers signed and unsigned
    // 32-bit values, so that bit patterns can be typed: 0xFFFFFFFF becomes -1. The test for empty
    // text is needed because strtoll would return 0 for it with *end already at the terminator.
    if (text.empty() || *end || errno || n < -2147483648LL || n > 0xFFFFFFFFLL) throw Usage{"bad number " + text};
    return static_cast<LONG>(static_cast<std::uint32_t>(n));
}

// ---- getting objects ------------------------------------------------------

const GUID& tool_clsid(const std::string& name) {
    if (name == "compiler") return kClsidCompiler;
    if (name == "linker") return kClsidLinker;
    if (name == "archiver") return kClsidArchiver;
    throw Usage{"unknown tool " + name};
}

// Creates an object of the class and returns the asked interface, or
// prints why not and returns null.
void* create(const GUID& clsid, const GUID& iid) {
    // The path is class object, factory, instance. The null outer pointer asks for an object that
    // is not aggregated, and the reference returned belongs to the caller.
    void* f = nullptr;
    HRESULT h = g_module.get_class_object(&clsid, &IID_IClassFactory, &f);
    if (failed(h)) {
        std::cout << "DllGetClassObject " << hresult_name(h) << "\n";
        return nullptr;
    }
    auto* factory = static_cast<Factory*>(f);
    void* out = nullptr;
    h = factory->v->CreateInstance(factory, nullptr, &iid, &out);
    // The factory is released before the result is tested, so both outcomes give it back. The new
    // object does not depend on this reference.
    factory->v->unknown.Release(factory);
    if (failed(h)) {
        std::cout << "CreateInstance " << hresult_name(h) << "\n";
        return nullptr;
    }
    return out;
}

template <class T>
struct Held {
    T* p;
    // Releasing in the destructor also covers commands that leave by throwing Usage. T's table
    // must have a member named unknown.
    ~Held() {
        if (p) p->v->unknown.Release(p);
    }
};

struct HeldBuildTool {
    BuildTool* p;
    ~HeldBuildTool() {
        if (p) p->v->dispatch.unknown.Release(p);
    }
};

std::string flag_row(Custom* c, LONG index) {
    Texts t(5);
    Variants v(3);
    SHORT type = kMark;
    LONG scope = kMark, flags = kMark;
    // The outputs are printed even when the call fails, so a row shows which of them the callee
    // touched. Untouched ones read "[?]" or -7.
    HRESULT h = c->v->GetBuildOptionFlag(c, index, t[0], t[1], t[2], &type, &scope, &flags, v[0], v[1], v[2], t[3],
                                         t[4]);
    return hresult_name(h) + " prefix=" + t.at(0) + " id=" + t.at(1) + " name=" + t.at(2) +
           " type=" + std::to_string(type) + " scope=" + std::to_string(scope) + " flags=" + std::to_string(flags) +
           " default=" + v.at(0) + " min=" + v.at(1) + " max=" + v.at(2) + " quotes=" + t.at(3) + " " + t.at(4);
}

std::string page_row(Custom* c, LONG index, SHORT& type) {
    Texts t(5);
    Variants v(2);
    type = kMark;
    LONG size = kMark, number_a = kMark, scope = kMark;
    HRESULT h = c->v->GetBuildOptionsProperty(c, index, &type, t[0], t[1], t[2], &size, t[3], t[4], &number_a, &scope,
                                              v[0], v[1]);
    // The pages command stops at type 0. Forcing 0 on failure ends its loop too, whatever the
    // callee left in the variable.
    if (failed(h)) type = 0;
    return hresult_name(h) + " type=" + std::to_string(type) + " text=" + t.at(0) + " set=" + t.at(1) +
           " clear=" + t.at(2) + " size=" + std::to_string(size) + " a=" + t.at(3) + " b=" + t.at(4) +
           " n=" + std::to_string(number_a) + " scope=" + std::to_string(scope) + " low=" + v.at(0) +
           " high=" + v.at(1);
}

std::string read_file(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    struct stat st;
    // Opening a directory for reading can succeed on Linux, so the file type is tested as well.
    // This also refuses pipes and devices.
    if (!f || ::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (f) std::fclose(f);
        throw Usage{"cannot open " + name};
    }
    std::string text;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    // The read loop ends alike at the end of the file and on an error. ferror tells them apart,
    // and it has to be asked before the stream is closed.
    bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) throw Usage{"cannot read " + name};
    return text;
}

BSTR text_or_throw(const std::string& s) {
    // A null result is treated as an allocation failure. On success the caller owns the string and
    // has to free it or hand it to something that does.
    BSTR b = to_bstr(s);
    if (!b) throw Usage{"out of memory"};
    return b;
}

// ---- commands on IBuildToolCustom -----------------------------------------

struct CommandLine {
    HRESULT h;
    SHORT s;
    LONG l;
    // These hold the printed forms, with brackets or the word null, and are meant for output.
    std::string command, second, runs, output, options;
    // The same command without brackets, for running it. A null command becomes an empty text,
    // which run_and_classify refuses.
    std::string raw_command;
};

// Slot 17 with the options a[1] and the files after it (a "--" starts the
// second list).
CommandLine command_line(Custom* c, const std::vector<std::string>& a) {
    std::vector<std::string> first, second;
    bool have_second = false;
    // a[0] is the tool and a[1] the options, so files start at 2. The first "--" switches lists; a
    // later one is taken as a file name.
    for (std::size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--" && !have_second) {
            have_second = true;
            continue;
        }
        (have_second ? second : first).push_back(a[i]);
    }
    auto make_list = [](const std::vector<std::string>& files) {
        VARIANT v;
        VariantInit(&v);
        // The array starts at index 0 and is made even for no files. A second list written as a
        // bare "--" is therefore an empty array, while without "--" the variant stays VT_EMPTY.
        SAFEARRAY* list = SafeArrayCreateVector(VT_BSTR, 0, static_cast<std::uint32_t>(files.size()));
        if (!list) throw Usage{"out of memory"};
        v.vt = VT_ARRAY | VT_BSTR;
        v.parray = list;
        for (std::size_t i = 0; i < files.size(); ++i)
            *safe_array_text(list, static_cast<std::int32_t>(i)) = text_or_throw(files[i]);
        return v;
    };
    VARIANT files = make_list(first);
    VARIANT seconds;
    VariantInit(&seconds);
    if (have_second) seconds = make_list(second);
    Texts t(4);
    // Slot 0 carries the options in and out, so its mark is replaced by the caller's text. The
    // mark is freed first, and the Texts destructor later frees whatever the call leaves there.
    SysFreeString(*t[0]);
    *t[0] = text_or_throw(a[1]);
    Variants runs(1);
    SHORT s = kMark;
    LONG l = kMark;
    BSTR dir = text_or_throw(".");
    HRESULT h = c->v->GetCommandLineString(c, dir, files, t[0], seconds, &s, &l, t[1], t[2], runs[0], t[3]);
    SysFreeString(dir);
    // The arrays were passed by value but still belong to the host. Clearing each variant frees
    // its array together with the strings in it.
    VariantClear(&files);
    VariantClear(&seconds);
    // The texts are copied into the result before the destructors of t and runs free the
    // originals.
    return {h, s, l, t.at(1), t.at(2), runs.at(0), t.at(3), t.at(0), (*t[1]) ? from_bstr(*t[1]) : ""};
}

std::string conversion_row(Custom* c, const std::string& table, LONG index) {
    Texts t(5);
    Variants v(3);
    SHORT type = kMark;
    LONG scope = kMark, flags = kMark, target = kMark;
    BSTR name = text_or_throw(table);
    HRESULT h = c->v->GetConversionOptionFlag(c, name, index, t[0], t[1], t[2], &type, &scope, &flags, v[0], v[1],
                                              v[2], t[3], t[4], &target);
    SysFreeString(name);
    // The target is printed last on purpose: convflags recognizes the terminator by the end of
    // this text.
    return hresult_name(h) + " prefix=" + t.at(0) + " id=" + t.at(1) + " name=" + t.at(2) +
           " type=" + std::to_string(type) + " scope=" + std::to_string(scope) + " flags=" + std::to_string(flags) +
           " default=" + v.at(0) + " min=" + v.at(1) + " max=" + v.at(2) + " quotes=" + t.at(3) + " " + t.at(4) +
           " target=" + std::to_string(target);
}

// Splits a command at blanks; only double quotes group (and are dropped).
std::vector<std::string> split_command(const std::string& text) {
    // Tabs and single quotes are ordinary characters here, unlike in split_words. A quote may open
    // inside a word, so a"b c"d gives the single word "ab cd", and "" gives an empty word. An
    // unclosed quote runs to the end of the text.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        std::string w;
        bool quoted = false;
        while (i < text.size() && (quoted || text[i] != ' ')) {
            if (text[i] == '"')
                quoted = !quoted;
            else
                w += text[i];
            ++i;
        }
        out.push_back(w);
    }
    return out;
}

// Runs the command found on PATH, without a shell, and hands every line it
// writes (standard output and error together) to the tool's classification:
// "KIND LINE [FILE] | TEXT".
void run_and_classify(Custom* c, const std::string& command) {
    std::vector<std::string> words = split_command(command);
    if (words.empty()) throw Usage{"run: the command is empty"};
    std::vector<char*> argv;
    // The pointers refer to the characters inside words, so words must stay unchanged until execvp
    // has used them. execvp also requires the null pointer at the end.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) throw Usage{"run: cannot make a pipe"};
    // fork copies unwritten output buffers into the child. Flushing first leaves the child with
    // nothing of the host's output.
    std::cout.flush();
    pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw Usage{"run: cannot start " + words[0]};
    }
    // In the child both output streams go to the same pipe, which keeps their lines in the order
    // written. The original descriptors are closed once they have been duplicated.
    if (child == 0) {
        // The child reads nothing of the host's own command lines.
        int none = ::open("/dev/null", O_RDONLY);
        // If /dev/null cannot be opened, the child keeps the host's standard input.
        if (none >= 0) {
            ::dup2(none, 0);
            ::close(none);
        }
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execvp(argv[0], argv.data());
        // Descriptor 2 is the pipe by now, so this message does not reach the terminal directly.
        // The parent reads it as a line of output and has it classified like the rest.
        std::fprintf(stderr, "kvhookhost: cannot run %s: %s\n", argv[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its own copy of the write end just above. Without that, read would
    // wait forever, since the pipe would still have a writer after the child's exit.
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        // A signal can interrupt read before any data arrives; that is not the end of the output,
        // so the read is repeated.
        if (n < 0 && errno == EINTR) continue;
        // Zero means the writers are gone. Any other error ends the loop as well, and what was
        // read until then is still classified.
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // Waiting comes after reading. A child that fills the pipe would block until someone reads,
    // and waiting for it first would then hang both processes. An interrupted wait is repeated, so
    // that the child is collected.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::size_t pos = 0;
    // "a\n\nb\n" gives the lines "a", "" and "b": a final newline adds no empty line, and a last
    // line without one is still handled.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string one = text.substr(pos, end - pos);
        pos = end + 1;
        BSTR line = text_or_throw(one);
        Texts t(2);
        LONG kind = kMark, number = kMark, extra = 0;
        HRESULT h = c->v->ParseToolOutput(c, line, &kind, &number, t[0], t[1], &extra);
        SysFreeString(line);
        // The input string is already freed here, so leaving by the exception loses nothing; Texts
        // cleans up after itself.
        if (failed(h)) throw Usage{"run: ParseToolOutput " + hresult_name(h)};
        std::cout << kind << " " << number << " " << t.at(0) << " | " << one << "\n";
    }
}

void tool_command(const std::string& cmd, const std::vector<std::string>& a) {
    if (a.empty()) throw Usage{cmd + " needs a tool"};
    const GUID& clsid = tool_clsid(a[0]);
    // The count includes the tool name, so need(2) asks for the tool and one argument.
    auto need = [&](std::size_t n) {
        if (a.size() < n) throw Usage{cmd + ": missing arguments"};
    };
    // create has already printed the reason for a failure, so the command just ends. This is not a
    // Usage error and leaves the exit status alone.
    auto* c = static_cast<Custom*>(create(clsid, kIidCustom));
    if (!c) return;
    Held<Custom> hold{c};
    if (cmd == "info") {
        VARIANT_BOOL b = kMark;
        HRESULT h = c->v->CompressOption(c, &b);
        std::cout << "CompressOption " << hresult_name(h) << " " << b << "\n";
        b = kMark;
        h = c->v->CaseSensitive(c, &b);
        std::cout << "CaseSensitive " << hresult_name(h) << " " << b << "\n";
        {
            // The inner block ends the life of the slot, so each text query starts with a fresh
            // mark.
            Texts t(1);
            h = c->v->BuildOptionDelimiterChar(c, t[0]);
            std::cout << "BuildOptionDelimiterChar " << hresult_name(h) << " " << t.at(0) << "\n";
        }
        LONG n = kMark;
        h = c->v->MaxOptionStringLen(c, &n);
        std::cout << "MaxOptionStringLen " << hresult_name(h) << " " << n << "\n";
        n = kMark;
        h = c->v->BuildOptionFlagCount(c, &n);
        std::cout << "BuildOptionFlagCount " << hresult_name(h) << " " << n << "\n";
        {
            Texts t(1);
            h = c->v->BuildToolTitle(c, t[0]);
            std::cout << "BuildToolTitle " << hresult_name(h) << " " << t.at(0) << "\n";
        }
        n = kMark;
        h = c->v->GetToolCategory(c, &n);
        std::cout << "GetToolCategory " << hresult_name(h) << " " << n << "\n";
        {
            Texts t(3);
            h = c->v->GetCommentDelimiters(c, 0, 0, t[0], t[1], t[2]);
            std::cout << "GetCommentDelimiters " << hresult_name(h) << " " << t.at(0) << " " << t.at(1) << " "
                      << t.at(2) << "\n";
        }
        {
            Texts t(1);
            h = c->v->GetExtraText(c, t[0]);
            std::cout << "GetExtraText " << hresult_name(h) << " " << t.at(0) << "\n";
        }
        // An empty variant stands for no particular family.
        VARIANT none;
        VariantInit(&none);
        n = kMark;
        h = c->v->GetConfigurationCount(c, none, &n);
        std::cout << "GetConfigurationCount " << hresult_name(h) << " " << n << "\n";
    } else if (cmd == "flags" || cmd == "pages") {
        if (cmd == "flags") {
            LONG n = kMark;
            HRESULT h = c->v->BuildOptionFlagCount(c, &n);
            if (failed(h)) {
                std::cout << "BuildOptionFlagCount " << hresult_name(h) << "\n";
                return;
            }
            // The number of rows comes from the tool itself; a count of zero or less prints
            // nothing.
            for (LONG i = 0; i < n; ++i) std::cout << i << ": " << flag_row(c, i) << "\n";
        } else {
            // The limit keeps the command finite if the tool does not report type 0. The row that
            // ends the list is printed too.
            for (LONG i = 0; i < 10000; ++i) {
                SHORT type;
                std::cout << i << ": " << page_row(c, i, type) << "\n";
                if (type == 0) break;
            }
        }
    } else if (cmd == "flag") {
        need(2);
        std::cout << flag_row(c, parse_number(a[1])) << "\n";
    } else if (cmd == "page") {
        need(2);
        SHORT type;
        std::cout << page_row(c, parse_number(a[1]), type) << "\n";
    } else if (cmd == "special") {
        need(2);
        Texts t(1);
        // The text is an input as well. Without a third argument the tool receives the mark "?".
        if (a.size() > 2) {
            SysFreeString(*t[0]);
            *t[0] = text_or_throw(a[2]);
        }
        HRESULT h = c->v->GetSpecialOption(c, parse_number(a[1]), t[0]);
        std::cout << hresult_name(h) << " " << t.at(0) << "\n";
    } else if (cmd == "kind") {
        need(2);
        Texts t(4);
        HRESULT h = c->v->GetInputFileKind(c, parse_number(a[1]), t[0], t[1], t[2], t[3]);
        std::cout << hresult_name(h) << " patterns=" << t.at(0) << " text=" << t.at(1) << " category=" << t.at(2)
                  << " option=" << t.at(3) << "\n";
    } else if (cmd == "config") {
        need(2);
        VARIANT family;
        VariantInit(&family);
        if (a.size() > 2) {
            // The variant owns the text from here on, so the VariantClear after the call frees it
            // and no separate SysFreeString is needed.
            family.vt = VT_BSTR;
            family.bstrVal = text_or_throw(a[2]);
        }
        Texts t(3);
        HRESULT h = c->v->GetConfiguration(c, family, parse_number(a[1]), t[0], t[1], t[2]);
        VariantClear(&family);
        std::cout << hresult_name(h) << " name=" << t.at(0) << " text=" << t.at(1) << " options=" << t.at(2) << "\n";
    } else if (cmd == "help") {
        Texts t(1);
        LONG context = kMark;
        HRESULT h = c->v->GetHelpFile(c, t[0], &context);
        std::cout << hresult_name(h) << " path=" << t.at(0) << " context=" << context << "\n";
    } else if (cmd == "cmd") {
        need(2);
        CommandLine r = command_line(c, a);
        std::cout << hresult_name(r.h) << " short=" << r.s << " long=" << r.l << " command=" << r.command
                  << " second=" << r.second << " runs=" << r.runs << " output=" << r.output
                  << " options=" << r.options << "\n";
    } else if (cmd == "run") {
        need(2);
        CommandLine r = command_line(c, a);
        // A failed call may leave the mark "?" in the command slot, and that must not be run.
        if (failed(r.h)) throw Usage{"run: GetCommandLineString " + hresult_name(r.h)};
        run_and_classify(c, r.raw_command);
    } else if (cmd == "needs") {
        need(3);
        VARIANT_BOOL b = kMark;
        HRESULT h = c->v->NeedsConversion(c, parse_number(a[1]), parse_number(a[2]), &b);
        std::cout << hresult_name(h) << " " << b << "\n";
    } else if (cmd == "convinfo") {
        need(4);
        Texts t(4);
        LONG kind = kMark, rows = kMark;
        VARIANT_BOOL b1 = kMark, b2 = kMark;
        // The file name is a plain input: the host keeps it and frees it after the call, whatever
        // the result.
        BSTR file = text_or_throw(a[3]);
        HRESULT h = c->v->GetConversionInfo(c, parse_number(a[1]), parse_number(a[2]), 0, 0, 0, 0, file, &kind, t[0],
                                            t[1], &b1, &b2, t[2], t[3], &rows);
        SysFreeString(file);
        std::cout << hresult_name(h) << " kind=" << kind << " text=" << t.at(0) << " tool=" << t.at(1)
                  << " flags=" << b1 << " " << b2 << " delimiter=" << t.at(2) << " table=" << t.at(3)
                  << " rows=" << rows << "\n";
    } else if (cmd == "convflag" || cmd == "convflags") {
        // One row needs the tool, the table and an index; the whole table needs just the tool and
        // the table.
        need(cmd == "convflag" ? 3 : 2);
        if (cmd == "convflag") {
            std::cout << conversion_row(c, a[1], parse_number(a[2])) << "\n";
        } else {
            // Every row up to the terminator (target -1).
            for (LONG i = 0; i < 10000; ++i) {
                std::string row = conversion_row(c, a[1], i);
                std::cout << i << ": " << row << "\n";
                // The test follows the printing, so the terminator row appears in the output. It
                // relies on conversion_row ending with the target.
                if (row.ends_with(" target=-1")) break;
            }
        }
    } else if (cmd == "classify") {
        need(2);
        std::string text = read_file(a[1]);
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            // A last line without a newline is still classified. Nothing but the newline is
            // removed, so a carriage return before it reaches the tool.
            if (end == std::string::npos) end = text.size();
            BSTR line = text_or_throw(text.substr(pos, end - pos));
            pos = end + 1;
            Texts t(2);
            LONG kind = kMark, number = kMark, extra = kMark;
            HRESULT h = c->v->ParseToolOutput(c, line, &kind, &number, t[0], t[1], &extra);
            SysFreeString(line);
            std::cout << hresult_name(h) << " " << kind << " " << number << " " << t.at(0) << " " << t.at(1) << " "
                      << extra << "\n";
        }
    }
}

// ---- IBuildTool and IDispatch ---------------------------------------------

void bt_command(const std::vector<std::string>& a) {
    if (a.empty()) throw Usage{"bt needs a member"};
    auto* b = static_cast<BuildTool*>(create(kClsidArchiver, kIidBuildTool));
    if (!b) return;
    // From here on the reference is given back at every exit, including the throws for missing
    // arguments and unknown members.
    HeldBuildTool hold{b};
    const std::string& m = a[0];
    // Arguments are checked where they are used, so each member states its needs by the highest
    // index it asks for. Index 0 is the member name.
    auto arg = [&](std::size_t i) -> const std::string& {
        if (a.size() <= i) throw Usage{"bt " + m + ": missing arguments"};
        return a[i];
    };
    // One set of slots serves whichever member is chosen, since a command calls just one. Four are
    // enough for the members below, which use up to three.
    Texts t(4);
    HRESULT h;
    if (m == "CompressOption" || m == "CaseSensitive") {
        VARIANT_BOOL v = kMark;
        h = m == "CompressOption" ? b->v->CompressOption(b, &v) : b->v->CaseSensitive(b, &v);
        std::cout << hresult_name(h) << " value=" << v << "\n";
    } else if (m == "BuildOptionDelimiterChar" || m == "BuildToolTitle") {
        h = m == "BuildToolTitle" ? b->v->BuildToolTitle(b, t[0]) : b->v->BuildOptionDelimiterChar(b, t[0]);
        std::cout << hresult_name(h) << " value=" << t.at(0) << "\n";
    } else if (m == "MaxOptionStringLen" || m == "BuildOptionFlagCount") {
        LONG v = kMark;
        h = m == "MaxOptionStringLen" ? b->v->MaxOptionStringLen(b, &v) : b->v->BuildOptionFlagCount(b, &v);
        std::cout << hresult_name(h) << " value=" << v << "\n";
    } else if (m == "GetBuildOptionFlag") {
        SHORT type = kMark;
        h = b->v->GetBuildOptionFlag(b, parse_number(arg(1)), t[0], t[1], t[2], &type);
        std::cout << hresult_name(h) << " prefix=" << t.at(0) << " id=" << t.at(1) << " name=" << t.at(2)
                  << " type=" << type << "\n";
    } else if (m == "GetBuildOptionsProperty") {
        SHORT type = kMark;
        LONG size = kMark;
        h = b->v->GetBuildOptionsProperty(b, parse_number(arg(1)), &type, t[0], t[1], t[2], &size);
        std::cout << hresult_name(h) << " type=" << type << " text=" << t.at(0) << " set=" << t.at(1)
                  << " clear=" << t.at(2) << " size=" << size << "\n";
    } else if (m == "GetBuildToolInputFileExtensions") {
        h = b->v->GetBuildToolInputFileExtensions(b, t[0], t[1]);
        std::cout << hresult_name(h) << " extensions=" << t.at(0) << " description=" << t.at(1) << "\n";
    } else if (m == "ParseToolOutput") {
        BSTR line = text_or_throw(arg(1));
        LONG kind = kMark, number = kMark;
        h = b->v->ParseToolOutput(b, line, &kind, &number, t[0]);
        SysFreeString(line);
        std::cout << hresult_name(h) << " kind=" << kind << " line=" << number << " file=" << t.at(0) << "\n";
    } else if (m == "GetCommandLineString") {
        BSTR dir = text_or_throw(arg(1)), file = text_or_throw(arg(2)), options = text_or_throw(arg(3));
        h = b->v->GetCommandLineString(b, dir, file, options, t[0], t[1]);
        std::cout << hresult_name(h) << " command=" << t.at(0) << " output=" << t.at(1) << "\n";
        // The options are no output of this call, but the callee holds the pointer and could write
        // into the buffer. A difference from the text passed is therefore reported.
        if (from_bstr(options) != arg(3)) std::cout << "options changed: " << show(options) << "\n";
        SysFreeString(dir);
        SysFreeString(file);
        SysFreeString(options);
    } else if (m == "DefaultOptions") {
        h = b->v->DefaultOptions(b, parse_number(arg(1)), t[0]);
        std::cout << hresult_name(h) << " value=" << t.at(0) << "\n";
    } else {
        throw Usage{"unknown member " + m};
    }
}

// One argument of `disp`: [&]TYPE[:VALUE], TYPE one of i (long), h
// (short), b (boolean), s (text), e (empty).
struct DispArg {
    // For an argument by reference, v points at one of the fields below in the same object. A
    // DispArg must therefore not be moved or copied once it is filled.
    VARIANT v;
    LONG l = kMark;
    SHORT s = kMark;
    VARIANT_BOOL b = kMark;
    BSTR t = nullptr;
};

void disp_command(std::vector<std::string> a) {
    auto* d = static_cast<Dispatch*>(create(kClsidArchiver, IID_IDispatch));
    if (!d) return;
    Held<Dispatch> hold{d};
    if (a.empty()) throw Usage{"disp needs a member"};
    if (a[0] == "info") {
        // An arbitrary nonzero start value, so that a count written by the callee can be told from
        // one left alone.
        std::uint32_t n = 77;
        HRESULT h = d->v->GetTypeInfoCount(d, &n);
        std::cout << "GetTypeInfoCount " << hresult_name(h) << " " << n << "\n";
        // Starts as some non-null pointer, used just to see whether the call sets it to null. It
        // is not followed.
        void* info = &n;
        h = d->v->GetTypeInfo(d, 0, 0, &info);
        std::cout << "GetTypeInfo " << hresult_name(h) << " " << (info ? "set" : "null") << "\n";
        return;
    }
    if (a[0] == "ids") {
        std::vector<BSTR> names;
        for (std::size_t i = 1; i < a.size(); ++i) names.push_back(text_or_throw(a[i]));
        // The identifiers start at 77 too, so after a failure the output shows which names got a
        // result.
        std::vector<DISPID> ids(names.size(), 77);
        HRESULT h = d->v->GetIDsOfNames(d, &IID_NULL, names.data(), static_cast<std::uint32_t>(names.size()), 0,
                                        ids.data());
        std::cout << hresult_name(h);
        for (DISPID id : ids) std::cout << " " << id;
        std::cout << "\n";
        for (BSTR n : names) SysFreeString(n);
        return;
    }
    // Both flags together let a member be invoked without saying whether it is a method or a
    // property. The option -f replaces them.
    std::uint16_t flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    const GUID* iid = &IID_NULL;
    std::size_t at = 0;
    // Options come before the member. -u passes IID_IUnknown where Invoke expects IID_NULL, which
    // shows how the plug-in answers a wrong identifier.
    for (; at < a.size(); ++at) {
        if (a[at] == "-f" && at + 1 < a.size())
            flags = static_cast<std::uint16_t>(parse_number(a[++at]));
        else if (a[at] == "-u")
            iid = &IID_IUnknown;
        else
            break;
    }
    if (at >= a.size()) throw Usage{"disp needs a member"};
    DISPID id = 0;
    // "#5" gives the number 5 directly and skips the lookup, so identifiers without a name can be
    // tried as well.
    if (a[at][0] == '#') {
        id = parse_number(a[at].substr(1));
    } else {
        BSTR name = text_or_throw(a[at]);
        HRESULT h = d->v->GetIDsOfNames(d, &IID_NULL, &name, 1, 0, &id);
        SysFreeString(name);
        if (failed(h)) {
            std::cout << "GetIDsOfNames " << hresult_name(h) << "\n";
            return;
        }
    }
    // The vector gets its full size at once, because variants by reference will point into its
    // elements and growth would move them. The check above guarantees that at is a valid index, so
    // the size cannot go below zero.
    std::vector<DispArg> args(a.size() - at - 1);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string w = a[at + 1 + i];
        DispArg& x = args[i];
        // The type 'e' adds nothing more, so its argument stays the VT_EMPTY set here.
        VariantInit(&x.v);
        bool byref = !w.empty() && w[0] == '&';
        if (byref) w.erase(0, 1);
        if (w.empty()) throw Usage{"bad argument"};
        char type = w[0];
        bool has_value = w.size() > 1 && w[1] == ':';
        std::string value = has_value ? w.substr(2) : "";
        switch (type) {
        case 'i':
            // The value is stored in the argument's own field first, and v then holds it or points
            // to it. "i:5" passes 5, "&i:5" a pointer to 5, and a bare "i" passes -7.
            x.l = has_value ? parse_number(value) : kMark;
            x.v.vt = VT_I4;
            if (byref) x.v.plVal = &x.l; else x.v.lVal = x.l;
            break;
        case 'h':
            x.s = static_cast<SHORT>(has_value ? parse_number(value) : kMark);
            x.v.vt = VT_I2;
            if (byref) x.v.piVal = &x.s; else x.v.iVal = x.s;
            break;
        case 'b':
            x.b = static_cast<VARIANT_BOOL>(has_value ? parse_number(value) : kMark);
            x.v.vt = VT_BOOL;
            if (byref) x.v.pboolVal = &x.b; else x.v.boolVal = x.b;
            break;
        case 's':
            // x.t owns the string in both forms; a variant by value merely borrows it. By
            // reference the callee can replace the string, and x.t then holds the new one.
            x.t = text_or_throw(has_value ? value : "?");
            x.v.vt = VT_BSTR;
            if (byref) x.v.pbstrVal = &x.t; else x.v.bstrVal = x.t;
            break;
        case 'e': break;
        default: throw Usage{"bad argument " + w};
        }
        // Added after the switch, since each case assigns the type as a whole and would overwrite
        // it.
        if (byref) x.v.vt |= VT_BYREF;
    }
    // Arguments go last one first.
    std::vector<VARIANT> rg;
    // The copies are shallow: pointers in them still lead to the fields in args, so changes by the
    // callee are visible there. For "i:1 s:x", rg[0] is the text and rg[1] the number.
    for (auto it = args.rbegin(); it != args.rend(); ++it) rg.push_back(it->v);
    // No argument is named, hence the null pointer and the count 0.
    DISPPARAMS params{rg.data(), nullptr, static_cast<std::uint32_t>(rg.size()), 0};
    VARIANT result;
    VariantInit(&result);
    std::uint32_t arg_error = 77;
    HRESULT h = d->v->Invoke(d, id, iid, 0, flags, &params, &result, nullptr, &arg_error);
    std::cout << hresult_name(h) << " dispid=" << id << " result=" << show(result);
    // The index refers to the reversed array: with two arguments, 1 means the first one typed. It
    // is printed for a type mismatch alone, otherwise it may still be 77.
    if (h == DISP_E_TYPEMISMATCH) std::cout << " argerr=" << arg_error;
    // Printed after the call, so arguments by reference show what the callee stored.
    for (std::size_t i = 0; i < args.size(); ++i) std::cout << (i ? " " : " args=") << show(args[i].v);
    std::cout << "\n";
    VariantClear(&result);
    // The string is freed through its owner and the variants are not cleared, because a variant by
    // value holds the same pointer and would free it twice.
    for (auto& x : args) SysFreeString(x.t);
}

// ---- life: factories, identity, aggregation, unloading --------------------

// An outer object of the host that aggregates a plug-in object.
struct Outer {
    // The table pointer has to be the first member, so that the plug-in can use an Outer like any
    // other object.
    const UnknownVtbl* v;
    // Starts at 1 for the host's own reference. Reaching 0 destroys nothing, as the object is a
    // local variable of life_tool.
    ULONG refs;
    Unknown* inner;
};

HRESULT outer_query(void* self, const GUID* iid, void** out) {
    auto* o = static_cast<Outer*>(self);
    // The outer object answers for IUnknown itself, which gives the pair one identity. Other
    // identifiers go to the inner object, so inner has to be set before one of them is asked for.
    if (*iid == IID_IUnknown) {
        ++o->refs;
        *out = o;
        return S_OK;
    }
    return o->inner->v->QueryInterface(o->inner, iid, out);
}
ULONG outer_add_ref(void* self) { return ++static_cast<Outer*>(self)->refs; }
ULONG outer_release(void* self) { return --static_cast<Outer*>(self)->refs; }
const UnknownVtbl kOuterVtbl{outer_query, outer_add_ref, outer_release};

std::string yes(bool b) { return b ? "yes" : "no"; }
// By COM's convention S_OK means that the module can go and S_FALSE that something still uses it.
// The life report prints this after each step to show that references are counted.
std::string unload() { return "unload " + hresult_name(g_module.can_unload_now()); }

void release(void* p) { static_cast<Unknown*>(p)->v->Release(p); }

void life_tool(const std::string& name, const GUID& clsid) {
    void* f1 = nullptr;
    void* f2 = nullptr;
    HRESULT h = g_module.get_class_object(&clsid, &IID_IClassFactory, &f1);
    // The same class is asked for under a second identifier, to see whether both answers are one
    // object. Each success is a reference of its own and is released separately.
    g_module.get_class_object(&clsid, &IID_IUnknown, &f2);
    std::cout << name << " factory: " << hresult_name(h) << " same=" << yes(f1 && f1 == f2) << ", held: " << unload();
    if (f2) release(f2);
    if (!f1) {
        std::cout << "\n";
        return;
    }
    auto* factory = static_cast<Factory*>(f1);
    // A non-null start value shows whether a refused query sets the result to null. Just the
    // address is used.
    void* none = &f2;
    h = factory->v->unknown.QueryInterface(factory, &kIidCustom, &none);
    std::cout << ", IBuildToolCustom " << hresult_name(h) << " " << (none ? "set" : "null") << "\n";

    void* unknown = nullptr;
    h = factory->v->CreateInstance(factory, nullptr, &IID_IUnknown, &unknown);
    std::cout << name << " object: " << hresult_name(h);
    if (unknown) {
        void* custom = nullptr;
        void* bt = nullptr;
        void* disp = nullptr;
        auto* u = static_cast<Unknown*>(unknown);
        HRESULT hc = u->v->QueryInterface(u, &kIidCustom, &custom);
        HRESULT hb = u->v->QueryInterface(u, &kIidBuildTool, &bt);
        HRESULT hd = u->v->QueryInterface(u, &IID_IDispatch, &disp);
        std::cout << ", IBuildToolCustom " << hresult_name(hc) << ", IBuildTool " << hresult_name(hb)
                  << ", IDispatch " << hresult_name(hd);
        bool same = true;
        // COM requires every interface of an object to lead to the same IUnknown pointer.
        // Interfaces that the tool does not have are skipped, so they do not count against it.
        for (void* part : {custom, bt, disp}) {
            if (!part) continue;
            void* back = nullptr;
            static_cast<Unknown*>(part)->v->QueryInterface(part, &IID_IUnknown, &back);
            same = same && back == unknown;
            if (back) release(back);
        }
        std::cout << ", one IUnknown " << yes(same);
        // IBuildTool extends IDispatch, so one pointer can serve for both. The address comparison
        // shows whether the other interface lies after it in the object. Both tests need all three
        // pointers.
        if (bt && disp && custom)
            std::cout << ", IDispatch is IBuildTool " << yes(bt == disp) << ", IBuildToolCustom behind "
                      << yes(static_cast<char*>(custom) > static_cast<char*>(bt));
        // The factory and the object's references are still held here, so the module is expected
        // to refuse unloading.
        std::cout << ", alive: " << unload();
        for (void* part : {custom, bt, disp})
            if (part) release(part);
        // The first reference goes last. Each successful query above added one of its own,
        // released in the loop before.
        release(unknown);
        std::cout << ", released: ";
    } else {
        std::cout << ", ";
    }
    factory->v->unknown.Release(factory);
    std::cout << unload() << "\n";

    // Aggregation: the plug-in object inside an outer object of the host.
    Outer outer{&kOuterVtbl, 1, nullptr};
    // The earlier factory reference has been released, so f1 is stale and has to be fetched again.
    g_module.get_class_object(&clsid, &IID_IClassFactory, &f1);
    factory = static_cast<Factory*>(f1);
    void* inner = &f2;
    // COM allows an aggregated object to be created by asking for IUnknown alone. This first
    // attempt asks for another interface to show the refusal, and whether the result is set to
    // null.
    h = factory->v->CreateInstance(factory, &outer, &kIidCustom, &inner);
    std::cout << name << " aggregated asking IBuildToolCustom: " << hresult_name(h) << " "
              << (inner ? "set" : "null");
    inner = nullptr;
    h = factory->v->CreateInstance(factory, &outer, &IID_IUnknown, &inner);
    factory->v->unknown.Release(factory);
    std::cout << ", asking IUnknown: " << hresult_name(h);
    if (inner) {
        // This has to come before any query that reaches outer_query, which forwards to inner.
        outer.inner = static_cast<Unknown*>(inner);
        void* custom = nullptr;
        // The reference this returns should count on the outer object, so the printed count is
        // expected to be 2: the host's 1 plus this one.
        h = outer.inner->v->QueryInterface(inner, &kIidCustom, &custom);
        std::cout << ", inner is not the outer " << yes(inner != static_cast<void*>(&outer))
                  << ", IBuildToolCustom " << hresult_name(h) << " outer count " << outer.refs;
        if (custom) {
            void* back = nullptr;
            // Asked through an inner interface, IUnknown should come from outer_query and so be
            // the outer object. That answer raises the outer count, and release(back) lowers it
            // again.
            static_cast<Unknown*>(custom)->v->QueryInterface(custom, &IID_IUnknown, &back);
            std::cout << ", its IUnknown is the outer " << yes(back == static_cast<void*>(&outer));
            if (back) release(back);
            release(custom);
            std::cout << ", outer count " << outer.refs;
        }
        std::cout << ", alive: " << unload();
        // The inner object's own IUnknown controls its life, so it is released after the
        // interfaces obtained from it.
        release(inner);
    }
    std::cout << ", released: " << unload() << "\n";
}

void life_command() {
    std::cout << "start: " << unload() << "\n";
    // Any non-null value will do: the output then says whether a refused request sets the pointer
    // to null.
    void* out = &out;
    HRESULT h = g_module.get_class_object(&kClsidAssembler, &IID_IClassFactory, &out);
    std::cout << "class " << guid_text(kClsidAssembler) << ": " << hresult_name(h) << " "
              << (out ? "set" : "null") << "\n";
    h = g_module.get_class_object(&kClsidCompiler, &IID_IClassFactory, nullptr);
    std::cout << "no out pointer: " << hresult_name(h) << "\n";
    life_tool("compiler", kClsidCompiler);
    life_tool("linker", kClsidLinker);
    life_tool("archiver", kClsidArchiver);
    void* f = nullptr;
    g_module.get_class_object(&kClsidLinker, &IID_IClassFactory, &f);
    auto* factory = static_cast<Factory*>(f);
    // The lock has to keep the module in use after the factory itself is released, which the next
    // line of output shows.
    factory->v->LockServer(factory, 1);
    factory->v->unknown.Release(factory);
    std::cout << "locked: " << unload();
    g_module.get_class_object(&kClsidLinker, &IID_IClassFactory, &f);
    factory = static_cast<Factory*>(f);
    // The lock belongs to the module and not to one factory reference, so it can be undone through
    // a newly fetched factory. Locks and unlocks have to balance.
    factory->v->LockServer(factory, 0);
    factory->v->unknown.Release(factory);
    std::cout << ", unlocked: " << unload() << "\n";
}

// ---- the registry ---------------------------------------------------------

void reg_command(const std::vector<std::string>& a) {
    if (a.empty()) throw Usage{"reg needs dump, add, del or ro"};
    // The root is a starting value; parse_key_name sets it together with the path from a[1].
    reg::Root root = reg::Root::LocalMachine;
    std::vector<std::string> path;
    if (a.size() > 1 && !reg::parse_key_name(a[1], root, path)) throw Usage{"bad key " + a[1]};
    if (a[0] == "dump") {
        std::string text;
        if (a.size() > 1) {
            LONG r = reg::dump(root, path, text);
            std::cout << (r ? hresult_name(hresult_from_error(r)) + "\n" : text);
            return;
        }
        for (reg::Root r : {reg::Root::LocalMachine, reg::Root::ClassesRoot}) {
            // An error on one hive is printed in place of its text, and the other hive is still
            // dumped.
            LONG e = reg::dump(r, {}, text);
            std::cout << (e ? hresult_name(hresult_from_error(e)) + "\n" : text);
        }
        return;
    }
    if (a.size() < 2) throw Usage{"reg " + a[0] + " needs a key"};
    LONG r;
    reg::Key key;
    if (a[0] == "add") {
        r = reg::create_key(root, path, key);
    } else if (a[0] == "del") {
        // A key is deleted through its parent, and a hive has none here. For the path A, B, C this
        // opens A, B and deletes C with all below it.
        if (path.empty()) throw Usage{"reg del needs a key below a hive"};
        std::string last = path.back();
        path.pop_back();
        r = reg::open_key(root, path, true, key);
        // If the parent cannot be opened, r keeps that error and nothing is deleted. The same r is
        // reported for the other operations.
        if (!r) r = reg::delete_tree(key, last);
    } else if (a[0] == "ro") {
        r = reg::mark_read_only(root, path);
    } else {
        throw Usage{"unknown reg command " + a[0]};
    }
    std::cout << hresult_name(hresult_from_error(r)) << "\n";
}

// ---- one command ----------------------------------------------------------

void run(const std::vector<std::string>& words) {
    // A line of blanks yields no words and is passed over without a message.
    if (words.empty()) return;
    const std::string& cmd = words[0];
    std::vector<std::string> rest(words.begin() + 1, words.end());
    if (cmd == "register") {
        std::cout << hresult_name(g_module.register_server()) << "\n";
    } else if (cmd == "unregister") {
        std::cout << hresult_name(g_module.unregister_server()) << "\n";
    } else if (cmd == "reg") {
        reg_command(rest);
    } else if (cmd == "life") {
        life_command();
    } else if (cmd == "info" || cmd == "flags" || cmd == "pages" || cmd == "flag" || cmd == "page" ||
               cmd == "special" || cmd == "kind" || cmd == "config" || cmd == "help" || cmd == "cmd" ||
               cmd == "classify" || cmd == "run" || cmd == "needs" || cmd == "convinfo" || cmd == "convflag" ||
               cmd == "convflags") {
        // The names are listed here and again in tool_command. A name added just here would print
        // nothing, and one added just there would be reported as unknown.
        tool_command(cmd, rest);
    } else if (cmd == "bt") {
        bt_command(rest);
    } else if (cmd == "disp") {
        disp_command(rest);
    } else {
        throw Usage{"unknown command " + cmd};
    }
}

// Splits a line into words: blanks separate, '...' and "..." group.
std::vector<std::string> split_words(const std::string& line) {
    // A quote may open anywhere in a word and is closed by the same kind: 'a b'c gives "a bc", and
    // '' gives an empty word. There are no escapes, so a quote character is written inside the
    // other kind.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string w;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            if (line[i] == '\'' || line[i] == '"') {
                char q = line[i++];
                while (i < line.size() && line[i] != q) w += line[i++];
                // Unlike split_command, an unclosed quote is an error here.
                if (i >= line.size()) throw Usage{"unclosed quote"};
                ++i;
            } else {
                w += line[i++];
            }
        }
        out.push_back(w);
    }
    return out;
}

std::string default_library() {
    std::vector<char> buf(4096);
    // readlink does not terminate the text, so the length it returns is used. A result below 1
    // leaves the path empty, and the library is then sought relative to the current directory.
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    std::string self = n > 0 ? std::string(buf.data(), static_cast<std::size_t>(n)) : "";
    std::size_t slash = self.rfind('/');
    // A host at /x/host/kvhookhost looks for /x/host/../bin/kvidehook.so.
    std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
    return dir + "/../bin/kvidehook.so";
}

int usage_error(const std::string& text) {
    // Messages go to the standard error, which keeps the standard output to the answers alone. The
    // result is the exit status for main.
    std::cerr << "kvhookhost: " << text << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string library = default_library();
    int i = 1;
    // An option is exactly a dash and one character. Anything else, such as a command name or a
    // longer word with a dash, ends the options and starts the command.
    for (; i < argc && argv[i][0] == '-' && argv[i][1] && !argv[i][2]; ++i) {
        char opt = argv[i][1];
        if (i + 1 >= argc) return usage_error(std::string("option -") + opt + " needs a value");
        // The next argument is taken as the value whatever it looks like, even if it begins with a
        // dash.
        const char* value = argv[++i];
        switch (opt) {
        case 'l': library = value; break;
        // The variables are set before dlopen, so they are in place for code that runs while the
        // module is being loaded. They replace values already in the environment.
        case 'm': setenv("KVIDEHOOK_MODULE_PATH", value, 1); break;
        case 'e': setenv("KVIDEHOOK_HOST_PATH", value, 1); break;
        case 'r': setenv("KVIDEHOOK_REGISTRY", value, 1); break;
        default: return usage_error(std::string("unknown option -") + opt);
        }
    }
    // RTLD_NOW makes unresolved symbols fail here, with a message, instead of at some later call.
    g_module.handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!g_module.handle) return usage_error("cannot load " + library + ": " + dlerror());
    auto sym = [](const char* name) {
        void* p = dlsym(g_module.handle, name);
        // A missing entry point throws, so these lookups have to stay inside the try block below.
        if (!p) throw Usage{std::string("the module lacks ") + name};
        return p;
    };
    int status = 0;
    try {
        g_module.get_class_object =
            reinterpret_cast<HRESULT (*)(const GUID*, const GUID*, void**)>(sym("DllGetClassObject"));
        g_module.can_unload_now = reinterpret_cast<HRESULT (*)()>(sym("DllCanUnloadNow"));
        g_module.register_server = reinterpret_cast<HRESULT (*)()>(sym("DllRegisterServer"));
        g_module.unregister_server = reinterpret_cast<HRESULT (*)()>(sym("DllUnregisterServer"));
        if (i < argc) {
            run(std::vector<std::string>(argv + i, argv + argc));
        } else {
            std::string line;
            while (std::getline(std::cin, line)) {
                // A "#" starts a comment just in the first column; elsewhere it belongs to the
                // command, as in "disp #5".
                if (line.empty() || line[0] == '#') continue;
                try {
                    run(split_words(line));
                } catch (const Usage& u) {
                    // A bad line does not stop the ones after it, and later successes do not reset
                    // the status: one failure is enough for exit status 1.
                    status = usage_error(u.text);
                }
            }
        }
    } catch (const Usage& u) {
        status = usage_error(u.text);
    }
    std::cout.flush();
    // Output is buffered, so a full disk or a closed pipe may show no earlier than at the flush.
    // The stream is therefore tested after it.
    if (!std::cout) status = usage_error("cannot write the standard output");
    // By now the commands have ended and their holders are gone, so no release can call into the
    // module after it is closed.
    dlclose(g_module.handle);
    return status;
}
