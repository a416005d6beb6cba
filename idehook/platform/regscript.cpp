/*
 * Runs a registry script in three steps: substitution of the %NAME% marks over the whole text,
 * parsing into a tree of entries per hive, and a walk of each tree that makes the registry calls.
 * The parser finishes before the first registry call, so a script with an error at its very end
 * has touched nothing. The walk stops at the first registry error, and what it changed before that
 * stays.
 */
#include "idehook/platform/regscript.hpp"

#include <memory>
#include <optional>

#include "idehook/platform/registry.hpp"

namespace kvplat {

namespace {

// Bounds the recursion of body(). The hive's own block is depth 1, so 31 nested key blocks fit
// inside it and the next one fails the parse.
constexpr int kMaxNesting = 32;

struct Entry {
    bool is_value = false;  // a "val" line
    bool no_remove = false;
    bool force_remove = false;
    std::string name;
    // Empty when the line has no "= s" part, which differs from an empty text: apply() writes the
    // latter as the default value.
    std::optional<std::string> value;
    std::vector<Entry> children;
};

struct Hive {
    reg::Root root;
    std::vector<Entry> entries;
};

// One pass from left to right; inserted text is not searched for % again. It is tokenized
// afterwards, though, so an apostrophe in a replacement that lands inside a quoted text must come
// doubled.
bool substitute(std::string_view in, const std::vector<Replacement>& vars, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        std::size_t end = in.find('%', i + 1);
        if (end == in.npos) return false;
        std::string_view name = in.substr(i + 1, end - i - 1);
        if (name.empty()) {
            out += '%';
        } else {
            const Replacement* hit = nullptr;
            // There is no break on a hit, so the last of several replacements with equal names
            // wins.
            for (const auto& r : vars)
                if (equal_nocase(r.name, name)) hit = &r;
            if (!hit) return false;
            out += hit->value;
        }
        i = end;
    }
    return true;
}

struct Token {
    // Quoted stays apart from Word so that a key can be called 'val' or 'NoRemove': is_word()
    // matches bare words only.
    enum Kind { End, Open, Close, Equals, Word, Quoted } kind = End;
    std::string text;
};

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool next(Token& t) {
        while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
        t.text.clear();
        if (pos_ >= text_.size()) {
            t.kind = Token::End;
            return true;
        }
        char c = text_[pos_];
        if (c == '{' || c == '}' || c == '=') {
            t.kind = c == '{' ? Token::Open : c == '}' ? Token::Close : Token::Equals;
            ++pos_;
            return true;
        }
        if (c == '\'') {
            t.kind = Token::Quoted;
            for (++pos_;; ++pos_) {
                if (pos_ >= text_.size()) return false;  // unclosed
                if (text_[pos_] == '\'') {
                    // Two apostrophes stand for one, so 'it''s' gives it's; a single one ends the
                    // text.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                        t.text += '\'';
                        ++pos_;
                        continue;
                    }
                    ++pos_;
                    return true;
                }
                t.text += text_[pos_];
            }
        }
        t.kind = Token::Word;
        // The first character is known to be none of the stop characters, so a word has at least
        // one character and the reader moves on.
        while (pos_ < text_.size() && !is_blank(text_[pos_]) && text_[pos_] != '{' && text_[pos_] != '}' &&
               text_[pos_] != '=' && text_[pos_] != '\'')
            t.text += text_[pos_++];
        return true;
    }

private:
    static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Recursive descent with one token of lookahead. string_value() and body() start with their first
// token in tok_ and, on success, leave the first token after them there.
class Parser {
public:
    explicit Parser(std::string_view text) : reader_(text) {}

    bool parse(std::vector<Hive>& hives) {
        if (!advance()) return false;
        while (tok_.kind != Token::End) {
            if (tok_.kind != Token::Word) return false;
            Hive h;
            std::vector<std::string> none;
            // A hive block takes the bare hive; HKLM\a parses as a key name but leaves a path, and
            // is refused.
            if (!reg::parse_key_name(tok_.text, h.root, none) || !none.empty()) return false;
            if (!advance() || tok_.kind != Token::Open) return false;
            if (!advance() || !body(h.entries, 1)) return false;
            hives.push_back(std::move(h));
        }
        return true;
    }

private:
    bool advance() { return reader_.next(tok_); }
    bool is_word(const char* w) const { return tok_.kind == Token::Word && equal_nocase(tok_.text, w); }
    bool name_token() const { return tok_.kind == Token::Word || tok_.kind == Token::Quoted; }

    // "= s VALUE", the current token being '='.
    bool string_value(std::optional<std::string>& value) {
        if (!advance() || !is_word("s")) return false;
        if (!advance() || !name_token()) return false;
        value = tok_.text;
        return advance();
    }

    // Entries up to the closing brace, which is consumed.
    bool body(std::vector<Entry>& entries, int depth) {
        if (depth > kMaxNesting) return false;
        for (;;) {
            if (tok_.kind == Token::Close) return advance();
            if (tok_.kind == Token::End) return false;
            Entry e;
            if (is_word("val")) {
                e.is_value = true;
                if (!advance() || !name_token()) return false;
                e.name = tok_.text;
                if (!advance() || tok_.kind != Token::Equals || !string_value(e.value)) return false;
                entries.push_back(std::move(e));
                continue;
            }
            for (;;) {
                if (is_word("NoRemove"))
                    e.no_remove = true;
                else if (is_word("ForceRemove"))
                    e.force_remove = true;
                else
                    break;
                if (!advance()) return false;
            }
            // A name is one level of the path, so a backslash is refused; a val above may have an
            // empty name, meaning the default value.
            if (!name_token() || tok_.text.empty() || tok_.text.find('\\') != std::string::npos) return false;
            e.name = tok_.text;
            if (!advance()) return false;
            if (tok_.kind == Token::Equals && !string_value(e.value)) return false;
            if (tok_.kind == Token::Open) {
                if (!advance() || !body(e.children, depth + 1)) return false;
            }
            entries.push_back(std::move(e));
        }
    }

    Reader reader_;
    Token tok_;
};

// Walks the entries without recursion: each item is one entry and the key
// its parent names.
struct Work {
    const Entry* entry;
    reg::Key parent;
};

// Depth first in script order. Entries are pushed in reverse so that the first is popped first,
// and a key's children go on top of its later siblings.
LONG apply(const Hive& hive, bool register_mode) {
    std::vector<Work> stack;
    reg::Key top{hive.root, {}, true};
    for (auto e = hive.entries.rbegin(); e != hive.entries.rend(); ++e) stack.push_back({&*e, top});
    while (!stack.empty()) {
        Work w = std::move(stack.back());
        stack.pop_back();
        const Entry& e = *w.entry;
        if (e.is_value) {
            // Removing a value that is already gone counts as done, so unregistering twice
            // succeeds. The value can be dereferenced because body() refuses a val line without
            // one.
            LONG r = register_mode ? reg::set_value(w.parent, e.name, *e.value) : reg::delete_value(w.parent, e.name);
            if (r != reg::kSuccess && !(r == reg::kFileNotFound && !register_mode)) return r;
            continue;
        }
        std::vector<std::string> path = w.parent.path;
        path.push_back(e.name);
        reg::Key key;
        if (register_mode) {
            if (e.force_remove) {
                LONG r = reg::delete_tree(w.parent, e.name);
                if (r != reg::kSuccess && r != reg::kFileNotFound) return r;
            }
            if (LONG r = reg::create_key(hive.root, path, key)) return r;
            if (e.value)
                if (LONG r = reg::set_value(key, "", *e.value)) return r;
        } else if (e.no_remove) {
            LONG r = reg::open_key(hive.root, path, true, key);
            // No key means nothing below it either, so its children are not pushed.
            if (r == reg::kFileNotFound) continue;
            if (r) return r;
        } else {
            LONG r = reg::delete_tree(w.parent, e.name);
            if (r != reg::kSuccess && r != reg::kFileNotFound) return r;
            continue;
        }
        for (auto c = e.children.rbegin(); c != e.children.rend(); ++c) stack.push_back({&*c, key});
    }
    return reg::kSuccess;
}

}  // namespace

HRESULT run_registry_script(std::string_view script, const std::vector<Replacement>& replacements,
                            bool register_mode) {
    std::string text;
    if (!substitute(script, replacements, text)) return E_FAIL;
    std::vector<Hive> hives;
    // The text must outlive the parser, whose reader holds only a view of it.
    if (!Parser(text).parse(hives)) return E_FAIL;
    for (const auto& h : hives)
        if (LONG r = apply(h, register_mode)) return hresult_from_error(r);
    return S_OK;
}

}  // namespace kvplat
