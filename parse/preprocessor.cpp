/*
 * Turns source lines into a stream of tokens with directives obeyed and macros expanded, while the
 * text passed on the way is copied to the preprocessed output if there is one. next() reads from a
 * stack of frames: the bottom one reads the lexer's current line, those above it read macro
 * bodies, arguments, or text made by '#' and '##'. When the bottom line is used up, next_line()
 * fetches another and runs the directives met in between. start_file() has to come before the
 * first next(), because it pushes the bottom frame and defines the starting macros. The flags
 * expand_, directive_mode_ and barrier_ change what next() does, so code that sets them for a
 * while puts them back.
 */
#include "parse/preprocessor.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <optional>

#include "common/paths.hpp"
#include "common/timestamp.hpp"
#include "parse/context.hpp"
#include "parse/driver.hpp"
#include "parse/diag.hpp"
#include "parse/pragmas.hpp"

namespace kv::parse {

namespace {

// A fixed set of characters: unlike std::isspace it does not depend on the locale and has no
// trouble with negative char values.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trim(std::string s) {
    while (!s.empty() && is_blank(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    // When nothing but blanks came in, the loops leave i equal to the size, and substr then gives
    // an empty string instead of throwing.
    return s.substr(i);
}

struct DirectiveName {
    const char* name;
    int code;
};
// Names are matched whole and with case. "warn" is in the table but "warning" is not, so #warning
// becomes D_OTHER and ends in message 28.
constexpr DirectiveName kDirectives[] = {
    {"if", D_IF},         {"ifdef", D_IFDEF}, {"ifndef", D_IFNDEF}, {"elif", D_ELIF},
    {"else", D_ELSE},     {"endif", D_ENDIF}, {"include", D_INCLUDE}, {"define", D_DEFINE},
    {"undef", D_UNDEF},   {"line", D_LINE},   {"error", D_ERROR},   {"warn", D_WARN},
    {"pragma", D_PRAGMA},
};

int directive_code(std::string_view name) {
    for (const auto& d : kDirectives)
        if (name == d.name) return d.code;
    return D_OTHER;
}

bool is_integer_token(std::uint16_t n) { return n == TK_ICON || n == TK_UCON || n == TK_LCON || n == TK_ULCON; }

}  // namespace

Preprocessor::Preprocessor(ParserContext& ctx) : ctx_(ctx), lex_(ctx), chains_(kMacroChains) {
    // Frames never move: references to them stay valid across pushes.
    frames_.reserve(kMaxFrames + 1);
    // With the sample text, substr(4, 7) is "Dec 14 " and substr(20, 4) is "2026", which gives
    // "Dec 14 2026"; substr(11, 8) is "09:05:07". The quotes are part of the values, since they
    // become macro bodies that must lex as string literals. A text under 24 characters leaves both
    // untouched.
    std::string cal = take_time_stamp().text;  // "Mon Dec 14 09:05:07 2026\n"
    if (cal.size() >= 24) {
        date_ = "\"" + cal.substr(4, 7) + cal.substr(20, 4) + "\"";
        time_ = "\"" + cal.substr(11, 8) + "\"";
    }
}

// An entry of includes_ holds the stream that an #include interrupted, so entry 0 holds the
// driver's source and the later ones hold included files.
Preprocessor::~Preprocessor() {
    // The source stream belongs to the driver; included files are ours.
    for (std::size_t i = 1; i < includes_.size(); ++i) std::fclose(includes_[i].file);
    // The file being read now is not in includes_; it is the lexer's input. With includes_ empty
    // that input is the driver's source, which stays open here.
    if (!includes_.empty() && lex_.input()) std::fclose(lex_.input());
}

// ---------------------------------------------------------------- macros

MacroDef* Preprocessor::lookup(std::string_view name) {
    // Lookup, removal and entry must pick the chain by the same formula, or a macro would be
    // entered in one chain and sought in another. The pointer returned stays good while other
    // macros are added, because the chains hold unique_ptrs, and dies when this macro is removed.
    auto& chain = chains_[identifier_hash(name) % kMacroChains];
    for (auto& m : chain)
        if (m->name == name) return m.get();
    return nullptr;
}

const MacroDef* Preprocessor::find_macro(std::string_view name) const {
    const auto& chain = chains_[identifier_hash(name) % kMacroChains];
    for (const auto& m : chain)
        if (m->name == name) return m.get();
    return nullptr;
}

// Destroys the definition, so no frame may still be reading its body. Directives meet this because
// reset_base() has dropped every frame but the bottom one before they run.
void Preprocessor::remove_macro(std::string_view name) {
    auto& chain = chains_[identifier_hash(name) % kMacroChains];
    chain.erase(std::remove_if(chain.begin(), chain.end(), [&](const auto& m) { return m->name == name; }),
                chain.end());
}

// Cuts a text into tokens with a lexer of its own, leaving the current source line alone. Offsets
// in the result are relative to `text`, so the two must be kept together. The closing token is
// part of the result: a text of one token gives two entries, which operand() relies on to
// recognise a single token.
std::vector<PpToken> Preprocessor::tokenize(const std::string& text, bool body) {
    Lexer lx(ctx_);
    lx.load_text(text);
    for (;;) {
        std::size_t slot = lx.next_token();
        if (lx.tokens()[slot].number == TK_EOL) break;
    }
    std::vector<PpToken> out = lx.tokens();
    if (body) {
        // The end token sits at the very end of the text, so that copying up to it also writes
        // what follows the last real token.
        out.back().number = TK_ENDBODY;
        out.back().offset = static_cast<std::uint32_t>(text.size());
    }
    return out;
}

namespace {

// A token at the very end of its text reports no blank. What follows the macro name or the
// parameter outside that text is carried by the frame's space_behind instead.
bool space_after(const std::string& text, const PpToken& t) {
    std::size_t end = t.offset + t.length;
    return end < text.size() && is_blank(text[end]);
}

// Decides whether a redefinition is harmless. Only the presence of a blank between tokens counts,
// not its width: "a + b" equals "a  +  b" but differs from "a+b".
bool same_body(const MacroDef& a, const MacroDef& b) {
    if (a.params != b.params || a.body.size() != b.body.size()) return false;
    for (std::size_t i = 0; i < a.body.size(); ++i) {
        const PpToken& x = a.body[i];
        const PpToken& y = b.body[i];
        if (x.number == TK_ENDBODY && y.number == TK_ENDBODY) continue;
        if (x.number != y.number || x.length != y.length) return false;
        if (a.text.compare(x.offset, x.length, b.text, y.offset, y.length) != 0) return false;
        // The same spelling can stand for another argument: F(a,b) with body a and F(b,a) with
        // body a agree in text but hold positions 0 and 1.
        if (x.number == TK_PARAM && x.value != y.value) return false;
        if (space_after(a.text, x) != space_after(b.text, y)) return false;
    }
    return true;
}

}  // namespace

// Takes ownership and replaces an older macro of the same name, even when the bodies differ; the
// messages are only warnings. Message 35 is for a different body, 36 for repeating a standard
// macro unchanged.
void Preprocessor::enter(std::unique_ptr<MacroDef> m, bool report) {
    MacroDef* old = lookup(m->name);
    if (old) {
        if (report) {
            if (!same_body(*old, *m)) diag(ctx_, kWarning, 35, {m->name});
            else if (old->standard) diag(ctx_, kWarning, 36, {m->name});
        }
        // `old` points to a destroyed macro from here on.
        remove_macro(m->name);
    }
    // std::move is only a cast here; the pointer is emptied inside push_back, after the name has
    // been used to choose the chain.
    chains_[identifier_hash(m->name) % kMacroChains].push_back(std::move(m));
}

void Preprocessor::define_macro(const std::string& name, const std::string& value, bool standard) {
    auto m = std::make_unique<MacroDef>();
    m->name = name;
    m->text = value;
    m->body = tokenize(value, true);
    m->standard = standard;
    // The end token is taken off the count. A value over the limit gives message 5 and leaves any
    // earlier macro of that name in place.
    if (static_cast<int>(m->body.size()) - 1 > kMaxMacroValueTokens) {
        diag(ctx_, kLimit, 5);
        return;
    }
    enter(std::move(m), false);
}

// Starts from an empty table on each call. Predefined macros go in first, then the command-line
// definitions, which may replace them without a message, and the undefines last, so that an
// undefine wins over a define of the same name.
void Preprocessor::init_macros() {
    for (auto& c : chains_) c.clear();
    define_macro("__DATE__", date_, true);
    define_macro("__TIME__", time_, true);
    // The bodies of __FILE__ and __LINE__ are placeholders; try_expand() rewrites them at each
    // use.
    define_macro("__FILE__", "\"\"", true);
    define_macro("__LINE__", "0", true);
    define_macro("__STDC__", "1", true);
    if (ctx_.opt.inline_expansion) define_macro("_INLINE", "1", false);
    int v = ctx_.target.version;
    define_macro(v == 70 ? "_VRXQ70" : v == TargetState::kTargetGeneration ? "_VRXQ4XX" : "_VRXQ45", "1", false);
    define_macro("_dsp", "1", false);
    for (const auto& d : ctx_.opt.defines) {
        // The first '=' or ':' separates name and value: "N=3" and "N:3" both define N as 3,
        // "N=a:b" gives a:b, and "N=" gives an empty body. A bare "N" gets the value 1.
        std::size_t cut = d.find_first_of("=:");
        if (cut == std::string::npos) define_macro(d, "1", false);
        else define_macro(d.substr(0, cut), d.substr(cut + 1), false);
    }
    for (const auto& u : ctx_.opt.undefines)
        if (lookup(u)) remove_macro(u);
}

// ---------------------------------------------------------------- stream

void Preprocessor::start_file(std::FILE* source) {
    lex_.set_input(source);
    lex_.reset_line();
    frames_.clear();
    Frame base;
    // The bottom frame points at the lexer's own token list and text. token_at_slow() recognises
    // the frame by that address and reads more tokens on demand.
    base.tokens = &lex_.tokens();
    base.text = &lex_.text();
    base.kind = kBase;
    frames_.push_back(std::move(base));
    // With an end-of-line token at index 0, the first next() finds the line used up and goes to
    // next_line() without a special case.
    lex_.next_token();  // the end-of-line token in the first slot
    conds_.clear();
    expand_ = true;
    directive_mode_ = false;
    copy_directive_ = false;
    pp_changed_ = true;
    at_end_ = false;
    init_macros();
    // The search list is built once and kept for later sources. Directories from the options come
    // first, so they are searched before those of the environment variable.
    if (!dirs_read_) {
        dirs_read_ = true;
        for (const auto& d : ctx_.opt.includes)
            if (include_dirs_.size() < kMaxIncludeDirs) include_dirs_.push_back(d);
        const char* value = parser_get_env(ctx_, "C_DIR");
        std::optional<std::string> env;
        if (value) env = std::string(value);
        if (env) {
            std::vector<std::string> parts;
            std::string cur;
            // One ';' anywhere makes ';' the only separator, so names may hold blanks: "a b;c"
            // gives "a b" and "c". Without one, blanks and tabs separate: "a b" gives "a" and "b".
            bool semis = env->find(';') != std::string::npos;
            for (char c : *env) {
                if (semis ? c == ';' : (c == ' ' || c == '\t')) {
                    parts.push_back(cur);
                    cur.clear();
                } else {
                    cur += c;
                }
            }
            parts.push_back(cur);
            for (auto& p : parts) {
                std::string t = trim(p);
                if (t.empty()) {
                    // In a ';' list an empty part ends the list, so "a;;b" adds only "a".
                    if (semis) break;
                    continue;  // runs of blanks between names
                }
                if (include_dirs_.size() >= kMaxIncludeDirs) break;
                include_dirs_.push_back(t);
            }
        }
    }
}

// The bottom frame is lexed one token at a time, no further than asked, which rest_text() needs to
// find the raw remainder of a line. The reference may point into a growing vector, so copy the
// token if more tokens are read while it is in use.
const PpToken& Preprocessor::token_at_slow(Frame& f, int index) {
    if (f.tokens == &lex_.tokens()) {
        auto& toks = lex_.tokens();
        while (static_cast<std::size_t>(index) >= toks.size()) {
            // Any index past the end of the line gives the end-of-line token, so loops that step
            // until TK_EOL stop.
            if (!toks.empty() && toks.back().number == TK_EOL) return toks.back();
            lex_.next_token();
        }
        return toks[static_cast<std::size_t>(index)];
    }
    static const PpToken end{TK_ENDBODY, 0, 0, 0};
    if (static_cast<std::size_t>(index) >= f.tokens->size()) return end;
    return (*f.tokens)[static_cast<std::size_t>(index)];
}

std::string Preprocessor::spelling(const Frame& f, const PpToken& t) const {
    if (t.offset + t.length > f.text->size()) return std::string();
    return f.text->substr(t.offset, t.length);
}

void Preprocessor::write_pp(const std::string& s) {
    if (ctx_.pp) std::fputs(s.c_str(), ctx_.pp);
}

// Writes the part of the frame's text from f.copy up to `upto`, which covers blanks and comments
// between tokens too. next() calls it before a frame is left or covered by another one, because
// the output order follows the order of these calls.
void Preprocessor::copy_text(Frame& f, std::size_t upto) {
    // A positive barrier means an argument is being expanded apart for '#' or '##'. Its text
    // reaches the output later, from the frame that push_text() makes of the result.
    if (!ctx_.pp || barrier_ > 0) return;
    if (directive_mode_ && !copy_directive_) return;
    if (upto > f.text->size()) upto = f.text->size();
    // The sync text is held back until a line has something to write, so that runs of empty lines
    // collapse into one sync.
    if (!pending_.empty()) {
        bool empty_line = (f.kind & kBase) && f.index == 0 && token_at(f, 0).number == TK_EOL;
        if (empty_line) return;
        // With line directives turned off the pending text is dropped, blank lines included, but
        // the bookkeeping goes on as if it had been written.
        if (!ctx_.opt.no_line_directives) write_pp(pending_);
        pending_.clear();
        pp_changed_ = false;
        // The line the sync text was made for: the scan may have read
        // further lines since (a comment, a macro's arguments).
        pp_line_ = pending_line_;
    }
    if (upto > f.copy) {
        std::string s = f.text->substr(f.copy, upto - f.copy);
        write_pp(s);
        // Keeps pp_line_ equal to the source line at which the output now stands; line_sync()
        // measures its gap from it.
        pp_line_ += static_cast<int>(std::count(s.begin(), s.end(), '\n'));
        f.copy = upto;
    }
}

// Prepares, without writing it, the text that brings the output to the current source line.
// copy_text() writes it in front of the next real text.
void Preprocessor::line_sync() {
    if (!ctx_.pp) return;
    if (directive_mode_ && !copy_directive_) return;
    char buf[64];
    int line = ctx_.pos.line;
    pending_line_ = line;
    // After a change of file the full form with the name is needed, whatever the distance in
    // lines.
    if (pp_changed_) {
        std::snprintf(buf, sizeof buf, "#line %d \"", line);
        pending_ = buf + ctx_.pos.file + "\"\n";
        return;
    }
    // A "#line" that has not been written yet is replaced by a newer one, since only the last
    // position matters.
    if (pending_.rfind("#line", 0) == 0) {
        std::snprintf(buf, sizeof buf, "#line %d\n", line);
        pending_ = buf;
        return;
    }
    // Newlines already pending stand for lines passed before.
    int d = line - pp_line_ - static_cast<int>(pending_.size());
    if (d == 0) return;
    if (d >= 1 && d <= 3 && pending_.size() < kLineSyncRoom - static_cast<std::size_t>(d)) {
        pending_.append(static_cast<std::size_t>(d), '\n');
    } else {
        std::snprintf(buf, sizeof buf, "#line %d\n", line);
        pending_ = buf;
    }
}

// Both the intermediate code and the preprocessed output have to learn of a new file name. Callers
// set ctx_.pos.file before the call.
void Preprocessor::file_changed() {
    ctx_.icode.file_changed();
    pp_changed_ = true;
}

// Drops all frames above the bottom one and rewinds it. The caller has to put a new line into the
// lexer next, or the old line would be read again.
void Preprocessor::reset_base() {
    frames_.resize(1);
    Frame& b = frames_[0];
    b.index = 0;
    b.copy = 0;
}

// Leaves the next ordinary line in the bottom frame and returns true, or returns false at the end
// of the source. Directives are run on the way and are not seen by the caller of next().
bool Preprocessor::next_line() {
    for (;;) {
        reset_base();
        if (!lex_.read_logical_line(false)) {
            // The end of an included file only switches back to the including one, where reading
            // goes on.
            if (end_of_include()) continue;
            if (!conds_.empty()) {
                // Open conditionals are checked here at the end of the outermost source, not at
                // the end of each include. The line reported is that of the innermost one.
                diag(ctx_, kWarning, 43, {conds_.back().line});
                conds_.clear();
            }
            // Leaves a lone end-of-line token at index 0, the same state start_file() begins with,
            // so next() has something to return.
            lex_.reset_line();
            lex_.next_token();
            return false;
        }
        std::string name;
        int code = directive_kind(name);
        if (code != D_NONE) {
            do_directive(code, name);
            continue;
        }
        line_sync();
        return true;
    }
}

void Preprocessor::push_frame(Frame frame) {
    // The constructor reserved room for this many frames. The limit keeps the vector from growing
    // past that and moving the frames that callers hold references to.
    if (static_cast<int>(frames_.size()) >= kMaxFrames) {
        diag(ctx_, kLimit, 26);
        throw EndRun{};
    }
    // In an argument frame `number` is the frame whose tokens are read, given by the caller; in
    // the others it is the frame's own index.
    frame.number = frame.kind & kArg ? frame.number : static_cast<int>(frames_.size());
    // Remembers how many tokens the sink held, so that finish_frame() can tell whether this frame
    // added one.
    frame.sink_mark = sink_ ? sink_->size() : 0;
    frames_.push_back(std::move(frame));
}

// Pops a frame at the end of its tokens; while an operand is expanded, the
// last token it gave takes the blank that follows the parameter or the
// invocation in the text around it.
void Preprocessor::finish_frame() {
    // If the frame gave tokens, its last one takes space_behind. If it gave none, a blank may only
    // be added to the token before: in "-EMPTY 1", with EMPTY defined as nothing, the '-' gets the
    // blank that followed EMPTY.
    const Frame& f = frames_.back();
    if (sink_ && !sink_->empty()) {
        if (sink_->size() > f.sink_mark) sink_->back().space = f.space_behind;
        else if (f.space_behind) sink_->back().space = true;
    }
    pop_frame();
}

void Preprocessor::pop_frame() {
    if (frames_.size() > 1) frames_.pop_back();
}

bool Preprocessor::operator_at(Frame& f, std::uint16_t number) {
    const Frame& o = owner(f);
    if (o.kind & (kOwns | kBase)) return false;
    // Params below 0 mark an object-like macro. '#' has no effect in its body, while '##' joins
    // there too.
    return !(number == TK_HASH && o.macro && o.macro->params < 0);
}

// Whether M is being expanded where the tokens of frame `from` were
// written: an argument's tokens belong to the frame they were written in,
// so the walk goes on there (a name written in the source is expanded even
// inside an expansion of itself; one written in its own body never).
bool Preprocessor::expanding(const MacroDef* m, int from) const {
    // Example: with N defined as N+1, the N read in frame 1 finds frame 1 expanding N and stays a
    // name. With ID(x) defined as x, the inner ID of ID(ID(3)) is read by an argument frame that
    // leads to the bottom frame, so it is expanded.
    int k = from;
    while (k >= 0) {
        const Frame& f = frames_[static_cast<std::size_t>(k)];
        if (f.kind & kBase) return false;
        if (f.kind & kArg) {
            // The jump has to lead to a lower frame; otherwise the walk would not come to an end.
            if (f.number >= k) return false;
            k = f.number;
            continue;
        }
        if (f.macro == m) return true;
        --k;
    }
    return false;
}

StreamToken Preprocessor::next() {
    StreamToken st;
    next(st);
    return st;
}

// Each turn of the loop either hands out one token or changes the stack or the line and tries
// again. A returned token moves the index of its frame; TK_EOL does not, so asking again at the
// end of a line gives TK_EOL again.
void Preprocessor::next(StreamToken& out) {
    for (;;) {
        // The argument being expanded apart is used up. The empty token only ends the call;
        // expand_argument() sees the shrunken stack and drops it.
        if (static_cast<int>(frames_.size()) <= barrier_) {
            set_token(out, PpToken{});
            return;
        }
        int fi = static_cast<int>(frames_.size()) - 1;
        Frame& f = frames_[static_cast<std::size_t>(fi)];
        // An argument ends at a position, frame and index together, because it may have moved to
        // another frame by its continuation. The test comes before the token is read, as the token
        // there is the ',' or ')' behind the argument.
        if ((f.kind & kArg) && f.number == f.arg_end[0].frame && f.index == f.arg_end[0].index) {
            copy_text(f, token_at(f, f.index).offset);
            finish_frame();
            continue;
        }
        PpToken t = token_at(f, f.index);
        switch (t.number) {
            case TK_EOL:
                copy_text(f, t.offset);
                // For a directive the end of line closes the operands, so no further line may be
                // fetched.
                if (directive_mode_ || at_end_ || !(f.kind & kBase)) {
                    set_token(out, t);
                    return;
                }
                if (!next_line()) {
                    at_end_ = true;
                    set_token(out, token_at(frames_[0], 0));
                    return;
                }
                continue;
            case TK_PARAM: {
                copy_text(f, t.offset);
                // Step over the parameter before pushing, so that reading goes on behind it when
                // the argument's frame is popped.
                ++f.index;
                f.copy = t.offset + t.length;
                // The arguments belong to the frame whose body holds the
                // parameter (the frame an argument frame reads).
                const Frame& owner = (f.kind & kArg) ? frames_[static_cast<std::size_t>(f.number)] : f;
                // Index -1 marks an argument the invocation did not give; the parameter then
                // stands for nothing.
                Position start = t.value < kMaxMacroArgs ? owner.arg_start[t.value] : Position{-1, -1};
                if (start.index >= 0) {
                    // The argument is not copied: the new frame reads the tokens where they were
                    // written, and macros in it are expanded as they are met.
                    Frame a;
                    a.kind = kArg;
                    a.number = start.frame;
                    a.index = start.index;
                    a.tokens = frames_[static_cast<std::size_t>(start.frame)].tokens;
                    a.text = frames_[static_cast<std::size_t>(start.frame)].text;
                    a.arg_end[0] = owner.arg_end[t.value];
                    a.space_behind = space_after(*f.text, t);
                    a.copy = token_at(a, a.index).offset;
                    push_frame(std::move(a));
                }
                continue;
            }
            case TK_ENDBODY:
                copy_text(f, t.offset);
                if (f.kind & kArg) {
                    const Frame& read = frames_[static_cast<std::size_t>(f.number)];
                    // The argument runs on past the end of a macro body. With G defined as F(1 and
                    // the source "G , 2)", the first argument of F starts in G's body and ends at
                    // the comma in the source. The frame is turned to the place
                    // collect_arguments() noted.
                    Position c = read.continuation;
                    std::size_t from = read.continuation_copy;
                    if (c.frame < 0) {
                        finish_frame();
                        continue;
                    }
                    f.number = c.frame;
                    f.index = c.index;
                    f.tokens = frames_[static_cast<std::size_t>(c.frame)].tokens;
                    f.text = frames_[static_cast<std::size_t>(c.frame)].text;
                    // From where the text below was left: the blank before
                    // the next token keeps it apart from the body's last one.
                    f.copy = std::min<std::size_t>(from, token_at(f, f.index).offset);
                    continue;
                }
                finish_frame();
                continue;
            case TK_HASH:
            case TK_PASTE: {
                // Tokens made by '#' and '##', and '#' in an object-like
                // body, are no operators.
                bool ordinary = (f.kind & kBase) || ((f.kind & kArg) && (owner(f).kind & kBase));
                if (!ordinary && !operator_at(f, t.number)) break;
                // '##' stands before its left operand: copy up to that.
                std::size_t upto = t.offset;
                if (t.number == TK_PASTE && !(f.kind & kBase)) {
                    // In a chain the operators stand together: a##b##c is stored as ## ## a b c,
                    // so the leftmost operand is behind all of them.
                    int k = f.index + 1;
                    while (token_at(f, k).number == TK_PASTE) ++k;
                    const PpToken& left = token_at(f, k);
                    if (left.number != TK_ENDBODY && left.number != TK_EOL) upto = std::min<std::size_t>(upto, left.offset);
                }
                copy_text(f, upto);
                if (ordinary) {
                    // In source text outside directives a '#' or '##' is reported and dropped,
                    // from the tokens and from the output.
                    diag(ctx_, kWarning, 49, {t.number == TK_HASH ? "#" : "##"});
                    ++f.index;
                    f.copy = t.offset + t.length;
                    continue;
                }
                if (t.number == TK_HASH) stringize(fi);
                else paste(fi);
                continue;
            }
            case TK_NAME:
                // The lookup by view comes first, so that ordinary names cost no string copy. The
                // text in front of the name has to be written before the expansion adds its own.
                if (expand_ && find_macro(spelling_view(f, t))) {
                    copy_text(f, t.offset);
                    if (try_expand(frames_[static_cast<std::size_t>(fi)], t)) continue;
                }
                break;
            default:
                break;
        }
        Frame& g = frames_[static_cast<std::size_t>(fi)];
        ++g.index;
        out.token = t;
        std::string_view text = spelling_view(g, t);
        // Clearing and appending reuses the caller's buffer from token to token.
        out.spelling.clear();
        if (!text.empty()) out.spelling.append(text.data(), text.size());
        out.space_after = space_after(*g.text, t);
        // Keywords are recognised only for the parser. Directives and preprocess-only runs see
        // them as plain names, so "#ifdef int" is a test for a macro.
        if (t.number == TK_NAME && !directive_mode_ && !ctx_.opt.preprocess_only)
            out.token.number = find_keyword(out.spelling);
        return;
    }
}

// Pushes a frame for the macro and returns true, or returns false with everything as before, and
// the name is then an ordinary token. `f` must be an element of frames_, as its index is taken
// from its address.
bool Preprocessor::try_expand(Frame& f, const PpToken& ident) {
    int fi = static_cast<int>(&f - frames_.data());
    MacroDef* m = lookup(spelling(f, ident));
    if (!m || expanding(m, fi)) return false;
    if (m->name == "__LINE__") {
        m->text = std::to_string(ctx_.pos.line);
        m->body = {PpToken{TK_ICON, static_cast<std::uint16_t>(m->text.size()), 0,
                           static_cast<std::uint32_t>(ctx_.pos.line)},
                   PpToken{TK_ENDBODY, 0, static_cast<std::uint32_t>(m->text.size()), 0}};
    } else if (m->name == "__FILE__") {
        std::string s = "\"";
        for (char c : ctx_.pos.file) {
            // Backslashes in the path are doubled, so that the result is a string literal that
            // stands for the same path.
            if (c == '\\') s += '\\';
            s += c;
        }
        s += '"';
        m->text = s;
        std::uint16_t len = static_cast<std::uint16_t>(std::min<std::size_t>(s.size(), 0xFFFF));
        m->body = {PpToken{TK_SCON, len, 0, 0}, PpToken{TK_ENDBODY, 0, static_cast<std::uint32_t>(s.size()), 0}};
    }
    // Kept for a function-like name without a usable argument list: index and copy position go
    // back to the name, which is then delivered and copied once.
    int saved_index = f.index;
    std::size_t saved_copy = f.copy;
    ++f.index;
    f.copy = ident.offset + ident.length;
    Frame mf;
    mf.macro = m;
    mf.tokens = &m->body;
    mf.text = &m->text;
    mf.kind = kMacro;
    // Marks all arguments as missing until collect_arguments() fills in their positions.
    for (auto& p : mf.arg_start) p = {-1, -1};
    push_frame(std::move(mf));
    int mi = static_cast<int>(frames_.size()) - 1;
    if (m->params < 0) {
        frames_.back().space_behind = space_after(*f.text, ident);
        return true;
    }
    if (collect_arguments(mi)) return true;
    frames_.pop_back();
    Frame& g = frames_[static_cast<std::size_t>(fi)];
    g.index = saved_index;
    g.copy = saved_copy;
    return false;
}

// Reads ahead through the frames below `mi` until the closing parenthesis and notes where each
// argument starts and ends. Nothing is expanded or copied here. On success the lower frames stand
// behind the invocation; on failure restore() puts them back.
bool Preprocessor::collect_arguments(int mi) {
    struct Saved {
        int number, index;
        std::size_t copy;
        const std::vector<PpToken>* tokens;
        const std::string* text;
    };
    std::vector<Saved> saved;
    for (int j = 0; j < mi; ++j) {
        const Frame& f = frames_[static_cast<std::size_t>(j)];
        saved.push_back({f.number, f.index, f.copy, f.tokens, f.text});
    }
    auto restore = [&] {
        for (int j = 0; j < mi; ++j) {
            Frame& f = frames_[static_cast<std::size_t>(j)];
            f.number = saved[static_cast<std::size_t>(j)].number;
            f.index = saved[static_cast<std::size_t>(j)].index;
            f.copy = saved[static_cast<std::size_t>(j)].copy;
            f.tokens = saved[static_cast<std::size_t>(j)].tokens;
            f.text = saved[static_cast<std::size_t>(j)].text;
        }
    };
    const MacroDef* m = frames_[static_cast<std::size_t>(mi)].macro;
    // A position names the frame that holds the tokens, not the argument frame reading them, so it
    // stays good when that argument frame is popped.
    auto pos_of = [&](int k) {
        const Frame& f = frames_[static_cast<std::size_t>(k)];
        return Position{f.kind & kArg ? f.number : k, f.index};
    };
    // k is the frame being read. It moves down when a frame runs out, since an argument list may
    // begin in a macro body and end in the text around it. The frames passed stay on the stack at
    // their end.
    int k = mi - 1;
    bool seen = false, started = false;
    int depth = 0, argn = 0;
    for (;;) {
        Frame& r = frames_[static_cast<std::size_t>(k)];
        if ((r.kind & kArg) && r.number == r.arg_end[0].frame && r.index == r.arg_end[0].index) {
            // Once '(' has been read, the list may not run past the end of the argument it was
            // written in.
            if (seen) {
                diag(ctx_, kError, 23, {m->name});
                restore();
                return false;
            }
            // An argument expanded on its own takes nothing from behind it.
            if (k - 1 < barrier_ || expanding(m, k - 1)) {
                restore();
                return false;
            }
            --k;
            continue;
        }
        PpToken t = token_at(r, r.index);
        if (t.number == TK_EOL) {
            // An invocation inside a directive has to end on the directive's line.
            if (!(r.kind & kBase) || directive_mode_) {
                if (seen) diag(ctx_, kError, 25, {m->name});
                restore();
                return false;
            }
            bool got = false;
            for (;;) {
                std::size_t before = lex_.text().size();
                // The next line is added behind the current text and tokens, so the offsets and
                // positions noted so far still hold.
                lex_.continue_after_eol();
                if (!lex_.read_logical_line(true)) {
                    lex_.truncate(before);
                    lex_.next_token();  // the end of line again
                    break;
                }
                // A directive line: its first token is '#' (comments before
                // it are blanks).
                std::size_t slot = lex_.next_token();
                if (lex_.tokens()[slot].number == TK_HASH) {
                    std::string line = lex_.text().substr(before);
                    lex_.tokens().resize(slot);
                    lex_.truncate(before);
                    lex_.next_token();  // the end of line again
                    if (!seen) {
                        // No invocation before it: the directive runs as
                        // usual and the name stays a name.
                        lex_.unread_line(std::move(line));
                        break;
                    }
                    // A directive line between the arguments is reported and thrown away; the
                    // search goes on with the line after it.
                    diag(ctx_, kWarning, 27);
                    continue;
                }
                got = true;
                break;
            }
            if (!got) {
                if (seen) diag(ctx_, kError, 25, {m->name});
                restore();
                return false;
            }
            continue;
        }
        if (t.number == TK_ENDBODY) {
            if (r.kind & kArg) {
                Position c = frames_[static_cast<std::size_t>(r.number)].continuation;
                if (c.frame < 0) {
                    restore();
                    return false;
                }
                r.number = c.frame;
                r.index = c.index;
                r.tokens = frames_[static_cast<std::size_t>(c.frame)].tokens;
                r.text = frames_[static_cast<std::size_t>(c.frame)].text;
                continue;
            }
            if (k == 0) {
                restore();
                return false;
            }
            // Notes where reading goes on below this body. next() and operand() follow the same
            // path later when they read an argument that crosses the body's end.
            r.continuation = pos_of(k - 1);
            r.continuation_copy = frames_[static_cast<std::size_t>(k - 1)].copy;
            --k;
            continue;
        }
        Position here = pos_of(k);
        Frame& M = frames_[static_cast<std::size_t>(mi)];
        auto consume = [&] {
            Frame& rr = frames_[static_cast<std::size_t>(k)];
            ++rr.index;
            rr.copy = t.offset + t.length;
        };
        if (!seen) {
            // A function-like name without '(' behind it is no invocation; the caller keeps it as
            // a name.
            if (t.number != '(') {
                restore();
                return false;
            }
            seen = true;
            depth = 1;
            consume();
            continue;
        }
        // Commas count only at depth 1, so F((a,b),c) has two arguments.
        if (depth == 1 && (t.number == ',' || t.number == ')')) {
            if (t.number == ')') {
                // An argument counts at ')' only if it has a token: F() gives 0 arguments and F(a)
                // gives 1. In F(a,) the comma has already counted the first one, and the empty
                // rest adds none.
                if (started) M.arg_end[static_cast<std::size_t>(argn++)] = here;
                M.space_behind = space_after(*frames_[static_cast<std::size_t>(k)].text, t);
                consume();
                break;
            }
            if (started) M.arg_end[static_cast<std::size_t>(argn)] = here;
            ++argn;
            started = false;
            consume();
            // Stops before argn can index past the room for arguments.
            if (argn == kMaxMacroArgs) {
                diag(ctx_, kWarning, 24, {m->name});
                return true;
            }
            continue;
        }
        if (!started) {
            M.arg_start[static_cast<std::size_t>(argn)] = here;
            started = true;
        }
        if (t.number == '(') ++depth;
        if (t.number == ')') --depth;
        consume();
    }
    // A wrong count is only a warning; parameters without an argument expand to nothing.
    if (argn != m->params) diag(ctx_, kWarning, 24, {m->name});
    return true;
}

// One operand of '#' or '##' at the frame's token index: a token, the
// argument of a parameter, or the result of a nested operator.
std::vector<Preprocessor::OperandToken> Preprocessor::operand(int fi) {
    std::vector<OperandToken> out;
    Frame& f = frames_[static_cast<std::size_t>(fi)];
    PpToken t = token_at(f, f.index);
    if (t.number == TK_ENDBODY || t.number == TK_EOL) return out;
    // For ## ## a b c the outer paste takes the first '##', and its left operand begins at the
    // second. The call back into paste_text() gives "ab", and the outer one then joins c.
    if (t.number == TK_PASTE && operator_at(f, t.number)) {
        // The left operand of a chain: the result of the paste before it.
        out.push_back({TK_NAME, paste_text(fi), false});
        return out;
    }
    ++f.index;
    f.copy = t.offset + t.length;
    if (t.number == TK_HASH && operator_at(f, t.number)) {
        auto ops = operand(fi);
        out.push_back({TK_SCON, stringize_text(ops), false});
        return out;
    }
    // A plain token of the body is taken as spelled; a macro name next to '##' is not expanded.
    if (t.number != TK_PARAM) {
        out.push_back({t.number, spelling(f, t), space_after(*f.text, t)});
        return out;
    }
    // The argument's tokens, not expanded; a parameter met inside it stands
    // for an argument of the enclosing macro, which is expanded.
    const Frame& o = owner(f);
    // A missing argument gives an empty operand, so '#' makes "" and '##' keeps just its other
    // side.
    if (t.value >= kMaxMacroArgs || o.arg_start[t.value].index < 0) return out;
    Position p = o.arg_start[t.value];
    Position e = o.arg_end[t.value];
    // A blank follows a token in its text, or, at the end of a body that
    // the argument reads past, the invocation of that body.
    auto blank_behind = [&](Frame& src, int index) {
        const PpToken& x = token_at(src, index);
        return space_after(*src.text, x) ||
               (token_at(src, index + 1).number == TK_ENDBODY && src.continuation.frame >= 0 && src.space_behind);
    };
    // Walks from the start to the end position and follows continuations like next(), but without
    // pushing frames. The step count is a stop in case the end is not met.
    for (int steps = 0; !(p.frame == e.frame && p.index == e.index) && steps < 100000; ++steps) {
        Frame& src = frames_[static_cast<std::size_t>(p.frame)];
        PpToken u = token_at(src, p.index);
        if (u.number == TK_EOL) break;
        if (u.number == TK_ENDBODY) {
            if (src.continuation.frame < 0) break;
            p = src.continuation;
            continue;
        }
        if ((u.number == TK_PASTE || u.number == TK_HASH) && operator_at(src, u.number)) {
            // A '#' or '##' of the enclosing macro's body inside the argument
            // acts there first: the argument holds its result, which is not
            // expanded here (P(n##1) hands P the pasted token).
            int saved_index = src.index;
            // The frame's own position is borrowed for the nested operator and put back, because
            // the frame is being read somewhere else by its regular reader.
            std::size_t saved_copy = src.copy;
            src.index = p.index;
            OperandToken made;
            if (u.number == TK_PASTE) {
                made.spelling = paste_text(p.frame);
                std::vector<PpToken> toks = tokenize(made.spelling, false);
                // Two entries mean one token and the end: the paste made a single token, and its
                // number is kept. Anything else is passed on as a name. The number matters to
                // stringize_text(), which treats literals apart.
                made.number = toks.size() == 2 ? toks[0].number : static_cast<std::uint16_t>(TK_NAME);
            } else {
                ++src.index;
                made.number = TK_SCON;
                made.spelling = stringize_text(operand(p.frame));
            }
            p.index = src.index;
            made.space = blank_behind(src, p.index - 1);
            src.index = saved_index;
            src.copy = saved_copy;
            out.push_back(std::move(made));
            continue;
        }
        ++p.index;
        if (u.number == TK_PARAM) {
            // src's own arguments are the ones meant here, as the parameter was written in the
            // body that src reads.
            if (u.value < kMaxMacroArgs && src.arg_start[u.value].index >= 0) {
                auto more = expand_argument(src.arg_start[u.value], src.arg_end[u.value]);
                if (!more.empty()) {
                    more.back().space = blank_behind(src, p.index - 1);
                    for (auto& m : more) out.push_back(std::move(m));
                }
            }
            continue;
        }
        out.push_back({u.number, spelling(src, u), blank_behind(src, p.index - 1)});
    }
    return out;
}

// The tokens of an argument with its macros expanded, read apart from
// what follows it.
std::vector<Preprocessor::OperandToken> Preprocessor::expand_argument(Position start, Position end) {
    // Runs next() on one argument frame and collects what comes out. The barrier keeps next() from
    // going on with the frames below, and the sink lets finish_frame() correct blanks. Barrier and
    // sink are saved because such expansions can nest.
    std::vector<OperandToken> out;
    int saved_barrier = barrier_;
    std::size_t below = frames_.size();
    Frame a;
    a.kind = kArg;
    a.number = start.frame;
    a.index = start.index;
    a.tokens = frames_[static_cast<std::size_t>(start.frame)].tokens;
    a.text = frames_[static_cast<std::size_t>(start.frame)].text;
    a.arg_end[0] = end;
    a.copy = token_at(a, a.index).offset;
    push_frame(std::move(a));
    barrier_ = static_cast<int>(below);
    auto* saved_sink = sink_;
    sink_ = &out;
    for (;;) {
        StreamToken st = next();
        // Tested before the token is kept: a stack back at its old height means that next()
        // returned the empty token of the barrier.
        if (frames_.size() <= below) break;
        if (st.token.number == TK_EOL) break;
        out.push_back({st.token.number, std::move(st.spelling), st.space_after});
    }
    while (frames_.size() > below) pop_frame();
    barrier_ = saved_barrier;
    sink_ = saved_sink;
    return out;
}

// Makes a result of '#' or '##' readable as a frame that owns its text. The text is moved in
// before it is lexed, since the tokens refer to it there. kOwns keeps '#' and '##' inside from
// acting again, while macro names in it are still looked up.
void Preprocessor::push_text(std::string text) {
    auto d = std::make_unique<MacroDef>();
    d->text = std::move(text);
    d->body = tokenize(d->text, true);
    Frame f;
    f.macro = d.get();
    f.tokens = &d->body;
    f.text = &d->text;
    f.kind = kMacro | kOwns;
    f.owned = std::move(d);
    push_frame(std::move(f));
}

std::string Preprocessor::stringize_text(const std::vector<OperandToken>& ops) {
    std::string s = "\"";
    for (const auto& op : ops) {
        // The range test relies on the literal token numbers lying together. Quotes and
        // backslashes are escaped only inside literals: the argument "a\n", quotes included,
        // becomes "\"a\\n\"".
        bool literal = op.number >= TK_SCON && op.number <= TK_WCON;
        for (char c : op.spelling) {
            if (s.size() >= kMaxOperatorText) break;
            if (literal && (c == '"' || c == '\\')) s += '\\';
            s += c;
        }
        // A run of blanks between tokens becomes one space: a   + b gives "a + b". Longer results
        // are cut, but the closing quote is still added.
        if (op.space && s.size() < kMaxOperatorText) s += ' ';
    }
    while (s.size() > 1 && is_blank(s.back())) s.pop_back();
    s += '"';
    return s;
}

// Steps over the '#', lets operand() step over its parameter, and only then pushes the literal.
// next() reads the new frame first and afterwards goes on behind the operand.
void Preprocessor::stringize(int fi) {
    Frame& f = frames_[static_cast<std::size_t>(fi)];
    PpToken hash = token_at(f, f.index);
    ++f.index;
    f.copy = hash.offset + hash.length;
    push_text(stringize_text(operand(fi)));
}

// The '##' at the frame's token index with its two operands, joined.
std::string Preprocessor::paste_text(int fi) {
    Frame& f = frames_[static_cast<std::size_t>(fi)];
    PpToken op = token_at(f, f.index);
    ++f.index;
    f.copy = op.offset + op.length;
    std::string s;
    // Left side first, then right. Blanks at the end of each side are removed, so a ## b gives
    // "ab", while blanks inside an operand stay: "p q" and "r" give "p qr". A token that would
    // pass the limit is left out whole.
    for (int side = 0; side < 2; ++side) {
        for (const auto& o : operand(fi)) {
            if (s.size() + o.spelling.size() < kMaxOperatorText) s += o.spelling;
            if (o.space && s.size() + 1 < kMaxOperatorText) s += ' ';
        }
        while (!s.empty() && is_blank(s.back())) s.pop_back();
    }
    return s;
}

// The joined text is lexed afresh, so x and 1 become the one name x1, which next() may expand as a
// macro.
void Preprocessor::paste(int fi) { push_text(paste_text(fi)); }

// Reads for the side effects alone: directives run and text is copied. at_end_ is tested too,
// because TK_EOL by itself does not say that the source is over.
void Preprocessor::run_to_end() {
    while (next().token.number != TK_EOL || !at_end_) {
    }
}

// ---------------------------------------------------------------- directives

int Preprocessor::directive_kind(std::string& name) {
    // Reads one token of an ordinary line, which stays in slot 0 for next(), and two of a
    // directive. do_directive() relies on this when it sets the index to 2.
    const PpToken& first = lex_.tokens()[lex_.next_token()];
    if (first.number != TK_HASH) return D_NONE;
    const PpToken& second = lex_.tokens()[lex_.next_token()];
    if (second.number == TK_EOL) return D_NULL;
    name = std::string(lex_.spelling(second));
    return second.number == TK_NAME ? directive_code(name) : D_OTHER;
}

bool Preprocessor::line_has_more() {
    return token_at(frames_[0], frames_[0].index).number != TK_EOL;
}

// Raw text from behind the last token lexed. It has to be called before anything, line_has_more()
// included, looks at a further token, as that would move the scan position.
std::string Preprocessor::rest_text() {
    std::string s = lex_.text().substr(std::min(lex_.scan_position(), lex_.text().size()));
    return trim(s);
}

void Preprocessor::do_directive(int code, const std::string& name) {
    frames_[0].index = 2;
    if (code == D_NULL) return;
    if (code == D_OTHER) {
        diag(ctx_, kError, 28, {name});
        return;
    }
    // From here next() stops at the end of the line, and copy_text() writes nothing unless the
    // directive asks for it.
    directive_mode_ = true;
    // Operands are read as written; directives that want macros replaced turn expansion on
    // themselves.
    expand_ = false;
    // Stays true for directives that leave the test for extra text to the end of this function.
    // The others test for themselves or use up the whole line.
    bool check = true;
    switch (code) {
        case D_IF: case D_IFDEF: case D_IFNDEF: do_if(code); check = false; break;
        case D_ELIF: case D_ELSE: do_else(code); check = false; break;
        case D_ENDIF: do_endif(); break;
        case D_INCLUDE: do_include(); check = false; break;
        case D_DEFINE: do_define(); check = false; break;
        case D_UNDEF: do_undef(); break;
        case D_LINE: do_line(); check = false; break;
        case D_ERROR: rest_of_line_message(kFatal, 47); break;
        case D_WARN: rest_of_line_message(kWarning, 48); check = false; break;
        case D_PRAGMA: do_pragma(); check = false; break;
        default: break;
    }
    if (check && line_has_more() && !ctx_.opt.kr_mode) diag(ctx_, kWarning, 29);
    directive_mode_ = false;
    expand_ = true;
}

void Preprocessor::do_pragma() {
    // Has to be set before line_sync(), which does nothing for a directive line otherwise.
    copy_directive_ = true;
    expand_ = true;
    line_sync();
    auto finish = [&] {
        // With expansion off, what is left of the line is copied as written up to its end. Frames
        // left by an unfinished expansion are dropped first.
        expand_ = false;
        Frame& b = frames_[0];
        while (frames_.size() > 1) pop_frame();
        while (token_at(b, b.index).number != TK_EOL) ++b.index;
        copy_text(b, token_at(b, b.index).offset);
        copy_directive_ = false;
    };
    StreamToken t = next();
    std::string name = t.spelling;
    int id = t.token.number == TK_NAME ? find_pragma(name) : 0;
    if (id == 0) {
        finish();
        return;
    }
    PragmaUse use;
    use.id = id;
    bool ok = false;
    if (next().token.number == '(') {
        t = next();
        if (t.token.number == ')') {
            ok = true;
        } else {
            // An argument is one token, and a ',' or ')' must follow it. "(a, b)" passes, "(a b)"
            // leaves ok false, and so does a line that ends before ')'.
            while (t.token.number != TK_EOL) {
                use.args.push_back({t.token, t.spelling});
                t = next();
                if (t.token.number == ',') {
                    t = next();
                    if (t.token.number == TK_EOL) break;
                    continue;
                }
                ok = t.token.number == ')';
                break;
            }
        }
    }
    if (ok) ok = check_pragma_arguments(ctx_, use, 0, nullptr);
    if (!ok) diag(ctx_, kWarning, 50, {name});
    finish();
    if (ok && !ctx_.opt.preprocess_only) pragmas_.enter(ctx_, std::move(use), 0);
}

void Preprocessor::rest_of_line_message(int severity, int number) {
    // Taken first, because skipping to the end of the line moves the scan position that
    // rest_text() starts from.
    std::string rest = rest_text();
    Frame& b = frames_[0];
    while (token_at(b, b.index).number != TK_EOL) ++b.index;
    diag(ctx_, severity, number, {rest});
    // 47 is the number passed for #error, which ends the run; #warn returns.
    if (number == 47) throw EndRun{};
}

void Preprocessor::do_if(int code) {
    if (static_cast<int>(conds_.size()) >= kMaxIfDepth) {
        diag(ctx_, kLimit, 8);
        throw EndRun{};
    }
    // State 1 means a later #elif or #else may still act; 2 means no further group of this
    // conditional can be taken. The entry is pushed before the test, because skip_group() looks at
    // the top one.
    conds_.push_back({1, ctx_.pos.line});
    bool taken;
    if (code == D_IF) {
        taken = eval_if();
    } else {
        Frame& b = frames_[0];
        PpToken t = token_at(b, b.index);
        if (t.number == TK_NAME) {
            ++b.index;
            taken = find_macro(spelling(b, t)) != nullptr;
            if (code == D_IFNDEF) taken = !taken;
        } else {
            // Without a name the group is skipped, for #ifndef as well as #ifdef.
            diag(ctx_, kError, 40);
            taken = false;
        }
    }
    if (!taken) {
        skip_group();
    } else if (line_has_more() && !ctx_.opt.kr_mode) {
        diag(ctx_, kWarning, 29);
    }
}

// Reached only at the end of a group that was read, since skip_group() handles these directives
// for skipped ones. The rest of the conditional is therefore skipped without evaluating anything.
void Preprocessor::do_else(int code) {
    if (conds_.empty() || conds_.back().state != 1) {
        diag(ctx_, kError, 42);
        return;
    }
    conds_.back().state = 2;
    if (code == D_ELIF) {
        // The expression of an #elif behind a taken group is not looked at.
        Frame& b = frames_[0];
        while (token_at(b, b.index).number != TK_EOL) ++b.index;
    }
    skip_group();
}

void Preprocessor::do_endif() {
    if (conds_.empty()) {
        diag(ctx_, kError, 42);
        return;
    }
    conds_.pop_back();
}

// Skips lines until a group is to be read or the conditional ends: at its #endif, at a true #elif,
// or at #else while the state is 1. The directive's line is then used up, and next_line() goes on
// with the one after it. At least one conditional must be open.
void Preprocessor::skip_group() {
    if (line_has_more() && !ctx_.opt.kr_mode) diag(ctx_, kWarning, 29);
    // Counts conditionals opened inside the skipped text, so that their #else and #endif are not
    // taken for ours.
    int depth = 0;
    for (;;) {
        reset_base();
        // The end of the current file ends the skipping and forgets all open conditionals;
        // next_line() then meets the same end and returns to the including file if there is one.
        if (!lex_.read_logical_line(false)) {
            if (!conds_.empty()) diag(ctx_, kWarning, 43, {conds_.back().line});
            conds_.clear();
            lex_.reset_line();
            lex_.next_token();
            return;
        }
        // Skipped lines are still cut into tokens, quietly, so that comments
        // (also those running over later lines) hide what they hold.
        lex_.set_quiet(true);
        std::string name;
        bool directive = false;
        PpToken first = lex_.tokens()[lex_.next_token()];
        PpToken last = first;
        if (first.number == TK_HASH) {
            directive = true;
            last = lex_.tokens()[lex_.next_token()];
            if (last.number == TK_NAME) name = std::string(lex_.spelling(last));
        }
        // A directive that may end the skipping keeps its remaining tokens unread, because the
        // test of its expression or of extra text has to read them with messages turned on.
        bool acts = directive && depth == 0 &&
                    (name == "endif" || ((name == "elif" || name == "else") && conds_.back().state == 1));
        if (!acts)
            while (last.number != TK_EOL) last = lex_.tokens()[lex_.next_token()];
        lex_.set_quiet(false);
        if (!directive) continue;
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            ++depth;
        } else if (name == "elif") {
            if (depth == 0 && conds_.back().state == 1) {
                frames_[0].index = 2;
                // A false #elif just lets the skipping go on; the state stays 1, so a later #elif
                // or #else can still be taken.
                if (eval_if()) return;
            }
        } else if (name == "else") {
            if (depth == 0 && conds_.back().state == 1) {
                conds_.back().state = 2;
                frames_[0].index = 2;
                if (line_has_more() && !ctx_.opt.kr_mode) diag(ctx_, kWarning, 29);
                return;
            }
        } else if (name == "endif") {
            if (depth == 0) {
                conds_.pop_back();
                frames_[0].index = 2;
                if (line_has_more() && !ctx_.opt.kr_mode) diag(ctx_, kWarning, 29);
                return;
            }
            --depth;
        }
    }
}

namespace {

// The file name of an #include line, or empty; `quoted` tells the form.
std::string include_spec(const std::string& text, bool& quoted) {
    // Needs at least one character between the delimiters: "a.h" and <a.h> give a.h, while "" and
    // <> give an empty result, as does text in neither form.
    std::string s = text;
    while (!s.empty() && is_blank(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && is_blank(s[i])) ++i;
    s = s.substr(i);
    if (s.size() >= 3 && s.front() == '"' && s.back() == '"') {
        quoted = true;
        return s.substr(1, s.size() - 2);
    }
    if (s.size() >= 3 && s.front() == '<' && s.back() == '>') {
        quoted = false;
        return s.substr(1, s.size() - 2);
    }
    return std::string();
}

}  // namespace

void Preprocessor::do_include() {
    bool quoted = false;
    std::string name = include_spec(rest_text(), quoted);
    Frame& b = frames_[0];
    // The line is not in either form as written, so its macros are expanded and the spellings
    // joined. Blanks between tokens are lost in that.
    if (name.empty()) {
        expand_ = true;
        std::string joined;
        for (;;) {
            StreamToken t = next();
            if (t.token.number == TK_EOL) break;
            joined += t.spelling;
        }
        expand_ = false;
        name = include_spec(joined, quoted);
        if (name.empty()) {
            diag(ctx_, kWarning, 44);
            return;
        }
    }
    while (token_at(b, b.index).number != TK_EOL) ++b.index;

    std::vector<std::string> tries;
    // A quoted name, or one with a directory, is tried as given and then beside the current file:
    // "b.h" in src/a.c tries b.h, src/b.h and then the include directories. A plain <b.h> tries
    // the include directories only.
    if (has_directory(name) || quoted) {
        tries.push_back(name);
        std::string dir = split_path(ctx_.pos.file).dir;
        if (!dir.empty()) tries.push_back(join_path(dir, name));
    }
    for (const auto& d : include_dirs_) tries.push_back(join_path(d, name));
    std::FILE* f = nullptr;
    std::string path;
    for (const auto& t : tries) {
        f = open_input(ctx_, t);
        if (f) {
            path = t;
            break;
        }
    }
    if (!f) {
        diag(ctx_, kError, 45, {quoted ? "\"" + name + "\"" : "<" + name + ">"});
        return;
    }
    if (static_cast<int>(includes_.size()) >= kMaxIncludeDepth) {
        // The file was opened before the depth was tested, so it is closed here.
        std::fclose(f);
        diag(ctx_, kLimit, 7);
        return;
    }
    // A path met before gets its old index again. When the name table is full, a new path falls
    // back to index 0.
    int index = 0;
    auto it = std::find(include_names_.begin(), include_names_.end(), path);
    if (it != include_names_.end()) {
        index = static_cast<int>(it - include_names_.begin());
    } else if (static_cast<int>(include_names_.size()) < kMaxIncludeNames) {
        index = static_cast<int>(include_names_.size());
        include_names_.push_back(path);
    }
    // Saves the interrupted stream and position before they are overwritten; end_of_include() puts
    // them back.
    includes_.push_back({lex_.input(), ctx_.pos.file, ctx_.pos.line, include_index_});
    include_index_ = index;
    lex_.set_input(f);
    ctx_.pos.file = path;
    ctx_.pos.line = 0;
    file_changed();
}

// Returns false at the end of the outermost source, whose stream it leaves open. Otherwise it
// closes the included file and goes on in the including one, behind the #include line.
bool Preprocessor::end_of_include() {
    if (includes_.empty()) return false;
    std::fclose(lex_.input());
    Include inc = includes_.back();
    includes_.pop_back();
    lex_.set_input(inc.file);
    include_index_ = inc.index;
    ctx_.pos.file = inc.name;
    ctx_.pos.line = inc.line;
    file_changed();
    return true;
}

void Preprocessor::do_line() {
    Frame& b = frames_[0];
    // Accepts a number, or a number and a string. It is tried on the tokens as written and, if
    // that fails, again on the expanded ones.
    auto attempt = [&](std::vector<StreamToken> toks) {
        if (toks.empty() || !is_integer_token(toks[0].token.number)) return false;
        if (toks.size() > 2 || (toks.size() == 2 && toks[1].token.number != TK_SCON)) return false;
        // The number given is meant for the line after the directive, so the current line becomes
        // one less.
        ctx_.pos.line = static_cast<int>(toks[0].token.value) - 1;
        if (toks.size() == 2) {
            const std::string& s = toks[1].spelling;
            if (s.size() < 2 || s[0] != '"') return false;
            ctx_.pos.file = s.substr(1, s.size() - 2);
            file_changed();
        }
        return true;
    };
    std::vector<StreamToken> raw;
    // Reads ahead without moving the frame's index, so that next() can start over from the same
    // token for the second try.
    for (int i = b.index;; ++i) {
        PpToken t = token_at(b, i);
        if (t.number == TK_EOL) break;
        raw.push_back({t, spelling(b, t)});
    }
    if (attempt(raw)) {
        while (token_at(b, b.index).number != TK_EOL) ++b.index;
        return;
    }
    expand_ = true;
    std::vector<StreamToken> expanded;
    for (;;) {
        StreamToken t = next();
        if (t.token.number == TK_EOL) break;
        expanded.push_back(t);
    }
    expand_ = false;
    if (!attempt(expanded)) diag(ctx_, kError, 46);
}

void Preprocessor::do_define() {
    Frame& b = frames_[0];
    auto skip_rest = [&] {
        while (token_at(b, b.index).number != TK_EOL) ++b.index;
    };
    PpToken nt = token_at(b, b.index);
    if (nt.number != TK_NAME) {
        diag(ctx_, kError, 30);
        skip_rest();
        return;
    }
    ++b.index;
    auto m = std::make_unique<MacroDef>();
    m->name = spelling(b, nt);
    if (m->name == "defined") {
        diag(ctx_, kWarning, 36, {m->name});
        skip_rest();
        return;
    }
    std::vector<std::string> params;
    std::size_t after = nt.offset + nt.length;
    // Only a '(' directly behind the name starts a parameter list. "#define F (x)" defines an
    // object-like macro with the body (x).
    if (after < lex_.text().size() && lex_.text()[after] == '(') {
        ++b.index;  // '('
        m->params = 0;
        bool expect_name = true, ok = false;
        for (;;) {
            PpToken t = token_at(b, b.index);
            if (t.number == TK_EOL) break;
            ++b.index;
            // A ')' is right after a name or in an empty list. "(a,)" still expects a name at that
            // point and gives message 31.
            if (t.number == ')' && (params.empty() || !expect_name)) {
                ok = true;
                break;
            }
            if (expect_name && t.number == TK_NAME) {
                std::string p = spelling(b, t);
                if (std::find(params.begin(), params.end(), p) != params.end()) {
                    diag(ctx_, kError, 32, {p});
                    skip_rest();
                    return;
                }
                if (params.size() >= kMaxMacroArgs) {
                    diag(ctx_, kLimit, 6, {m->name});
                    skip_rest();
                    return;
                }
                params.push_back(p);
                expect_name = false;
                continue;
            }
            if (!expect_name && t.number == ',') {
                expect_name = true;
                continue;
            }
            break;
        }
        if (!ok) {
            diag(ctx_, kError, 31, {m->name});
            skip_rest();
            return;
        }
        m->params = static_cast<int>(params.size());
    }
    // The body: the rest of the line, its tokens relative to its text.
    std::vector<PpToken> toks;
    for (;;) {
        PpToken t = token_at(b, b.index);
        if (t.number == TK_EOL) break;
        ++b.index;
        toks.push_back(t);
    }
    // The text runs from the first body token to the end of the last, so blanks around the body
    // are dropped while those between tokens stay.
    std::size_t start = toks.empty() ? 0 : toks.front().offset;
    std::size_t end = toks.empty() ? 0 : toks.back().offset + toks.back().length;
    m->text = toks.empty() ? std::string() : lex_.text().substr(start, end - start);
    // '##' goes before its left operand: the token (or '#' and its
    // parameter, or the earlier chain) that starts at unit_start.
    std::size_t unit_start = 0;
    bool joined = false;
    for (std::size_t i = 0; i < toks.size(); ++i) {
        PpToken t = toks[i];
        t.offset -= static_cast<std::uint32_t>(start);
        if (t.number == TK_NAME) {
            auto it = std::find(params.begin(), params.end(), m->text.substr(t.offset, t.length));
            if (it != params.end()) {
                // The token keeps its offset and length, so the parameter's name can still be
                // compared by same_body(); value is its position in the list.
                t.number = TK_PARAM;
                t.value = static_cast<std::uint32_t>(it - params.begin());
            }
        }
        if (t.number == TK_PASTE) {
            // '##' needs an operand on both sides. One at either end of the body is reported and
            // left out, and the macro is still defined.
            if (m->body.empty() || i + 1 == toks.size()) {
                diag(ctx_, kError, 34);
                continue;
            }
            // Example a##b##c: [a] becomes [## a], then [## a b]. The second '##' goes in at the
            // same unit_start, giving [## ## a b], and c follows. Thus the whole earlier chain is
            // the left operand.
            m->body.insert(m->body.begin() + static_cast<std::ptrdiff_t>(unit_start), t);
            joined = true;
            continue;
        }
        bool after_hash = m->params >= 0 && !m->body.empty() && m->body.back().number == TK_HASH;
        // A new unit starts here unless the token belongs to the one before, as the right operand
        // of '##' or the parameter of '#'. In a #x ## b the unit starts at '#', giving a ## # x b.
        if (!joined && !after_hash) unit_start = m->body.size();
        joined = false;
        m->body.push_back(t);
    }
    // In a function-like macro each '#' must stand before a parameter. Message 33 does not keep
    // the macro from being entered.
    for (std::size_t i = 0; m->params >= 0 && i < m->body.size(); ++i)
        if (m->body[i].number == TK_HASH && (i + 1 >= m->body.size() || m->body[i + 1].number != TK_PARAM))
            diag(ctx_, kError, 33);
    m->body.push_back(PpToken{TK_ENDBODY, 0, static_cast<std::uint32_t>(m->text.size()), 0});
    enter(std::move(m), true);
}

// An unknown name is ignored without a message. A standard macro is removed with a warning, while
// "defined" is refused.
void Preprocessor::do_undef() {
    Frame& b = frames_[0];
    PpToken t = token_at(b, b.index);
    if (t.number != TK_NAME) {
        diag(ctx_, kError, 39);
        return;
    }
    ++b.index;
    std::string name = spelling(b, t);
    if (name == "defined") {
        diag(ctx_, kWarning, 37, {name});
        return;
    }
    MacroDef* m = lookup(name);
    if (!m) return;
    if (m->standard) diag(ctx_, kWarning, 37, {name});
    remove_macro(name);
}

}  // namespace kv::parse
