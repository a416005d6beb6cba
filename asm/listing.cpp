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

#include "asm/context.hpp"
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
    if (v.kind & kValExternal) return '!';
    return section_mark(v.section);
}

bool Listing::shows_line() const {
    if (!file_ || !ctx_ || ctx_->pass != 2) return false;
    const ListOptions& o = ctx_->list_options;
    if (o.all) return true;
    if (ctx_->list_depth <= 0 || o.none) return false;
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
    if (with_source || kind == kListGenerated) out += expand_text(text);
    out += '\n';
    line(out);
}

void Listing::write_source_line(std::string_view text) {
    if (listed_) {
        listed_ = false;
        return;
    }
    format_line(kListNoValue, true, 0, 0, ' ', text);
    listed_ = false;
}

}  // namespace kvasm
