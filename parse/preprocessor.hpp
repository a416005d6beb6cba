// The preprocessor: token stream with macro expansion, directives,
// conditional groups, includes and the .pp writer.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "parse/lexer.hpp"
#include "parse/pragmas.hpp"

namespace kv::parse {

struct ParserContext;

inline constexpr int kMacroChains = 211;
inline constexpr int kMaxFrames = 100;
inline constexpr int kMaxMacroArgs = 32;
inline constexpr int kMaxIfDepth = 64;
inline constexpr int kMaxIncludeDepth = 64;
inline constexpr int kMaxIncludeNames = 2000;
inline constexpr int kMaxIncludeDirs = 512;
inline constexpr std::size_t kMaxOperatorText = 1024;
inline constexpr std::size_t kLineSyncRoom = 256;
inline constexpr int kMaxMacroValueTokens = 20;

struct MacroDef {
    std::string name;
    int params = -1;              // -1 object-like, 0 for "()"
    std::vector<PpToken> body;    // ends in TK_ENDBODY at the text's length
    std::string text;
    bool standard = false;
};

// A token as the stream hands it out.
struct StreamToken {
    PpToken token;
    std::string spelling;
    bool space_after = false;  // white space follows it in its text
};

// Directive codes.
enum Directive : int {
    D_NONE = 0, D_NULL = 1, D_IF, D_IFDEF, D_IFNDEF, D_ELIF, D_ELSE, D_ENDIF, D_INCLUDE,
    D_DEFINE, D_UNDEF, D_LINE, D_ERROR, D_WARN, D_PRAGMA, D_OTHER,
};

class Preprocessor {
public:
    explicit Preprocessor(ParserContext& ctx);
    ~Preprocessor();

    // Per source file: macros, frames, conditionals; the include
    // directories at the first file.
    void start_file(std::FILE* source);

    // The next token; TK_EOL at the end of the input (and of a directive
    // line in directive mode).
    StreamToken next();
    // The same into `out` (its text keeps its room from token to token).
    void next(StreamToken& out);

    // -o: every token to the end of the file.
    void run_to_end();

    const MacroDef* find_macro(std::string_view name) const;
    // Enters an object-like macro from a value text.
    void define_macro(const std::string& name, const std::string& value, bool standard);
    void remove_macro(std::string_view name);

    // Pragmas waiting for the declaration of their symbol.
    PragmaWaitList& pragmas() { return pragmas_; }

    const std::vector<std::string>& include_dirs() const { return include_dirs_; }
    const std::vector<std::string>& include_names() const { return include_names_; }

private:
    struct Position {
        int frame = 0;
        int index = 0;
    };
    struct Frame {
        const MacroDef* macro = nullptr;
        std::unique_ptr<MacroDef> owned;
        const std::vector<PpToken>* tokens = nullptr;
        const std::string* text = nullptr;
        std::size_t copy = 0;
        int kind = 0;
        int number = 0;
        int index = 0;
        Position continuation{-1, -1};
        std::size_t continuation_copy = 0;  // the copy position there
        bool space_behind = false;  // white space follows the invocation or parameter
        std::size_t sink_mark = 0;  // operand tokens gathered before it
        std::array<Position, kMaxMacroArgs> arg_start{};
        std::array<Position, kMaxMacroArgs> arg_end{};
    };
    struct Conditional {
        int state;
        int line;
    };
    struct Include {
        std::FILE* file;
        std::string name;
        int line;
        int index;
    };

    static constexpr int kBase = 1, kMacro = 2, kArg = 4, kOwns = 8;

    // Stream.
    static void set_token(StreamToken& out, const PpToken& t) {
        out.token = t;
        out.spelling.clear();
        out.space_after = false;
    }
    // A token already scanned is at hand; the rest of the line is scanned
    // as far as needed by token_at_slow.
    const PpToken& token_at(Frame& f, int index) {
        if (f.tokens == &lex_.tokens() && static_cast<std::size_t>(index) < lex_.tokens().size())
            return lex_.tokens()[static_cast<std::size_t>(index)];
        return token_at_slow(f, index);
    }
    const PpToken& token_at_slow(Frame& f, int index);
    const PpToken& peek(Frame& f) { return token_at(f, f.index); }
    std::string spelling(const Frame& f, const PpToken& t) const;
    std::string_view spelling_view(const Frame& f, const PpToken& t) const {
        if (t.offset + t.length > f.text->size()) return {};
        return std::string_view(*f.text).substr(t.offset, t.length);
    }
    bool next_line();
    void reset_base();
    bool try_expand(Frame& f, const PpToken& ident);
    bool collect_arguments(int mframe);
    void push_frame(Frame frame);
    void pop_frame();
    void finish_frame();
    void push_text(std::string text);
    void stringize(int fi);
    void paste(int fi);
    struct OperandToken {
        std::uint16_t number;
        std::string spelling;
        bool space;
    };
    std::vector<OperandToken> operand(int fi);
    std::string stringize_text(const std::vector<OperandToken>& ops);
    std::string paste_text(int fi);
    std::vector<OperandToken> expand_argument(Position start, Position end);
    Frame& owner(Frame& f) { return (f.kind & kArg) ? frames_[static_cast<std::size_t>(f.number)] : f; }
    bool expanding(const MacroDef* m, int from) const;
    // Whether a '#' or '##' read in this frame acts as an operator.
    bool operator_at(Frame& f, std::uint16_t number);

    // .pp writer.
    void copy_text(Frame& f, std::size_t upto);
    void line_sync();
    void write_pp(const std::string& s);

    // Directives.
    int directive_kind(std::string& name);
    void do_directive(int code, const std::string& name);
    void skip_group();
    void do_if(int code);
    void do_else(int code);
    void do_endif();
    void do_include();
    void do_define();
    void do_undef();
    void do_line();
    void do_pragma();
    void rest_of_line_message(int severity, int number);
    bool end_of_include();
    void file_changed();
    bool line_has_more();
    std::string rest_text();

    // Macros and #if.
    void init_macros();
    std::vector<PpToken> tokenize(const std::string& text, bool body);
    MacroDef* lookup(std::string_view name);
    void enter(std::unique_ptr<MacroDef> m, bool report);
    bool eval_if();

    ParserContext& ctx_;
    Lexer lex_;
    std::vector<Frame> frames_;
    std::vector<std::vector<std::unique_ptr<MacroDef>>> chains_;
    std::vector<Conditional> conds_;
    std::vector<Include> includes_;
    std::vector<std::string> include_dirs_;
    std::vector<std::string> include_names_;
    int include_index_ = -1;  // of the current file in include_names_, -1 for the source
    bool dirs_read_ = false;
    bool directive_mode_ = false;
    bool expand_ = true;
    bool copy_directive_ = false;
    bool pp_changed_ = true;
    std::string pending_;
    int pp_line_ = 0;
    int pending_line_ = 0;  // the source line the pending text leads to
    bool at_end_ = false;
    // While an argument is expanded for an operand of '#' or '##': the
    // stack size below which the stream stops, and no .pp copying.
    int barrier_ = 0;
    std::vector<OperandToken>* sink_ = nullptr;
    std::string date_, time_;
    PragmaWaitList pragmas_;

    friend class IfEvaluator;
};

}  // namespace kv::parse
