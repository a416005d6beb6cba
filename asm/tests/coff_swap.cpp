// kvasm-swap IN OUT: rewrites an object file in the other byte order of its
// fixed fields (raw section data unchanged), so that tests can check that an
// object reads back alike in both orders.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asm/coff/coff.hpp"
#include "common/args.hpp"

int main(int argc, char** argv) {
    return kv::run_program(argc, argv, [](std::vector<std::string>& args) {
        if (args.size() != 3) {
            std::fputs("usage: kvasm-swap IN OUT\n", stderr);
            return 2;
        }
        std::ifstream in(args[1], std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        kv::coff::CoffObject obj;
        std::string error;
        if (!in && bytes.empty()) error = "cannot open";
        if (!error.empty() || !kv::coff::read_object(bytes, obj, error)) {
            std::fprintf(stderr, "kvasm-swap: %s: %s\n", args[1].c_str(), error.c_str());
            return 1;
        }
        obj.order = obj.order == kv::coff::ByteOrder::Little ? kv::coff::ByteOrder::Big
                                                             : kv::coff::ByteOrder::Little;
        std::vector<std::uint8_t> out;
        if (!kv::coff::write_object(obj, out, error)) {
            std::fprintf(stderr, "kvasm-swap: %s\n", error.c_str());
            return 1;
        }
        std::ofstream o(args[2], std::ios::binary);
        o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        return o ? 0 : 1;
    });
}
