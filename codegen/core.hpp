// The routines of kvemit's core, by file. Every one takes the run's context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "codegen/context.hpp"

namespace kv::icode {
struct SymbolRecord;
}

namespace kv::codegen {

// ---- emit.cpp: the tagged-line writer and the core emitters ----
std::string strf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void write_tagged(EmitContext& ctx, std::string_view line);
void write_output(EmitContext& ctx, std::string_view text);
// The output gathered by write_output goes to the file (the finish step),
// without the ".globl" lines of external references nothing names.
void flush_output(EmitContext& ctx);
// Internal-error report: console line, "K*>> COMPILER ERROR: " line in the
// temporary file (outside the post-pass), counted. `fatal` finishes the run.
void compiler_error(EmitContext& ctx, const std::string& message, bool fatal = false);
// The default report of a node no handler takes: "error traversing tree,
// node NAME, NUMBER".
void traversal_error(EmitContext& ctx, const GenNode* n);
// The node takes operator `op` and that row's class.
void set_op(GenNode* n, int op);

struct SignificantBits {
    int bits;
    bool is_long;  // signed long (negative value); else unsigned long
};
SignificantBits significant_bits(std::int32_t value);

// `wide`: the upper half of ACC matters (32-bit type or extension tracking).
void load_constant(EmitContext& ctx, std::int32_t value, bool wide);
void load_constant_lines(EmitContext& ctx, std::int32_t value, bool wide, PostPass* pass);
void add_constant(EmitContext& ctx, std::int32_t value, bool wide);
void subtract_constant(EmitContext& ctx, std::int32_t value, bool wide);
void adjust_register(EmitContext& ctx, long amount, int reg);
void set_arp(EmitContext& ctx, int reg);
void point_ar2(EmitContext& ctx, int offset);
void point_ar2_lines(EmitContext& ctx, int from, int offset, PostPass* pass);
void load_address(EmitContext& ctx, GenNode* node, int reg, int preferred);
void sign_mode(EmitContext& ctx, bool on);
// The upper half of a value in the accumulator cleared: ACC becomes ACCL
// ("ANDK 0FFFFh"), a value in ACCH keeps only its high word ("ANDK
// 0FFFFh,15", then SFL for a marked node of a signed type up to long);
// false, with no code, for any other state.
bool mask_acc(EmitContext& ctx, GenNode* node, bool marked);
// Target 70: an ACCL value into the accumulator buffer and back.
void acc_to_accb(EmitContext& ctx, GenNode* node);
void accb_to_acc(EmitContext& ctx, GenNode* node, bool forced);

// ---- registers.cpp: auxiliary register allocation ----
inline constexpr int kKindRegisterVariable = 16;
inline constexpr int kKindExpression = 32;
void reset_registers(EmitContext& ctx);
int alloc_ar(EmitContext& ctx, int kind, int preferred);
// The registers of AR3-AR7 that alloc_ar could hand out without lending one.
int free_expression_registers(const EmitContext& ctx);
void release_ar(EmitContext& ctx, int reg);
bool all_ars_busy(const EmitContext& ctx);
// alloc_ar would find an expression register (a free one or a lent one).
bool expression_ar_available(const EmitContext& ctx);
// A 16-bit word reached through an expression register that nothing else
// holds: that register, taken once more for the value loaded through it,
// when no other is available; -1 otherwise.
int reuse_addressing_ar(EmitContext& ctx, const GenNode* from);
void assign_register_variable(EmitContext& ctx, GenSymbol* sym);
void global_register_option(EmitContext& ctx, const std::string& text);
void global_register_symbol(EmitContext& ctx, GenSymbol* sym);
int arp_after_entry(const EmitContext& ctx);
// A node holding a register that other nodes share gets a copy of its own.
void copy_shared_ar(EmitContext& ctx, GenNode* node);
// Before a call: registers AR3 to AR`last` held by the leaves evaluated
// before `stop` go to frame temporaries (the node's operator is raised by
// 30); reload_ar brings one back into a fresh register.
void spill_ars(EmitContext& ctx, GenNode* tree, const GenNode* stop, int last = 5);
// Before a part of the statement generated as a statement of its own (the
// left side of a comma) that calls a function: the registers the statement
// holds, outside `stop`, go to frame temporaries, which stay taken until
// the statement's end.
void spill_before_inner_statement(EmitContext& ctx, const GenNode* stop, const GenNode* inner);
void reload_ar(EmitContext& ctx, GenNode* node);
// One generated operand's register into a fresh frame temporary.
void spill_node(EmitContext& ctx, GenNode* n, int r);
// alloc_ar's last resort: a waiting operand's register (EmitContext::waiting)
// goes to a frame temporary; false when none can.
bool spill_waiting_operand(EmitContext& ctx);
// Waiting operands go to the frame, oldest first, while fewer than two
// registers are free: before code that could not spill them itself (tests
// that jump past the point, an inner statement).
void spill_while_short(EmitContext& ctx);
// The first operand of a node waits while the second is generated; nested
// statements (a comma's left side) see none of the enclosing ones.
class WaitingOperand {
public:
    WaitingOperand(EmitContext& ctx, GenNode* n) : ctx_(ctx), index_(ctx.waiting.size()) {
        ctx_.waiting.push_back({n, ctx_.labels ? ctx_.labels->flow_mark() : 0, false,
                                ctx_.labels ? ctx_.labels->jump_mark() : Labels::JumpMark{}});
    }
    ~WaitingOperand() { ctx_.waiting.resize(index_); }
    WaitingOperand(const WaitingOperand&) = delete;
    WaitingOperand& operator=(const WaitingOperand&) = delete;
    // The operand went to a frame temporary for want of registers.
    bool spilled() const { return ctx_.waiting[index_].spilled; }

private:
    EmitContext& ctx_;
    std::size_t index_;
};
// A node whose register spill_ars put into a frame temporary.
bool is_spilled(const GenNode* n);
// Register variables whose value lives in an AR (regvars.cpp): their uses
// become ARX before a statement, the register is reserved again after it;
// ++, --, += and -= by a constant step the register.
int register_of_variable(const GenNode* n);
void regvars_before_statement(EmitContext& ctx, GenNode* tree);
void regvars_after_statement(EmitContext& ctx);
bool is_register_variable_node(const EmitContext& ctx, const GenNode* n);
// Before a statement (the outermost one of a record): the registers of
// AR5-AR7 whose variables the statement does not name and that the record
// after it shows dead. When no other register is free, alloc_ar lends one
// of them for an expression value; after the statement it holds its
// variable again.
void regvars_find_spare(EmitContext& ctx, const GenNode* tree);
int regvars_lend(EmitContext& ctx);
bool regvars_can_lend(const EmitContext& ctx);
void regvars_give_back(EmitContext& ctx);
bool n_regvar_opasg(EmitContext& ctx, GenNode* n);
bool n_regvar_asg(EmitContext& ctx, GenNode* n);
// BRCR holding a register variable on 70 (brcr.cpp): its uses become
// BRCRNODE before a statement; stores and constant steps go through ACC.
bool is_brcr_variable(const EmitContext& ctx, const GenNode* n);
bool n_brcr_asg(EmitContext& ctx, GenNode* n);
bool n_brcr_opasg(EmitContext& ctx, GenNode* n);
// I/O ports (ports.cpp): an ioport NAME becomes PORT (the number in
// `value`) before the statement; a read goes through TMP into ACC, an
// assignment to a port is an OUT.
bool mark_port(GenNode* n);
void n_port_read(EmitContext& ctx, GenNode* n);
// IN of the port into the frame scratch word; the node becomes TMP.
void read_port_into_tmp(EmitContext& ctx, GenNode* n);
bool n_port_asg(EmitContext& ctx, GenNode* n);
// Save and covering set-up lines of the prologue (through `pass`), restore
// lines of the epilogue (into the temporary file).
void regvars_entry(EmitContext& ctx, PostPass& pass);
void regvars_exit(EmitContext& ctx);

// ---- frame.cpp: run-time model, prologue and epilogue ----
bool is_interrupt_function(const GenSymbol& sym);
bool is_known_runtime_routine(std::string_view name);
void note_call_name(EmitContext& ctx, std::string_view name);
bool frame_needed(const EmitContext& ctx);
void gen_prologue(EmitContext& ctx, PostPass& pass);
void gen_epilogue(EmitContext& ctx, int length);

// ---- symbols.cpp: symbols, frame and undefined references ----
bool is_function_type(std::uint32_t type);
bool is_32bit_type(std::uint32_t type);
// A one-word integer (char, short, int, enum, signed or not) or a pointer.
bool is_word_type(std::uint32_t type);
// A one-word value compared and extended as unsigned: unsigned char, short,
// int, or a pointer.
bool is_unsigned16(std::uint32_t type);
bool returns_struct(std::uint32_t type);  // the return type (derivation removed)
long type_bits(const GenSymbol& sym);
void handle_symbol(EmitContext& ctx, GenSymbol* sym, bool is_const);
void layout_locals(EmitContext& ctx);
// A nameless frame temporary of `bits` for the node, which owns it.
void alloc_temp(EmitContext& ctx, GenNode* node, long bits);
void merge_parameter_copies(EmitContext& ctx, GenNode* tree);
void release_locals(EmitContext& ctx, std::size_t first, bool keep_tracking);
void add_undefined(EmitContext& ctx, std::string_view name);
void remove_undefined(EmitContext& ctx, std::string_view name);
void write_undefined_refs(EmitContext& ctx);
// Marks the run-time routines a piece of final output text names (as whole
// symbols: a call of F$$NEG does not name F$$NE).
void note_undefined_written(EmitContext& ctx, std::string_view text);
// A character of an assembler symbol.
bool is_symbol_char(char c);
std::string c_name(std::string_view name);
void forget_registers_contents(EmitContext& ctx);

// ---- reader.cpp: the icode reader ----
// Reads records until one is handed to the driver (ctx.rec). `skip_body`
// drops trees of a function that is not generated.
void read_packet(EmitContext& ctx, bool skip_body);
// Reads the tool stamps after the header and writes them out.
void read_stamps(EmitContext& ctx);
[[noreturn]] void invalid_icode(EmitContext& ctx);
// The symbol that a (level, index) reference names: none for the no-symbol
// level; a reference to a symbol that does not exist makes the file invalid.
GenSymbol* resolve_symbol(EmitContext& ctx, std::uint16_t level, std::uint16_t index);
// The fields of a symbol record copied into a code-generator symbol; the
// caller sets the block number and anything else of its own.
void fill_symbol(GenSymbol& sym, const icode::SymbolRecord& r);

// ---- nodes.cpp ----
GenNode* new_node(EmitContext& ctx, int op, GenNode* left, GenNode* right, std::uint32_t type);
void free_node(GenNode*& slot, EmitContext& ctx);
bool is_child(const GenNode* node, int op_or_class, int which);

// ---- handlers.cpp: dispatch and the handlers of this stage ----
void dispatch(EmitContext& ctx, GenNode* node);
void generate_statement(EmitContext& ctx, GenNode* tree);

// ---- dumps.cpp: trace output ----
void trace_tree(EmitContext& ctx, const GenNode* tree);
void dump_symbol(const GenSymbol& sym);
void dump_registers(EmitContext& ctx);
void dump_frame(EmitContext& ctx);

}  // namespace kv::codegen
