// Unit tests of the component-model stand-in: texts, variants, arrays,
// identifiers, the registry store and the registry-script processor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "idehook/platform/com.hpp"
#include "idehook/platform/registry.hpp"
#include "idehook/platform/regscript.hpp"

using namespace kvplat;
namespace fs = std::filesystem;

namespace {

TEST(Texts, LengthPrefixAndLatin1) {
    // The length is given because the text holds a zero character, at which a plain literal would
    // end.
    BSTR s = to_bstr(std::string("a\xE9\0b", 4));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 4u);
    std::uint32_t bytes;
    // The byte count sits in the four bytes before the text and leaves out the terminator: 4
    // characters of 2 bytes make 8. memcpy reads it without aliasing trouble.
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(s) - 4, 4);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(s[1], 0xE9);
    // The terminator follows the counted characters; the zero at s[2] is content.
    EXPECT_EQ(s[4], 0);
    EXPECT_EQ(from_bstr(s), std::string("a\xE9\0b", 4));
    s[0] = 0x263A;  // not in the code page
    EXPECT_EQ(from_bstr(s)[0], '?');
    SysFreeString(s);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(from_bstr(nullptr), "");
    SysFreeString(nullptr);
}

TEST(Texts, FailedAllocationsLeaveNull) {
    // One allocation succeeds and the later ones fail until the call with -1 below. The count is
    // shared by texts and arrays, as the failed SafeArrayCreateVector shows.
    fail_allocations_after(1);
    BSTR first = to_bstr("x");
    BSTR second = to_bstr("y");
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    // slot takes over the text. replace_text frees it even when the new one cannot be allocated,
    // so first must not be freed again.
    BSTR slot = first;
    EXPECT_FALSE(replace_text(&slot, "z"));  // the old text is released all the same
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_BSTR, 0, 1), nullptr);
    // Must come before the test ends, or allocations in later tests of this process would fail
    // too.
    fail_allocations_after(-1);
    EXPECT_TRUE(replace_text(&slot, "z"));
    SysFreeString(slot);
}

TEST(Arrays, BoundsAndOwnership) {
    // Lower bound 5 and two elements make 5 and 6 the valid indexes, so 4 and 7 give null. Asking
    // for a variant in an array of texts gives null as well.
    SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 5, 2);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(safe_array_type(a), VT_BSTR);
    EXPECT_EQ(safe_array_text(a, 4), nullptr);
    EXPECT_EQ(safe_array_text(a, 7), nullptr);
    EXPECT_EQ(safe_array_variant(a, 5), nullptr);
    ASSERT_NE(safe_array_text(a, 6), nullptr);
    *safe_array_text(a, 6) = to_bstr("kept");
    VARIANT v;
    VariantInit(&v);
    // From here the variant owns the array and the text stored in it, so neither is freed on its
    // own.
    v.vt = VT_ARRAY | VT_BSTR;
    v.parray = a;
    VariantClear(&v);  // frees the array and its texts (the leak check sees it)
    EXPECT_EQ(v.vt, VT_EMPTY);
    // This element type is refused with null, whereas an array of no elements is a real object
    // that must be destroyed.
    EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 1), nullptr);
    SAFEARRAY* empty = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(safe_array_variant(empty, 0), nullptr);
    SafeArrayDestroy(empty);
    // A reference owns nothing.
    BSTR owned = to_bstr("mine");
    VariantInit(&v);
    v.vt = VT_BYREF | VT_BSTR;
    v.pbstrVal = &owned;
    VariantClear(&v);
    EXPECT_EQ(from_bstr(owned), "mine");
    SysFreeString(owned);
}

TEST(Identifiers, TextRoundTrip) {
    const GUID g{0x15038DAD, 0xD6D8, 0x11D2, {0xA8, 0x09, 0x00, 0x00, 0x86, 0x18, 0x97, 0xE5}};
    EXPECT_EQ(guid_text(g), "{15038DAD-D6D8-11D2-A809-0000861897E5}");
    GUID back{};
    EXPECT_TRUE(parse_guid("{15038dad-d6d8-11d2-a809-0000861897e5}", back));
    EXPECT_EQ(back, g);
    // Each text breaks one rule: empty, no closing brace, a wrong separator, a letter that is not
    // hex, and one of the right length, 38, without braces.
    for (const char* bad : {"", "{15038DAD-D6D8-11D2-A809-0000861897E5", "{15038DAD+D6D8-11D2-A809-0000861897E5}",
                            "{15038DAG-D6D8-11D2-A809-0000861897E5}", "15038DAD-D6D8-11D2-A809-0000861897E5XX"})
        EXPECT_FALSE(parse_guid(bad, back)) << bad;
    // A result without a known name is printed in hex; error 5 has one.
    EXPECT_EQ(hresult_name(hr(0x80070002)), "0x80070002");
    EXPECT_EQ(hresult_name(hresult_from_error(5)), "E_ACCESSDENIED");
}

// Each test gets its own store file.
class Store : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps runs at the same time apart, and the test name keeps tests
        // apart. The store file itself is not created, since a missing file reads as an empty
        // registry.
        dir_ = fs::temp_directory_path() / ("kvidehook-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = (dir_ / "reg.txt").string();
        ::setenv("KVIDEHOOK_REGISTRY", file_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KVIDEHOOK_REGISTRY");
        fs::remove_all(dir_);
    }
    std::string dump_all() {
        std::string all, one;
        // The order is fixed, so expected texts list HKLM first. The check inside is an EXPECT
        // because ASSERT cannot be used in a function that returns a value.
        for (reg::Root r : {reg::Root::LocalMachine, reg::Root::ClassesRoot}) {
            EXPECT_EQ(reg::dump(r, {}, one), reg::kSuccess);
            all += one;
        }
        return all;
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next registry call reads it.
    void write(const std::string& text) { std::ofstream(file_, std::ios::binary) << text; }
    std::string read() {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
    std::string file_;
};

TEST_F(Store, KeysValuesAndCaseBlindNames) {
    reg::Key key;
    ASSERT_EQ(reg::create_key(reg::Root::LocalMachine, {"Software", "Korvane"}, key), reg::kSuccess);
    EXPECT_EQ(reg::set_value(key, "", "default"), reg::kSuccess);
    EXPECT_EQ(reg::set_value(key, "Path", "C:\\x=y%z"), reg::kSuccess);
    EXPECT_EQ(reg::set_value(key, "PATH", "again"), reg::kSuccess);  // the same value
    reg::Key found;
    ASSERT_EQ(reg::open_key(reg::Root::LocalMachine, {"SOFTWARE", "KORVANE"}, false, found), reg::kSuccess);
    std::string v;
    EXPECT_EQ(reg::query_value(found, "path", v), reg::kSuccess);
    EXPECT_EQ(v, "again");
    EXPECT_EQ(reg::query_value(found, "none", v), reg::kFileNotFound);
    EXPECT_EQ(reg::set_value(found, "x", "y"), reg::kAccessDenied);  // opened for reading
    EXPECT_EQ(reg::open_key(reg::Root::ClassesRoot, {"Software"}, false, found), reg::kFileNotFound);
    // The second set_value changed the text but not the spelling: the value is still listed as
    // Path.
    EXPECT_EQ(dump_all(), "HKLM\nHKLM\\Software\nHKLM\\Software\\Korvane\n  @=[default]\n  Path=[again]\nHKCR\n");
    EXPECT_EQ(reg::delete_value(key, "PaTh"), reg::kSuccess);
    EXPECT_EQ(reg::delete_value(key, "path"), reg::kFileNotFound);
    reg::Key top;
    // An empty path opens the hive itself, from which its top keys can be deleted.
    ASSERT_EQ(reg::open_key(reg::Root::LocalMachine, {}, true, top), reg::kSuccess);
    EXPECT_EQ(reg::delete_tree(top, "SOFTWARE"), reg::kSuccess);
    // key was opened before the deletion. Since a Key only names its place, the next use finds
    // nothing there and says so.
    EXPECT_EQ(reg::set_value(key, "a", "b"), reg::kKeyDeleted);
    EXPECT_EQ(dump_all(), "HKLM\nHKCR\n");
}

TEST_F(Store, FileIsRewrittenWholeAndReadBack) {
    reg::Key key;
    ASSERT_EQ(reg::create_key(reg::Root::ClassesRoot, {"a=b", "c"}, key), reg::kSuccess);
    ASSERT_EQ(reg::set_value(key, "n\n", "line1\nline2%"), reg::kSuccess);
    ASSERT_EQ(reg::mark_read_only(reg::Root::ClassesRoot, {"a=b"}), reg::kSuccess);
    // Each K line gives a full path, an R line marks the key above it and V lines hold its values.
    // Characters that would break the format are escaped: = as %3D, newline as %0A and % as %25.
    // Both hives are written even when empty.
    EXPECT_EQ(read(), "K HKLM\nK HKCR\nK HKCR\\a%3Db\nR\nK HKCR\\a%3Db\\c\nV n%0A=line1%0Aline2%25\n");
    // No temporary is left beside the store.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 1);
    std::string v;
    EXPECT_EQ(reg::query_value(key, "N\n", v), reg::kSuccess);
    EXPECT_EQ(v, "line1\nline2%");
}

TEST_F(Store, ReadOnlyKeys) {
    reg::Key key, sub;
    ASSERT_EQ(reg::create_key(reg::Root::LocalMachine, {"a", "b"}, key), reg::kSuccess);
    ASSERT_EQ(reg::mark_read_only(reg::Root::LocalMachine, {"a", "b"}), reg::kSuccess);
    EXPECT_EQ(reg::open_key(reg::Root::LocalMachine, {"a", "b"}, true, sub), reg::kAccessDenied);
    EXPECT_EQ(reg::open_key(reg::Root::LocalMachine, {"a", "b"}, false, sub), reg::kSuccess);
    EXPECT_EQ(reg::create_key(reg::Root::LocalMachine, {"a", "b"}, sub), reg::kAccessDenied);
    EXPECT_EQ(reg::create_key(reg::Root::LocalMachine, {"a", "b", "c"}, sub), reg::kAccessDenied);
    // key was opened for changes before the mark was set, and is refused all the same: the mark is
    // checked on use, not only on opening.
    EXPECT_EQ(reg::set_value(key, "x", "y"), reg::kAccessDenied);
    reg::Key a;
    ASSERT_EQ(reg::open_key(reg::Root::LocalMachine, {"a"}, true, a), reg::kSuccess);
    EXPECT_EQ(reg::delete_tree(a, "b"), reg::kAccessDenied);
    reg::Key top;
    ASSERT_EQ(reg::open_key(reg::Root::LocalMachine, {}, true, top), reg::kSuccess);
    EXPECT_EQ(reg::delete_tree(top, "a"), reg::kAccessDenied);  // a read-only key below
    // The refused delete_tree on "a" took nothing away, not even in part.
    EXPECT_EQ(reg::open_key(reg::Root::LocalMachine, {"a", "b"}, false, sub), reg::kSuccess);
}

TEST_F(Store, MalformedAndMissingStores) {
    reg::Key key;
    // A missing file is an empty registry.
    EXPECT_EQ(reg::open_key(reg::Root::LocalMachine, {}, false, key), reg::kSuccess);
    // Among them an unknown line letter, an empty name at the end or inside a path, an unknown
    // hive, a value or a mark before any key, a value line without "=", and escapes that are cut
    // short or not hex.
    for (const char* bad : {"X\n", "K HKLM\\\n", "K HKLM\\a\\\\b\n", "K HKQQ\n", "V a=b\n", "K HKLM\nV ab\n",
                            "K HKLM\\%zz\n", "K HKLM\\%4\n", "K HKLM\nV a=%\n", "K HKLM\\%00x\nR x\n", "R\n"}) {
        write(bad);
        EXPECT_EQ(reg::open_key(reg::Root::LocalMachine, {}, false, key), reg::kBadDb) << bad;
        // A change reads the store first, so it must fail here rather than replace an unreadable
        // file with a fresh one, as the next check confirms.
        EXPECT_EQ(reg::create_key(reg::Root::LocalMachine, {"z"}, key), reg::kBadDb) << bad;
        EXPECT_EQ(read(), bad);  // left as it was
    }
    // Too deep a key in the file.
    std::string deep = "K HKLM";
    // 600 levels below the hive are beyond the depth the store accepts.
    for (int i = 0; i < 600; ++i) deep += "\\k";
    write(deep + "\n");
    EXPECT_EQ(reg::open_key(reg::Root::LocalMachine, {}, false, key), reg::kBadDb);
    fs::remove(file_);
    // A directory in the file's place exists but cannot be read, which must not pass for a missing
    // file and so for an empty registry.
    fs::create_directory(file_);
    EXPECT_EQ(reg::open_key(reg::Root::LocalMachine, {}, false, key), reg::kAccessDenied);
    ::unsetenv("KVIDEHOOK_REGISTRY");
    EXPECT_EQ(reg::open_key(reg::Root::LocalMachine, {}, false, key), reg::kFileNotFound);
    EXPECT_EQ(reg::create_key(reg::Root::LocalMachine, {"a"}, key), reg::kFileNotFound);
}

TEST_F(Store, KeyNamesAreChecked) {
    reg::Root root;
    std::vector<std::string> path;
    EXPECT_TRUE(reg::parse_key_name("HKEY_CLASSES_ROOT\\a\\b", root, path));
    EXPECT_EQ(root, reg::Root::ClassesRoot);
    EXPECT_EQ(path, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(reg::parse_key_name("hklm", root, path));
    EXPECT_TRUE(path.empty());
    // The empty names at the end, in the middle and in front are refused; a bare hive, as above,
    // is fine.
    for (const char* bad : {"", "HKXX\\a", "HKLM\\", "HKLM\\a\\\\b", "\\HKLM"})
        EXPECT_FALSE(reg::parse_key_name(bad, root, path)) << bad;
    reg::Key key;
    // create_key gets a list of names and checks each itself: "a\b" as one name would otherwise
    // look like two levels in the file.
    EXPECT_EQ(reg::create_key(reg::Root::LocalMachine, {"a\\b"}, key), reg::kInvalidParameter);
    EXPECT_EQ(reg::create_key(reg::Root::LocalMachine, {""}, key), reg::kInvalidParameter);
}

// ---- scripts ----------------------------------------------------------------

class Script : public Store {};

TEST_F(Script, RegisterAndUnregister) {
    // Covers each form of entry: the '' and %% escapes, a replacement in a name and in a value,
    // nested keys without values, and a val after its sibling keys.
    const char* script = R"(HKLM
{
    NoRemove Top = s 'kept'
    {
        ForceRemove '%Name%' = s 'it''s %%'
        {
            val Where = s '%PATH%'
        }
        Plain
        {
            Inner
        }
        val Extra = s 'x'
    }
})";
    // "name" matches %Name% without regard to case. The apostrophe is doubled because the value is
    // inserted before the quoted text is read, where it becomes one.
    std::vector<Replacement> vars{{"name", "Sub"}, {"Path", "C:\\it''s"}};
    ASSERT_EQ(run_registry_script(script, vars, true), S_OK);
    // Plain is listed before Sub although the script creates Sub first, so the expected order is
    // that of the dump and not of the script.
    EXPECT_EQ(dump_all(),
              "HKLM\nHKLM\\Top\n  @=[kept]\n  Extra=[x]\nHKLM\\Top\\Plain\nHKLM\\Top\\Plain\\Inner\n"
              "HKLM\\Top\\Sub\n  @=[it's %]\n  Where=[C:\\it's]\nHKCR\n");
    // ForceRemove re-creates the key: a stray value and subkey go.
    reg::Key sub, stray;
    ASSERT_EQ(reg::create_key(reg::Root::LocalMachine, {"Top", "Sub", "Stray"}, stray), reg::kSuccess);
    ASSERT_EQ(reg::open_key(reg::Root::LocalMachine, {"Top", "Sub"}, true, sub), reg::kSuccess);
    ASSERT_EQ(reg::set_value(sub, "Stray", "1"), reg::kSuccess);
    std::string once = dump_all();
    ASSERT_EQ(run_registry_script(script, vars, true), S_OK);
    EXPECT_EQ(dump_all(),
              "HKLM\nHKLM\\Top\n  @=[kept]\n  Extra=[x]\nHKLM\\Top\\Plain\nHKLM\\Top\\Plain\\Inner\n"
              "HKLM\\Top\\Sub\n  @=[it's %]\n  Where=[C:\\it's]\nHKCR\n");
    ASSERT_EQ(run_registry_script(script, vars, false), S_OK);
    // Top is marked NoRemove, so it stays with its default value, while Extra and the keys below
    // Top, which are not marked, are gone.
    EXPECT_EQ(dump_all(), "HKLM\nHKLM\\Top\n  @=[kept]\nHKCR\n");
    ASSERT_EQ(run_registry_script(script, vars, false), S_OK);  // nothing left to remove
}

TEST_F(Script, BadScriptsChangeNothing) {
    const std::vector<Replacement> vars{{"A", "a"}};
    // Some fail in substitution (%B% is unknown, %A has no end), the others in parsing: an
    // unclosed text, a type other than s, a missing name or brace, a path after the hive, a brace
    // too many.
    for (const char* bad : {
             "HKLM { x = s 'unclosed }",
             "HKLM { x = d '1' }",
             "HKLM { x ",
             "HKLM x { }",
             "HKXX { }",
             "HKLM\\a { }",
             "HKLM { val = s 'v' }",
             "HKLM { %B% }",
             "HKLM { %A }",
             "HKLM { 'a\\b' }",
             "HKLM { NoRemove }",
             "HKLM { x } }",
         }) {
        EXPECT_EQ(run_registry_script(bad, vars, true), E_FAIL) << bad;
        EXPECT_EQ(dump_all(), "HKLM\nHKCR\n") << bad;
    }
    // Nesting is bounded.
    std::string deep = "HKLM {";
    // With the hive's own block this makes 41 levels against a limit of 32. The 41 closing braces
    // balance them, so depth is the only reason to fail; the 21 levels below pass.
    for (int i = 0; i < 40; ++i) deep += " k {";
    for (int i = 0; i < 41; ++i) deep += " }";
    EXPECT_EQ(run_registry_script(deep, vars, true), E_FAIL);
    std::string ok = "HKLM {";
    for (int i = 0; i < 20; ++i) ok += " k {";
    for (int i = 0; i < 21; ++i) ok += " }";
    EXPECT_EQ(run_registry_script(ok, vars, true), S_OK);
}

TEST_F(Script, RegistryFailuresComeBackAsResults) {
    reg::Key key;
    ASSERT_EQ(reg::create_key(reg::Root::ClassesRoot, {"Locked"}, key), reg::kSuccess);
    ASSERT_EQ(reg::mark_read_only(reg::Root::ClassesRoot, {"Locked"}), reg::kSuccess);
    // Entries run in script order, so First exists by the time Locked is refused, and Last is not
    // reached. The dump below shows that nothing is rolled back.
    EXPECT_EQ(run_registry_script("HKCR { First Locked { val v = s 'x' } Last }", {}, true), E_ACCESSDENIED);
    EXPECT_EQ(dump_all(), "HKLM\nHKCR\nHKCR\\First\nHKCR\\Locked (read-only)\n");
    EXPECT_EQ(run_registry_script("HKCR { First Locked }", {}, false), E_ACCESSDENIED);
    ::unsetenv("KVIDEHOOK_REGISTRY");
    // Without the variable create_key answers 2, which becomes this result; the walk forgives a
    // missing key only when deleting or when opening a NoRemove key.
    EXPECT_EQ(run_registry_script("HKCR { x }", {}, true), hr(0x80070002));
}

}  // namespace
