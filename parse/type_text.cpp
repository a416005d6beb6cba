/*
 * Turns parsed symbols and types into C text for declarations and trace lines. The central routine
 * starts from a symbol's name and wraps it in its derivations, outermost first, then puts the
 * basic type or typedef name, the qualifiers and the storage class in front. Function parameters
 * go through the same routine recursively. The lookups of basic types and storage classes are
 * table driven, and nothing here keeps state between calls.
 */
#include "parse/type_text.hpp"

#include <cstdint>
#include <cstdio>

#include "parse/type_names.hpp"

namespace kv::parse {

std::string basic_type_name(std::uint32_t code) {
    if (code < kBasicTypeNames.size()) return std::string(kBasicTypeNames[code]);
    if (code == kErrorTypeWord) return "(t_null)";
    return "(" + std::to_string(code) + ")";
}

// The first matching row wins; a class without a row gives an empty string, which type_text takes
// as no word to print.
std::string class_word(int storage_class) {
    for (const auto& r : kClassWords)
        if (r.storage_class == storage_class) return std::string(r.word);
    return std::string();
}

std::string class_name(int storage_class) {
    std::string s = "(" + std::to_string(storage_class) + ")";
    for (const auto& r : kClassNames)
        if (r.storage_class == storage_class) s = std::string(r.name);
    // Only shorter texts are padded; a longer one keeps its full length, so nothing is cut off.
    if (s.size() < 9) s.resize(9, ' ');
    return s;
}

std::string trace_line_text(int line, int levels, std::string_view text) {
    char head[32];
    std::snprintf(head, sizeof head, "%4d| ", line);
    std::string s = head;
    for (int i = 0; i < levels; ++i) s += "   ";
    std::size_t column = 0;
    for (char c : text) {
        if (c == '\t') {
            // The body runs before the test, so a tab already at a multiple of 8 still yields 8
            // blanks; after "ab" it yields 6.
            do {
                s += ' ';
                ++column;
            } while (column % 8 != 0);
        } else {
            s += c;
            // A newline restarts the tab stops for the text after it.
            column = c == '\n' ? 0 : column + 1;
        }
    }
    return s;
}

}  // namespace kv::parse

// ---------------------------------------------------------------- declarations

#include "parse/semantics.hpp"

namespace kv::parse {

std::string type_text(const ParserSymbol* s) {
    if (!s) return std::string();
    std::string text = plain_name(s);
    TypeDesc d = s->type;
    const ParserSymbol* td = d.typedef_sym;
    if (!is_error(d)) {
        bool last_pointer = false;
        int guard = 0;
        // The guard ends the walk after 32 rounds even if levels never reaches zero.
        while (d.levels > 0 && guard++ < 32) {
            // What remains belongs to the typedef, whose name will stand for it, so its
            // derivations must not be spelled out again.
            if (td && d.type_word == td->type.type_word) break;
            std::uint32_t c = top_derivation(d.type_word);
            if (c == D_POINTER) {
                unsigned q = (d.qual_word >> 4) & 3;
                std::string quals;
                if (q & 1) quals += "const ";
                if (q & 2) quals += "volatile ";
                text = "*" + quals + text;
                last_pointer = true;
            } else if (c == D_ARRAY) {
                // Postfix [] and () bind tighter than *, so a pointer to int[3] named p must
                // become int (*p)[3]; without the parentheses it would read as an array of
                // pointers.
                if (last_pointer) text = "(" + text + ")";
                std::uint32_t dim = d.ndims > 0 ? d.dims[0] : 0;
                text += dim ? "[" + std::to_string(dim) + "]" : "[]";
                last_pointer = false;
            } else if (c == D_FUNCTION) {
                if (last_pointer) text = "(" + text + ")";
                text += "(";
                const ParserSymbol* rec = d.protos;
                bool first = true;
                if (rec) {
                    for (const ParserSymbol* p = rec->members; p; p = p->next) {
                        if (!first) text += ", ";
                        text += type_text(p);
                        first = false;
                    }
                    if (rec->flags & SF_ELLIPSIS) text += ", ...";
                }
                text += ")";
                last_pointer = false;
            } else {
                break;
            }
            dereference(d);
        }
    }
    std::string base;
    unsigned carried = 0;
    if (td) {
        base = plain_name(td);
        carried = td->type.qual_word & 3;
    } else if (is_error(s->type)) {
        base = basic_type_name(kErrorType);
    } else {
        std::uint32_t b = basic_of(s->type.type_word);
        base = basic_type_name(b);
        if ((b == T_STRUCT || b == T_UNION || b == T_ENUM) && s->type.tag) base += " " + plain_name(s->type.tag);
    }
    text = text.empty() ? base : base + " " + text;
    // Qualifiers the typedef already has are dropped: with a typedef of const int, a plain use
    // does not print const a second time.
    unsigned q = is_error(s->type) ? 0 : (s->type.qual_word & 3) & ~carried;
    std::string quals;
    if (q & 1) quals += "const ";
    if (q & 2) quals += "volatile ";
    text = quals + text;
    std::string word = class_word(s->sclass);
    if (!word.empty()) text = word + " " + text;
    return text;
}

std::string declaration_text(const ParserSymbol* s) { return type_text(s) + ";"; }

}  // namespace kv::parse
