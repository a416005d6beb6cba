// Operand text, addresses, pending offsets, pushes and the accumulator's
// owner, sign-extension mode with its tracking stack, and the generator's
// side of the translation engine.
#include <cstdio>
#include <vector>

#include "codegen/core.hpp"
#include "codegen/data_layout.hpp"
#include "codegen/expr.hpp"
#include "codegen/float_ops.hpp"
#include "codegen/long_ops.hpp"
#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

// These classes live in the frame: gen_var reaches them through AR2 and load_varaddr through
// load_address, while the static classes below are addressed by assembly name.
bool is_frame_class(int cls) { return cls == C_AUTO || cls == C_ARG || cls == C_VARARG; }
bool is_static_class(int cls) { return cls == C_EXT || cls == C_STAT || cls == C_EXTREF || cls == C_USTATIC; }

// A type above the basic mask counts as unsigned, so set_sign_mode asks for no sign extension on
// it. The range test relies on the T_ codes from T_SCHAR to T_LONG lying in one run; enums are
// outside it and are added by hand.
bool is_signed_operand(std::uint32_t t) {
    if (t > kBasicMask) return false;
    int b = basic_type(t);
    return (b >= T_SCHAR && b <= T_LONG) || b == T_ENUM;
}

// Makes an owning string because the messages pass it as %s through c_str(), and a string_view
// promises no terminating zero.
std::string state_name(int op) { return std::string(operator_name(op)); }

// An AR was asked for and none is free: the statement cannot be generated.
[[noreturn]] void too_complex() { throw FinishRun{true, 1, false}; }

// The result is never negative, since a failed allocation leaves by exception. Callers can use it
// as an index or print it without a check.
int take_ar(EmitContext& ctx, int preferred) {
    int r = alloc_ar(ctx, kKindExpression, preferred);
    if (r < 0) too_complex();
    return r;
}

}  // namespace

// Returns the operand text and emits whatever must come before it: offset adjustment, ARP
// selection or data page load. With tag set, an indirect operand also starts the output line with
// "U", so the caller's next write has to be the instruction itself. Bad operands are reported and
// give "?", so a caller still gets printable text.
std::string gen_var(EmitContext& ctx, GenNode* n, bool tag) {
    if (is_spilled(n)) reload_ar(ctx, n);
    if (n->op == op::STKVAL) {
        // AR1 points at the next free word, one above the last push, so popping means stepping
        // back by one. The node then becomes TOP, and a second call reads the same word without
        // popping again.
        adjust_register(ctx, -1, 1);
        n->op = op::TOP;
    }
    switch (n->op) {
        case op::TMP: case op::TOP:
            set_arp(ctx, n->op == op::TMP ? 0 : 1);
            if (tag) write_tagged(ctx, "U");
            return "* ";
        case op::ARIND: case op::UMULTINC:
            if (n->offset != 0) {
                // The pending offset is added to the register itself, so what was tracked about
                // its contents no longer holds. Clearing n->offset afterwards keeps a later call
                // from adding it twice.
                adjust_register(ctx, n->offset, n->ar);
                if (n->ar >= 0 && n->ar < 10) ctx.regs[static_cast<std::size_t>(n->ar)].contents.clear();
            }
            n->offset = 0;
            set_arp(ctx, n->ar);
            if (tag) write_tagged(ctx, "U");
            // The returned "* " still goes through this register although it is released here, so
            // the line using it must be written before another AR is taken.
            release_ar(ctx, n->ar);
            return "* ";
        case op::VARDATA: {
            GenSymbol* s = n->symbol;
            if (!s) break;
            int cls = s->storage_class;
            if (cls == C_REG || cls == C_REGPARM) {
                compiler_error(ctx, "don't gen vars for real registers!");
                return "?";
            }
            // With a register assigned and no offset, the access goes straight through that AR.
            // With an offset the code falls through to the frame slot, because the shared register
            // must not be moved.
            if ((cls == kCoveringClass || cls == kParamCopyClass) && s->reg >= 0 && n->offset == 0) {
                set_arp(ctx, s->reg);
                if (tag) write_tagged(ctx, "U");
                return "* ";
            }
            if (is_frame_class(cls) || cls == kCoveringClass || cls == kParamCopyClass) {
                // Both offsets count: a symbol at 3 with a node offset of 2 addresses frame word
                // 5.
                point_ar2(ctx, static_cast<int>(s->offset + n->offset));
                if (tag) write_tagged(ctx, "U");
                return "* ";
            }
            if (is_static_class(cls)) {
                // A direct operand is resolved against the current data page, so the page has to
                // be set up before the text is used in an instruction.
                ldpk_for(ctx, s, n->offset, s->block, true);
                if (n->offset == 0) return s->name;
                // The offset is printed as an unsigned 16-bit number: -1 comes out as name+65535,
                // which wraps to the word before the name in 16-bit addressing.
                return strf("%s+%u", s->name.c_str(), static_cast<unsigned>(n->offset & 0xFFFF));
            }
            break;
        }
        default:
            break;
    }
    compiler_error(ctx, strf("unexpected op %s in gen_var", state_name(n->op).c_str()));
    return "?";
}

void load_varaddr(EmitContext& ctx, GenNode* n) {
    if (n->op != op::VARADDR || !n->symbol) {
        compiler_error(ctx, strf("unexpected op %s in load_varaddr", state_name(n->op).c_str()));
        return;
    }
    GenSymbol* s = n->symbol;
    // An AR already known to hold this address is taken over, and no load is written.
    if (take_ar_holding_address(ctx, n)) return;
    // Read before load_address gets the node, so that tracking records the offset asked for,
    // whatever that call leaves in the node.
    const long offset = n->offset;
    // A covered variable keeps its frame slot: its address is the slot's.
    if (is_frame_class(s->storage_class) || s->storage_class == kCoveringClass) {
        int r = take_ar(ctx, -1);
        n->ar = r;
        load_address(ctx, n, r, -1);
        track_ar_address(ctx, r, s, offset);
        return;
    }
    int r = take_ar(ctx, -1);
    write_tagged(ctx, strf("K%d\tLRLK\tAR%d,%s+%ld\n", r, r, s->name.c_str(), n->offset));
    if (ctx.labels) ctx.labels->code_written();
    track_ar_address(ctx, r, s, offset);
    n->ar = r;
    // The offset is already part of the LRLK operand. Left in the node, it would be added a second
    // time by add_offset.
    n->offset = 0;
    n->op = op::ARX;
    n->op_class = operator_row(n->op).op_class;
}

// Adds the node's pending offset to the register that holds its value, then clears it. Calling it
// again is harmless, as a zero offset returns early; after an unexpected operator the offset is
// kept.
void add_offset(EmitContext& ctx, GenNode* n) {
    if (is_spilled(n)) reload_ar(ctx, n);
    if (n->offset == 0) return;
    switch (n->op) {
        case op::ACCH:
            // An ACCH value sits one bit low, and push_value stores it with SACH shifted left by
            // 1. The constant is shifted by 15 to match: an offset of 3 adds 98304, which the
            // store's shift turns into 196608, or 3 in the high word.
            write_tagged(ctx, strf("\tADLK\t%ld,15\n", n->offset));
            ctx.regs[kAccRow].contents.clear();
            break;
        case op::ARX:
            // The register may be shared with another holder of the same value, so the node gets
            // its own copy before the register is changed.
            copy_shared_ar(ctx, n);
            adjust_register(ctx, n->offset, n->ar);
            ctx.regs[static_cast<std::size_t>(n->ar)].contents.clear();
            break;
        case op::ACC: case op::ACCL:
            add_constant(ctx, static_cast<std::int32_t>(n->offset), ctx.ext_tracking);
            ctx.regs[kAccRow].contents.clear();
            break;
        default:
            compiler_error(ctx, strf("unexpected op %s in add_offset", state_name(n->op).c_str()));
            return;
    }
    n->offset = 0;
}

// Performs the increment of a UMULTINC, so it must run after the instruction using the operand has
// been written; earlier, that instruction would see the stepped address. Other operators and null
// are ignored.
void after_indirect_use(EmitContext& ctx, GenNode* n) {
    if (!n || n->op != op::UMULTINC || n->ar < 0) return;
    adjust_register(ctx, n->value, n->ar);
    ctx.regs[static_cast<std::size_t>(n->ar)].contents.clear();
    if (GenNode* p = n->left) {
        // The tag is left out here because it depends on the answer: a store of an AR begins with
        // the register digit and needs "W" for an indirect operand or "K" for a direct one.
        std::string text = gen_var(ctx, p, false);
        write_tagged(ctx, strf("%s%d\tSAR\tAR%d,%s\n", text == "* " ? "W" : "K", n->ar, n->ar, text.c_str()));
        if (ctx.labels) ctx.labels->code_written();
        forget_stored(ctx, p);
        release_ar(ctx, n->ar);
        n->left = nullptr;
    }
    // As an ARIND the node cannot be stepped again by a second call.
    n->op = op::ARIND;
    n->op_class = operator_row(n->op).op_class;
}

void load_memory_word(EmitContext& ctx, GenNode* n) {
    // ACC is emptied before gen_var, because saving its owner can emit code that selects another
    // AR and would spoil the ARP that "* " depends on.
    free_acc(ctx, n);
    std::string text = gen_var(ctx, n);
    write_tagged(ctx, strf("\tLAC\t%s\n", text.c_str()));
    after_indirect_use(ctx, n);
    ctx.regs[kAccRow].contents.clear();
    track_acc_value(ctx, n);
}

// Stores the value in the word AR1 points at, steps AR1 up and turns the node into STKVAL. Values
// must be popped in reverse order, so each case that needs ACC, or must keep stack order, calls
// free_acc before its own store. A node already on the stack is left alone.
void push_value(EmitContext& ctx, GenNode* n) {
    if (!n || n->op == op::STKVAL) return;
    if (is_spilled(n)) reload_ar(ctx, n);
    if (n->op == op::VARADDR) load_varaddr(ctx, n);
    switch (n->op) {
        case ICON:
            free_acc(ctx, n);
            load_constant(ctx, static_cast<std::int32_t>(n->value), ctx.ext_tracking);
            ctx.regs[kAccRow].contents.clear();
            track_acc_constant(ctx, n->value);
            set_arp(ctx, 1);
            write_tagged(ctx, "U\tSACL\t* \n");
            break;
        case op::ACC: case op::ACCL:
            add_offset(ctx, n);
            set_arp(ctx, 1);
            write_tagged(ctx, "U\tSACL\t* \n");
            // Ownership is dropped only if this node has it; another node's claim on ACC must
            // survive.
            if (ctx.acc_owner == n) ctx.acc_owner = nullptr;
            break;
        case op::ACCH:
            add_offset(ctx, n);
            set_arp(ctx, 1);
            write_tagged(ctx, "U\tSACH\t* ,1\n");
            if (ctx.acc_owner == n) ctx.acc_owner = nullptr;
            break;
        case op::PREG:
            // A value waiting in ACC goes on the stack first: this one is
            // above it, where the next pop takes it from, and ACC may be
            // loaded while it is used from the top word.
            free_acc(ctx, n);
            set_arp(ctx, 1);
            write_tagged(ctx, "U\tSPL\t* \n");
            break;
        case op::ARX:
            free_acc(ctx, n);
            add_offset(ctx, n);
            set_arp(ctx, 1);
            write_tagged(ctx, strf("W%d\tSAR\tAR%d,* \n", n->ar, n->ar));
            release_ar(ctx, n->ar);
            break;
        case op::TMP:
            // The scratch word is copied through ACC, so a waiting value is saved first and the
            // tracked contents are forgotten afterwards.
            free_acc(ctx, n);
            set_arp(ctx, 0);
            write_tagged(ctx, "U\tLAC\t* \n");
            set_arp(ctx, 1);
            write_tagged(ctx, "U\tSACL\t* \n");
            ctx.regs[kAccRow].contents.clear();
            break;
        case op::VARDATA: case op::ARIND: case op::UMULTINC: {
            if (n->size_bits > 0 && n->size_bits < 16) {
                load_bitfield(ctx, n);
                n->offset = 0;
                n->bit_offset = 0;
                // A full width keeps the repeated call out of this branch; the old offset and bit
                // position described the memory operand, not the extracted value.
                n->size_bits = 16;
                push_value(ctx, n);
                return;
            }
            const GenSymbol* s = n->symbol;
            if (n->op == op::VARDATA && s &&
                (s->storage_class == C_EXT || s->storage_class == C_STAT || s->storage_class == C_EXTREF ||
                 s->storage_class == C_USTATIC)) {
                // BLKD copies memory to memory without loading ACC. A waiting value is still moved
                // out first, so that if it goes on the stack it lies below this one.
                free_acc(ctx, n);
                set_arp(ctx, 1);
                write_tagged(ctx, strf("U\tBLKD\t%s+%u,* \n", s->name.c_str(),
                                       static_cast<unsigned>(n->offset & 0xFFFF)));
                break;
            }
            load_memory_word(ctx, n);
            set_arp(ctx, 1);
            write_tagged(ctx, "U\tSACL\t* \n");
            break;
        }
        default:
            compiler_error(ctx, strf("Unable to push op %s", state_name(n->op).c_str()));
            return;
    }
    if (ctx.labels) ctx.labels->code_written();
    adjust_register(ctx, 1, 1);
    n->op = op::STKVAL;
    n->op_class = operator_row(n->op).op_class;
    n->offset = 0;
}

// Saves the value of the current ACC owner unless that owner is for_node. Either way nobody owns
// ACC on return, so a caller that leaves a value there must set acc_owner again.
void free_acc(EmitContext& ctx, GenNode* for_node) {
    GenNode* owner = ctx.acc_owner;
    // Cleared before saving, so that a nested free_acc inside the push finds no owner and does not
    // start over.
    ctx.acc_owner = nullptr;
    if (!owner || owner == for_node) return;
    // Floats and longs are tested before the word cases, since the final push_value stores only
    // one word of ACC.
    if (owner->op == op::ACCL && is_float_type(owner->type)) {
        float_push(ctx, owner);
        return;
    }
    if (owner->op == op::ACCL && is_32bit_type(owner->type)) {
        // A long goes to a frame temporary, whole.
        spill_long(ctx, owner);
        return;
    }
    // On 70 a word whose user adds, subtracts or combines it bit by bit
    // waits in ACCB, which that user reads straight (ADDB, SBB, ANDB, ORB,
    // XORB), unless a function is called meanwhile (run-time routines keep
    // ACCB).
    if (owner->op == op::ACCL && accb_may_hold(ctx, owner)) {
        acc_to_accb(ctx, owner);
        return;
    }
    if (owner->op == op::ACC || owner->op == op::ACCL || owner->op == op::ACCH) push_value(ctx, owner);
}

namespace {

// The subtree calls a function, which may use ACCB itself.
bool calls_function(const GenNode* root) {
    std::vector<const GenNode*> todo{root};
    while (!todo.empty()) {
        const GenNode* n = todo.back();
        todo.pop_back();
        if (!n) continue;
        switch (n->op) {
            case CALL: case UCALL: case STCALL: case USTCALL: case XCALL: case UXCALL: return true;
            default: break;
        }
        todo.push_back(n->left);
        todo.push_back(n->right);
    }
    return false;
}

}  // namespace

// ACCB holds one value at a time, so an existing owner rules it out. The parent must also still
// link to this node, since the sibling to be searched is found through that link. In a + f(b), a
// is refused ACCB because the right side contains a call.
bool accb_may_hold(const EmitContext& ctx, const GenNode* owner) {
    if (!ctx.facts || !ctx.facts->accb || ctx.accb_owner || !owner || !is_word_type(owner->type)) return false;
    const GenNode* p = owner->parent;
    if (!p || (p->left != owner && p->right != owner) || !is_word_type(p->type)) return false;
    switch (p->op) {
        case PLUS: case MINUS: case ANDB: case ORB: case XORB: break;
        default: return false;
    }
    // The value waits while the other operand is made: no call there.
    return !calls_function(p->left == owner ? p->right : p->left);
}

void save_accb_for_call(EmitContext& ctx) {
    GenNode* b = ctx.accb_owner;
    if (!b) return;
    // Not met while accb_may_hold keeps values out of ACCB across calls;
    // should it be, the value goes to the stack, or the run reports it
    // when the accumulator holds another.
    if (ctx.acc_owner && ctx.acc_owner != b) {
        compiler_error(ctx, "trouble in accb_to_acc");
        return;
    }
    ctx.acc_owner = nullptr;
    accb_to_acc(ctx, b, true);
    push_value(ctx, b);
}

void push_extension_tracking(EmitContext& ctx, bool on) {
    ctx.ext_stack.push_back(ctx.ext_tracking);
    ctx.ext_tracking = on;
}

// An unmatched pop turns tracking off instead of failing.
void pop_extension_tracking(EmitContext& ctx) {
    if (ctx.ext_stack.empty()) {
        ctx.ext_tracking = false;
        return;
    }
    ctx.ext_tracking = ctx.ext_stack.back();
    ctx.ext_stack.pop_back();
}

// Prepares SXM for loading x. A result of 1 tells the caller to use a zero-extending load (ZALS)
// and leaves the mode as it was; 0 means an ordinary load will do.
int set_sign_mode(EmitContext& ctx, GenNode* x, bool zals_allowed) {
    if (!ctx.ext_tracking || !x) return 0;
    switch (x->op) {
        case op::VARDATA: case op::ARIND: case op::UMULTINC: case op::TMP: case op::TOP: case op::VARADDR:
            break;
        case ICON:
            // Extension matters only when bit 15 is set: 0x7FFF reads the same either way, while
            // 0x8000 becomes -32768 or 32768.
            if (x->value & 0x8000) break;
            return 0;
        default:
            return 0;
    }
    int mode = is_signed_operand(x->type) ? 1 : 0;
    if (mode == 0 && zals_allowed) return 1;
    if (ctx.tracked.sign != mode) sign_mode(ctx, mode == 1);
    return 0;
}

// ---- CoreMachine ----

std::string CoreMachine::operand_text(GenNode* n) {
    std::string text = gen_var(ctx_, n, false);
    pending_indirect_ = text == "* ";
    pending_direct_ = !pending_indirect_;
    return text;
}

// A line whose operand came from operand_text gets the tag of its kind: an
// indirect operand "U", or "u" for a register load and "W" for a register
// store, which begin with the register digit; a direct operand "K" on
// such a line.
void CoreMachine::write(std::string_view line) {
    bool digit = !line.empty() && line[0] >= '0' && line[0] <= '9';
    if (pending_indirect_) {
        if (!digit) write_tagged(ctx_, "U");
        else write_tagged(ctx_, line.find("SAR") != std::string_view::npos ? "W" : "u");
    } else if (pending_direct_ && digit) {
        write_tagged(ctx_, "K");
    }
    // Only the first line after operand_text gets a tag; the flags are dropped so later lines go
    // out as given.
    pending_indirect_ = pending_direct_ = false;
    write_tagged(ctx_, line);
}

void CoreMachine::compiler_error(const std::string& message) { codegen::compiler_error(ctx_, message); }

// Does not return: the error is counted and the run ends by exception.
void CoreMachine::unexpected_op(int op) {
    std::printf("translation error, unexpected op %d line %ld\n", op, ctx_.current_line);
    ++ctx_.errors;
    throw FinishRun{true, 1, true};
}

void CoreMachine::code_after_label() {
    if (ctx_.labels) ctx_.labels->code_written();
}

bool CoreMachine::is_target_70() const { return ctx_.opt.target == Target::V70; }

void CoreMachine::adjust_stack(int words) { adjust_register(ctx_, words, 1); }

// The operand's registers stay with whoever took them over (the result, or
// the use that released them).
void CoreMachine::release_operand(GenNode*& n) {
    if (!n) return;
    if (ctx_.acc_owner == n) ctx_.acc_owner = nullptr;
    n = nullptr;
}

void CoreMachine::load_constant(long value) {
    codegen::load_constant(ctx_, static_cast<std::int32_t>(value), ctx_.ext_tracking);
}

void CoreMachine::add_constant(long value) {
    codegen::add_constant(ctx_, static_cast<std::int32_t>(value), ctx_.ext_tracking);
}

void CoreMachine::select_arp(int reg) { set_arp(ctx_, reg); }

int CoreMachine::alloc_ar() { return take_ar(ctx_, -1); }

// Prefers the register that already addresses the operand, as the load may overwrite its own
// pointer. Its tracked contents are dropped because the new value replaces them.
int CoreMachine::alloc_ar_loading(GenNode* from) {
    int r = reuse_addressing_ar(ctx_, from);
    if (r < 0) return take_ar(ctx_, -1);
    ctx_.regs[static_cast<std::size_t>(r)].contents.clear();
    return r;
}

void CoreMachine::release_ar(int reg) { codegen::release_ar(ctx_, reg); }

void CoreMachine::make_ar_private(GenNode* n) { copy_shared_ar(ctx_, n); }

bool CoreMachine::ar_holds_variable(int reg) const {
    return reg >= 0 && reg < 10 && (ctx_.regs[static_cast<std::size_t>(reg)].flags & kHoldsVariable) != 0;
}

void CoreMachine::forget_acc() { ctx_.regs[kAccRow].contents.clear(); }

void CoreMachine::forget_ar(int reg) {
    if (reg >= 0 && reg < 10) ctx_.regs[static_cast<std::size_t>(reg)].contents.clear();
}

void CoreMachine::set_sxm(bool on) {
    if (ctx_.tracked.sign != (on ? 1 : 0)) sign_mode(ctx_, on);
}

}  // namespace kv::codegen
