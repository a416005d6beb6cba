// Writes archive fixtures for the library builder's cases, sound or damaged.
//
//   arfixture OUT [NAME=TEXT | --many N PREFIX SUFFIX | --magic TEXT
//                  | --no-end | --size TEXT | --cut N]...
//
// NAME=TEXT adds a member (a "\n" in TEXT is a newline); --many adds N
// members PREFIX1SUFFIX ... with one line each. The damage options act on
// the last member written before them (--magic, --cut on the whole file):
// --no-end spoils its header's end mark, --size writes TEXT into its size
// field, --cut removes N bytes from the end of the file.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "archive/archive.hpp"

namespace {

std::string unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    kv::ar::Bytes bytes(kv::ar::kArchiveMagic.begin(), kv::ar::kArchiveMagic.end());
    std::size_t last_header = 0;
    auto add = [&](const std::string& name, const std::string& text) {
        kv::ar::MemberHeader h;
        h.name = name;
        h.date = 1000000000;
        h.mode = 0644;
        h.size = static_cast<std::int64_t>(text.size());
        last_header = bytes.size();
        kv::ar::ByteView data(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
        return kv::ar::append_member(bytes, h, data);
    };
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--many" && i + 3 < argc) {
            int n = std::atoi(argv[i + 1]);
            for (int k = 1; k <= n; ++k)
                if (!add(argv[i + 2] + std::to_string(k) + argv[i + 3], "int v" + std::to_string(k) + ";\n"))
                    return 2;
            i += 3;
        } else if (a == "--magic" && i + 1 < argc) {
            std::string m = argv[++i];
            for (std::size_t k = 0; k < m.size() && k < 8; ++k) bytes[k] = static_cast<std::uint8_t>(m[k]);
        } else if (a == "--no-end") {
            bytes[last_header + 58] = ' ';
        } else if (a == "--size" && i + 1 < argc) {
            std::string s = argv[++i];
            s.resize(10, ' ');
            for (std::size_t k = 0; k < 10; ++k) bytes[last_header + 48 + k] = static_cast<std::uint8_t>(s[k]);
        } else if (a == "--cut" && i + 1 < argc) {
            std::size_t n = std::strtoul(argv[++i], nullptr, 10);
            bytes.resize(n < bytes.size() ? bytes.size() - n : 0);
        } else {
            auto eq = a.find('=');
            if (eq == std::string::npos || !add(a.substr(0, eq), unescape(a.substr(eq + 1)))) {
                std::fprintf(stderr, "arfixture: bad argument %s\n", a.c_str());
                return 2;
            }
        }
    }
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return out ? 0 : 2;
}
