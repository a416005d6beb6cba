// The listing file: pages with their header, the lines the message reporter
// and the end of the run write, and the cross-reference table. The source
// line formatter plugs in at write_source_line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace kvasm {

class Listing {
public:
    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    ~Listing() { close(); }

    // Opens the file and writes the command-line words before the first page.
    bool open(const std::string& name, const std::vector<std::string>& words);
    void close();
    bool is_open() const { return file_ != nullptr; }

    // The first header line (title, version, time) with the notice line, and
    // the text of the page-title line (.title, else the source name).
    void set_heading(std::string heading) { heading_ = std::move(heading); }
    void set_page_title(std::string title) { page_title_ = std::move(title); }
    void set_page_length(int n) { page_length_ = n; }
    int page_length() const { return page_length_; }
    int line_count() const { return count_; }
    // Start of pass 2: the first line written starts page 1.
    void reset_pages() {
        page_ = 0;
        count_ = page_length_;
    }
    // Text of one or more whole lines; a full page first gets a new one.
    void line(std::string_view text);
    // Starts a new page now.
    void new_page();
    // The next line written starts a new page.
    void page_break() { count_ = page_length_; }
    // One source line of pass 2; the formatter is not part of this stage.
    void write_source_line(std::string_view) {}

private:
    void raw(std::string_view text);
    std::FILE* file_ = nullptr;
    std::string heading_;
    std::string page_title_;
    int page_length_ = 60;
    int page_ = 0;
    int count_ = 60;
};

}  // namespace kvasm
