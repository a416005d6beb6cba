// The label table and the label and jump writers.
#include "codegen/post/labels.hpp"

#include <cstdio>
#include <stdexcept>

namespace kv::codegen {

namespace {

// Both tables start at this size and grow in multiples of it.
constexpr std::size_t kTableStep = 500;
// Reaching this size is the overflow. The same number bounds the internal label counter, and twice
// it bounds the walk in resolve_alias.
constexpr std::size_t kTableLimit = 10000;

struct ConditionPair {
    int a;
    int b;
};

// Each pair is read in both directions, so a condition may stand in one pair at most; a second
// pair naming it would not be reached.
constexpr ConditionPair kInverse[] = {
    {cond::ANDAND, cond::OROR},     {cond::EQ, cond::NEQ},
    {cond::LE, cond::GT},           {cond::LT, cond::GE},
    {cond::ULE, cond::UGT},         {cond::ULT, cond::UGE},
    {cond::BANZNORM, cond::BAZNORM}, {cond::BANZDEC, cond::BAZDEC},
    {cond::BANZINC, cond::BAZINC},  {cond::BBZ, cond::BBNZ},
    {cond::LLE, cond::LGT},         {cond::LLT, cond::LGE},
    {cond::LULE, cond::LUGT},       {cond::LULT, cond::LUGE},
};

// EQ and NEQ have no pair here: exchanging the operands does not change them, so they come back as
// they are.
constexpr ConditionPair kSwap[] = {
    {cond::LE, cond::GE},   {cond::LT, cond::GT},   {cond::ULE, cond::UGE},
    {cond::ULT, cond::UGT}, {cond::LLE, cond::LGE}, {cond::LLT, cond::LGT},
    {cond::LULE, cond::LUGE}, {cond::LULT, cond::LUGT},
};

// LE (82) gives GT (85) and GT gives LE. A condition without a pair, such as kAlways, is its own
// answer; the post-pass compares the result with its input to learn that a jump cannot be
// inverted.
template <std::size_t N>
int look_up_pair(const ConditionPair (&table)[N], int condition) {
    for (const ConditionPair& p : table) {
        if (p.a == condition) return p.b;
        if (p.b == condition) return p.a;
    }
    return condition;
}

// A format with one number leaves `b` unused. The longest line made here is a tag, two numbers of
// at most 11 characters, two TABs and a newline, well within the buffer.
std::string format_line(const char* format, int a, int b = 0) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// Merges a recorded item with the current one: where they differ both
// become unknown.
void merge_item(int& recorded, int& current, int unknown) {
    // The current value is lowered too, so the code written next does not rely on something that
    // holds on one of the joining paths only.
    if (recorded != current) {
        recorded = unknown;
        current = unknown;
    }
}

}  // namespace

int invert_condition(int condition) { return look_up_pair(kInverse, condition); }
int swap_condition(int condition) { return look_up_pair(kSwap, condition); }

Labels::Labels(LabelClient& client)
    : client_(client), positive_(kTableStep), negative_(kTableStep) {}

void Labels::begin_function(int function_number) {
    // Names stay distinct between functions because the bases move on: after a function whose
    // largest label was 12, with the base at 0, label 1 of the next one is written as L13. The
    // largest numbers must be added before they are zeroed below.
    positive_base_ += largest_;
    negative_base_ += largest_negative_;
    // Only the entries looked up since the last start can be in use; the
    // tables keep their size (the overflow depends on the number alone).
    for (std::size_t i = 0; i <= used_positive_ && i < positive_.size(); ++i) {
        positive_[i] = LabelEntry{};
    }
    for (std::size_t i = 0; i <= used_negative_ && i < negative_.size(); ++i) {
        negative_[i] = LabelEntry{};
    }
    used_positive_ = 0;
    used_negative_ = 0;
    function_ = function_number;
    largest_ = 0;
    largest_negative_ = 0;
    smallest_ = 0;
    // new_internal_label decrements before it returns, so the first label is -3, past the epilogue
    // (-1) and struct result (-2) labels.
    next_internal_ = -2;
    open_jumps_.clear();
    last_defined_ = 0;
    recording_ = 0;
    suppress_ = false;
    case_in_hand_ = false;
}

// Negative labels sit in their own table at their absolute value; label 0 belongs to the positive
// one. Growing a table moves its entries, so a caller that holds a reference must not look up a
// larger number of the same sign before it is done with it.
LabelEntry& Labels::get(int n) {
    std::vector<LabelEntry>& table = n >= 0 ? positive_ : negative_;
    const long long index = n >= 0 ? static_cast<long long>(n) : -static_cast<long long>(n);
    if (static_cast<unsigned long long>(index) >= table.size()) {
        // The table grows by 500 entries while the number does not fit;
        // reaching 10000 entries is the overflow.
        const unsigned long long needed =
            (static_cast<unsigned long long>(index) / kTableStep + 1) * kTableStep;
        // Index 500 asks for 1000 entries. Index 9499 still fits in 9500, while 9500 would need
        // 10000 and ends the run, so 9499 is the largest usable number.
        if (needed >= kTableLimit) {
            client_.fatal_error(kLabelOverflowMessage);
            // Reached only if the client breaks its contract and returns; going on would index
            // past the table.
            throw std::logic_error("label table overflow did not end the run");
        }
        table.resize(needed);
    }
    std::size_t& used = n >= 0 ? used_positive_ : used_negative_;
    if (static_cast<std::size_t>(index) > used) used = static_cast<std::size_t>(index);
    LabelEntry& e = table[static_cast<std::size_t>(index)];
    // Fields set on an entry that has no flags yet are lost at the next look-up. Writers therefore
    // set a flag through the same reference as the other fields.
    if (e.flags == 0) {
        e = LabelEntry{};
    }
    return e;
}

int Labels::new_internal_label() {
    if (next_internal_ <= -static_cast<int>(kTableLimit)) {
        client_.fatal_error(kLabelOverflowMessage);
        throw std::logic_error("label table overflow did not end the run");
    }
    return --next_internal_;
}

// Internal labels are named by absolute value plus base: -3 with the base at 0 is LL3. The
// epilogue and struct result labels take the function number instead, so the bases do not affect
// them.
std::string Labels::name(int n) const {
    char buffer[48];
    if (n >= 0) {
        std::snprintf(buffer, sizeof buffer, "L%ld", n + positive_base_);
    } else if (n == kEpilogueLabel) {
        std::snprintf(buffer, sizeof buffer, "EPI0_%d", function_);
    } else if (n == kStructResultLabel) {
        std::snprintf(buffer, sizeof buffer, "EPI1_%d", function_);
    } else {
        std::snprintf(buffer, sizeof buffer, "LL%lld",
                      -static_cast<long long>(n) + negative_base_);
    }
    return buffer;
}

// With 5 merged into 7 and 7 into 9, the answer for 5 is 9. An alias of 0 means none and ends the
// chain. The look-ups may grow the table, so references taken before the call may no longer hold.
int Labels::resolve_alias(int n) {
    // A cycle back to n stops the walk; the step bound stops any other cycle.
    int current = n;
    for (std::size_t steps = 0; steps < 2 * kTableLimit; ++steps) {
        const int next = get(current).alias;
        if (next == 0 || next == n) break;
        current = next;
    }
    return current;
}

void Labels::update_range(int n) {
    if (n > largest_) largest_ = n;
    if (n < smallest_) smallest_ = n;
    if (n < 0 && -n > largest_negative_) largest_negative_ = -n;
}

void Labels::state_unknown() {
    TrackedState& t = client_.tracked();
    t.sign = kUnknown;
    t.arp = kUnknown;
    t.ar2 = 0;
    client_.forget_contents();
}

// The tag line goes out first, then aliases are settled, then the tracked state is brought to what
// holds on the paths that meet here, and last the label becomes the one whose definition state is
// recorded. The order matters because the middle steps still need the previous last_defined_ and
// suppress_.
void Labels::define_label(int n) {
    ++flow_mark_;
    open_jumps_.erase(n);
    client_.write_tagged(format_line("L\t%d\n", n));
    LabelEntry& e = get(n);
    const bool is_case = case_in_hand_ || (e.flags & kCaseLabel) != 0;
    if (is_case) {
        e.flags |= kCaseLabel;
    } else if ((e.flags & (kJumpedTo | kUserLabel)) == 0) {
        // The label was reached by falling in before a jump to it was written, as a loop head is.
        // Jumps still to come may carry another state, so nothing can be assumed after it.
        e.flags |= kDefinedBeforeJump;
    }

    // A label defined just before with no code in between is merged into
    // this one when this one is reached from elsewhere.
    // The jumps already made to the merged label reach this one when they
    // are written, so a case label that nothing jumped to yet is jumped to
    // all the same: the post-pass must not take it for a label without
    // references (code after it dead, ARP changes moved above it).
    if (last_defined_ != 0 && last_defined_ != n && (e.references > 0 || is_case)) {
        // last_defined_ is zero once code or a jump has been written, so both labels stand at the
        // same address here. Both entries have been looked up before, so these references do not
        // move.
        LabelEntry& before = get(last_defined_);
        before.alias = n;
        const bool jumped = (before.flags & kJumpedTo) != 0;
        if (jumped) get(n).flags |= kJumpedTo;
    }

    TrackedState& t = client_.tracked();
    LabelEntry& me = get(n);
    if (is_case || (me.flags & kUserLabel) != 0) {
        state_unknown();
    } else if ((me.flags & kDefinedBeforeJump) != 0) {
        // The label just before stands at the same place. If it too had no earlier jump, it is
        // merged; otherwise the state its jumps recorded is taken over, and counting this label as
        // jumped to makes later jumps compare against that state.
        if (last_defined_ != 0 && last_defined_ != n) {
            LabelEntry& before = get(last_defined_);
            if ((before.flags & kDefinedBeforeJump) != 0) {
                before.alias = n;
            } else {
                me.jump_sign = before.jump_sign;
                me.jump_arp = before.jump_arp;
                me.jump_ar2 = before.jump_ar2;
                me.flags |= kJumpedTo;
            }
        }
        if (n != kEpilogueLabel) state_unknown();
    } else if ((me.flags & kJumpedTo) != 0) {
        // After an unconditional jump nothing falls in here, so the state carried by the jumps is
        // taken alone. Otherwise the state of the code falling in is merged with it: ARP 3 at the
        // jumps and 1 here leaves ARP unknown on both sides.
        if (suppress_) {
            t.sign = me.jump_sign == kConflicting ? kUnknown : me.jump_sign;
            t.arp = me.jump_arp == kConflicting ? kUnknown : me.jump_arp;
            t.ar2 = me.jump_ar2;
            client_.restore_contents(me.snapshot);
        } else {
            merge_item(me.jump_sign, t.sign, kUnknown);
            merge_item(me.jump_arp, t.arp, kUnknown);
            merge_item(me.jump_ar2, t.ar2, 0);
            client_.merge_contents(me.snapshot);
        }
    }

    // Later jumps to a defined label do not use the contents, so the snapshot can go.
    me.snapshot.reset();
    if (recording_ != 0) get(recording_).pending.reset();
    LabelEntry& fin = get(n);
    // From here note_arp, note_ar2 and note_sign fill in this label's definition state, until a
    // jump or another label ends the recording.
    recording_ = n;
    last_defined_ = n;
    suppress_ = false;
    case_in_hand_ = false;
    fin.flags |= kDefined;
    update_range(n);
}

// Brings AR2 and ARP, before a jump back, to what the code after the label first sets up, so that
// the post-pass can find both sides in agreement. The fields are copied first because the client's
// emitters come back into this table.
void Labels::repoint_to_definition(int n, int reg, bool force) {
    LabelEntry& e = get(n);
    const int def_ar2 = e.def_ar2;
    const int jump_ar2 = e.jump_ar2;
    const int def_arp = e.def_arp;
    TrackedState& t = client_.tracked();
    if (def_ar2 != 0 && t.ar2 != 0 && def_ar2 != t.ar2) {
        const int distance = def_ar2 > t.ar2 ? def_ar2 - t.ar2 : t.ar2 - def_ar2;
        // With no AR2 target recorded at earlier jumps, a difference up to 510 is closed. If the
        // jumps already agree with the definition, only a difference of 1 is: from 11 to 12, but
        // not from 10 to 12.
        if (distance < 511 && (jump_ar2 == 0 || (jump_ar2 == def_ar2 && distance == 1))) {
            client_.point_ar2(def_ar2);
        }
    }
    // ARP is read again here because pointing AR2 may have changed it. A jump that tests no
    // register leaves ARP alone unless forced.
    if (def_arp >= 0 && def_arp != client_.tracked().arp && (reg >= 0 || force)) {
        client_.set_arp(def_arp);
    }
}

void Labels::jump(int condition, int n, int reg) {
    ++flow_mark_;
    // A table entry shares the alias and state handling below, but it is not a point where control
    // leaves, so it keeps the last label and the recording.
    const bool table_entry = condition == cond::kTableEntry;
    if (table_entry || (get(n).flags & kDefined) != 0)
        ++backward_;
    else
        open_jumps_[n] = ++opened_;
    // The emitters called here write lines of their own, so this has to come before the jump line
    // itself.
    if (!table_entry && (get(n).flags & kDefinedBeforeJump) != 0) {
        repoint_to_definition(n, reg, false);
    }

    // A label followed directly by an unconditional jump is merged into the
    // jump's target, unless that would close a cycle.
    if (condition == cond::kAlways && last_defined_ != 0 && last_defined_ != n) {
        // If label 7 is already merged into 5, then "5: jump 7" must not merge 5 into 7 as well,
        // or the chain would run in a circle.
        if (resolve_alias(n) != last_defined_) {
            get(last_defined_).alias = n;
        }
    }

    // From here on `n` is the last label of its chain, so the written number, the recorded state
    // and the reference count belong to the same entry.
    n = resolve_alias(n);

    if (table_entry) {
        client_.write_tagged(format_line("S\t%d\n", n));
    } else {
        // The jump tests the register ARP selects, so the register must be selected before the
        // line is written.
        if (reg >= 0) client_.set_arp(reg);
        const LabelEntry& e = get(n);
        TrackedState& t = client_.tracked();
        // The code at the label begins by selecting another register, so the jump line carries
        // that change. A BANZDEC jump (151) to label 4 whose code first selects AR3 is written as
        // H3, 151, 4.
        if ((e.flags & kDefinedBeforeJump) != 0 && e.def_arp >= 0 && e.def_arp != t.arp &&
            reg >= 0) {
            const int arp = e.def_arp;
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "H%d\t%d\t%d\n", arp, condition, n);
            client_.write_tagged(buffer);
            client_.tracked().arp = arp;
        } else {
            client_.write_tagged(format_line("J\t%d\t%d\n", condition, n));
        }
        if (recording_ != 0 && recording_ != n) get(recording_).pending.reset();
        last_defined_ = 0;
        // Later changes of ARP or AR2 are not on the straight way from the label to its first
        // jump, so they do not count as its definition state.
        recording_ = 0;
    }

    // The state the jump carries to its label. (The entry is looked up once
    // for all of this: an entry without flags is reinitialised by `get`.)
    LabelEntry& e = get(n);
    TrackedState& t = client_.tracked();
    if ((e.flags & (kUserLabel | kCaseLabel)) != 0) {
        // nothing recorded
    } else if ((e.flags & kDefinedBeforeJump) != 0) {
        // For a jump back, kConflicting stays once set, because the tracked state does not hold
        // that value. The tracked state itself is left as it is; a forward jump, below, lowers
        // both sides instead.
        if ((e.flags & kJumpedTo) != 0) {
            if (e.jump_sign != t.sign) e.jump_sign = kConflicting;
            if (e.jump_arp != t.arp) e.jump_arp = kConflicting;
            if (e.jump_ar2 != t.ar2) e.jump_ar2 = 0;
        } else {
            e.jump_sign = t.sign;
            e.jump_arp = t.arp;
            e.jump_ar2 = t.ar2;
        }
    } else if ((e.flags & kDefined) == 0) {
        if ((e.flags & kJumpedTo) != 0) {
            merge_item(e.jump_sign, t.sign, kUnknown);
            merge_item(e.jump_arp, t.arp, kUnknown);
            merge_item(e.jump_ar2, t.ar2, 0);
            client_.merge_contents(e.snapshot);
        } else {
            e.jump_sign = t.sign;
            e.jump_arp = t.arp;
            e.jump_ar2 = t.ar2;
            // The first forward jump sets the recorded contents; later ones merge into this
            // snapshot.
            e.snapshot = client_.capture_contents();
        }
    }
    e.references += 1;
    e.flags |= kJumpedTo;
    update_range(n);

    // This must follow the recording above: forgetting the state earlier would hand the label
    // unknown values.
    if (condition == cond::kAlways) {
        suppress_ = true;
        state_unknown();
    }
}

// The switch may arrive here with any state, so the recorded one is made conflicting, which the
// post-pass reads as unknown. A label that was jumped to before its definition is left unchanged.
void Labels::mark_case_label(int n) {
    LabelEntry& e = get(n);
    if ((e.flags & kDefinedBeforeJump) != 0) {
        e.flags = (e.flags & ~kDefinedBeforeJump) | kCaseLabel;
        e.jump_sign = kConflicting;
        e.jump_arp = kConflicting;
        e.jump_ar2 = 0;
    }
}

// A jump to a label already open at the mark gives that label a higher count, and defining such a
// label lowers the size; both make the answer false. A jump to a fresh label 7 followed by the
// definition of 7 leaves the answer true.
bool Labels::joined_since(const JumpMark& mark) const {
    if (backward_ != mark.backward || open_jumps_.size() != mark.open) return false;
    for (const auto& [label, opened] : open_jumps_)
        if (opened > mark.opened) return false;
    return true;
}

void Labels::mark_user_label(int n) {
    get(n).flags |= kUserLabel;
}

void Labels::set_pending(int n, PendingValue value) {
    get(n).pending = value;
}

// The head of the block has no number of its own: the 'B' line and the entry of the end label
// stand for it. The entry is marked as defined before its jump, so it is handled like a loop head.
void Labels::begin_repeat_block(int end_label) {
    ++flow_mark_;
    ++backward_;
    client_.write_tagged(format_line("B\t%d\n", end_label));
    state_unknown();
    suppress_ = false;
    last_defined_ = 0;  // the repeat instruction is code
    LabelEntry& e = get(end_label);
    e.flags |= kDefined | kDefinedBeforeJump;
    if (recording_ != 0 && recording_ != end_label) get(recording_).pending.reset();
    recording_ = end_label;
    update_range(end_label);
}

// AR2 and ARP are first brought back to what the block's start expects. The state is then stored,
// not merged, since it is the state at the one point where the block repeats.
void Labels::end_repeat_block(int end_label) {
    ++flow_mark_;
    ++backward_;
    repoint_to_definition(end_label, -1, true);
    client_.write_tagged(format_line("b\t%d\n", end_label));
    LabelEntry& e = get(end_label);
    const TrackedState& t = client_.tracked();
    e.jump_sign = t.sign;
    e.jump_arp = t.arp;
    e.jump_ar2 = t.ar2;
    // The repetition is a jump back that has no 'J' line. Without this count the post-pass would
    // take the end label for one that nothing reaches.
    e.references += 1;
    e.flags |= kJumpedTo;
    update_range(end_label);
}

// Just the first change after the label counts; later ones say nothing about the state the code at
// the label wants. The two functions below work in the same way.
void Labels::note_arp(int reg) {
    if (recording_ == 0) return;
    LabelEntry& e = get(recording_);
    if (e.def_arp < 0) e.def_arp = reg;
}

void Labels::note_ar2(int offset) {
    if (recording_ == 0) return;
    LabelEntry& e = get(recording_);
    if (e.def_ar2 == 0) e.def_ar2 = offset;
}

void Labels::note_sign(int mode) {
    if (recording_ == 0) return;
    LabelEntry& e = get(recording_);
    if (e.def_sign < 0) e.def_sign = mode;
}

}  // namespace kv::codegen
