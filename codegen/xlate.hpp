// The translation engine: most 16-bit operators hand their node to it with
// one of the decision tables of xlate_tables.hpp. It reads where each
// operand is, moves one operand at a time (a move action) until a final
// emitter can write the one instruction, and leaves the result's state in
// the node's operator code.
//
// The engine reaches the rest of the generator (operand text, the register
// content tracker, the sign-extension mode, the AR allocator, the constant
// loads) through XlateMachine, so that it can be driven by the generator or
// by a test double.
#pragma once

#include <string>
#include <string_view>

#include "codegen/nodes.hpp"
#include "codegen/xlate_tables.hpp"

namespace kv::codegen::xlate {

// Node flag: the memory operand is read shifted left by the count kept in
// the node's su_need.
inline constexpr unsigned kShiftFlag = 0x20;

// The texts the machine writes for the engine: the trace line of each table
// or vector entry read (to the trace stream, before the node's dump), and
// the console line of an operand without a state (operator code, source
// line) before the run ends with status 1.
inline constexpr const char* kTraceFormat = "\n*** translation %d\n";
inline constexpr const char* kUnexpectedOpFormat = "translation error, unexpected op %d line %d\n";

class XlateMachine {
public:
    virtual ~XlateMachine() = default;

    // Output and reports.
    virtual void write(std::string_view tagged_line) = 0;
    virtual void compiler_error(const std::string& message) = 0;
    // "translation error, unexpected op %d line %d\n" and the end of the run.
    [[noreturn]] virtual void unexpected_op(int op) = 0;
    virtual void code_after_label() = 0;
    virtual bool tracing() const = 0;
    virtual void trace(int entry, const GenNode* node) = 0;
    virtual bool is_target_70() const = 0;

    // Operands.
    virtual std::string operand_text(GenNode* n) = 0;     // a memory operand's text
    virtual void after_indirect_use(GenNode* n) = 0;      // AR post-update
    virtual void add_offset(GenNode* n) = 0;              // fold the pending offset into the register
    virtual void load_varaddr(GenNode* n) = 0;
    virtual void load_bitfield(GenNode* n) = 0;           // the field into ACC; sets the node's state
    virtual void reload_spilled(GenNode* n) = 0;          // a register spilled before a call comes back
    virtual void push_value(GenNode* n) = 0;
    virtual void adjust_stack(int words) = 0;
    virtual int operand_cost(const GenNode* n) = 0;
    virtual bool ar2_known() const = 0;
    virtual void release_operand(GenNode*& n) = 0;        // NFREE
    virtual bool fold_constants(GenNode* n) = 0;          // constant folding of the node

    // The accumulator and its owner.
    virtual GenNode* acc_owner() const = 0;
    virtual void set_acc_owner(GenNode* n) = 0;
    virtual void free_acc(GenNode* for_node) = 0;         // the owner (other than for_node) is saved
    virtual void load_constant(long value) = 0;
    virtual void add_constant(long value) = 0;            // the ADDK/SUBK/ADLK forms
    virtual void accb_used() = 0;

    // ARP and auxiliary registers.
    virtual int arp() const = 0;
    virtual void select_arp(int reg) = 0;                 // "R%c\n" when it changes
    virtual int alloc_ar() = 0;
    // A register for a value loaded through the memory operand `from`: when
    // no other is free, the one that addresses the operand, if nothing else
    // holds it.
    virtual int alloc_ar_loading(GenNode* from) {
        (void)from;
        return alloc_ar();
    }
    virtual void release_ar(int reg) = 0;
    virtual void make_ar_private(GenNode* n) = 0;
    virtual bool ar_holds_variable(int reg) const = 0;

    // Register-content tracking.
    virtual bool acc_holds(GenNode*& n) = 0;              // may relabel or replace the operand
    virtual int ar_holding(const GenNode* n) = 0;         // -1 when none
    virtual bool acc_holds_constant(long value) = 0;
    virtual void record_acc(const GenNode* n) = 0;
    virtual void record_acc_constant(long value) = 0;
    virtual void adjust_acc_value(long delta) = 0;
    virtual void forget_acc() = 0;
    virtual void record_ar(int reg, const GenNode* n) = 0;
    virtual void forget_ar(int reg) = 0;
    virtual void forget_destination(const GenNode* n) = 0;

    // Sign-extension mode.
    virtual int set_sign_mode(GenNode* x, bool want_unsigned) = 0;
    virtual bool sxm() const = 0;
    virtual void set_sxm(bool on) = 0;                    // "G%c\n" when it changes
    virtual bool extension_tracking() const = 0;
    virtual void push_extension_tracking(bool on) = 0;
    virtual void pop_extension_tracking() = 0;

    // P holds a value to be taken from its high half.
    virtual bool product_high() const = 0;
};

class Engine {
public:
    explicit Engine(XlateMachine& m) : m_(m) {}

    void translate_binary(GenNode* node, const Table& table, Group group, bool free_operands);
    void translate_unary(GenNode* node, const Vector& vector, int side);
    bool normalize_operand(GenNode* x);
    GenNode* choose_first_operand(GenNode* node);

private:
    bool accb_shortcut(GenNode* node, bool free_operands);
    bool normalize_both(GenNode* node, bool* handled, bool free_operands);
    int run_action(int action, GenNode* node);
    void run_emitter(int emitter, GenNode* node);
    void end_translation();

    XlateMachine& m_;
    int pushes_ = 0;  // extension-tracking pushes of the translation in hand
    bool comparing_ = false;  // the translation in hand is a tracked comparison
};

// The state of an operand by its operator code; -1 when it has none.
int operand_state(int op);
// The operator code that stands for a state.
int state_op(State s);

}  // namespace kv::codegen::xlate
