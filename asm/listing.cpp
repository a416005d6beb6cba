#include "asm/listing.hpp"

namespace kvasm {

namespace {

constexpr int kHeaderLines = 6;

}  // namespace

bool Listing::open(const std::string& name, const std::vector<std::string>& words) {
    close();
    file_ = std::fopen(name.c_str(), "w");
    if (!file_) return false;
    for (const std::string& w : words) raw(w + " ");
    raw("\n\n");
    return true;
}

void Listing::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

void Listing::raw(std::string_view text) {
    if (file_) std::fwrite(text.data(), 1, text.size(), file_);
}

void Listing::new_page() {
    if (!file_) return;
    ++page_;
    if (page_ > 1) raw("\f");
    raw(heading_);
    char buf[128];
    std::snprintf(buf, sizeof buf, " PAGE %4d\n\n", page_);
    std::string title = page_title_;
    if (title.size() < 68) title.resize(68, ' ');
    raw(title);
    raw(buf);
    count_ = kHeaderLines;
}

void Listing::line(std::string_view text) {
    if (!file_) return;
    if (count_ >= page_length_) new_page();
    raw(text);
    for (char c : text)
        if (c == '\n') ++count_;
}

}  // namespace kvasm
