/*
 * Holds one coded message at a time and prints it, with the source line, to stdout and the
 * listing. report stores a code, flush prints and counts it, and user_message prints at once
 * without touching the stored code. Both printing paths share the record of the last reported
 * position.
 */
#include "asm/messages.hpp"

#include <cstdio>

#include "asm/context.hpp"
#include "asm/message_table.hpp"

namespace kvasm {

std::string_view message_text(std::uint16_t code) {
    for (const MessageRow& r : kMessageTable)
        if (r.code == code) return r.text;
    return {};
}

void Reporter::report(int pass, std::uint16_t code) {
    if (pass != 2) return;
    // A zero high byte marks a warning: 0x0010 is one, 0x0101 is an error.
    bool is_warning = (code >> 8) == 0;
    if (!pending_) {
        pending_ = true;
        code_ = code;
        return;
    }
    bool pending_warning = (code_ >> 8) == 0;
    // An error displaces a waiting warning, but nothing displaces an error: 0x0010, 0x0101, 0x0106
    // in turn leave 0x0101.
    if (pending_warning && !is_warning) code_ = code;
}

void Reporter::note_last(AsmContext& ctx) {
    // The listing names the previous position, so the current one is stored only afterwards.
    if (has_last_ && ctx.listing.is_open()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "LAST ERROR AT %c%d\n", last_letter_, last_line_);
        ctx.listing.line(buf);
    }
    has_last_ = true;
    last_letter_ = ctx.file_letter;
    last_line_ = ctx.line_number;
}

void Reporter::flush(AsmContext& ctx, std::string_view source_line) {
    if (!pending_) return;
    pending_ = false;
    std::string_view text = message_text(code_);
    std::fwrite(source_line.data(), 1, source_line.size(), stdout);
    std::fputc('\n', stdout);
    if ((code_ >> 8) == 0) ++warnings;
    else ++errors;
    std::printf("\"%s\", line %d:  %.*s\n", ctx.file_name.c_str(), ctx.line_number,
                static_cast<int>(text.size()), text.data());
    ctx.listing.line(" *********  " + std::string(text) + "\n");
    note_last(ctx);
    std::fputc('\n', stdout);
}

void Reporter::user_message(AsmContext& ctx, int kind, std::string_view text) {
    static constexpr const char* kListing[] = {" ********* USER ERROR  -  ",
                                               " ********* USER WARNING  -  ",
                                               " ********* USER MESSAGE  -  "};
    static constexpr const char* kHeading[] = {"USER ERROR", "USER WARNING", "USER MESSAGE"};
    ctx.listing.line(kListing[kind] + std::string(text) + "\n");
    // Kind 2 is neither counted nor recorded as a last position.
    if (kind < 2) note_last(ctx);
    std::printf("\"%s\" line %d: ** %s **\n  %.*s\n\n", ctx.file_name.c_str(), ctx.line_number,
                kHeading[kind], static_cast<int>(text.size()), text.data());
    if (kind == 0) ++errors;
    else if (kind == 1) ++warnings;
}

}  // namespace kvasm
