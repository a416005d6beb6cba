// The listing file: pages with their header, the lines the message reporter
// and the end of the run write, and the cross-reference table. The source
// line formatter plugs in at write_source_line.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvasm {

struct AsmContext;
struct ExprValue;
struct SectionRecord;

// Kinds of the value column of a listed line.
enum ListKind : int {
    kListNoValue = 1,   // no address, no value
    kListAddress = 2,   // address, no value
    kListWord = 4,      // word with its relocation mark
    kListByte = 8,
    kListPlainWord = 16,  // word without mark
    kListMarkedWord = 32,  // word with its mark, no address
    kListGenerated = 64,   // generated word; the text is an annotation
};

class Listing {
public:
    Listing() = default;
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    ~Listing() { close(); }

    // Opens the file and writes the command-line words before the first page.
    bool open(const std::string& name, const std::vector<std::string>& words);
    // Closes the file; false when a write, the flush or the close failed
    // (`cause` then says why).
    bool close(std::string* cause = nullptr);
    bool is_open() const { return file_ != nullptr; }

    // The first header line (title, version, time) with the notice line, and
    // the text of the page-title line (.title, else the source name).
    void set_heading(std::string heading) { heading_ = std::move(heading); }
    void set_page_title(std::string title) { page_title_ = std::move(title); }
    void set_page_length(int n) { page_length_ = n; }
    int page_length() const { return page_length_; }
    int line_count() const { return count_; }
    // Start of pass 2: the first line written starts page 1.
    // Start of a pass: the listing state of the source starts afresh.
    void reset_pages();
    // Text of one or more whole lines; a full page first gets a new one.
    void line(std::string_view text);
    // Starts a new page now.
    void new_page();
    // The next line written starts a new page.
    void page_break() { count_ = page_length_; }
    // Ties the formatter to the run's line state (start-up).
    void attach(AsmContext* ctx) { ctx_ = ctx; }
    // One source line of pass 2 at its end: listed without a value unless a
    // line of it was listed already.
    void write_source_line(std::string_view text);
    // One formatted line: the nesting and file marks, the line number (with
    // `with_source`), the address and value as `kind` says, then `text` (the
    // source text, or a generated word's annotation). The current line
    // (`text` equal to the context's line) is listed as read.
    void format_line(int kind, bool with_source, std::uint32_t address, std::uint32_t value,
                     char mark, std::string_view text);
    // With .sslist: the line after substitution, below the line as read
    // (format_line writes it after the current line when substitution
    // changed that line).
    void write_substituted(std::string_view text);
    // True when the current line of pass 2 is listed at all.
    bool shows_line() const;

    // The current line is not listed (a handler that lists nothing).
    void skip_line() { listed_ = true; }
    // .mlist ... .drnolist (their directive codes).
    void set_switch(int directive_code);

    // Open macro expansions plus executing repeat blocks (0: ordinary line).
    int nesting = 0;
    // The line belongs to a false conditional block.
    bool in_false_block = false;
    // .mlist, .fclist, .drlist, .sslist.
    bool show_expansions = true;
    bool show_false_blocks = true;
    bool show_directives = true;
    bool show_substitution = false;

private:
    void raw(std::string_view text);
    std::string expand_text(std::string_view text) const;
    std::string_view source_text() const;
    bool substituted() const;
    int directive_of(std::string_view text) const;
    void list_data_words(std::string_view text, int directive);
    AsmContext* ctx_ = nullptr;
    // Words of each section already listed or passed over (pass 2).
    std::unordered_map<const SectionRecord*, std::size_t> seen_;
    bool listed_ = false;  // the current line has a listed line
    std::FILE* file_ = nullptr;
    int write_error_ = 0;  // errno of the first failed write (0: none)
    std::string heading_;
    std::string page_title_;
    int page_length_ = 60;
    int page_ = 0;
    int count_ = 60;
};

// The relocation mark of a listed value, and of a section's kind.
char relocation_mark(const ExprValue& v);
char section_mark(const SectionRecord* s);

}  // namespace kvasm
