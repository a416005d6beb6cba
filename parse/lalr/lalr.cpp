/*
 * Makes the text for the parse trace: names for tokens, texts for rules, and the lines that
 * announce states and tokens. The trace functions return before building a string when no sink is
 * set.
 */
#include "parse/lalr/lalr.hpp"

namespace kv::lalr {

std::string token_name(const Tables& t, int token) {
    if (token == kEndOfInput) return "end-of-file";
    if (token < 0) return "-none-";
    // A number within range may still hold a null name.
    if (token <= t.max_token && token < static_cast<int>(t.names.size()) && t.names[token])
        return t.names[token];
    return "-unknown-";
}

std::string rule_text(const Tables& t, int rule) {
    if (rule <= 0 || rule >= static_cast<int>(t.rules.size())) return "-no such reduction-";
    std::string text = t.rules[rule];
    // An empty right side leaves the text ending in a colon.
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
