#include "asm/listing.hpp"

namespace kvasm {

bool Listing::open(const std::string& name) {
    close();
    file_ = std::fopen(name.c_str(), "w");
    return file_ != nullptr;
}

void Listing::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void Listing::write(std::string_view text) {
    if (file_) std::fwrite(text.data(), 1, text.size(), file_);
}

}  // namespace kvasm
