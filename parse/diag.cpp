/*
 * Formats numbered messages and sends them to standard output and, if open, the listing file. diag
 * and diag_earlier both go through report, which decides separately whether a message is shown and
 * whether it counts as an error. Counting an error discards the intermediate code, and reaching
 * the error limit ends the run by throwing EndRun.
 */
#include "parse/diag.hpp"

#include <cstdio>
#include <vector>

#include "parse/context.hpp"
#include "parse/message_table.hpp"

namespace kv::parse {

char severity_letter(int severity) {
    switch (severity) {
        case kError: return 'E';
        case kFatal: return 'F';
        case kLimit: return 'I';
        // Covers both kWarning and kMinorWarning.
        default: return 'W';
    }
}

// Rebuilds each placeholder for snprintf. Since integers are held as long, any "l" is removed and
// one is put back: "%05d" and "%05ld" both become "%05ld".
std::string format_message(const std::string& format, std::initializer_list<DiagArg> args) {
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < format.size() && std::string_view("-+ #0123456789.l").find(format[j]) != std::string_view::npos) ++j;
        // A placeholder cut off by the end of the format ends the text.
        if (j == format.size()) break;
        std::string flags = format.substr(i, j - i);  // without the conversion
        std::string plain;
        for (char s : flags) if (s != 'l') plain += s;
        char conv = format[j];
        i = j;
        // With the arguments used up the placeholder vanishes, and the text after it is still
        // copied.
        if (next == args.end()) continue;
        const DiagArg& a = *next++;
        char buf[64];
        if (conv == 's') {
            const std::string* s = std::get_if<std::string>(&a.v);
            // A number given to "%s" is printed in decimal.
            std::string text = s ? *s : std::to_string(std::get<long>(a.v));
            std::string f = plain + "s";
            // The first call only measures, so long names are not cut off. The size passed to the
            // second includes the terminating null, which std::string has room for.
            int n = std::snprintf(nullptr, 0, f.c_str(), text.c_str());
            std::string piece(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
            if (n > 0) std::snprintf(piece.data(), piece.size() + 1, f.c_str(), text.c_str());
            out += piece;
        } else {
            const long* l = std::get_if<long>(&a.v);
            // A string given to a numeric conversion counts as 0.
            long value = l ? *l : 0;
            std::string f = plain + "l" + conv;
            if (conv == 'c') {
                // "%c" takes an int, so the length modifier must stay away.
                f = plain + "c";
                std::snprintf(buf, sizeof buf, f.c_str(), static_cast<int>(value));
            } else {
                std::snprintf(buf, sizeof buf, f.c_str(), value);
            }
            out += buf;
        }
    }
    return out;
}

namespace {

void to_listing(ParserContext& ctx, const std::string& text) {
    if (ctx.err) std::fputs(text.c_str(), ctx.err);
}

void print_line(ParserContext& ctx, int severity, int number, std::initializer_list<DiagArg> args) {
    char head[64];
    std::snprintf(head, sizeof head, "\", line %d: [%c%03d] ", ctx.pos.line, severity_letter(severity), number);
    std::string text = "\"" + ctx.pos.file + head +
                       format_message(std::string(number >= 0 && number < kMessageCount ? kMessages[number] : ""), args) +
                       "\n";
    std::fputs(text.c_str(), stdout);
    if (ctx.err) {
        // The first message for a file is preceded by a blank line, and in program mode by the
        // source name too.
        if (ctx.printed_this_file == 0)
            to_listing(ctx, ctx.opt.program_mode ? "\n[" + ctx.source_name + "]\n" : "\n");
        to_listing(ctx, text);
    }
    ++ctx.printed_this_file;
}

std::string note_text(const ParserContext& ctx, const EarlierDecl& where) {
    std::string s = "     <earlier declaration: line " + std::to_string(where.line);
    if (ctx.opt.program_mode && where.source_file != ctx.source_name) {
        if (!where.include_file.empty())
            s += " of \"" + where.include_file + "\" [" + where.source_file + "]";
        else
            s += " of \"" + where.source_file + "\"";
    } else if (!where.include_file.empty()) {
        s += " of \"" + where.include_file + "\"";
    }
    return s + ">\n";
}

// Showing uses >= and counting uses >, each with its own threshold. With error_threshold 1 a
// kError no longer counts, while kFatal still does; a message can also count without being shown.
void report(ParserContext& ctx, int severity, int number, std::initializer_list<DiagArg> args,
            const EarlierDecl* where) {
    if (severity >= ctx.opt.warning_threshold) {
        ctx.listing_written = true;
        print_line(ctx, severity, number, args);
        if (where) {
            std::string note = note_text(ctx, *where);
            std::fputs(note.c_str(), stdout);
            to_listing(ctx, note);
        }
    }
    if (severity > ctx.opt.error_threshold) {
        ctx.listing_written = true;
        count_error(ctx);
        // Tested after printing, so the message that reaches the limit is still seen.
        if (ctx.errors >= kErrorLimit) {
            std::fputs(">> Too many errors, aborting\n", stdout);
            to_listing(ctx, "\n>> Too many errors, aborting\n");
            throw EndRun{};
        }
    }
}

}  // namespace

void count_error(ParserContext& ctx) {
    // Code from a run with errors is dropped, unless trace_icode asks to keep it.
    if (!ctx.opt.trace_icode) ctx.icode.discard();
    ++ctx.errors;
}

void diag(ParserContext& ctx, int severity, int number, std::initializer_list<DiagArg> args) {
    report(ctx, severity, number, args, nullptr);
}

void diag_earlier(ParserContext& ctx, int severity, const EarlierDecl& where, int number,
                  std::initializer_list<DiagArg> args) {
    report(ctx, severity, number, args, &where);
}

void yyerror(ParserContext& ctx, const std::string& text, const std::string& token) {
    if (text == "syntax error") {
        // Returns after the report, so the parser can go on, unlike with the limit messages below.
        diag(ctx, kFatal, 1, {token.substr(0, 50)});
        return;
    }
    diag(ctx, kLimit, 3, {text});
    throw EndRun{};
}

}  // namespace kv::parse
