// Writes a generated command file, for the cases that feed the linker very
// deep expressions without storing them.
//   link_gencmd OUT PIECE...
// Each PIECE is written as it is, except "-r N TEXT", which writes TEXT N
// times; a newline ends the file. For example
//   link_gencmd sum.cmd "x = 1" -r 199999 "+1" ";"
// writes "x = 1+1+...+1;" with 200,000 terms.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: link_gencmd OUT [TEXT | -r N TEXT]...\n", stderr);
        return 2;
    }
    std::string text;
    for (int i = 2; i < argc; ++i) {
        std::string piece = argv[i];
        if (piece == "-r" && i + 2 < argc) {
            long n = std::strtol(argv[i + 1], nullptr, 10);
            if (n < 0 || n > 10'000'000) return 2;
            for (long k = 0; k < n; ++k) text += argv[i + 2];
            i += 2;
        } else {
            text += piece;
        }
    }
    text += '\n';
    std::ofstream out(argv[1], std::ios::binary);
    out << text;
    out.close();
    return out ? 0 : 1;
}
