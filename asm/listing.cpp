/*
 * Writes the assembler's listing: paged text that shows source lines beside the addresses and
 * words they produced. write_source_line decides whether a line is shown, list_data_words finds
 * the words added to the section since the last look, format_line lays out the columns, and line
 * and raw write the text. The seen_ counts tie words to lines, so they must advance for hidden
 * lines too while a listing is open. listed_ tells write_source_line that format_line has already
 * shown the line. Write errors are kept until close reports them.
 */
#include "asm/listing.hpp"

#include <cerrno>
#include <cstring>

namespace kvasm {

namespace {

// Lines charged to a page for its heading, whatever the heading text holds; a page length of 60
// leaves 54 lines.
constexpr int kHeaderLines = 6;

}  // namespace

bool Listing::open(const std::string& name, const std::vector<std::string>& words) {
    close();
    write_error_ = 0;
    file_ = std::fopen(name.c_str(), "w");
    if (!file_) return false;
    // These opening words go out through raw, so they do not count toward the length of a page.
    for (const std::string& w : words) raw(w + " ");
    raw("\n\n");
    return true;
}

// Returns false if any write since open failed, and then gives the reason of the first failure in
// cause. With no file open it returns true, so a second call does no harm.
bool Listing::close(std::string* cause) {
    if (!file_) return true;
    // errno is cleared before each call so that an old value is not taken for the cause; EIO
    // stands in when the library sets none.
    errno = 0;
    if (std::fflush(file_) != 0 && !write_error_) write_error_ = errno ? errno : EIO;
    errno = 0;
    if (std::fclose(file_) != 0 && !write_error_) write_error_ = errno ? errno : EIO;
    file_ = nullptr;
    if (!write_error_) return true;
    if (cause) *cause = std::strerror(write_error_);
    return false;
}

void Listing::raw(std::string_view text) {
    if (!file_ || text.empty()) return;
    errno = 0;
    // Only the first failure is recorded and writing goes on; callers learn of it from close.
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() && !write_error_)
        write_error_ = errno ? errno : EIO;
}

void Listing::new_page() {
    if (!file_) return;
    ++page_;
    // The first page gets no form feed, which would eject an empty sheet.
    if (page_ > 1) raw("\f");
    raw(heading_);
    char buf[128];
    std::snprintf(buf, sizeof buf, " PAGE %4d\n\n", page_);
    std::string title = page_title_;
    // Pads the title so that the page number stands in the same column on each page; a title of 68
    // characters or more is kept whole and pushes the number right.
    if (title.size() < 68) title.resize(68, ' ');
    raw(title);
    raw(buf);
    count_ = kHeaderLines;
}

void Listing::line(std::string_view text) {
    if (!file_) return;
    // The check comes before the text, so a page starts only when there is something to put on it,
    // and a text of several lines is never split.
    if (count_ >= page_length_) new_page();
    raw(text);
    for (char c : text)
        if (c == '\n') ++count_;
}

}  // namespace kvasm

#include "asm/context.hpp"
#include "asm/directive_table.hpp"
#include "asm/expr.hpp"

namespace kvasm {

char section_mark(const SectionRecord* s) {
    if (!s) return ' ';
    switch (s->kind) {
    case kKindText: return '\'';
    case kKindData: return '"';
    case kKindNamed: return '+';
    case kKindUninit: case 5: return '-';
    case kKindAbsolute: return '^';
    default: return ' ';
    }
}

char relocation_mark(const ExprValue& v) {
    if (v.absolute() || v.floating()) return ' ';
    // Tested before the section, so an external value is marked '!' whatever its section field
    // holds.
    if (v.kind & kValExternal) return '!';
    return section_mark(v.section);
}

void Listing::reset_pages() {
    page_ = 0;
    // A full count makes the next call of line start page 1 with its heading.
    count_ = page_length_;
    listed_ = false;
    // Forgets how many words of each section were listed, so the counts start again from zero.
    seen_.clear();
    nesting = 0;
    in_false_block = false;
    show_expansions = show_false_blocks = show_directives = true;
    show_substitution = false;
    page_length_ = 60;
    count_ = page_length_;
    if (ctx_) {
        ctx_->list_options = ListOptions{};
        ctx_->list_depth = 1;
        ctx_->page_length = 60;
        ctx_->page_width = 132;
        ctx_->tab_size = 8;
    }
}

bool Listing::shows_line() const {
    if (!file_ || !ctx_ || ctx_->pass != 2) return false;
    const ListOptions& o = ctx_->list_options;
    // This option overrides the list depth, the listing switch and the hiding of expansions, but
    // not the need for an open file and pass 2.
    if (o.all) return true;
    if (ctx_->list_depth <= 0 || o.none || !ctx_->lang.listing_on) return false;
    if (nesting > 0 && !show_expansions) return false;
    return true;
}

// Tabs expanded from the start of the text, form feeds as blanks, cut to
// the page width less the 20-column prefix.
std::string Listing::expand_text(std::string_view text) const {
    int tab = ctx_ && ctx_->tab_size > 0 ? ctx_->tab_size : 8;
    int width = ctx_ ? ctx_->page_width - 20 : 112;
    if (width < 0) width = 0;
    std::string out;
    for (char c : text) {
        if (static_cast<int>(out.size()) >= width) break;
        if (c == '\t') {
            // Writes at least one blank, then goes on to the next tab stop: with tabs of 8, a tab
            // at column 2 fills to column 8, and one at column 8 fills to 16.
            do out += ' ';
            while (out.size() % static_cast<std::size_t>(tab) != 0 &&
                   static_cast<int>(out.size()) < width);
        } else {
            out += c == '\f' ? ' ' : c;
        }
    }
    if (static_cast<int>(out.size()) > width) out.resize(static_cast<std::size_t>(width));
    return out;
}

void Listing::format_line(int kind, bool with_source, std::uint32_t address, std::uint32_t value,
                          char mark, std::string_view text) {
    if (!shows_line()) return;
    // Set only once the line is really going to be shown; write_source_line then skips it and
    // clears the flag.
    listed_ = true;
    char buf[64];
    std::string out;
    char nest = nesting <= 0 ? ' ' : nesting > 9 ? '+' : static_cast<char>('0' + nesting);
    char letter = ctx_->file_letter;
    if (!with_source) out = "        ";
    else if (nesting > 0) {
        std::snprintf(buf, sizeof buf, "%c%c      ", nest, letter);
        out = buf;
    } else {
        std::snprintf(buf, sizeof buf, "%c%c %5d", nest, letter, ctx_->line_number);
        out = buf;
    }
    bool has_address = kind == kListAddress || kind == kListWord || kind == kListByte ||
                       kind == kListPlainWord || kind == kListGenerated;
    if (has_address) {
        std::snprintf(buf, sizeof buf, " %04x", static_cast<unsigned>(address & 0xFFFF));
        out += buf;
    } else {
        out += "     ";
    }
    switch (kind) {
    case kListByte:
        std::snprintf(buf, sizeof buf, "   %02x  ", static_cast<unsigned>(value & 0xFF));
        break;
    case kListPlainWord:
        std::snprintf(buf, sizeof buf, " %04x  ", static_cast<unsigned>(value & 0xFFFF));
        break;
    case kListWord: case kListMarkedWord: case kListGenerated:
        std::snprintf(buf, sizeof buf, " %04x%c ", static_cast<unsigned>(value & 0xFFFF), mark);
        break;
    default:
        std::snprintf(buf, sizeof buf, "       ");
        break;
    }
    out += buf;
    // Compares the contents: if the text equals the current line, the form chosen by source_text
    // is printed in its place, and the substituted form may follow on a line of its own.
    bool current = with_source && text == ctx_->line;
    if (with_source || kind == kListGenerated) out += expand_text(current ? source_text() : text);
    out += '\n';
    line(out);
    if (current && substituted()) write_substituted(ctx_->scan.line());
}

// The current line's text: as read (a macro line before its colon forms),
// except that with .sslist an expansion or repeat-body line that name
// substitution left alone shows the line that was scanned.
std::string_view Listing::source_text() const {
    const std::string& read = ctx_->lang.line_as_read;
    if (read.empty() && !ctx_->line.empty()) return ctx_->line;
    if (show_substitution && nesting > 0 && !substituted()) return ctx_->line;
    return read;
}

// True when name substitution changed the current line: the scanner's
// working copy differs from the line it started from (an empty copy: the
// line was not scanned, as lines passed over are not).
bool Listing::substituted() const {
    const std::string& now = ctx_->scan.line();
    return !now.empty() && now != ctx_->line;
}

// The directive code in the opcode field of a source line, or -1.
int Listing::directive_of(std::string_view text) const {
    if (!ctx_ || text.empty() || text[0] == '*' || text[0] == ';') return -1;
    std::size_t i = 0;
    auto blank = [&](std::size_t k) { return text[k] == ' ' || text[k] == '\t'; };
    // Text in the first column is a label and is skipped up to the next blank; a line that starts
    // with a blank has none. A label alone, or one followed by a comment, leaves an empty opcode
    // field and gives -1.
    if (!blank(0))
        while (i < text.size() && !blank(i)) ++i;
    while (i < text.size() && blank(i)) ++i;
    std::size_t start = i;
    while (i < text.size() && !blank(i) && text[i] != ';') ++i;
    if (i == start) return -1;
    const ReservedEntry* r = ctx_->reserved.find(text.substr(start, i - start));
    return r && r->kind == kRwDirective ? r->code : -1;
}

void Listing::set_switch(int code) {
    switch (code) {
    case D_MLIST: show_expansions = true; break;
    case D_MNOLIST: show_expansions = false; break;
    case D_FCLIST: show_false_blocks = true; break;
    case D_FCNOLIST: show_false_blocks = false; break;
    case D_SSLIST: show_substitution = true; break;
    case D_SSNOLIST: show_substitution = false; break;
    case D_DRLIST: show_directives = true; break;
    case D_DRNOLIST: show_directives = false; break;
    default: break;
    }
}

namespace {

// The mark of the word at `address`, from the relocation entry of it.
char mark_at(const SectionRecord& s, std::uint32_t address) {
    // Searches from the end, so the latest entry for the address decides; entries with neither
    // symbol nor section are passed over.
    for (auto it = s.relocs.rbegin(); it != s.relocs.rend(); ++it) {
        if (it->vaddr != address) continue;
        if (it->symbol) return it->symbol->defined() ? section_mark(it->symbol->section) : '!';
        if (it->section) return section_mark(it->section);
    }
    return ' ';
}

}  // namespace

// The words the line added to the current section: the first beside the
// source text, the others on continuation lines (one line in all when the
// .option letter of the directive asks for it).
void Listing::list_data_words(std::string_view text, int directive) {
    const SectionRecord& s = *ctx_->sections.current;
    std::size_t total = s.data.size() / 2;
    std::size_t& seen = seen_[&s];
    // Limits the old count to the present size, so a section with fewer words than before counts
    // as having nothing new.
    std::size_t first = seen < total ? seen : total;
    seen = total;
    if (first == total) {
        format_line(kListNoValue, true, 0, 0, ' ', text);
        return;
    }
    // The location counter already stands past the new words, so it is stepped back by their
    // number: at lc 0x104 with 4 new words the first is at 0x100.
    std::uint32_t address = s.lc - static_cast<std::uint32_t>(total - first);
    // For these directives the line shows where the space begins, and the filler words are not
    // listed.
    if (directive == D_SPACE || directive == D_BES || directive == D_ALIGN ||
        directive == D_EVEN) {
        format_line(kListAddress, true, address, 0, ' ', text);
        return;
    }
    const ListOptions& o = ctx_->list_options;
    bool bytes = directive == D_BYTE || directive == D_STRING;
    bool one_line = (directive == D_BYTE && o.bytes) || (directive == D_STRING && o.strings) ||
                    (directive == D_WORD && o.words) ||
                    ((directive == D_LONG || directive == D_BLONG) && o.longs);
    for (std::size_t i = first; i < total; ++i) {
        // Section data holds the low byte first: 0x34, 0x12 makes 0x1234.
        std::uint32_t w = s.data[2 * i] | static_cast<std::uint32_t>(s.data[2 * i + 1]) << 8;
        std::uint32_t at = address + static_cast<std::uint32_t>(i - first);
        bool head = i == first;
        if (bytes) format_line(kListByte, head, at, w, ' ', text);
        else format_line(kListWord, head, at, w, mark_at(s, at), text);
        // The words left out are not listed later, because seen was already set to the total.
        if (one_line) break;
    }
}

void Listing::write_substituted(std::string_view text) {
    if (!show_substitution || !shows_line()) return;
    char head[32];
    std::snprintf(head, sizeof head, "#%c                  ", ctx_->file_letter);
    line(head + expand_text(text) + "\n");
}

void Listing::write_source_line(std::string_view text) {
    if (!file_) {
        // No listing: nothing to list and no words to keep track of.
        listed_ = false;
        return;
    }
    // Nothing is printed here, but the word count still moves up to the present size; otherwise
    // the next shown line would list these words as its own.
    if (listed_ || !ctx_ || ctx_->pass != 2 || !ctx_->sections.current) {
        if (ctx_ && ctx_->sections.current) {
            const SectionRecord& s = *ctx_->sections.current;
            seen_[&s] = s.data.size() / 2;
        }
        listed_ = false;
        return;
    }
    int directive = directive_of(text);
    bool shown = shows_line();
    // With the list-everything option the switches below are not consulted.
    if (shown && !ctx_->list_options.all) {
        bool conditional = directive == D_IF || directive == D_ELSEIF || directive == D_ELSE ||
                           directive == D_ENDIF;
        if ((in_false_block || conditional) && !show_false_blocks) shown = false;
        // A definition's .macro line and a .copy/.include line are listed
        // whatever .drlist says.
        bool always = directive == D_MACRO || directive == D_COPY || directive == D_INCLUDE;
        if (directive >= 0 && !always && !show_directives) shown = false;
        if (directive == D_LIST || directive == D_NOLIST) shown = false;
    }
    if (!shown) {
        // A hidden line's words are marked as seen, so that they do not appear beside the next
        // line shown.
        const SectionRecord& s = *ctx_->sections.current;
        seen_[&s] = s.data.size() / 2;
    } else {
        list_data_words(text, directive);
    }
    listed_ = false;
}

}  // namespace kvasm
