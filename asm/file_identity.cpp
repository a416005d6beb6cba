#include "asm/file_identity.hpp"

#include <filesystem>

namespace kvasm {

bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ea, eb;
    bool a_exists = fs::exists(a, ea);
    bool b_exists = fs::exists(b, eb);
    if (a_exists && b_exists) {
        std::error_code ec;
        bool same = fs::equivalent(a, b, ec);
        return !ec && same;
    }
    // One exists and the other does not: two files, whatever the names say.
    if (a_exists != b_exists) return false;
    std::error_code ca, cb;
    fs::path pa = fs::weakly_canonical(fs::absolute(a, ca), ca);
    fs::path pb = fs::weakly_canonical(fs::absolute(b, cb), cb);
    return !ca && !cb && pa == pb;
}

}  // namespace kvasm
