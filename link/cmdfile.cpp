/*
 * Parses linker command files and carries out what they say. The parser pulls tokens from the
 * scanner and calls action() with a rule number at each reduction; that switch turns the pieces
 * into memory areas, section directives, assignments and opened inputs in the LinkContext. A
 * construct takes several reductions, so CommandFile holds the half-built area, directive, group
 * and file entry between them, and the prefix rule that starts one must run before the rules that
 * fill it in. Nested files get a CommandFile each, while message position and nesting depth live
 * in the shared context.
 */
#include "link/cmdfile.hpp"

#include <cstdio>

#include "common/paths.hpp"
#include "link/context.hpp"
#include "link/expr.hpp"
#include "link/input.hpp"
#include "link/options.hpp"
#include "link/report.hpp"
#include "link/scanner.hpp"
#include "link/tokens.hpp"
#include "parse/lalr/lalr.hpp"

namespace kv::link {

namespace {

using Parser = kv::lalr::Parser<TokenValue>;

// Clearing the lowest set bit leaves nothing when there was just one: 128 & 127 is 0, but 96 & 95
// is 64. Zero needs its own test.
bool is_pow2(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// True for a name made only of R, W, X, I, each at most once; gives the bits.
bool attribute_letters(std::string_view name, std::uint16_t& bits) {
    // On failure the bits read so far stay in the result, as R does for RAM, so a caller must use
    // them only when true comes back.
    bits = 0;
    if (name.empty()) return false;
    for (char c : name) {
        std::uint16_t b = c == 'R' ? kAttrR : c == 'W' ? kAttrW : c == 'X' ? kAttrX : c == 'I' ? kAttrI : 0;
        if (b == 0 || (bits & b)) return false;
        bits |= b;
    }
    return true;
}

// Area names are cut the same way when defined and when referred to, so EXTERNAL_RAM and
// EXTERNAL_ROM are one name, EXTERNAL.
std::string area_name(std::string_view name) { return std::string(name.substr(0, 8)); }

// One command file being parsed: its scanner, its parser and the state of
// the construct being built.
class CommandFile {
public:
    // hooks() runs before the members below parser_ are constructed, which works because the
    // callbacks merely capture this and are called later, from parse(). They also tie the object
    // to its address: it must not be copied or moved.
    CommandFile(LinkContext& ctx, std::string_view text, std::string name)
        : ctx_(ctx), scanner_(ctx, text), name_(std::move(name)),
          parser_(kGrammarTables, hooks(), kParserDepth) {
        if (ctx.opt.parser_trace)
            parser_.trace = [](std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); };
    }

    void parse() { parser_.parse(); }

private:
    Parser::Hooks hooks() {
        Parser::Hooks h;
        h.lex = [this](TokenValue& v) { return scanner_.next(v); };
        h.action = [this](int rule, Parser& p) { action(rule, p); };
        h.error = [this](const char* text) {
            if (std::string_view(text) == kv::lalr::kSyntaxError) {
                std::string_view l = scanner_.line_so_far();
                std::printf("%.*s\n", static_cast<int>(l.size()), l.data());
            }
            report(ctx_, kError, "%s", text);
        };
        return h;
    }

    // Option values in a command file are the following tokens; a token of
    // another kind stays for the parser.
    class TokenSource : public OptionSource {
    public:
        explicit TokenSource(CommandFile& f) : f_(f) {}
        bool from_command_file() const override { return true; }
        std::optional<std::string> next_string() override {
            TokenValue v;
            int tok = take(v);
            if (tok == T_NAME) return v.text;
            f_.parser_.set_lookahead(tok, v);
            return std::nullopt;
        }
        std::optional<std::uint32_t> next_number(bool& bad) override {
            TokenValue v;
            int tok = take(v);
            if (tok == T_LONGINT) return static_cast<std::uint32_t>(v.num);
            f_.parser_.set_lookahead(tok, v);
            bad = true;
            return std::nullopt;
        }

    private:
        // The parser may have read one token ahead before the option was handled. That token comes
        // first in the file, so it is used up before the scanner is asked; a negative lookahead
        // means there is none.
        int take(TokenValue& v) {
            if (f_.parser_.lookahead() >= 0) {
                int tok = f_.parser_.lookahead();
                v = f_.parser_.lookahead_value();
                f_.parser_.clear_lookahead();
                return tok;
            }
            return f_.scanner_.next(v);
        }
        CommandFile& f_;
    };

    // Drops tokens up to the first one on a later line, which stays as
    // the lookahead; false at the end of the file.
    bool skip_line(Parser& p) {
        int line = p.lookahead() >= 0 ? p.lookahead_value().line : scanner_.line();
        int tok = p.lookahead();
        TokenValue v = p.lookahead() >= 0 ? p.lookahead_value() : TokenValue{};
        while (tok != T_END && (tok < 0 || v.line <= line)) tok = scanner_.next(v);
        p.set_lookahead(tok, v);
        p.error_ok();
        return tok != T_END;
    }

    void error(const char* format, const std::string& arg = {}) {
        report(ctx_, kError, format, arg.c_str());
    }

    const std::string& directive_name() const {
        static const std::string none;
        return directive_ ? directive_->name : none;
    }

    void start_directive(SectionDirective::Kind kind, std::string name) {
        // A deque keeps earlier directives in place as it grows, so directive_, group_ and the
        // back pointers in the two records stay valid. The directive reaches an output list only
        // through end_spec(); one given up after an error just stays in the store.
        ctx_.directive_store.emplace_back();
        directive_ = &ctx_.directive_store.back();
        directive_->kind = kind;
        directive_->name = std::move(name);
        directive_->load.directive = directive_->run.directive = directive_;
        alloc_ = &directive_->load;
    }

    void end_spec() {
        if (!directive_) return;
        // This runs once for each finished section and once more for the group itself. When a
        // member ends, the group becomes current again, so an allocation after the closing brace
        // lands in the group's load record.
        if (group_ && directive_ != group_) {
            group_->members.push_back(directive_);
            directive_ = group_;
            alloc_ = &group_->load;
        } else {
            ctx_.output_directives.push_back(directive_);
            directive_ = group_ = nullptr;
            alloc_ = nullptr;
            file_entry_ = -1;
        }
    }

    // A repeated value is reported but still replaces the first, while one that isn't a power of
    // two is reported and leaves the stored value as it was. Zero is ignored without a message.
    void set_alignment(std::uint32_t v, bool blocking) {
        if (!alloc_ || v == 0) return;
        std::uint16_t bit = blocking ? kAllocBlock : kAllocAlign;
        if (alloc_->given & bit) error(blocking ? msg::kBlockRedefined : msg::kAlignRedefined, directive_name());
        if (!is_pow2(v)) {
            error(blocking ? msg::kBlockPow2 : msg::kAlignPow2, directive_name());
            return;
        }
        (blocking ? alloc_->block : alloc_->align) = v;
        alloc_->given |= bit;
    }

    void set_type(std::uint32_t flags) {
        if (!directive_) return;
        if (directive_->kind != SectionDirective::Section) {
            error(msg::kTypeOnGroup);
            return;
        }
        if (directive_->type_given) error(msg::kTypeRedefined, directive_name());
        directive_->type_flags |= flags;
        directive_->type_given = true;
    }

    void set_fill(std::uint32_t v) {
        if (!directive_) return;
        if (directive_->fill_given) error(msg::kFillRedefined, directive_name());
        directive_->fill = v;
        directive_->fill_given = true;
    }

    void add_entry(SectionEntry e) {
        if (!directive_) return;
        e.cmd_file = name_;
        e.line = scanner_.line();
        directive_->entries.push_back(std::move(e));
    }

    // Looked up by index because entries is a vector: a pointer into it may dangle once
    // add_entry() appends, so use the result before adding anything. Null means that no file entry
    // is current.
    SectionEntry* file_entry() {
        if (!directive_ || file_entry_ < 0 || file_entry_ >= static_cast<long>(directive_->entries.size()))
            return nullptr;
        return &directive_->entries[file_entry_];
    }

    void add_file_entry(std::optional<std::string> file) {
        if (!directive_) return;
        SectionEntry e;
        e.kind = SectionEntry::File;
        e.file = std::move(file);
        add_entry(std::move(e));
        file_entry_ = static_cast<long>(directive_->entries.size()) - 1;
        name_count_ = 0;
    }

    void action(int rule, Parser& p);

    LinkContext& ctx_;
    Scanner scanner_;
    std::string name_;
    Parser parser_;

    // Set from the area's name until its definition ends; the rules between do nothing when it is
    // empty.
    std::optional<MemoryArea> area_;
    int page_ = 0;
    SectionDirective* directive_ = nullptr;
    SectionDirective* group_ = nullptr;
    AllocRecord* alloc_ = nullptr;
    long file_entry_ = -1;
    int name_count_ = 0;
};

void CommandFile::action(int rule, Parser& p) {
    // The right-hand side is counted from 1. Token values are signed, and the cast keeps the bits:
    // a stored -1 becomes 0xFFFFFFFF.
    auto num = [&](int n) { return static_cast<std::uint32_t>(p.rhs(n).num); };
    auto text = [&](int n) -> std::string& { return p.rhs(n).text; };
    // The case numbers are the grammar's rule numbers and must agree with kGrammarTables; a
    // grammar change that renumbers rules has to be carried over here.
    switch (rule) {
    // Top level.
    case 6:  // cmd : assnment
        ctx_.assignments.push_back({p.rhs(1).expr, name_, p.rhs(1).line});
        break;
    case 7: {  // cmd : filename
        std::string file = text(1);
        set_extension(file, "obj", false);
        open_input(ctx_, file);
        // Set again after the call so that later messages point into this command file.
        ctx_.messages.file = name_;
        ctx_.messages.line = scanner_.line();
        break;
    }
    case 9:  // cmd : error
        skip_line(p);
        break;
    case 154: {  // flagstmt : MINUS filename
        TokenSource src(*this);
        parse_option(ctx_, text(2), src);
        ctx_.messages.file = name_;
        ctx_.messages.line = scanner_.line();
        break;
    }

    // MEMORY.
    case 11:  // memkey : MEMORY
        page_ = 0;
        scanner_.state = 1;
        break;
    case 10:  // memspecs : memkey LBRACE memlist RBRACE
        scanner_.state = 0;
        break;
    case 15:  // memspc : PAGE LONGINT COLON
        page_ = static_cast<int>(p.rhs(2).num);
        break;
    case 17: {  // mem_prfx : NAME
        area_.emplace();
        area_->name = area_name(text(1));
        area_->page = page_;
        std::uint16_t bits;
        // A name such as RX can't serve as a location, because rule 75 would read it as
        // attributes. The area is still defined after the message.
        if (attribute_letters(text(1), bits)) error(msg::kAreaLooksLikeAttr, area_->name);
        break;
    }
    case 24:  // mem_org
        if (!area_) break;
        if (area_->has_origin) error(msg::kOriginRedefined, area_->name);
        area_->origin = num(3);
        area_->has_origin = true;
        break;
    case 25:  // mem_len
        if (!area_) break;
        if (area_->length_given) error(msg::kLengthRedefined, area_->name);
        area_->length = num(3);
        area_->length_given = true;
        break;
    case 26:  // mem_fill
        if (!area_) break;
        if (area_->fill_given) error(msg::kAreaFillRedefined, area_->name);
        area_->fill = num(3);
        area_->fill_given = true;
        break;
    case 27:    // mem_attr : ATTR opt_eq attr_id
    case 28: {  // opt_attr : attr_id
        if (!area_) break;
        const std::string& letters = text(rule == 27 ? 3 : 1);
        if (area_->attr_given) error(msg::kAttrRedefined, area_->name);
        std::uint16_t bits;
        if (attribute_letters(letters, bits)) {
            area_->attr = bits;
        } else {
            error(msg::kIllegalAttr, area_->name);
            // Zero counts as not given: rule 14 turns it into all four attributes.
            area_->attr = 0;
        }
        area_->attr_given = true;
        break;
    }
    case 30:  // attr_id : LPAREN NAME RPAREN
        p.result() = p.rhs(2);
        break;
    case 14: {  // memspc : mem_prfx opt_attr opt_colon mem_spec_list
        if (!area_) break;
        if (!area_->has_origin) {
            error(msg::kOriginMissing, area_->name);
        } else if (area_->length == 0) {
            error(msg::kZeroLength, area_->name);
        } else if (std::uint64_t{area_->origin} + area_->length > (std::uint64_t{1} << 32)) {
            // The sum is taken in 64 bits and may equal 2^32: origin 0xFFFFFF00 with length 0x100
            // just fits, while length 0x101 ends here.
            error(msg::kAreaPastEnd, area_->name);
        } else {
            if (area_->attr == 0) area_->attr = kAttrR | kAttrW | kAttrX | kAttrI;
            // Keeps memory sorted by origin; an area whose origin is already present goes after
            // the earlier one.
            auto it = ctx_.memory.begin();
            while (it != ctx_.memory.end() && it->origin <= area_->origin) ++it;
            ctx_.memory.insert(it, *area_);
        }
        area_.reset();
        break;
    }
    case 16:  // memspc : error
        error(msg::kMemoryIgnored);
        area_.reset();
        break;

    // SECTIONS.
    case 54:  // scn_prefix : NAME opt_colon
        start_directive(SectionDirective::Section, text(1));
        break;
    case 37:  // group_prefix : GROUP opt_colon
    case 38:  // group_prefix : UNION opt_colon
        start_directive(rule == 37 ? SectionDirective::Group : SectionDirective::Union, rule == 37 ? "GROUP" : "UNION");
        group_ = directive_;
        break;
    case 83:  // opt_org : LONGINT
        // There is no test for a repeat because this address comes straight after the prefix, when
        // the record is still empty. A later numeric location finds the bit set and reports it.
        if (alloc_) {
            alloc_->bind = num(1);
            alloc_->given |= kAllocBind;
        }
        break;
    case 67:  // load_prefix
        if (directive_) alloc_ = &directive_->load;
        break;
    case 71:  // run_prefix
        if (directive_) alloc_ = &directive_->run;
        break;
    case 74:  // location : LONGINT
        if (!alloc_) break;
        // A fixed address excludes an area or attributes. After the message the address is stored
        // all the same, with its bit beside the others.
        if (alloc_->given & kAllocBind) error(msg::kBindRedefined, directive_name());
        if (alloc_->given & (kAllocArea | kAllocAttr)) error(msg::kBindAndArea, directive_name());
        alloc_->bind = num(1);
        alloc_->given |= kAllocBind;
        break;
    case 75: {  // location : NAME
        if (!alloc_) break;
        if (alloc_->given & kAllocBind) error(msg::kBindAndArea, directive_name());
        if (alloc_->given & (kAllocArea | kAllocAttr)) error(msg::kAreaRedefined, directive_name());
        std::uint16_t bits;
        // RX gives kAttrR | kAttrX = 5 and is taken as attributes; RAM contains other letters and
        // is taken as an area name.
        if (attribute_letters(text(1), bits)) {
            alloc_->attr |= bits;
            alloc_->given |= kAllocAttr;
        } else {
            alloc_->area = area_name(text(1));
            alloc_->given |= kAllocArea;
        }
        break;
    }
    case 80:  // alignment
        set_alignment(num(3), false);
        break;
    case 81:  // blocking
        set_alignment(num(3), true);
        break;
    case 82:  // page
        if (!alloc_) break;
        if (alloc_->given & kAllocPage) error(msg::kPageRedefined, directive_name());
        alloc_->page = static_cast<int>(num(3));
        alloc_->given |= kAllocPage;
        break;
    case 85:  // type : STYPE opt_eq stype
        set_type(num(3));
        break;
    case 86:  // type : STYPE opt_eq LPAREN stype RPAREN
        set_type(num(4));
        break;
    case 87:  // type : LPAREN stype RPAREN
        set_type(num(2));
        break;
    case 88: p.result().num = kTypeDsect; break;
    case 89: p.result().num = kTypeCopy; break;
    case 90: p.result().num = kTypeNoload; break;
    case 91: p.result().num = static_cast<std::int32_t>(kTypePass); break;
    case 92:  // fill : MFILL opt_eq const_expr
        set_fill(num(3));
        break;
    case 93:  // opt_fill : EQ LONGINT
        set_fill(num(2));
        break;
    case 36:  // groupspc
    case 52:  // scnspc : scn_prefix opt_org opt_spec_list
        end_spec();
        break;
    case 53:  // scnspc : error
        // The failed section is never listed, and parsing goes on in the enclosing group if there
        // is one. Nothing is reported here when no section had been started.
        if (directive_ && directive_ != group_) error(msg::kSectionNotBuilt, directive_->name);
        directive_ = group_;
        alloc_ = group_ ? &group_->load : nullptr;
        break;

    // Input-section lists.
    case 104: {  // fname : filename
        std::string file = text(1);
        set_extension(file, "obj", false);
        open_input(ctx_, file);
        ctx_.messages.file = name_;
        ctx_.messages.line = scanner_.line();
        add_file_entry(file);
        break;
    }
    case 105: {  // fname : MINUS filename
        const std::string& opt = text(2);
        // The minus is a token of its own, so for -lmath.lib the text is lmath.lib and the name
        // searched for is math.lib. Only -l is accepted in this place.
        if (opt.empty() || opt[0] != 'l') {
            error(msg::kIllegalOptionInSections);
            file_entry_ = -1;
            break;
        }
        if (opt.size() == 1) {
            error(msg::kMissingLName);
            file_entry_ = -1;
            break;
        }
        auto path = find_library(ctx_, opt.substr(1));
        ctx_.messages.file = name_;
        ctx_.messages.line = scanner_.line();
        if (path)
            add_file_entry(*path);
        else
            file_entry_ = -1;
        break;
    }
    case 106:  // star : MULT
        add_file_entry(std::nullopt);
        break;
    case 109:  // inseclist : NAME
    case 110: {  // inseclist : inseclist opt_comma NAME
        // The file name is copied before add_entry() appends, after which f may dangle. For a.obj
        // (.text, .data) the list becomes the file entry followed by two name entries, and
        // name_count_ ends at 2.
        SectionEntry* f = file_entry();
        SectionEntry e;
        e.kind = SectionEntry::SectionName;
        e.section = text(rule == 109 ? 1 : 3);
        if (f) e.file = f->file;
        ++name_count_;
        add_entry(std::move(e));
        break;
    }
    case 107:  // insecspc : LPAREN inseclist RPAREN fillspc
        if (SectionEntry* f = file_entry()) {
            f->name_count = name_count_;
            if (p.rhs(4).flag) {
                f->fill = static_cast<std::uint32_t>(p.rhs(4).num);
                f->fill_given = true;
            }
        }
        break;
    case 111:  // fillspc : EQ LONGINT
        // A fill of 0 is valid, so the flag and not the number says whether there is one.
        p.result().num = p.rhs(2).num;
        p.result().flag = true;  // a fill was given
        break;
    case 112:  // fillspc : empty
        p.result() = TokenValue{};
        break;
    case 113:  // fillspc : EQ error
        error(msg::kBadFill);
        p.result() = TokenValue{};
        break;
    case 102: {  // scnstmt : assnment
        SectionEntry e;
        e.kind = SectionEntry::Assignment;
        e.expr = p.rhs(1).expr;
        add_entry(std::move(e));
        break;
    }
    case 103:  // scnstmt : error
        error(msg::kStatementIgnored);
        // Running out of text inside SECTIONS is fatal, whereas at top level rule 9 just lets the
        // file end.
        if (!skip_line(p)) report(ctx_, kFatal, "%s", msg::kUnexpectedEof);
        break;

    // Assignments and expressions.
    case 114: {  // assnment : ename assnop expr exend
        CmdExpr* target = p.rhs(1).expr;
        CmdExpr* value = p.rhs(3).expr;
        int op = p.rhs(2).num;
        int arith = op == T_DIVEQ ? T_DIV : op == T_MINUSEQ ? T_MINUS : op == T_MULTEQ ? T_MULT
                  : op == T_PLUSEQ ? T_PLUS : 0;
        // x += 4 becomes x = x + 4. The target is copied so that the left side and the operand
        // don't share nodes.
        if (arith) value = cmd_make_node(ctx_, arith, cmd_copy_tree(ctx_, target), value);
        p.result().expr = cmd_make_node(ctx_, T_EQ, target, value);
        p.result().line = p.rhs(1).line;
        break;
    }
    case 115:  // ename : NAME
        p.result().expr = cmd_symbol_node(ctx_, text(1));
        break;
    case 116:  // ename : DOT
        p.result().expr = cmd_symbol_node(ctx_, "");
        break;
    case 122: case 123: case 124: case 125: case 126: case 127: case 128: case 129:
    case 130: case 131: case 132: case 133: case 134: case 135: case 136: case 137:
    case 138:  // expr : expr op expr
        p.result().expr = cmd_make_node(ctx_, p.rhs(2).num, p.rhs(1).expr, p.rhs(3).expr);
        break;
    case 140:  // term : LONGINT
        p.result().expr = cmd_constant_node(ctx_, p.rhs(1).num);
        break;
    case 142:  // term : MINUS term
        p.result().expr = cmd_make_node(ctx_, T_UMINUS, p.rhs(2).expr, nullptr);
        break;
    case 143:  // term : NOT term
        p.result().expr = cmd_make_node(ctx_, T_NOT, p.rhs(2).expr, nullptr);
        break;
    case 144:  // term : BNOT term
        p.result().expr = cmd_make_node(ctx_, T_BNOT, p.rhs(2).expr, nullptr);
        break;
    case 145:  // term : PHY LPAREN ename RPAREN
        p.result().expr = cmd_make_node(ctx_, T_PHY, p.rhs(3).expr, nullptr);
        break;
    case 161:  // term : PHY LPAREN expr RPAREN
        p.result().expr = cmd_make_node(ctx_, T_PHY, p.rhs(3).expr, nullptr);
        break;
    case 146:  // term : LPAREN expr RPAREN
        p.result().expr = p.rhs(2).expr;
        break;
    case 147: {  // term : ALIGN LPAREN expr RPAREN
        const CmdExpr* e = p.rhs(3).expr;
        // The operand must already be a constant node: 128 passes, while 96 or a symbol is
        // reported. The ALIGN node is built after the message too, so the enclosing expression
        // stays complete.
        if (!e || e->op != kOpConstant || !is_pow2(static_cast<std::uint32_t>(e->value)))
            error(msg::kAlignNotPow2);
        p.result().expr = cmd_make_node(ctx_, T_ALIGN, p.rhs(3).expr, nullptr);
        break;
    }
    case 150:  // exend : error
        error(msg::kSemicolonRequired);
        break;
    case 152:  // const_expr : LPAREN const_expr RPAREN
        p.result() = p.rhs(2);
        break;
    }
}

}  // namespace

void parse_command_text(LinkContext& ctx, std::string_view text, const std::string& name) {
    MessageState saved = ctx.messages;
    ctx.messages.file = name;
    ctx.messages.line = 0;
    ++ctx.command_depth;
    try {
        CommandFile f(ctx, text, name);
        f.parse();
    } catch (...) {
        // Only the depth is put back here. The message position is left as it was at the failure,
        // for whoever handles the exception.
        --ctx.command_depth;
        throw;
    }
    --ctx.command_depth;
    // The outer position returns, but the severity is kept: an error in this file raises the level
    // to 1, and it stays 1 for a caller that was at 0.
    saved.highest = ctx.messages.highest;
    ctx.messages = saved;
}

void read_command_file(LinkContext& ctx, const std::string& name, std::string_view text) {
    // With the limit at 15, a file is read while 14 are open and refused while 15 are. The refusal
    // is an ordinary error: the file is skipped and the caller goes on.
    if (ctx.command_depth >= kMaxCommandDepth) {
        report(ctx, kError, msg::kNesting, name.c_str());
        return;
    }
    trace(ctx, 1, "reading cmds from file %s\n", name.c_str());
    parse_command_text(ctx, text, name);
    trace(ctx, 1, "returning input to %s, filedes = %08lx\n", ctx.messages.file.c_str(),
          static_cast<unsigned long>(ctx.command_depth));
}

}  // namespace kv::link
