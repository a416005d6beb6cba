// LALR(1) parse driver over the tables that Berkeley yacc generates.
//
// The tables come from a grammar file at build time (kv_lalr_tables in this
// folder's CMakeLists.txt); the parse loop, its trace and its error recovery
// live here, so that every grammar of the toolchain parses the same way.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::lalr {

// byacc's tables, as `byacc -r -t` writes them.
struct Tables {
    std::span<const int> lhs;     // rule -> left-side nonterminal (offset)
    std::span<const int> len;     // rule -> right-side length
    std::span<const int> defred;  // state -> rule reduced without a lookahead, or 0
    std::span<const int> dgoto;   // nonterminal -> default goto state
    std::span<const int> sindex;  // state -> shift base into table/check
    std::span<const int> rindex;  // state -> reduce base into table/check
    std::span<const int> gindex;  // nonterminal -> goto base into table/check
    std::span<const int> table;
    std::span<const int> check;
    std::span<const char* const> names;  // token number -> name (null: none)
    std::span<const char* const> rules;  // rule -> "lhs : rhs ..."
    int final_state;
    int table_size;  // largest valid index into table/check
    int max_token;
    int error_token;
};

inline constexpr int kEndOfInput = 0;
inline constexpr int kNoToken = -1;
inline constexpr const char* kSyntaxError = "syntax error";
inline constexpr const char* kStackOverflow = "yacc stack overflow";

namespace detail {

// table/check entry at base + offset when its check equals `key`, else -1.
inline int probe(const Tables& t, int base, int offset, int key) {
    if (base == 0) return -1;
    long n = static_cast<long>(base) + offset;
    if (n < 0 || n > t.table_size || n >= static_cast<long>(t.check.size()) ||
        n >= static_cast<long>(t.table.size()))
        return -1;
    if (t.check[static_cast<std::size_t>(n)] != key) return -1;
    return t.table[static_cast<std::size_t>(n)];
}

}  // namespace detail

// Table look-ups, checked against the tables' bounds.
// The new state or -1.
inline int shift_action(const Tables& t, int state, int token) {
    if (state < 0 || state >= static_cast<int>(t.sindex.size())) return -1;
    return detail::probe(t, t.sindex[static_cast<std::size_t>(state)], token, token);
}
// The rule or 0.
inline int reduce_action(const Tables& t, int state, int token) {
    if (state < 0 || state >= static_cast<int>(t.rindex.size())) return 0;
    int r = detail::probe(t, t.rindex[static_cast<std::size_t>(state)], token, token);
    return r < 0 ? 0 : r;
}
// The state after reducing.
inline int goto_state(const Tables& t, int state, int rule) {
    int nt = t.lhs[static_cast<std::size_t>(rule)];
    int s = detail::probe(t, t.gindex[static_cast<std::size_t>(nt)], state, state);
    return s >= 0 ? s : t.dgoto[static_cast<std::size_t>(nt)];
}

// "end-of-file", "-none-", the token's name, or "-unknown-".
std::string token_name(const Tables& t, int token);
// The rule's text for the trace: "-no such reduction-" for rule 0,
// "/* empty */" standing for an empty right side.
std::string rule_text(const Tables& t, int rule);

// Untyped part of the driver: stacks of states, the lookahead and recovery.
class DriverCore {
public:
    // Trace sink; when empty, nothing is traced.
    std::function<void(std::string_view)> trace;

    int lookahead() const { return token_; }
    // Drops the lookahead token; the next step reads a fresh one.
    void clear_lookahead() { token_ = kNoToken; }
    // Ends error recovery: the next syntax error is reported again.
    void error_ok() { errflag_ = 0; }
    // Makes parse() return 1 after the current action.
    void abort() { abort_ = true; }
    // True when the last parse ended at the stack limit.
    bool overflowed() const { return overflowed_; }
    int error_count() const { return nerrs_; }

protected:
    DriverCore(const Tables& t, std::size_t max_depth) : t_(t), max_depth_(max_depth) {}
    void trace_state(int state);
    void trace_token(const char* what, int token);
    void trace_text(const std::string& s) {
        if (trace) trace(s);
    }

    const Tables& t_;
    std::size_t max_depth_;
    std::vector<int> states_;
    int token_ = kNoToken;
    int errflag_ = 0;
    int nerrs_ = 0;
    bool abort_ = false;
    bool overflowed_ = false;
};

// The parser over a value type. The hooks:
//   lex(value)        the next token number (0 or negative: end of input)
//                     and its value;
//   action(rule, p)   called after each reduction's pops are known: p.rhs(n)
//                     is $n, p.result() is $$ (preset to $1, or Value{});
//   error(text)       kSyntaxError or kStackOverflow.
template <class Value>
class Parser : public DriverCore {
public:
    struct Hooks {
        std::function<int(Value&)> lex;
        std::function<void(int, Parser&)> action;
        std::function<void(const char*)> error;
    };

    Parser(const Tables& t, Hooks hooks, std::size_t max_depth)
        : DriverCore(t, max_depth), hooks_(std::move(hooks)) {}

    Value& rhs(int n) { return values_[values_.size() - rhs_len_ + n - 1]; }
    Value& result() { return result_; }
    Value& lookahead_value() { return lval_; }
    // Makes `token` (with `value`) the lookahead.
    void set_lookahead(int token, Value value) {
        token_ = token;
        lval_ = std::move(value);
    }

    // 0 when the input was accepted, 1 when the parse gave up.
    int parse();

private:
    bool push(int state, Value&& v);
    // push() with its common case (no trace, room on the stack) inline.
    [[gnu::always_inline]] bool push_fast(int state, Value&& v) {
        if (trace || states_.size() >= max_depth_) [[unlikely]]
            return push(state, std::move(v));
        states_.push_back(state);
        values_.push_back(std::move(v));
        return true;
    }
    void read_token();

    Hooks hooks_;
    std::vector<Value> values_;
    Value lval_{};
    Value result_{};
    std::size_t rhs_len_ = 0;
};

template <class Value>
bool Parser<Value>::push(int state, Value&& v) {
    if (trace) trace_state(state);
    if (states_.size() >= max_depth_) {
        overflowed_ = true;
        if (hooks_.error) hooks_.error(kStackOverflow);
        return false;
    }
    states_.push_back(state);
    values_.push_back(std::move(v));
    return true;
}

template <class Value>
void Parser<Value>::read_token() {
    lval_ = Value{};
    int tok = hooks_.lex(lval_);
    token_ = tok < 0 ? kEndOfInput : tok;
    if (trace) trace_token("Received token ", token_);
}

template <class Value>
int Parser<Value>::parse() {
    states_.clear();
    values_.clear();
    token_ = kNoToken;
    errflag_ = 0;
    nerrs_ = 0;
    abort_ = false;
    overflowed_ = false;
    if (!push(0, Value{})) return 1;
    for (;;) {
        int state = states_.back();
        int rule = t_.defred[state];
        if (rule == 0) {
            if (token_ < 0) read_token();
            int next = shift_action(t_, state, token_);
            if (next >= 0) {
                token_ = kNoToken;
                if (errflag_ > 0) --errflag_;
                if (!push_fast(next, std::move(lval_))) return 1;
                continue;
            }
            rule = reduce_action(t_, state, token_);
            if (rule == 0) {
                if (errflag_ < 3) {
                    if (errflag_ == 0) {
                        ++nerrs_;
                        if (hooks_.error) hooks_.error(kSyntaxError);
                        if (abort_) return 1;
                    }
                    errflag_ = 3;
                    for (;;) {
                        int top = states_.back();
                        int err_state = shift_action(t_, top, t_.error_token);
                        if (err_state >= 0) {
                            if (!push(err_state, Value(lval_))) return 1;
                            break;
                        }
                        if (states_.size() <= 1) return 1;
                        if (trace) trace_text("Error recovery pops state " + std::to_string(top) +
                                   ", uncovers state " +
                                   std::to_string(states_[states_.size() - 2]) + "\n");
                        states_.pop_back();
                        values_.pop_back();
                    }
                } else {
                    trace_token("Error recovery discards token ", token_);
                    if (token_ == kEndOfInput) return 1;
                    token_ = kNoToken;
                }
                continue;
            }
        }
        // Reduce.
        if (trace) trace_text("Reduce by (" + std::to_string(rule) + ") \"" + rule_text(t_, rule) + "\"\n");
        rhs_len_ = static_cast<std::size_t>(t_.len[rule]);
        if (rhs_len_ > 0) result_ = values_[values_.size() - rhs_len_];
        else result_ = Value{};
        if (hooks_.action) hooks_.action(rule, *this);
        if (abort_) return 1;
        states_.resize(states_.size() - rhs_len_);
        values_.resize(values_.size() - rhs_len_);
        rhs_len_ = 0;
        int uncovered = states_.back();
        if (uncovered == 0 && t_.lhs[rule] == 0) {
            if (!push(t_.final_state, std::move(result_))) return 1;
            if (token_ < 0) read_token();
            if (token_ == kEndOfInput) return 0;
            continue;
        }
        if (!push_fast(goto_state(t_, uncovered, rule), std::move(result_))) return 1;
    }
}

}  // namespace kv::lalr
