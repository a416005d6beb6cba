// The listing file as far as the message reporter and the summary need it;
// the line formatter plugs in at write_source_line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kvasm {

class Listing {
public:
    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    ~Listing() { close(); }

    bool open(const std::string& name);
    void close();
    bool is_open() const { return file_ != nullptr; }
    // Raw text into the listing (nothing when it is closed).
    void write(std::string_view text);
    // One source line of pass 2; the formatter is not part of this stage.
    void write_source_line(std::string_view) {}

private:
    std::FILE* file_ = nullptr;
};

}  // namespace kvasm
