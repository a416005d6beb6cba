/*
 * Turns a filled symbol store into the text of the paged cross-reference report. make_report walks
 * the store's entries in name order and appends to one string, which it shares with a Pager that
 * writes the page headings and holds the line count. That count is raised by make_report as it
 * writes and set back by each new heading, so both sides must agree on how many lines a piece of
 * text takes. The remaining functions format single columns and keep no state.
 */
#include "listing/symmap/report.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "common/banner.hpp"

namespace kv::symmap {
namespace {

constexpr std::string_view kTitle = "VRXQ47xx XREF Utility";
constexpr std::size_t kPartCapacity = 499;

// Formats twice: the first pass measures, the second writes into the grown string. The measuring
// pass uses up ap, hence the copy. vsnprintf also writes a NUL, so the string gets one extra
// character for it and is then cut back. A format error or an empty result leaves out unchanged.
void append(std::string& out, const char* fmt, ...) {
    va_list ap, again;
    va_start(ap, fmt);
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, fmt, again);
        out.resize(at + static_cast<std::size_t>(n));
    }
    va_end(again);
}

// Line numbers print as the 32-bit long of the record.
long as_long(std::uint32_t v) { return static_cast<long>(static_cast<std::int32_t>(v)); }

char section_mark(std::uint8_t sck) {
    switch (sck) {
        case 0: return '\'';
        case 1: return '"';
        case 2: return '+';
        case 3: return '-';
        case 4: return '^';
        case 5: return '=';
        default: return ' ';
    }
}

// Two bits decide: syk 6 (2 + 4) gives EDEF, 2 gives STAT, 4 gives EREF and 0 gives UNDF. Other
// bits are ignored.
const char* rtyp(std::uint8_t syk) {
    const bool defined = (syk & kSykDefined) != 0, global = (syk & kSykGlobal) != 0;
    if (defined) return global ? "EDEF" : "STAT";
    return global ? "EREF" : "UNDF";
}

// Keeps references to the settings and the output string, so both must outlive it.
class Pager {
public:
    Pager(const ReportSettings& s, std::string& out) : s_(s), out_(out) {}

    void page_header() {
        out_ += banner_title(kTitle, 40);
        out_ += '\n';
        out_ += kNoticeLine;
        out_ += '\n';
        append(out_, "File:  %-20s%s\t\tPage:  %d\n", s_.input_name.c_str(), s_.date.c_str(), page_++);
        // The heading's own lines count towards the new page, so the count restarts at 3 rather
        // than 0.
        lines_ = 3;
    }
    // Handed out by reference: make_report adds to the count through it and sees the reset made by
    // page_header.
    int& lines() { return lines_; }

private:
    const ReportSettings& s_;
    std::string& out_;
    int page_ = 1;
    int lines_ = 0;
};

}  // namespace

std::string date_text(std::time_t when) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    if (localtime_r(&when, &tm) == nullptr) return "";
    char buf[64];
    // The day takes three places right after the month, which gives "Dec  4" and "Dec 14" the same
    // width.
    std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12],
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 1900 + tm.tm_year);
    return buf;
}

std::string file_column(std::string_view file, bool truncate) {
    // Base name and extension, each of at most 499 characters.
    const std::size_t sep = file.find_last_of("\\/:");
    std::string_view rest = sep == std::string_view::npos ? file : file.substr(sep + 1);
    rest = rest.substr(0, kPartCapacity);
    std::string_view base = rest, ext;
    const std::size_t dot = rest.rfind('.');
    if (dot != std::string_view::npos) {
        base = rest.substr(0, dot);
        ext = rest.substr(dot + 1);
    }
    std::string col(base);
    // A base of 15 or more fills the column by itself, so its extension is dropped. A shorter one
    // gets the dot even without an extension: "noext" becomes "noext.".
    if (base.size() < 15) {
        col += '.';
        col += ext;
    }
    if (col.size() <= 15 || truncate) return col.substr(0, 15);
    return col + "\n" + std::string(15, ' ');
}

std::string make_report(const SymbolStore& store, const ReportSettings& settings) {
    const std::string rule(80, '=');
    const std::string separator = "\n" + rule + "\n\n";
    std::string out;
    Pager pager(settings, out);
    int& lines = pager.lines();
    pager.page_header();
    for (const StoreEntry* entry : store.sorted_reported()) {
        out += separator;
        // The 8 covers the separator (3), the symbol and column headings (4) and one occurrence
        // row. Three references add one line more, so an occurrence with rfs 7 makes the estimate
        // 10.
        long estimate = 8;
        for (const Occurrence& o : entry->occurrences) estimate += o.rfs / 3;
        // The separator already written closes the old page; the new page gets its own below the
        // heading. A symbol is moved as a whole before it starts and is not split afterwards.
        if (lines + estimate > settings.lines_per_page) {
            out += "\f\n";
            pager.page_header();
            out += separator;
        }
        lines += 3;
        out += "Symbol: " + entry->name + "\n\n";
        out += "Filename         RTYP    AsmVal     LnkVal      DefLn   RefLn    RefLn    RefLn \n";
        out += "________         ____   ________   ________    ______  _______  _______  _______\n";
        lines += 4;
        for (const Occurrence& o : entry->occurrences) {
            // Works on a copy, because the store is const and the list is about to lose an element
            // and be sorted.
            std::vector<XrefRef> refs = o.refs;
            std::string def(7, ' ');
            const auto d = std::find_if(refs.begin(), refs.end(),
                                        [](const XrefRef& r) { return (r.flags & kRefDefinition) != 0; });
            if (d != refs.end()) {
                def.clear();
                // The first reference flagged as a definition moves to the DefLn column. The last
                // element fills its place, which disturbs the order, so the sort has to come after
                // this. Further definitions stay among the references.
                append(def, "%6ld%c", as_long(d->line), d->letter);
                *d = refs.back();
                refs.pop_back();
            }
            std::stable_sort(refs.begin(), refs.end(),
                             [](const XrefRef& a, const XrefRef& b) { return as_long(a.line) < as_long(b.line); });
            const std::string col = file_column(o.file, settings.truncate_names);
            out += col;
            // A name too long for the column already ends in 15 blanks on a new line, so padding
            // is needed for short names alone.
            if (col.size() < 15) out.append(15 - col.size(), ' ');
            if (o.is_text) {
                // A text value has no separate link value, so the same text fills both columns.
                append(out, "  %4s  %9s  %9s   ", rtyp(o.syk), o.text.c_str(), o.text.c_str());
            } else {
                append(out, "  %4s    %c%06lx     %06lx    ", rtyp(o.syk), section_mark(o.sck),
                       static_cast<unsigned long>(o.asm_value), static_cast<unsigned long>(o.link_value));
            }
            out += def;
            lines += 1;
            for (std::size_t k = 0; k < refs.size(); ++k) {
                // Three references go on a row: with seven, breaks come before k = 3 and k = 6,
                // giving rows of 3, 3 and 1.
                if (k >= 3 && k % 3 == 0) {
                    out += "\n" + std::string(53, ' ');
                    lines += 1;
                }
                append(out, " %6ld%c%c", as_long(refs[k].line), refs[k].letter,
                       (refs[k].flags & kRefMarker) != 0 ? '*' : ' ');
            }
            out += '\n';
        }
    }
    out += rule;
    out += '\n';
    return out;
}

}  // namespace kv::symmap
