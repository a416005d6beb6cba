// Substitution symbols: named texts assigned by .asg and .eval, macro
// parameters and .var names local to one expansion, and the colon forms
// expanded in the lines of macro expansions.
#pragma once

#include <memory>
#include <string>

namespace kvasm {

struct AsmContext;
struct SubstEntry;

// The innermost entry of `name`, or none.
SubstEntry* find_subst(AsmContext& ctx, std::string name);
const std::string* find_subst_text(AsmContext& ctx, const std::string& name);
// Replaces the text of the innermost entry (and so of every entry bound to
// it); makes a global entry when there is none.
void assign_subst(AsmContext& ctx, const std::string& name, const std::string& text);
// Makes a symbol local to the current expansion; `text` may be shared with
// the symbol it is bound to. False (reported) when the name is already local
// or the expansion has no room for another.
bool add_local_subst(AsmContext& ctx, const std::string& name, std::shared_ptr<std::string> text);
// Removes the locals of the innermost expansion.
void remove_local_substs(AsmContext& ctx);
// Start of a pass: no symbols, substitution suspended.
void reset_substs(AsmContext& ctx);

// The colon forms of a line read from a macro expansion.
void expand_substitutions(AsmContext& ctx, std::string& line);

// True for a valid qualifier letter pair (L, SL, A, SA, V, SV, S, SS);
// `length` tells whether it selects the length.
bool subst_qualifier(const std::string& q, bool& length);

void h_asg(AsmContext& ctx, int code);
void h_eval(AsmContext& ctx, int code);

}  // namespace kvasm
