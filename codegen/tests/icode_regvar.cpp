// icode-regvar IN OUT NAME REG: a test helper that makes the local NAME of
// an icode file a register variable whose value lives in register REG (3-8),
// as the optimizer's register allocation marks one (storage class C_REG, the
// register number in the offset field). The symbol record is found by its
// kind byte and name, which must occur exactly once; the file is copied
// with only those five bytes changed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "parse/icode/icode.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: icode-regvar IN OUT NAME REG\n", stderr);
        return 2;
    }
    const std::string name = argv[3];
    char* end = nullptr;
    long reg = std::strtol(argv[4], &end, 10);
    if (!end || *end != '\0' || reg < 3 || reg > 8 || name.empty()) {
        std::fputs("icode-regvar: bad name or register\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "icode-regvar: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i + name.size() + 2 + 9 <= bytes.size(); ++i) {
        if (bytes[i] != kv::icode::kSymbol && bytes[i] != kv::icode::kInitSymbol) continue;
        bool same = bytes[i + 1 + name.size()] == 0;
        for (std::size_t k = 0; same && k < name.size(); ++k)
            same = bytes[i + 1 + k] == static_cast<unsigned char>(name[k]);
        if (same) found.push_back(i);
    }
    if (found.size() != 1) {
        std::fprintf(stderr, "icode-regvar: %zu symbol records named %s\n", found.size(), name.c_str());
        return 1;
    }
    std::size_t at = found[0] + 1 + name.size() + 1 + 4;  // past the kind, name and size
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<unsigned char>((reg >> (8 * k)) & 0xFF);
    bytes[at + 4] = kv::icode::C_REG;
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "icode-regvar: cannot open %s\n", argv[2]);
        return 1;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "icode-regvar: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
