// Structures and sequencing: member access, whole-structure copies,
// structure arguments and results, and the comma operator.
#pragma once

#include "codegen/context.hpp"

namespace kv::codegen {

// Handlers.
void n_stdot(EmitContext& ctx, GenNode* n);    // s.m
void n_stref(EmitContext& ctx, GenNode* n);    // p->m
void n_stasg(EmitContext& ctx, GenNode* n);    // STASG and ARASG
void n_starg(EmitContext& ctx, GenNode* n);    // a structure argument by value
void n_commaop(EmitContext& ctx, GenNode* n);  // a, b

// An assignment into a bit-field member: the word read, the field's bits
// cleared and the masked value added at the field's bit, the word stored.
void st_asg_field(EmitContext& ctx, GenNode* n);

// &s.m: the member's address (VARADDR, or ARX with a pending offset).
// False when the operand is not a member access.
bool st_member_address(EmitContext& ctx, GenNode* n);

// A call returning a structure: pushes its result address argument (the
// destination, a frame temporary, the function's own result address, the
// words reserved for a structure argument, or 0 when the value is unused).
// `words` is the number of argument words already pushed.
void st_call_ptr(EmitContext& ctx, GenNode* call, int words);
// RETURN of a structure value: its address into AR3 and a jump to the
// structure-return exit.
void st_return(EmitContext& ctx, GenNode* n);
// The copy of `bits` (rounded up to words) from the structure `src` to the
// words AR `dest` points at; both registers end past the copied words.
// `no_block_move`: the source's address must not be used by BLKD.
void struct_copy(EmitContext& ctx, int dest, GenNode* src, long bits, bool no_block_move);
// The structure-return exit's copy: from AR3 to the caller's destination
// in AR `dest`.
void struct_result_copy(EmitContext& ctx, int dest);

}  // namespace kv::codegen
