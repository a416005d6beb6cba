/*
 * Works out what a linker run needs from plain text. The host's path becomes a registry key, the
 * presence of that key picks the mode, and the mode then decides how the options are changed and
 * which fallback names the output file. The functions keep no state between calls; the caller
 * passes results on, such as the changed options to output_file.
 */
#include "idehook/linker_tool.hpp"

#include <vector>

#include "idehook/linker_tables.hpp"
#include "idehook/module_paths.hpp"
#include "idehook/platform/registry.hpp"
#include "idehook/tool_text.hpp"

namespace kvidehook::linker {

std::string sectrix_key(std::string_view host_path) {
    char sep = separator_of(host_path);
    std::string lower(host_path);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    std::string marker = std::string("vt") + sep + "bin";
    std::size_t at = lower.find(marker);
    // For C:\Kor\VT\bin\ide.exe this keeps "c:\kor\", which the loop turns into "c:|kor|"; without
    // the marker the middle of the key is empty.
    std::string head = at == lower.npos ? std::string() : lower.substr(0, at);
    for (char& c : head)
        if (c == sep) c = '|';
    return kKeyStart + head + kKeyEnd;
}

bool tool_mode(const std::string& key) {
    std::vector<std::string> path;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = key.find('\\', start);
        path.push_back(key.substr(start, end == key.npos ? key.npos : end - start));
        // An empty part, from an empty key or a doubled or trailing backslash, answers false
        // before the registry is touched.
        if (path.back().empty()) return false;
        if (end == key.npos) break;
        start = end + 1;
    }
    kvplat::reg::Key opened;
    return kvplat::reg::open_key(kvplat::reg::Root::LocalMachine, path, false, opened) == kvplat::reg::kSuccess;
}

std::string changed_options(std::string_view options, bool tool) {
    std::string out = tool ? std::string(options) : "-z " + std::string(options);
    if (find_option(out, "-l") != out.npos && find_option(out, "-x") == out.npos) out += " -x";
    return out;
}

bool find_recipe(std::span<const std::string> files, std::string& recipe) {
    for (const std::string& f : files)
        if (f.find(".rcp") != f.npos) {
            recipe = f;
            return true;
        }
    return false;
}

std::string output_file(std::string_view changed, bool tool, bool have_recipe, std::string_view recipe) {
    bool found = false;
    std::string value = option_value(changed, "-o", &found);
    if (found) return value;
    if (tool && have_recipe) {
        std::size_t dot = recipe.rfind('.');
        return std::string(recipe.substr(0, dot)) + ".out";
    }
    return "a.out";
}

std::string tool_command(bool have_recipe, std::string_view recipe, std::string_view second) {
    std::string out = "sctx ";
    if (!have_recipe) return out + "-norcpfile";
    std::size_t rcp = recipe.find("rcp");
    std::size_t semi = rcp == recipe.npos ? recipe.npos : recipe.rfind(';', rcp);
    std::size_t from = semi == recipe.npos ? 0 : semi + 1;
    // From "a.obj;p\app.rcp;b.obj" this takes "p\app.rcp": it starts behind the last semicolon
    // before "rcp" and ends with that word.
    std::string_view text = rcp == recipe.npos ? recipe.substr(from) : recipe.substr(from, rcp + 3 - from);
    std::size_t lkf = upper(second).find("LKF");
    if (lkf != std::string::npos) {
        // A second text "p\link.lkf" becomes "link.scx": the text from "lkf" on is replaced, then
        // the directory is cut off.
        std::string name = std::string(second.substr(0, lkf)) + "scx";
        std::size_t cut = name.find_last_of("\\/");
        if (cut != name.npos) name.erase(0, cut + 1);
        out += name + " ";
    }
    return out + "\"" + std::string(text) + "\"";
}

}  // namespace kvidehook::linker
