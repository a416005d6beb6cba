// The translation engine (see xlate.hpp): the table walk, the operand
// pre-steps, the move actions and the final emitters.
#include "codegen/xlate.hpp"

#include <cstdarg>
#include <cstdio>

#include "codegen/operator_table.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen::xlate {

using namespace icode;

namespace {

// Also limits the rounds of normalize_both, so operands that keep being rewritten cannot loop
// forever.
constexpr int kMaxSteps = 64;  // moves of one translation before it is called an error

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off, because vsnprintf writes at most the buffer's size
// including the final zero. The attribute on the declaration lets the compiler check arguments
// against the format.
std::string fmt(const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// Bits above the basic type's mask describe a derived type, so any such bit makes the value
// greater than the mask.
bool is_pointer(std::uint32_t t) { return t > kBasicMask; }
// Depends on the numbering of the basic types: everything from T_SCHAR to T_LONG must be signed.
bool is_signed(std::uint32_t t) { return !is_pointer(t) && basic_type(t) >= T_SCHAR && basic_type(t) <= T_LONG; }
bool is_signed_or_enum(std::uint32_t t) { return is_signed(t) || (!is_pointer(t) && basic_type(t) == T_ENUM); }
// There is no upper limit, so every basic type numbered from T_UCHAR upwards passes, not only the
// integer ones.
bool is_unsigned_basic(std::uint32_t t) { return !is_pointer(t) && basic_type(t) >= T_UCHAR; }
bool is_memory(const GenNode* n) { return n && operand_state(n->op) == S_MEM; }
// Two words: a long or a floating value.
bool is_two_words(std::uint32_t t) {
    // A pointer takes one word even when it points to a long, so it is excluded before the basic
    // type is looked at.
    if (is_pointer(t)) return false;
    int b = basic_type(t);
    return b == T_LONG || b == T_ULONG || b == T_FLOAT || b == T_DOUBLE;
}
bool is_frame_class(int cls) { return cls == C_AUTO || cls == C_ARG || cls == C_VARARG; }

// For operands that should already be usable as table indexes; an op without a state is reported
// here, whereas operand_state just returns -1.
State state(const GenNode* n, XlateMachine& m) {
    int s = operand_state(n->op);
    if (s < 0) m.unexpected_op(n->op);
    return static_cast<State>(s);
}

// The class must follow the op, since later decisions read it. Several ops share one state, so the
// original is not preserved: an ARINC node set to S_AR becomes ARX.
void set_state(GenNode* n, State s) {
    n->op = state_op(s);
    n->op_class = operator_row(n->op).op_class;
}

// The operand of `node` in one of the states.
GenNode* operand_in(GenNode* node, unsigned states) {
    // The left operand wins if both are in a wanted state. Negative states are rejected first
    // because they cannot be turned into a bit.
    if (node->left && operand_state(node->left->op) >= 0 && (states & bit(State(operand_state(node->left->op)))))
        return node->left;
    if (node->right && operand_state(node->right->op) >= 0 &&
        (states & bit(State(operand_state(node->right->op)))))
        return node->right;
    return nullptr;
}

// While translate_unary runs, both children are the same node and this returns x itself. Callers
// that need a real partner therefore also test for other != x.
GenNode* other_operand(GenNode* node, const GenNode* x) { return node->left == x ? node->right : node->left; }

bool is_test_parent(const GenNode* p) {
    return p && (p->op_class == -8 || p->op_class == -7 || p->op == EXCLAIM);
}

}  // namespace

// Maps many ops to the few states that index the tables. -1 marks an operand the tables cannot
// take, such as VARADDR, STKVAL or ACCB, which normalize_operand has to rewrite first.
int operand_state(int op) {
    switch (op) {
        case op::ACC: return S_ACC;
        case op::ACCL: return S_ACCL;
        case op::ACCH: return S_ACCH;
        case op::ARX: case op::ARINC: return S_AR;
        case op::PREG: return S_PREG;
        case op::TREG: return S_TREG;
        case op::TMP: return S_TMP;
        case op::TOP: return S_TOP;
        case op::VARDATA: case op::ARIND: case op::UMULTINC: return S_MEM;
        case ICON: return S_CON;
        default: return -1;
    }
}

// The entries must stay in the order of the State values. Where a state covers several ops one
// stands for all: S_AR gives ARX and S_MEM gives VARDATA.
int state_op(State s) {
    static constexpr int kOps[kStateCount] = {op::ACC, op::ACCL, op::ACCH, op::ARX, op::PREG,
                                              op::TREG, op::TMP, op::TOP, op::VARDATA, ICON};
    return kOps[s];
}

// Suggests which operand to load first. It answers only for operators whose operands may change
// places; null means no preference, and the caller applies its own default.
GenNode* Engine::choose_first_operand(GenNode* node) {
    switch (node->op) {
        case PLUS: case MULT: case ANDB: case ORB: case XORB: break;
        default: return nullptr;
    }
    GenNode* l = node->left;
    GenNode* r = node->right;
    if (!l || !r) return nullptr;
    bool skip_to_3 = false;
    // While AR2 is not known, frame variables are treated apart. A left variable outside the frame
    // wins over a right operand that is not in memory, two frame variables give the right one, and
    // a left one outside the frame beside any memory operand is decided by cost.
    if (!m_.ar2_known() && l->op == op::VARDATA) {
        bool frame = l->symbol && is_frame_class(l->symbol->storage_class);
        if (!frame) {
            if (!is_memory(r)) return l;
            skip_to_3 = true;
        } else if (r->op == op::VARDATA && r->symbol && is_frame_class(r->symbol->storage_class)) {
            return r;
        }
    }
    // With one operand in memory, that one is loaded and the other stays where it is. With both or
    // neither in memory the cheaper is taken, and equal costs give the right one.
    if (!skip_to_3 && is_memory(l) && !is_memory(r)) return l;
    if (is_memory(r) && !is_memory(l)) return r;
    return m_.operand_cost(l) < m_.operand_cost(r) ? l : r;
}

// Makes at most one rewrite per call and returns true if it did, so that normalize_both looks
// again at the new form. Taking a value from the accumulator or adding an offset does not count
// and lets the checks go on.
bool Engine::normalize_operand(GenNode* x) {
    if (!x) return false;
    GenNode* p = x->parent;
    auto left_of = [&](int op) { return p && p->op == op && p->left == x; };
    auto right_of = [&](int op) { return p && p->op == op && p->right == x; };
    // A spilled register operand is marked by adding kSpillStep to its op. It must be reloaded
    // first, since no later test recognises the shifted number.
    if (x->op == op::ARIND + op::kSpillStep || x->op == op::ARX + op::kSpillStep) {
        m_.reload_spilled(x);
        return true;
    }
    // Reuse of the accumulator is not tried where the operand is needed in memory or in another
    // form: with a shift attached, as a factor, as a shift count, or as the destination of an
    // assignment.
    if (x->op == op::VARDATA && !(x->flags & kShiftFlag) && !(p && p->op == MULT) && !right_of(SLL) &&
        !right_of(SRL) && !left_of(ASG)) {
        m_.acc_holds(x);
    }
    switch (x->op) {
        case op::STKVAL:
            m_.adjust_stack(-1);
            set_state(x, S_TOP);
            return true;
        case op::VARADDR:
            m_.load_varaddr(x);
            return true;
        case op::ACCB:
            // The accumulator's own value is saved before the buffer's
            // comes back into it.
            m_.free_acc(x);
            m_.write("\tLACB\n");
            m_.accb_used();
            set_state(x, S_ACC);
            m_.set_acc_owner(x);
            // LACB replaced the accumulator's contents, so facts about the earlier value must not
            // survive.
            m_.forget_acc();
            return true;
        case op::BRCRNODE:
            // On the left of an assignment this node is the place to write to, so its value is not
            // read.
            if (left_of(ASG)) break;
            m_.free_acc(x);
            m_.write("\tLAMM\tBRCR\n");
            set_state(x, S_ACC);
            m_.set_acc_owner(x);
            m_.forget_acc();
            return true;
        default:
            break;
    }
    int s = operand_state(x->op);
    bool in_reg = s == S_ACC || s == S_ACCL || s == S_ACCH || s == S_AR;
    // An offset still waiting is added now unless the parent is a sum or difference, which can
    // merge it with its own constant: a waiting 3 plus the constant 4 becomes a single addition of
    // 7.
    if (in_reg && !(p && (p->op == PLUS || p->op == MINUS))) m_.add_offset(x);
    // A register that holds a variable must not be changed by an operator that works on its
    // operand. Adding or subtracting a constant is exempt, because emitter 2 asks for a private
    // register itself.
    if (s == S_AR && x->ar >= 0 && m_.ar_holds_variable(x->ar) && p &&
        (p->op_class == -2 || (p->op_class == -1 && p->op != ASG))) {
        GenNode* other = other_operand(p, x);
        bool plus_minus = p->op == PLUS || p->op == MINUS;
        if (!(plus_minus && other && other->op == ICON)) {
            // Copied out (actions 4 and 5 on this operand) so that the
            // variable is not clobbered.
            int scratch = other && other->op == op::TMP ? 1 : 0;
            // The order matters: the offset goes in before the register is stored, and the
            // register is released only after the store that reads it. The second scratch word is
            // used when the other operand already occupies the first.
            m_.add_offset(x);
            m_.select_arp(scratch);
            m_.write(fmt("W%d\tSAR\tAR%d,*\n", x->ar, x->ar));
            m_.after_indirect_use(x);
            m_.release_ar(x->ar);
            set_state(x, scratch ? S_TOP : S_TMP);
            return true;
        }
    }
    // A field narrower than a word has to be extracted into the accumulator, except where it is
    // the left side of an assigning operator and so the place to store.
    if ((x->op == op::VARDATA || x->op == op::ARIND || x->op == op::UMULTINC) && x->size_bits > 0 &&
        x->size_bits < 16 && !(p && p->op_class == -1 && p->left == x)) {
        GenNode* owner = m_.acc_owner();
        if (owner && owner != x) {
            // If the accumulator holds the other operand of this same node, it is moved by the
            // normal action, so that its state follows and the table walk finds it in its scratch
            // word.
            if (p && other_operand(p, x) == owner) run_action(tr_acc_top, p);
            // A long or floating value waiting in ACC is saved whole: the
            // stack's single word would lose its upper half.
            else if (is_two_words(owner->type)) m_.free_acc(x);
            else m_.push_value(owner);
        }
        m_.set_acc_owner(x);
        m_.load_bitfield(x);
        // The field is now an ordinary word in the accumulator. Its position and width are reset
        // so that later steps do not treat it as a field again.
        x->offset = 0;
        x->bit_offset = 0;
        x->size_bits = 16;
        return true;
    }
    return false;
}

// When one operand sits in ACCB, the other is brought into the accumulator and one instruction
// combines them, with no scratch word. A false result means the node was not touched and the
// tables must handle it.
bool Engine::accb_shortcut(GenNode* node, bool free_operands) {
    if (!m_.is_target_70()) return false;
    switch (node->op) {
        case PLUS: case MINUS: case ANDB: case ORB: case XORB: break;
        default: return false;
    }
    GenNode* l = node->left;
    GenNode* r = node->right;
    if (!l || !r) return false;
    bool accb_left = l->op == op::ACCB;
    if (!accb_left && r->op != op::ACCB) return false;
    GenNode* other = accb_left ? r : l;
    // Side 2 is the right operand, so this always loads the one that is not in ACCB.
    translate_unary(node, to_acc, accb_left ? 2 : 1);
    other = accb_left ? node->right : node->left;
    const char* mnemonic = "ADDB";
    switch (node->op) {
        case MINUS:
            // SBB computes the accumulator minus ACCB, the wrong way round when ACCB is the left
            // operand. Negating and adding gives the same difference: with 10 in ACCB and 3 in the
            // accumulator, NEG gives -3 and ADDB gives 7.
            if (accb_left) m_.write("\tNEG\n");
            mnemonic = accb_left ? "ADDB" : "SBB";
            break;
        case ANDB: mnemonic = "ANDB"; break;
        case ORB: mnemonic = "ORB"; break;
        case XORB: mnemonic = "XORB"; break;
        default: break;
    }
    m_.write(fmt("\t%s\n", mnemonic));
    m_.accb_used();
    m_.set_acc_owner(node);
    m_.forget_acc();
    // A sum or difference may leave the 16-bit range: its upper half is
    // no longer sure to be the extension of its low word.
    bool sum = node->op == PLUS || node->op == MINUS;
    node->op = other->op;
    // For example 32767 + 1 gives 32768, whose upper half is zero although bit 15 is set, so a
    // signed reader must not take it as already extended.
    if (sum && node->op == op::ACCL) node->op = op::ACC;
    node->op_class = other->op_class;
    node->offset = other->offset;
    if (free_operands) {
        m_.release_operand(node->left);
        m_.release_operand(node->right);
    }
    return true;
}

// The right operand is looked at only in rounds where the left needs nothing. The result tells
// whether anything changed; *handled is set when the ACCB form finished the whole node, and then
// the table walk must not go on.
bool Engine::normalize_both(GenNode* node, bool* handled, bool free_operands) {
    bool any = false;
    for (int round = 0; round < kMaxSteps; ++round) {
        bool changed = normalize_operand(node->left);
        if (!changed) changed = normalize_operand(node->right);
        if (!changed) break;
        any = true;
        if (accb_shortcut(node, free_operands)) {
            *handled = true;
            return true;
        }
    }
    return any;
}

// Undoes the extension tracking that signed loads pushed during this translation. Every increment
// of pushes_ has one matching push, so the count brings the stack back to its earlier level.
void Engine::end_translation() {
    for (; pushes_ > 0; --pushes_) m_.pop_extension_tracking();
}

// Walks a table indexed by the states of both operands. A positive entry is a move that changes a
// state, after which the table is read again; a negative entry picks the final emitter; zero means
// the combination has no translation.
void Engine::translate_binary(GenNode* node, const Table& table, Group group, bool free_operands) {
    if (!node->left || !node->right) {
        m_.compiler_error("translation error");
        return;
    }
    // Translations can nest, since the ACCB form calls translate_unary. Each starts its own count
    // and restores the outer one, so it pops only what it pushed itself.
    int outer_pushes = pushes_;
    pushes_ = 0;
    bool outer_comparing = comparing_;
    // Read by the emitter that combines the accumulator with P, which treats comparisons
    // differently.
    comparing_ = &table == &xlate_cmpx;
    if (accb_shortcut(node, free_operands)) {
        end_translation();
        pushes_ = outer_pushes;
        comparing_ = outer_comparing;
        return;
    }
    bool handled = false;
    normalize_both(node, &handled, free_operands);
    for (int step = 0; !handled; ++step) {
        // Both states are read afresh in each step because the last action may have moved an
        // operand or swapped the two.
        int e = table[state(node->left, m_)][state(node->right, m_)];
        if (m_.tracing()) m_.trace(e, node);
        if (e == 0 || step >= kMaxSteps) {
            m_.compiler_error("translation error");
            break;
        }
        m_.code_after_label();
        if (e > 0) {
            // A zero result ends the walk without an emitter: either an error was reported or the
            // constants were folded and nothing is left to emit.
            if (!run_action(e, node)) break;
            normalize_both(node, &handled, free_operands);
            continue;
        }
        // Negative entries count from the group's base: -1 is its first emitter and -4 its fourth.
        run_emitter(group - e - 1, node);
        if (free_operands) {
            m_.release_operand(node->left);
            m_.release_operand(node->right);
        }
        break;
    }
    end_translation();
    pushes_ = outer_pushes;
    comparing_ = outer_comparing;
}

// Moves one operand until the vector gives a negative entry, which here means only that it has
// arrived; no emitter runs. The node keeps its own op and gets its other operand back at the end.
void Engine::translate_unary(GenNode* node, const Vector& vector, int side) {
    GenNode* x = side == 1 ? node->left : node->right;
    if (!x) return;
    GenNode* saved_left = node->left;
    GenNode* saved_right = node->right;
    // Both children point to the same operand, so the actions written for two operands find it on
    // whichever side they look.
    node->left = node->right = x;
    int outer_pushes = pushes_;
    pushes_ = 0;
    normalize_operand(x);
    for (int step = 0;; ++step) {
        // Read again from the node, because the actions work on its children and not on this local
        // pointer.
        x = node->left;
        int e = vector[state(x, m_)];
        if (m_.tracing()) m_.trace(e, node);
        if (e < 0) break;
        if (step >= kMaxSteps) {
            m_.compiler_error("translation error");
            break;
        }
        m_.code_after_label();
        if (!run_action(e, node)) break;
    }
    x = node->left;
    // Only the translated side gets the result; the other gets its saved operand, which the walk
    // never touched.
    if (side == 1) {
        node->left = x;
        node->right = saved_right;
    } else {
        node->left = saved_left;
        node->right = x;
    }
    end_translation();
    pushes_ = outer_pushes;
}

// ---- move actions ----
int Engine::run_action(int action, GenNode* node) {
    // Returns 1 when an operand has moved and the table should be read again, and 0 when the walk
    // must stop. Leaving the switch by break means the expected operand was not found, and ends in
    // the error at the bottom.
    GenNode* l = node->left;
    GenNode* r = node->right;
    const bool high = m_.product_high();
    auto scratch_line = [&](GenNode* x, int reg) {
        m_.select_arp(reg);
        // An ACCH value lies 15 bits up, so it is stored from the upper half after one more shift:
        // 5 is held as 163840, doubled to 327680, and its upper word is 5 again.
        m_.write(x->op == op::ACCH ? "U\tSACH\t* ,1\n" : "U\tSACL\t* \n");
    };
    switch (action) {
        case tr_error:
            m_.compiler_error("translation error");
            return 0;
        case tr_p_acc: {
            GenNode* x = operand_in(node, bit(S_PREG));
            if (!x) break;
            // A low product goes straight to the accumulator. A high product is first stored in a
            // scratch word and loaded from there, using the second word when the other operand is
            // in the first.
            if (!high) {
                // PAC overwrites the accumulator, so a value waiting there has to be saved first.
                m_.free_acc(x);
                m_.write("\tPAC\n");
                m_.forget_acc();
                // The whole product: its high word is the extension of the
                // 16-bit result only when the product fits in 16 bits.
                set_state(x, S_ACC);
                m_.set_acc_owner(x);
                return 1;
            }
            GenNode* other = other_operand(node, x);
            if (other && other != x && other->op == op::TMP) {
                run_action(tr_p_top, node);
                return run_action(tr_top_acc, node);
            }
            run_action(tr_p_tmp, node);
            return run_action(tr_tmp_acc, node);
        }
        case tr_p_tmp: case tr_p_top: {
            GenNode* x = operand_in(node, bit(S_PREG));
            if (!x) break;
            m_.select_arp(action == tr_p_tmp ? 0 : 1);
            m_.write(fmt("U\tSP%c\t* \n", high ? 'H' : 'L'));
            // The upper word alone is now the value, so the type shrinks to one word of the same
            // signedness and later loads extend it correctly.
            if (action == tr_p_tmp && high) x->type = is_signed_or_enum(x->type) ? T_INT : T_UINT;
            set_state(x, action == tr_p_tmp ? S_TMP : S_TOP);
            return 1;
        }
        case tr_ar_tmp: case tr_ar_top: {
            // In an assignment the left side may be a register variable, which is also in state
            // S_AR but is the destination. The right side is therefore tried first.
            GenNode* x = (node->op == ASG && r && operand_state(r->op) == S_AR) ? r : operand_in(node, bit(S_AR));
            if (!x) break;
            // SAR stores the plain register, so an offset that was only noted has to be added
            // before, or the scratch word would miss it.
            m_.add_offset(x);
            m_.select_arp(action == tr_ar_tmp ? 0 : 1);
            m_.write(fmt("W%d\tSAR\tAR%d,*\n", x->ar, x->ar));
            m_.after_indirect_use(x);
            m_.release_ar(x->ar);
            set_state(x, action == tr_ar_tmp ? S_TMP : S_TOP);
            return 1;
        }
        case tr_acc_accl: {
            GenNode* x = operand_in(node, bit(S_ACC) | bit(S_ACCH));
            if (!x) break;
            // A pointer result uses only the low word, so a change of label is enough and no
            // instruction is needed.
            if (x->op == op::ACC && is_pointer(node->type)) {
                set_state(x, S_ACCL);
                return 1;
            }
            // Clearing the upper half is the extension of an unsigned word: 12345h becomes 2345h.
            if (x->op == op::ACC && is_unsigned_basic(x->type)) {
                m_.write("\tANDK\t0FFFFh\n");
                m_.forget_acc();
                set_state(x, S_ACCL);
                return 1;
            }
            GenNode* other = other_operand(node, x);
            // Prefers the scratch word that ARP already selects, which saves a switch, unless the
            // other operand lives there. With ARP at 1 and the other operand in TOP, word 0 is
            // used.
            int reg = m_.arp() == 1 ? 1 : 0;
            int taken = (other && other != x) ? (other->op == op::TOP ? 1 : other->op == op::TMP ? 0 : -1) : -1;
            if (reg == taken) reg = 1 - reg;
            scratch_line(x, reg);
            // Read back extended by the value's type, whatever the mode was.
            m_.set_sxm(is_signed_or_enum(x->type));
            m_.write("U\tLAC\t* \n");
            m_.forget_acc();
            set_state(x, S_ACCL);
            m_.set_acc_owner(x);
            return 1;
        }
        case tr_acc_tmp: case tr_acc_top: {
            GenNode* x = operand_in(node, kAccStates);
            if (!x) break;
            m_.add_offset(x);
            scratch_line(x, action == tr_acc_tmp ? 0 : 1);
            // The value now lives in memory, so the accumulator is given up; it stays claimed if
            // another node owns it.
            if (m_.acc_owner() == x) m_.set_acc_owner(nullptr);
            set_state(x, action == tr_acc_tmp ? S_TMP : S_TOP);
            return 1;
        }
        case tr_var_acc: {
            // Picks the memory operand to load: the suggested one, then the source of an
            // assignment, then the left, then the right. Taking the source before the left
            // matters, since an assignment's left side is where the result goes.
            GenNode* x = choose_first_operand(node);
            if (!is_memory(x)) x = nullptr;
            if (!x && node->op == ASG && is_memory(r)) x = r;
            if (!x) x = is_memory(l) ? l : r;
            if (!is_memory(x)) break;
            if (m_.acc_owner() != x) m_.free_acc(x);
            if (!is_pointer(x->type) && basic_type(x->type) == T_DOUBLE) {
                m_.push_value(x);
                return 1;
            }
            // The same treatment as in normalize_operand, needed here for fields that reach this
            // action without passing through it.
            if (x->size_bits > 0 && x->size_bits < 16) {
                m_.set_acc_owner(x);
                m_.load_bitfield(x);
                x->offset = 0;
                x->bit_offset = 0;
                x->size_bits = 16;
                return 1;
            }
            if (is_signed(x->type)) {
                // The count is raised together with the push so that end_translation can take it
                // back.
                m_.push_extension_tracking(true);
                ++pushes_;
            }
            // ZALS clears the upper half whatever the sign mode, while LAC extends by the current
            // mode; the mode is therefore settled before the instruction is chosen.
            bool zals = m_.set_sign_mode(x, true) == 1;
            std::string line = fmt("\t%s\t%s", zals ? "ZALS" : "LAC", m_.operand_text(x).c_str());
            bool shifted = (x->flags & kShiftFlag) != 0;
            if (shifted) line += fmt(",%d", x->su_need);
            line += "\n";
            m_.write(line);
            m_.forget_acc();
            // After LAC x,3 the accumulator holds eight times x and not x, so a shifted load is
            // not recorded. Recording also has to come before the lines below, while x still
            // describes the memory word.
            if (!shifted) m_.record_acc(x);
            m_.after_indirect_use(x);
            x->offset = 0;
            // The result counts as ACCL only if its upper half really extends the low word by the
            // operand's type: always after ZALS, otherwise when the sign mode agrees with the
            // type's signedness.
            set_state(x, zals || is_signed(x->type) == m_.sxm() ? S_ACCL : S_ACC);
            m_.set_acc_owner(x);
            return 1;
        }
        case tr_var_ar: case tr_var_t: {
            GenNode* x = choose_first_operand(node);
            if (!is_memory(x)) x = nullptr;
            if (!x) {
                // Without a suggestion an address register is filled from the left operand first,
                // and T from the right.
                if (action == tr_var_ar) x = is_memory(l) ? l : r;
                else x = is_memory(r) ? r : l;
            }
            if (!is_memory(x)) break;
            // LT and LAR have no shift field, so a shift attached to the operand could not be
            // expressed.
            if (x->flags & kShiftFlag)
                m_.compiler_error(action == tr_var_ar ? "unexpected left shift in tr_var_ar"
                                                      : "unexpected left shift in tr_var_t");
            if (action == tr_var_t) {
                m_.write(fmt("\tLT\t%s\n", m_.operand_text(x).c_str()));
                m_.after_indirect_use(x);
                set_state(x, S_TREG);
                x->offset = 0;
                return 1;
            }
            int held = m_.ar_holding(x);
            if (held >= 0) {
                // The register already holds the value: no load.
                set_state(x, S_AR);
                x->ar = held;
                x->offset = 0;
                return 1;
            }
            int reg = m_.alloc_ar_loading(x);
            m_.write(fmt("%d\tLAR\tAR%d,%s\n", reg, reg, m_.operand_text(x).c_str()));
            m_.after_indirect_use(x);
            // Recorded while x still names the memory word; after set_state the node would no
            // longer say what was loaded.
            m_.record_ar(reg, x);
            set_state(x, S_AR);
            x->ar = reg;
            x->offset = 0;
            return 1;
        }
        case tr_con_acc: {
            GenNode* x = operand_in(node, bit(S_CON));
            if (!x) break;
            // If the accumulator already has this constant, nothing is emitted and it is only
            // claimed below. Otherwise any waiting value is saved before the load overwrites it.
            if (!m_.acc_holds_constant(x->value)) {
                m_.free_acc(x);
                m_.load_constant(x->value);
                m_.record_acc_constant(x->value);
            }
            set_state(x, S_ACCL);
            m_.set_acc_owner(x);
            return 1;
        }
        case tr_tmp_acc: case tr_top_acc: {
            GenNode* x = operand_in(node, bit(action == tr_tmp_acc ? S_TMP : S_TOP));
            if (!x) break;
            m_.free_acc(x);
            // The operand "*" goes through the register that ARP selects, so the selection must
            // stand right before the load, after anything that may save the accumulator.
            m_.select_arp(action == tr_tmp_acc ? 0 : 1);
            m_.write(m_.set_sign_mode(x, true) == 1 ? "U\tZALS\t* \n" : "U\tLAC\t* \n");
            m_.forget_acc();
            set_state(x, S_ACCL);
            m_.set_acc_owner(x);
            return 1;
        }
        case tr_tmp_ar: case tr_top_ar: {
            GenNode* x = operand_in(node, bit(action == tr_tmp_ar ? S_TMP : S_TOP));
            if (!x) break;
            m_.select_arp(action == tr_tmp_ar ? 0 : 1);
            int reg = m_.alloc_ar();
            m_.write(fmt("u%d\tLAR\tAR%d,* \n", reg, reg));
            // The scratch word has no variable to record, so the register's old facts are dropped
            // and none takes their place.
            m_.forget_ar(reg);
            set_state(x, S_AR);
            x->ar = reg;
            x->offset = 0;
            return 1;
        }
        case tr_tmp_t: case tr_top_t: {
            State from = action == tr_tmp_t ? S_TMP : S_TOP;
            // Multiplication and shifts take T from either side; the right one is tried first, and
            // the op is checked again in case neither matches.
            GenNode* x = (r && r->op == state_op(from)) ? r : l;
            if (!x || x->op != state_op(from)) break;
            m_.select_arp(action == tr_tmp_t ? 0 : 1);
            m_.write("U\tLT\t* \n");
            set_state(x, S_TREG);
            return 1;
        }
        case tr_swap: {
            std::swap(node->left, node->right);
            // Turns a - b with b in the accumulator into -b + a. An offset still waiting changes
            // sign as well: for 10 - (4 + 3) with the 3 waiting, NEG gives -4, the offset becomes
            // -3, and adding 10 leaves 3.
            if (node->op == MINUS) {
                m_.write("\tNEG\n");
                m_.forget_acc();
                if (GenNode* owner = m_.acc_owner()) owner->offset = -owner->offset;
                node->op = PLUS;
                node->op_class = operator_row(PLUS).op_class;
            }
            return 1;
        }
        case tr_fold:
            // Folding finishes the node, so the zero result keeps the walk from choosing an
            // emitter for it.
            m_.fold_constants(node);
            return 0;
        default:
            break;
    }
    m_.compiler_error("translation error");
    return 0;
}

// ---- final emitters ----
void Engine::run_emitter(int emitter, GenNode* node) {
    // Writes the last instruction and stores the result's state in the node. The operands must
    // already be in the states that the case names, since most cases do not check them again.
    GenNode* l = node->left;
    GenNode* r = node->right;
    const bool add = node->op == PLUS;
    const char* op_name = add ? "ADD" : "SUB";
    const bool signed_comp = is_signed_or_enum(node->result_type);
    auto take_state = [&](State s) { set_state(node, s); };
    // An unsigned right operand may leave an upper half that does not extend the low word, so the
    // result is only ACC; otherwise the left operand's state carries over.
    auto type_rule = [&] { take_state(is_unsigned_basic(r->type) ? S_ACC : State(operand_state(l->op))); };
    // Makes the node the accumulator's owner and drops all facts about the old contents, which the
    // instruction just replaced.
    auto owns_acc = [&] {
        m_.set_acc_owner(node);
        m_.forget_acc();
    };
    auto logic_rule = [&] {
        // An AND directly below a test is labelled ACCL whatever its sign. In other places a
        // signed result is ACC, OR and XOR keep the left state, and an unsigned AND is ACCL.
        if (node->op == ANDB && is_test_parent(node->parent)) take_state(S_ACCL);
        else if (signed_comp) take_state(S_ACC);
        else if (node->op == ORB || node->op == XORB) take_state(State(operand_state(l->op)));
        else take_state(S_ACCL);
    };
    switch (emitter) {
        case 0: {  // ACC/ACCL op CON
            long c = r->value;
            State result = is_unsigned_basic(r->type) ? S_ACC : State(operand_state(l->op));
            if (m_.extension_tracking()) {
                if (c != 0 || l->offset != 0) {
                    // Merges the waiting offset with the constant. For (ACC + 3) - 10 the amount
                    // to subtract is 10 - 3, so SUBK 7 is written and the tracked value moves by
                    // -7.
                    long v = add ? c + l->offset : c - l->offset;
                    if (v < -32768 || v > 32767) {
                        // An unsigned constant above 32767: the exact 32-bit
                        // sum needs it unextended.
                        m_.add_constant(add ? v : -v);
                        m_.adjust_acc_value(add ? v : -v);
                    } else {
                        int printed = static_cast<int>(v);
                        // A negative constant is printed as a 16-bit word, and only with SXM set
                        // is it extended to the negative 32-bit number; without it, -5 would act
                        // as 65531.
                        if (printed < 0) m_.set_sxm(true);
                        m_.write(fmt("\t%s\t%d\n", add ? "ADDK" : "SUBK", printed));
                        m_.adjust_acc_value(add ? v : -v);
                    }
                }
            } else {
                m_.add_constant(add ? l->offset + c : l->offset - c);
                m_.forget_acc();
            }
            // The offset is part of the emitted constant now; left in place it could be added a
            // second time.
            l->offset = 0;
            take_state(result);
            m_.set_acc_owner(node);
            return;
        }
        case 1: {  // ACCH op CON
            long v = add ? l->offset + r->value : l->offset - r->value;
            // A magnitude with bit 15 set is sign-extended under SXM: the add
            // wants it positive.
            if (v != 0 && ((v < 0 ? -v : v) & 0x8000) && m_.extension_tracking()) m_.set_sxm(false);
            // The shift of 15 puts the constant where ACCH keeps its value: 5 is added as 163840.
            // A negative amount is written as the subtraction of its magnitude.
            if (v > 0) m_.write(fmt("\tADLK\t%ld,15\n", v));
            else if (v < 0) m_.write(fmt("\tSBLK\t%ld,15\n", -v));
            take_state(S_ACCH);
            node->offset = 0;
            owns_acc();
            return;
        }
        case 2: {  // AR op CON
            // No instruction is emitted: the constant only joins the waiting offset, so 2 waiting
            // plus 5 leaves 7. The register is made private first, because that offset will later
            // be added to it and must not change a variable.
            m_.make_ar_private(l);
            take_state(S_AR);
            node->ar = l->ar;
            node->offset = add ? l->offset + r->value : l->offset - r->value;
            return;
        }
        case 3: {  // ACC/ACCL op MEM
            m_.add_offset(l);
            bool shifted = (r->flags & kShiftFlag) != 0;
            // ADDS and SUBS have no shift field, so the unsigned form is not asked for when the
            // operand carries a shift.
            if (m_.set_sign_mode(r, !shifted) == 1) {
                m_.write(fmt("\t%s\t%s\n", add ? "ADDS" : "SUBS", m_.operand_text(r).c_str()));
            } else {
                std::string line = fmt("\t%s\t%s", op_name, m_.operand_text(r).c_str());
                if (shifted) line += fmt(",%d", r->su_need);
                m_.write(line + "\n");
            }
            m_.after_indirect_use(r);
            type_rule();
            owns_acc();
            return;
        }
        case 4: {  // ACCH op MEM
            // The instruction's one shift field is needed for the 15, so a shifted operand is
            // loaded by itself and the saved ACCH value is combined with it from the scratch word.
            // For a difference the swap turns the node into a sum, and the nested call reads the
            // new op.
            if (r->flags & kShiftFlag) {
                run_action(tr_acc_tmp, node);
                run_action(tr_var_acc, node);
                run_action(tr_swap, node);
                run_emitter(7, node);
                return;
            }
            m_.write(fmt("\t%s\t%s,15\n", op_name, m_.operand_text(r).c_str()));
            m_.after_indirect_use(r);
            take_state(S_ACCH);
            owns_acc();
            return;
        }
        case 5: case 7: {  // ACC/ACCL op TOP or TMP
            m_.add_offset(l);
            m_.select_arp(emitter == 5 ? 1 : 0);
            // ADDS and SUBS take the word without sign extension, so the sum's upper half may not
            // match its low word and the result is only ACC.
            if (m_.set_sign_mode(r, true) == 1) {
                m_.write(fmt("U\t%s\t* \n", add ? "ADDS" : "SUBS"));
                take_state(S_ACC);
            } else {
                m_.write(fmt("U\t%s\t* \n", op_name));
                take_state(State(operand_state(l->op)));
            }
            owns_acc();
            return;
        }
        case 6: case 8: {  // ACCH op TOP or TMP
            m_.add_offset(l);
            m_.set_sign_mode(r, false);
            m_.select_arp(emitter == 6 ? 1 : 0);
            // The word is added 15 bits up so that it lines up with the ACCH value. The left
            // operand's waiting offset was added before, so the result carries none.
            m_.write(fmt("U\t%s\t* ,15\n", op_name));
            take_state(S_ACCH);
            owns_acc();
            return;
        }
        case 9: {  // ACC/ACCL op PREG
            // P holds the whole 32-bit product, whose low word only is the
            // 16-bit value: a tracked comparison takes that word through the
            // scratch word; elsewhere the sum's upper half is no extension.
            if (m_.product_high() || (comparing_ && m_.extension_tracking())) {
                // Stores the wanted word of P and then continues as if the operand had been in the
                // first scratch word from the start.
                run_action(tr_p_tmp, node);
                run_emitter(7, node);
                return;
            }
            m_.add_offset(l);
            m_.write(fmt("\t%cPAC\n", add ? 'A' : 'S'));
            // With extension tracking on, adding a whole product says nothing about the upper
            // half, so the result is ACC; otherwise the left state is kept.
            take_state(m_.extension_tracking() ? S_ACC : State(operand_state(l->op)));
            owns_acc();
            return;
        }
        case 10: case 11:  // TREG x TMP or TOP
            // The product stays in P, and these multiply cases do not set the node's own state or
            // claim the accumulator.
            m_.select_arp(emitter == 10 ? 0 : 1);
            m_.write(fmt("U\t%s\t* \n", signed_comp ? "MPY" : "MPYU"));
            return;
        case 12:  // TREG x MEM
            m_.write(fmt("\t%s\t%s\n", signed_comp ? "MPY" : "MPYU", m_.operand_text(r).c_str()));
            m_.after_indirect_use(r);
            return;
        case 13: {  // TREG x CON
            // The constant is reduced to the 16-bit word the machine would see, read as signed:
            // 65535 becomes -1.
            int c = static_cast<std::int16_t>(static_cast<std::uint16_t>(r->value & 0xFFFF));
            bool sign_ok = !m_.extension_tracking() || signed_comp;
            // MPYK has a 13-bit signed operand, hence -4096 to 4095. It multiplies as signed, so
            // with tracking on it is used only for signed results.
            if (c >= -4096 && c < 4096 && sign_ok) {
                m_.write(fmt("\tMPYK\t%d\n", c));
            } else if (m_.is_target_70() && sign_ok) {
                m_.write(fmt("\tMPY\t#%d\n", c));
            } else {
                // The constant passes through the accumulator into the first scratch word so that
                // MPY or MPYU can read it from memory. A waiting value is saved first, and
                // afterwards nobody owns the accumulator because the constant was only in transit.
                m_.free_acc(nullptr);
                m_.select_arp(0);
                m_.load_constant(c);
                m_.record_acc_constant(c);
                m_.write(fmt("\tSACL\t*\nU\t%s\t*\n", signed_comp ? "MPY" : "MPYU"));
                m_.set_acc_owner(nullptr);
            }
            return;
        }
        case 14: case 15: {  // TMP or TOP << TREG
            // LACT extends the word by the current sign mode while shifting, so the mode has to be
            // set before it.
            m_.set_sign_mode(l, false);
            m_.free_acc(node);
            m_.select_arp(emitter == 14 ? 0 : 1);
            m_.write("U\tLACT\t* \n");
            // Bits shifted above bit 15 stay in the upper half, so the result cannot be called
            // ACCL; the other left shifts follow the same rule.
            take_state(S_ACC);
            owns_acc();
            return;
        }
        case 16:  // MEM << TREG
            m_.free_acc(node);
            m_.set_sign_mode(l, false);
            m_.write(fmt("\tLACT\t%s\n", m_.operand_text(l).c_str()));
            m_.after_indirect_use(l);
            take_state(S_ACC);
            owns_acc();
            return;
        case 17: case 18: case 19: {  // TMP, TOP or MEM << CON
            // The shift field of LAC holds 0 to 15, so other counts are limited to it: -3 becomes
            // 0 and 20 becomes 15.
            long k = r->value < 0 ? 0 : r->value > 15 ? 15 : r->value;
            m_.free_acc(node);
            m_.set_sign_mode(l, false);
            if (emitter == 19) {
                m_.write(fmt("\tLAC\t%s,%ld\n", m_.operand_text(l).c_str(), k));
                m_.after_indirect_use(l);
            } else {
                m_.select_arp(emitter == 17 ? 0 : 1);
                m_.write(fmt("U\tLAC\t* ,%ld\n", k));
            }
            take_state(S_ACC);
            owns_acc();
            return;
        }
        case 20: {  // ACCL >> TREG
            bool comp_signed = is_signed(node->result_type);
            // SATL fills from the left by the sign mode, so the mode must match the result's type
            // before the shift.
            if (m_.extension_tracking()) m_.set_sxm(comp_signed);
            m_.write("\tSATL\n");
            // If the mode and the type's signedness agree, the upper half is a proper extension;
            // otherwise only the low word can be relied on.
            take_state(comp_signed == m_.sxm() ? S_ACCL : S_ACC);
            owns_acc();
            return;
        }
        case 21: case 22:  // ACC/ACCL logic TMP or TOP
            m_.select_arp(emitter == 21 ? 0 : 1);
            // The mnemonic comes from the node's text, so one case serves all the logic operators.
            m_.write(fmt("U\t%s\t* \n", node->text.c_str()));
            logic_rule();
            owns_acc();
            return;
        case 23:  // ACC/ACCL logic MEM
            m_.write(fmt("\t%s\t%s\n", node->text.c_str(), m_.operand_text(r).c_str()));
            m_.after_indirect_use(r);
            logic_rule();
            owns_acc();
            return;
        case 24:  // ACC/ACCL logic CON
            // The constant form is the same mnemonic with K added, so AND becomes ANDK.
            m_.write(fmt("\t%sK\t%ld\n", node->text.c_str(), r->value));
            logic_rule();
            owns_acc();
            return;
        case 25:  // ACCH logic CON
            // The 15-bit shift lines the constant up with the ACCH value, as in the arithmetic
            // cases.
            m_.write(fmt("\t%sK\t%ld,15\n", node->text.c_str(), r->value));
            take_state(S_ACCH);
            owns_acc();
            return;
        case 26: {  // register variable in an AR <- TMP, TOP, MEM or CON
            // The destination register belongs to the variable, so none is allocated and the value
            // goes straight into it.
            int reg = l->ar;
            if (r->op == ICON) {
                m_.write(fmt("K%d\tLARK\tAR%d,%ld\n", reg, reg, r->value));
            } else {
                std::string text;
                if (r->op == op::TMP || r->op == op::TOP) {
                    m_.select_arp(r->op == op::TMP ? 0 : 1);
                    text = "* ";
                } else {
                    text = m_.operand_text(r);
                }
                m_.write(fmt("%d\tLAR\tAR%d,%s\n", reg, reg, text.c_str()));
                m_.after_indirect_use(r);
            }
            // Reports the new contents of the register from the source operand, since what was
            // known about it before the load no longer holds.
            m_.record_ar(reg, r);
            take_state(S_AR);
            node->ar = reg;
            node->offset = 0;
            return;
        }
        case 27: {  // MEM <- accumulator
            std::string dest = m_.operand_text(l);
            // Undoes the 15-bit position of an ACCH value in the same way as a store to a scratch
            // word; in other states the low word is stored.
            if (r->op == op::ACCH) m_.write(fmt("\tSACH\t%s,1\n", dest.c_str()));
            else m_.write(fmt("\tSACL\t%s\n", dest.c_str()));
            m_.after_indirect_use(l);
            // Old facts about the destination go before the new one is recorded, or the fresh fact
            // would be erased with them.
            m_.forget_destination(l);
            // Only an ACCL value is recorded as equal to the variable, because a later reuse
            // treats the accumulator as a properly extended word.
            if (r->op == op::ACCL) m_.record_acc(l);
            // An assignment has a value too: the node takes over the source's state and the
            // accumulator, so an outer expression can go on using it without a reload.
            node->op = r->op;
            node->op_class = r->op_class;
            m_.set_acc_owner(node);
            return;
        }
        case 28: {  // MEM <- AR
            // The offset must be in the register before SAR stores it, since the instruction has
            // no place for one.
            m_.add_offset(r);
            std::string dest = m_.operand_text(l);
            m_.write(fmt("%d\tSAR\tAR%d,%s\n", r->ar, r->ar, dest.c_str()));
            m_.after_indirect_use(r);
            m_.after_indirect_use(l);
            m_.forget_destination(l);
            // After the store the register and the variable hold the same word, so later reads can
            // use the register. This too must follow forget_destination.
            m_.record_ar(r->ar, l);
            node->op = r->op;
            node->op_class = r->op_class;
            node->ar = r->ar;
            return;
        }
        case 29: {  // MEM <- PREG
            // Which half of P is the value depends on the product mode, as in the move to a
            // scratch word. P keeps the product, so the node can still be used from there.
            m_.write(fmt("\tSP%c\t%s\n", m_.product_high() ? 'H' : 'L', m_.operand_text(l).c_str()));
            m_.after_indirect_use(l);
            m_.forget_destination(l);
            take_state(S_PREG);
            return;
        }
        default:
            m_.compiler_error("translation error");
            return;
    }
}

}  // namespace kv::codegen::xlate
