// Labels of the code generator: the label table, label names, the writers of
// the 'L', 'J', 'H', 'S', 'B' and 'b' tagged lines, and the machine state that
// labels carry from their jumps to their definitions.
//
// The core's handlers call the writers while they generate a function; the
// post-pass reads the same records when it turns the tagged lines into final
// assembly lines. One `Labels` object lives for the whole run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::codegen {

// Jump conditions carried in 'J' and 'H' lines: operator numbers of the
// operator table, 0 for an unconditional jump. kTableEntry asks `jump` for a
// switch-table entry ('S' line) instead of a jump.
namespace cond {
inline constexpr int kAlways = 0;
inline constexpr int kTableEntry = -1;
inline constexpr int ANDAND = 23, OROR = 24;
inline constexpr int EQ = 80, NEQ = 81, LE = 82, LT = 83, GE = 84, GT = 85;
inline constexpr int ULE = 86, ULT = 87, UGE = 88, UGT = 89;
inline constexpr int BANZNORM = 150, BANZDEC = 151, BANZINC = 152;
inline constexpr int BAZNORM = 153, BAZDEC = 154, BAZINC = 155;
inline constexpr int BBZ = 177, BBNZ = 178;
inline constexpr int LLE = 180, LLT = 181, LGE = 182, LGT = 183;
inline constexpr int LULE = 184, LULT = 185, LUGE = 186, LUGT = 187;
}  // namespace cond

// The test that is true exactly when the given one is false; the test after
// exchanging the two compared operands. Other numbers come back unchanged.
int invert_condition(int condition);
int swap_condition(int condition);

// Label numbers of the generator's own labels.
inline constexpr int kEpilogueLabel = -1;        // EPI0_<function>
inline constexpr int kStructResultLabel = -2;    // EPI1_<function>

// Values of the tracked items: ARP is a register number, -1 unknown,
// -2 conflicting (at a label's jumps); AR2's target is a frame offset, 0
// unknown; the sign mode is 0 or 1, -1 unknown, -2 conflicting.
inline constexpr int kUnknown = -1;
inline constexpr int kConflicting = -2;

// What the generator knows of ARP, AR2's target and the sign-extension mode
// while it writes code. Owned by the core; the label writers read and change
// it through `LabelClient::tracked`.
struct TrackedState {
    int arp = kUnknown;
    int ar2 = 0;
    int sign = kUnknown;
};

// The data page and the registers' contents (AR3-AR7, BRCR, the accumulator)
// as register-content tracking keeps them. Defined by the core; the label
// table only stores snapshots and hands them back.
struct MachineContents;

// A value known to hold at a label (for now: a constant in ACC), loaded by
// the post-pass when the label's state is restored.
struct PendingValue {
    bool is_constant = false;
    std::int32_t constant = 0;
};

// Label flags.
inline constexpr unsigned kDefined = 1;
inline constexpr unsigned kJumpedTo = 2;
inline constexpr unsigned kDefinedBeforeJump = 4;
inline constexpr unsigned kUserLabel = 8;
inline constexpr unsigned kCaseLabel = 16;

struct LabelEntry {
    unsigned flags = 0;
    int alias = 0;        // label this one was merged into, 0 none
    int references = 0;   // jumps and table entries naming it
    // State recorded at its jumps.
    int jump_sign = kUnknown;
    int jump_arp = kUnknown;
    int jump_ar2 = 0;
    std::shared_ptr<MachineContents> snapshot;  // data page and registers
    // State at its definition (first ARP change, first AR2 pointing after it).
    int def_sign = kUnknown;
    int def_arp = kUnknown;
    int def_ar2 = 0;
    std::optional<PendingValue> pending;
};

// What the label writers need from the core.
class LabelClient {
public:
    virtual ~LabelClient() = default;
    // Appends one tagged line (with its newline) to the temporary file.
    virtual void write_tagged(std::string_view line) = 0;
    // The generation-time tracked state.
    virtual TrackedState& tracked() = 0;
    // Register-content tracking: a snapshot of the current data page and
    // registers' contents; make them the snapshot's (null: forget them);
    // merge the current ones with a recorded snapshot (items that differ
    // become unknown in both; the data page stays only when both agree);
    // forget data page and the contents of AR3-AR7, BRCR and ACC.
    virtual std::shared_ptr<MachineContents> capture_contents() = 0;
    virtual void restore_contents(const std::shared_ptr<MachineContents>& snapshot) = 0;
    virtual void merge_contents(std::shared_ptr<MachineContents>& recorded) = 0;
    virtual void forget_contents() = 0;
    // The core emitters `set_arp` and `point_ar2` (generation time: they
    // write "R%c" and "Q" lines and keep `tracked()` and this table's
    // definition state up to date through note_arp / note_ar2).
    virtual void set_arp(int reg) = 0;
    virtual void point_ar2(int offset) = 0;
    // The label table overflowed: print the message, set the error count and
    // unwind to the finish step. Must not return.
    virtual void fatal_error(std::string_view message) = 0;
};

inline constexpr const char* kLabelOverflowMessage =
    "\n>>>ERROR - SOURCE MODULE TOO LARGE (LABEL TABLE OVERFLOW)";

class Labels {
public:
    explicit Labels(LabelClient& client);

    // At every function start: clears both tables, advances the name bases
    // by the largest label numbers of the function that ended, and resets
    // the module state (last label, recording label, suppress, internal
    // counter). `function_number` names EPI0_n and EPI1_n.
    void begin_function(int function_number);
    int function_number() const { return function_; }

    // The record of label n (the table grows as needed; 10000 entries in one
    // table is the overflow). An entry whose flags are 0 is reinitialised.
    // The reference stays valid until a larger number is looked up.
    LabelEntry& get(int n);
    // A fresh internal label: -3, -4, ... (restarts at every function).
    int new_internal_label();
    // "L%d", "EPI0_%d", "EPI1_%d" or "LL%d" for label n.
    std::string name(int n) const;
    // The name of a label that the caller writes into the text itself (the
    // end of a copy's repeat block, the head of a copy loop): it counts in
    // the function's label range, so the next function's names start past it.
    std::string name_written(int n) {
        update_range(n);
        return name(n);
    }
    // Follows the alias chain of n to its last label (stops on a cycle).
    int resolve_alias(int n);

    // Writers used by the handlers.
    void define_label(int n);                     // "L\t%d\n" and the state
    void jump(int condition, int n, int reg);     // reg: AR the test uses, -1 none
    void repoint_to_definition(int n, int reg, bool force);
    void mark_case_label(int n);
    void mark_user_label(int n);                  // a goto target of the source
    void set_case_label_in_hand(bool on) { case_in_hand_ = on; }
    // A value known to hold at label n (kept only once the label has flags).
    void set_pending(int n, PendingValue value);
    // LOOP / ENDLOOP with the counter in BRCR: the repeat block ('B' / 'b').
    // The other forms are ordinary define_label / jump calls of the handler.
    void begin_repeat_block(int end_label);
    void end_repeat_block(int end_label);

    // Hooks of the core emitters: code was written (no label is "defined
    // last" any more); ARP became reg / AR2 was pointed at offset (noted as
    // the definition state of the label being recorded while unknown).
    void code_written() { last_defined_ = 0; }
    void note_arp(int reg);
    void note_ar2(int offset);
    void note_sign(int mode);

    // Generation-time suppress: set after an unconditional jump, the code
    // that follows is reached only through labels.
    bool suppressed() const { return suppress_; }
    void set_suppressed(bool on) { suppress_ = on; }
    int last_defined() const { return last_defined_; }
    // Counts the labels defined and the jumps written: code written while
    // it stays the same runs whenever the code before it ran.
    long flow_mark() const { return flow_mark_; }
    // A looser mark: labels and forward jumps to them may come and go, but
    // while `joined_since` holds, every forward jump written after the mark
    // has reached its label and no jump went back or to a label open at the
    // mark, so code written now runs on every path that ran the code at the
    // mark and goes on past here.
    struct JumpMark {
        long opened = 0;
        std::size_t open = 0;
        long backward = 0;
    };
    JumpMark jump_mark() const { return {opened_, open_jumps_.size(), backward_}; }
    bool joined_since(const JumpMark& mark) const;
    int recording() const { return recording_; }

private:
    void update_range(int n);
    void state_unknown();

    LabelClient& client_;
    std::vector<LabelEntry> positive_;
    std::vector<LabelEntry> negative_;
    std::size_t used_positive_ = 0;  // largest index looked up since the start
    std::size_t used_negative_ = 0;
    int function_ = 0;
    long positive_base_ = 0;
    long negative_base_ = 0;
    int largest_ = 0;           // largest positive label of the function
    int largest_negative_ = 0;  // largest absolute negative label
    int smallest_ = 0;
    int next_internal_ = -2;
    int last_defined_ = 0;
    int recording_ = 0;
    bool suppress_ = false;
    bool case_in_hand_ = false;
    long flow_mark_ = 0;
    // Labels jumped to and not yet defined, with the count of `opened_` at
    // their last jump; jumps to a defined label and repeat blocks.
    std::map<int, long> open_jumps_;
    long opened_ = 0;
    long backward_ = 0;
};

}  // namespace kv::codegen
