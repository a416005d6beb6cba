// Operands, the generator's side of the translation engine, and the 16-bit
// handlers that feed it (assignment into memory, return, the arithmetic and
// bitwise operators, the left shift).
#pragma once

#include <string>

#include "codegen/context.hpp"
#include "codegen/xlate.hpp"

namespace kv::codegen {

// The operand text of a memory, scratch or stack operand, after the ARP
// change, AR2 move or LDPK it needs; with `tag` the "U" tag of an indirect
// operand is written too.
std::string gen_var(EmitContext& ctx, GenNode* n, bool tag = true);
// The address of a VARADDR node into an auxiliary register (state ARX).
void load_varaddr(EmitContext& ctx, GenNode* n);
// Adds the node's pending offset to the register that holds it.
void add_offset(EmitContext& ctx, GenNode* n);
// After an instruction reached a word through UMULTINC: the register is
// stepped and written back into the pointer variable; the node is ARIND.
void after_indirect_use(EmitContext& ctx, GenNode* n);
// A 16-bit memory operand (VARDATA, ARIND, UMULTINC) loaded into ACC with
// LAC, its register stepped after the use; ACC is claimed first.
void load_memory_word(EmitContext& ctx, GenNode* n);
// A post-stepped access (UMULTINC) whose address is still needed: the
// stepped pointer is stored back now and the register stepped back onto
// the word; the node becomes ARIND.
void write_back_keeping(EmitContext& ctx, GenNode* n);
// A destination with a side effect generated once into an auxiliary
// register (ARIND); returns a second node of the same word for the read,
// nullptr when the destination is no such word (assign16.cpp).
// The address of a destination with a side effect once in an auxiliary
// register; a register variable stepped by the access (*p++) leaves its
// step in `post_step` (when given) for step_after_store once the store is
// written.
GenNode* address_once_for(EmitContext& ctx, GenNode* d, long* post_step = nullptr);
void step_after_store(EmitContext& ctx, int ar, long step);
// A compound assignment's destination copied for its second use (nullptr:
// it could have a side effect or is too large to read twice), and the
// plain operator of a compound assignment, ++ or -- (0: none).
GenNode* copy_lvalue(EmitContext& ctx, const GenNode* src);
int compound_binary_op(int op);
// Saves the value of an operand on the software stack (state STKVAL).
void push_value(EmitContext& ctx, GenNode* n);
// The accumulator is claimed for `for_node`: its owner is saved first.
void free_acc(EmitContext& ctx, GenNode* for_node);
// On 70: an ACCL owner whose user reads ACCB straight may wait there.
bool accb_may_hold(const EmitContext& ctx, const GenNode* owner);
// Before a call of a function: a value waiting in ACCB goes to the stack
// (the callee may use the buffer), after the accumulator's own owner.
void save_accb_for_call(EmitContext& ctx);

// Extension tracking: the loads must give an exact 32-bit value.
void push_extension_tracking(EmitContext& ctx, bool on);
void pop_extension_tracking(EmitContext& ctx);
// 1: load with ZALS; else the mode was set for the node.
int set_sign_mode(EmitContext& ctx, GenNode* x, bool zals_allowed);

// A bit-field (size_bits below 16 at bit_offset) into ACC: ACCH for a
// signed field or a shifted unsigned one, ACCL for one at bit 0 or under a
// test, BBNZ for a one-bit field under a test.
void load_bitfield(EmitContext& ctx, GenNode* n);

// Register-content tracking of the accumulator.
void track_acc_value(EmitContext& ctx, const GenNode* n);       // ACC also holds n's word
// A tracked content item as the register dump shows it: "ICON: %ld ",
// "VARIABLE: %s" with "+%ld" for an offset and " val_off:%ld" for a value
// offset.
std::string content_dump_text(const std::string& item);
void track_acc_constant(EmitContext& ctx, long value);          // ACC also holds the constant
bool acc_holds_value(EmitContext& ctx, GenNode* n);             // n becomes ACCL when it does
bool acc_holds_constant_value(EmitContext& ctx, long value);
void shift_acc_contents(EmitContext& ctx, long delta);          // ACC was changed by adding delta
void forget_stored(EmitContext& ctx, const GenNode* dest);      // a store into dest
// Register-content tracking of constants in AR3-AR7.
inline constexpr unsigned kOffsetPending = 0x10;  // handed out with a difference
// A free register that holds the constant, or one within 255 of it (the
// difference still to be added in *difference); -1 when none.
int ar_holding_constant(EmitContext& ctx, long value, long* difference);
void track_ar_constant(EmitContext& ctx, int reg, long value);
void clear_offset_marks(EmitContext& ctx);                       // at the end of each expression
// Variable words and variable addresses in AR3-AR7: recorded after a load,
// found again (the register taken) instead of a new load. An address within
// 255 words of a remembered one is served with the difference pending.
void track_ar_value(EmitContext& ctx, int reg, const GenNode* n);
void track_ar_address(EmitContext& ctx, int reg, const GenSymbol* s, long offset);
int ar_holding_value(EmitContext& ctx, const GenNode* n);
bool take_ar_holding_address(EmitContext& ctx, GenNode* n);
// At a label reached only by jumps: records of variables of blocks closed
// since the jumps are dropped.
void drop_closed_block_records(EmitContext& ctx);
// A store that may reach any variable (through a register): every
// remembered variable value is dropped.
void forget_variable_values(EmitContext& ctx);

// The translation engine's view of the generator.
class CoreMachine : public xlate::XlateMachine {
public:
    explicit CoreMachine(EmitContext& ctx) : ctx_(ctx) {}

    void write(std::string_view tagged_line) override;
    void compiler_error(const std::string& message) override;
    [[noreturn]] void unexpected_op(int op) override;
    void code_after_label() override;
    bool tracing() const override;                    // registers.cpp
    void trace(int entry, const GenNode* node) override;
    bool is_target_70() const override;

    std::string operand_text(GenNode* n) override;
    void after_indirect_use(GenNode* n) override { codegen::after_indirect_use(ctx_, n); }
    void add_offset(GenNode* n) override { codegen::add_offset(ctx_, n); }
    void load_varaddr(GenNode* n) override { codegen::load_varaddr(ctx_, n); }
    void load_bitfield(GenNode* n) override { codegen::load_bitfield(ctx_, n); }
    void reload_spilled(GenNode* n) override;  // registers.cpp
    void push_value(GenNode* n) override { codegen::push_value(ctx_, n); }
    void adjust_stack(int words) override;
    int operand_cost(const GenNode*) override { return 0; }
    bool ar2_known() const override { return true; }
    void release_operand(GenNode*& n) override;
    bool fold_constants(GenNode*) override { return false; }

    GenNode* acc_owner() const override { return ctx_.acc_owner; }
    void set_acc_owner(GenNode* n) override { ctx_.acc_owner = n; }
    void free_acc(GenNode* for_node) override { codegen::free_acc(ctx_, for_node); }
    void load_constant(long value) override;
    void add_constant(long value) override;
    void accb_used() override { ctx_.accb_owner = nullptr; }

    int arp() const override { return ctx_.tracked.arp; }
    void select_arp(int reg) override;
    int alloc_ar() override;
    int alloc_ar_loading(GenNode* from) override;
    void release_ar(int reg) override;
    void make_ar_private(GenNode* n) override;
    bool ar_holds_variable(int reg) const override;

    bool acc_holds(GenNode*& n) override { return acc_holds_value(ctx_, n); }
    int ar_holding(const GenNode* n) override { return ar_holding_value(ctx_, n); }
    bool acc_holds_constant(long value) override { return acc_holds_constant_value(ctx_, value); }
    void record_acc(const GenNode* n) override { track_acc_value(ctx_, n); }
    void record_acc_constant(long value) override { track_acc_constant(ctx_, value); }
    void adjust_acc_value(long delta) override { shift_acc_contents(ctx_, delta); }
    void forget_acc() override;
    void record_ar(int reg, const GenNode* n) override { track_ar_value(ctx_, reg, n); }
    void forget_ar(int reg) override;
    void forget_destination(const GenNode* n) override { forget_stored(ctx_, n); }

    int set_sign_mode(GenNode* x, bool want_unsigned) override {
        return codegen::set_sign_mode(ctx_, x, want_unsigned);
    }
    bool sxm() const override { return ctx_.tracked.sign == 1; }
    void set_sxm(bool on) override;
    bool extension_tracking() const override { return ctx_.ext_tracking; }
    void push_extension_tracking(bool on) override { codegen::push_extension_tracking(ctx_, on); }
    void pop_extension_tracking() override { codegen::pop_extension_tracking(ctx_); }
    bool product_high() const override { return false; }

private:
    EmitContext& ctx_;
    bool pending_indirect_ = false;  // operand_text gave "* ": the next line needs its tag
    bool pending_direct_ = false;
};

// Handlers.
void n_arith16(EmitContext& ctx, GenNode* n);   // PLUS, MINUS, ANDB, ORB, XORB, MULT, SLL
void n_int16(EmitContext& ctx, GenNode* n);     // DIV, MOD, SRL, UMINUS, NOTB (arith16.cpp)
void n_asg16(EmitContext& ctx, GenNode* n);     // ASG into memory
void n_sconv16(EmitContext& ctx, GenNode* n);   // SCONV, PCONV between 16-bit types
void n_uand16(EmitContext& ctx, GenNode* n);    // UAND of a variable
void n_scon16(EmitContext& ctx, GenNode* n);    // a string constant's address
void n_umult16(EmitContext& ctx, GenNode* n);   // UMULT of a 16-bit value
void n_return16(EmitContext& ctx, GenNode* n);  // RETURN with a 16-bit value
// Both operands of a binary node in the order of their needs.
void gen_operands(EmitContext& ctx, GenNode* n);
// Conditions (conditions.cpp): EQ..UGT, ANDAND, OROR, EXCLAIM met as
// values, CBRANCH and QUEST; a condition generated as jumps into 0 or 1.
void n_condition_value(EmitContext& ctx, GenNode* n);
void condition_value(EmitContext& ctx, GenNode* x);

}  // namespace kv::codegen
