/*
 * Finds the files of the plug-in and its host and turns paths into registry names, script text and
 * a help file path. For the two files an environment variable wins, and an empty string means
 * nothing was found. The functions that take a path apart first ask separator_of which separator
 * it uses.
 */
#include "idehook/module_paths.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kvidehook {

namespace {
// Its address lies in this module, so dladdr names the module's file and not the host's.
void anchor() {}
}  // namespace

std::string module_path() {
    if (const char* env = std::getenv("KVIDEHOOK_MODULE_PATH"); env && *env) return env;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&anchor), &info) && info.dli_fname) return info.dli_fname;
    return "";
}

std::string host_path() {
    if (const char* env = std::getenv("KVIDEHOOK_HOST_PATH"); env && *env) return env;
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink cuts a long path silently, so a full buffer counts as failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return "";
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

char separator_of(std::string_view path) {
    return (path.find('/') != path.npos && path.find('\\') == path.npos) ? '/' : '\\';
}

std::string module_dir_text(std::string_view path) {
    char sep = separator_of(path);
    std::size_t last = path.rfind(sep);
    std::string dir(last == path.npos ? std::string_view() : path.substr(0, last + 1));
    for (char& c : dir)
        if (c == sep) c = '|';
    return "KVK_" + dir;
}

std::string double_apostrophes(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out;
}

std::string help_file_path(std::string_view path) {
    char sep = separator_of(path);
    std::string s(1, sep);
    std::string marker = s + "kvkit" + s + "bin" + s;
    std::size_t at = path.find(marker);
    std::string_view head = at == path.npos ? std::string_view() : path.substr(0, at);
    std::size_t last = head.rfind(sep);
    // C:\dev\kvkit\bin\x.dll leaves "C:\dev", then "C:", and gives "C:\docs\hlp\kvkit.hlp".
    if (last != head.npos) head = head.substr(0, last);
    return std::string(head) + s + "docs" + s + "hlp" + s + "kvkit.hlp";
}

}  // namespace kvidehook
