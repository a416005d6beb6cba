#include "parse/lalr/lalr.hpp"

namespace kv::lalr {

namespace {

// table/check entry at base + offset when its check equals `key`, else -1.
int probe(const Tables& t, int base, int offset, int key) {
    if (base == 0) return -1;
    long n = static_cast<long>(base) + offset;
    if (n < 0 || n > t.table_size || n >= static_cast<long>(t.check.size()) ||
        n >= static_cast<long>(t.table.size()))
        return -1;
    if (t.check[n] != key) return -1;
    return t.table[n];
}

}  // namespace

int shift_action(const Tables& t, int state, int token) {
    if (state < 0 || state >= static_cast<int>(t.sindex.size())) return -1;
    return probe(t, t.sindex[state], token, token);
}

int reduce_action(const Tables& t, int state, int token) {
    if (state < 0 || state >= static_cast<int>(t.rindex.size())) return 0;
    int r = probe(t, t.rindex[state], token, token);
    return r < 0 ? 0 : r;
}

int goto_state(const Tables& t, int state, int rule) {
    int nt = t.lhs[rule];
    int s = probe(t, t.gindex[nt], state, state);
    return s >= 0 ? s : t.dgoto[nt];
}

std::string token_name(const Tables& t, int token) {
    if (token == kEndOfInput) return "end-of-file";
    if (token < 0) return "-none-";
    if (token <= t.max_token && token < static_cast<int>(t.names.size()) && t.names[token])
        return t.names[token];
    return "-unknown-";
}

std::string rule_text(const Tables& t, int rule) {
    if (rule <= 0 || rule >= static_cast<int>(t.rules.size())) return "-no such reduction-";
    std::string text = t.rules[rule];
    if (!text.empty() && text.back() == ':') text += " /* empty */";
    return text;
}

void DriverCore::trace_state(int state) {
    if (!trace) return;
    trace("State " + std::to_string(state) + ", token " + token_name(t_, token_) + "\n");
}

void DriverCore::trace_token(const char* what, int token) {
    if (!trace) return;
    trace(what + token_name(t_, token) + "\n");
}

}  // namespace kv::lalr
