// Calls of the built-in functions abs, labs, fabs, _assert and _nassert.
#pragma once

namespace kv::parse {

struct ExprNode;
struct ParserContext;

// A CALL of a built-in by name with its number of arguments becomes the
// built-in's node over the converted arguments; any other call is returned
// as it is.
ExprNode* recognize_builtin(ParserContext& ctx, ExprNode* call);

}  // namespace kv::parse
