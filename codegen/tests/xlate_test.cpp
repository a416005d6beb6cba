// Unit tests of the translation engine through a stand-in for the rest of
// the generator: the tagged lines each move and emitter writes, the result
// states, and the operand pre-steps. Expected lines are worked out by hand
// from the tables and the actions' descriptions.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "codegen/operator_table.hpp"
#include "codegen/xlate.hpp"
#include "parse/icode/icode.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen::xlate {
namespace {

using namespace icode;

constexpr std::uint32_t I = T_INT, U = T_UINT, PI = 0x10 | T_INT;

// Closes a marker whose opening text is in the prefix: "<lack " and 4097 give "<lack 4097>" and a
// newline.
std::string fmt_long(const char* prefix, long v) { return std::string(prefix) + std::to_string(v) + ">\n"; }

// The rest of the generator, reduced to what the engine asks: every call that
// would write lines of its own leaves a marker in angle brackets.
class Fake : public XlateMachine {
public:
    // Instructions, tags and markers go into one string, so a comparison with it checks their
    // order as well as their text.
    std::string out;
    // Errors are collected instead of thrown, so a test can also see what the engine writes, or
    // leaves alone, after reporting one.
    std::vector<std::string> errors;
    // With register 1 selected at the start, a first access through TOP needs no R line, while one
    // through TMP writes R0.
    int arp_ = 1;
    // Sign extension starts on, so a G1 line appears only in cases that switch it off beforehand.
    bool sxm_ = true;
    bool tracking_ = false;
    // Saved tracking settings, the latest last; run() expects it to be empty after a translation.
    std::vector<bool> tracking_stack;
    bool high = false;
    bool v70 = false;
    bool ar2 = true;
    // The node whose value is in the accumulator, or null. It points into Build's nodes and owns
    // nothing.
    GenNode* owner = nullptr;
    int next_ar = 3;
    // The registers that ar_holds_variable reports as holding a register variable. Cases fill it
    // to reach the paths that copy such a register out.
    std::set<int> regvars;
    std::vector<int> released_ars;

    // Appends the text as it comes, so the newlines in the expected strings are the engine's own.
    void write(std::string_view line) override { out += line; }
    void compiler_error(const std::string& m) override { errors.push_back(m); }
    // This call must not return, so it throws; the test for an operand without a state catches the
    // exception.
    [[noreturn]] void unexpected_op(int op) override { throw std::runtime_error("op " + std::to_string(op)); }
    void code_after_label() override {}
    bool tracing() const override { return false; }
    void trace(int, const GenNode*) override {}
    bool is_target_70() const override { return v70; }
    // A named variable prints as its name after an underscore, and other operands print as a plain
    // star.
    std::string operand_text(GenNode* n) override {
        if (n->op == op::VARDATA && n->symbol) return "_" + n->symbol->name;
        return "*";
    }
    void after_indirect_use(GenNode*) override {}
    // Clearing the offset means that a second call for the same node writes nothing, and a zero
    // offset leaves no marker at all.
    void add_offset(GenNode* n) override {
        if (n->offset) out += fmt_long("<offset ", n->offset);
        n->offset = 0;
    }
    // Changes the node in place to ACCL and makes it the accumulator's owner, so the engine can go
    // on as if real code had loaded the address.
    void load_varaddr(GenNode* n) override {
        out += "<varaddr>\n";
        n->op = op::ACCL;
        owner = n;
    }
    // A spilled operand has its operator code raised by kSpillStep, and taking the step off gives
    // back the code it had before.
    void reload_spilled(GenNode* n) override {
        out += "<reload>\n";
        n->op -= op::kSpillStep;
    }
    // Changes the operator code and nothing else. The width, offset and accumulator owner that
    // NormalizeOperand checks after a field load must therefore be set by the engine itself.
    void load_bitfield(GenNode* n) override {
        out += "<field>\n";
        n->op = op::ACCL;
    }
    void push_value(GenNode*) override {
        out += "<push>\n";
        owner = nullptr;
    }
    void adjust_stack(int w) override { out += fmt_long("<stack ", w); }
    // The cost is whatever the case puts into the node's value, which lets a test set the costs of
    // two variables directly.
    int operand_cost(const GenNode* n) override { return static_cast<int>(n->value); }
    bool ar2_known() const override { return ar2; }
    // Clears the caller's pointer through the reference. The node stays alive in Build, so a test
    // can still inspect it.
    void release_operand(GenNode*& n) override { n = nullptr; }
    // Reports success without touching the node, which is why the case with two constants still
    // expects PLUS afterwards.
    bool fold_constants(GenNode*) override {
        out += "<fold>\n";
        return true;
    }
    GenNode* acc_owner() const override { return owner; }
    void set_acc_owner(GenNode* n) override { owner = n; }
    // The marker shows that some other node's value was in the accumulator. If it is empty or
    // belongs to for_node, nothing is written; in each case it has no owner afterwards.
    void free_acc(GenNode* for_node) override {
        if (owner && owner != for_node) out += "<free>\n";
        owner = nullptr;
    }
    void load_constant(long v) override { out += fmt_long("<lack ", v); }
    void add_constant(long v) override { out += fmt_long("<addk ", v); }
    void accb_used() override {}
    int arp() const override { return arp_; }
    // Writes a line only when the selection changes, so two accesses in a row through TMP share
    // one R0.
    void select_arp(int r) override {
        if (r != arp_) out += "R" + std::to_string(r) + "\n";
        arp_ = r;
    }
    // Numbers count up from 3, and a released register is not handed out again, so the register in
    // an expected line depends only on how many were taken before it.
    int alloc_ar() override { return next_ar++; }
    void release_ar(int r) override { released_ars.push_back(r); }
    void make_ar_private(GenNode*) override {}
    bool ar_holds_variable(int r) const override { return regvars.count(r) != 0; }
    // This query and the two after it answer that nothing is held in a register already. Every
    // load a case needs therefore shows in the output, and the record and forget calls can be
    // empty.
    bool acc_holds(GenNode*&) override { return false; }
    int ar_holding(const GenNode*) override { return -1; }
    bool acc_holds_constant(long) override { return false; }
    void record_acc(const GenNode*) override {}
    void record_acc_constant(long) override {}
    void adjust_acc_value(long) override {}
    void forget_acc() override {}
    void record_ar(int, const GenNode*) override {}
    void forget_ar(int) override {}
    void forget_destination(const GenNode*) override {}
    // Without tracking nothing changes and the answer is 0. With it, a type above the basic mask,
    // or a basic type from T_UCHAR upwards, counts as unsigned. If the caller asked for unsigned
    // and has it, the answer is 1 and SXM stays as it was; otherwise SXM is set to suit the type
    // and the answer is 0.
    int set_sign_mode(GenNode* x, bool want_unsigned) override {
        if (!tracking_) return 0;
        bool uns = x->type > kBasicMask || basic_type(x->type) >= T_UCHAR;
        if (want_unsigned && uns) return 1;
        set_sxm(!uns);
        return 0;
    }
    bool sxm() const override { return sxm_; }
    // Only a change writes a line, so an expected G1 or G0 also shows the mode that was in force
    // before.
    void set_sxm(bool on) override {
        if (on != sxm_) out += on ? "G1\n" : "G0\n";
        sxm_ = on;
    }
    bool extension_tracking() const override { return tracking_; }
    // The old setting is saved, not just switched off later, because a case may start with
    // tracking already on. Each pop needs an earlier push, as it reads the last saved setting.
    void push_extension_tracking(bool on) override {
        tracking_stack.push_back(tracking_);
        tracking_ = on;
    }
    void pop_extension_tracking() override {
        tracking_ = tracking_stack.back();
        tracking_stack.pop_back();
    }
    bool product_high() const override { return high; }
};

// Hand-built operands.
struct Build {
    // Owns the nodes, while the tests and the links between nodes use plain pointers. Growing the
    // vector moves the owners and not the nodes, so those pointers hold for as long as the Build
    // does.
    std::vector<std::unique_ptr<GenNode>> nodes;
    std::vector<std::unique_ptr<GenSymbol>> syms;

    // The operator class comes from the operator table, so it agrees with the code, and the type
    // and result type start out equal.
    GenNode* node(int op, std::uint32_t type = I) {
        nodes.push_back(std::make_unique<GenNode>());
        GenNode* n = nodes.back().get();
        n->op = op;
        n->op_class = operator_row(op).op_class;
        n->type = n->result_type = type;
        return n;
    }
    // The width of 16 makes this a whole-word variable; a test that wants a bit field lowers it.
    // The storage class matters to choose_first_operand, which is tested with C_EXT, C_AUTO and
    // C_ARG.
    GenNode* var(const std::string& name, std::uint32_t type = I, int cls = C_EXT) {
        syms.push_back(std::make_unique<GenSymbol>());
        syms.back()->name = name;
        syms.back()->storage_class = cls;
        GenNode* n = node(op::VARDATA, type);
        n->symbol = syms.back().get();
        n->size_bits = 16;
        return n;
    }
    GenNode* con(long v, std::uint32_t type = I) {
        GenNode* n = node(ICON, type);
        n->value = v;
        return n;
    }
    // An offset here is a constant still to be added to the register's value, not a change already
    // made to it.
    GenNode* ar(int reg, long offset = 0) {
        GenNode* n = node(op::ARX, PI);
        n->ar = reg;
        n->offset = offset;
        return n;
    }
    // Links both ways. The parent links are needed because normalize_operand is given just one
    // operand, yet its result depends on the operator above it and on the operand beside it.
    GenNode* bin(int op, GenNode* l, GenNode* r, std::uint32_t type = I) {
        GenNode* n = node(op, type);
        n->left = l;
        n->right = r;
        l->parent = r->parent = n;
        return n;
    }
};

// One translation and its expected outcome. The group must be the one that the negative entries of
// the table count from, and lines is the complete output including markers, so an extra line fails
// the case.
struct Case {
    const char* what;
    std::function<void(Fake&)> setup;
    std::function<GenNode*(Build&)> build;
    const Table* table;
    Group group;
    const char* lines;
    int result_op;  // the node's operator code afterwards
};

void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        Fake m;
        // Cases that need no preparation pass nullptr, which makes an empty function that must not
        // be called.
        if (c.setup) c.setup(m);
        Build b;
        GenNode* n = c.build(b);
        Engine e(m);
        // The last argument is false, so the operands are not released after the translation.
        e.translate_binary(n, *c.table, c.group, false);
        EXPECT_EQ(m.out, c.lines) << c.what;
        EXPECT_EQ(n->op, c.result_op) << c.what << ": " << operator_name(n->op);
        EXPECT_TRUE(m.errors.empty()) << c.what << ": " << (m.errors.empty() ? "" : m.errors[0]);
        EXPECT_TRUE(m.tracking_stack.empty()) << c.what << ": every extension-tracking push is popped";
    }
}

auto tracking_on = [](Fake& m) { m.tracking_ = true; };

// Checks the mapping from operator code to state, where several codes share a state: ARIND and
// UMULTINC both count as memory. A code without a state gives -1.
TEST(Xlate, OperandStates) {
    const std::pair<int, int> rows[] = {
        {op::ACC, S_ACC}, {op::ACCL, S_ACCL}, {op::ACCH, S_ACCH}, {op::ARX, S_AR}, {op::ARINC, S_AR},
        {op::PREG, S_PREG}, {op::TREG, S_TREG}, {op::TMP, S_TMP}, {op::TOP, S_TOP}, {op::VARDATA, S_MEM},
        {op::ARIND, S_MEM}, {op::UMULTINC, S_MEM}, {ICON, S_CON}, {NAME, -1}, {op::VARADDR, -1}, {PLUS, -1},
    };
    for (auto [op, s] : rows) EXPECT_EQ(operand_state(op), s) << op;
    // state_op must give each state a code that maps back to the same state.
    for (int s = 0; s < kStateCount; ++s) EXPECT_EQ(operand_state(state_op(State(s))), s);
    // An operand without a state ends the run.
    Fake m;
    Build b;
    // NAME has no state, so the engine ends in unexpected_op, which throws here.
    GenNode* n = b.bin(PLUS, b.node(NAME), b.con(1));
    Engine e(m);
    EXPECT_THROW(e.translate_binary(n, xlate_add, G_ADD, false), std::runtime_error);
}

// The engine looks up the pair of states, performs the move found and looks again until it reaches
// an emitter. For a + b in memory the entries are 9, which loads b, then 19, which exchanges the
// operands, then -4, which is E3 and adds a. The two compare tables part at ACC beside memory:
// xlate_cmpx has 6, which stores and reloads the value to extend it, or masks it if unsigned,
// while xlate_cmp goes straight to E3.
TEST(Xlate, AddSubtractAndCompare) {
    run({
        {"a - b, b in ACC: NEG then ADD", nullptr,
         [](Build& b) { return b.bin(MINUS, b.var("a"), b.node(op::ACCL)); }, &xlate_sub, G_ADD,
         "\tNEG\n\tADD\t_a\n", op::ACCL},
        {"a + b from memory: the right operand first", tracking_on,
         [](Build& b) { return b.bin(PLUS, b.var("a"), b.var("b")); }, &xlate_add, G_ADD,
         "\tLAC\t_b\n\tADD\t_a\n", op::ACCL},
        {"signed load switches tracking on for the translation", [](Fake& m) { m.sxm_ = false; },
         [](Build& b) { return b.bin(PLUS, b.var("a"), b.var("b")); }, &xlate_add, G_ADD,
         "G1\n\tLAC\t_b\n\tADD\t_a\n", op::ACCL},
        {"unsigned load with tracking: ZALS, no sign line", tracking_on,
         [](Build& b) { return b.bin(PLUS, b.var("u", U), b.con(1, U), U); }, &xlate_add, G_ADD,
         "\tZALS\t_u\n\tADDK\t1\n", op::ACC},
        {"E0 tracking on, constant and offset combined", tracking_on,
         [](Build& b) {
             // The operand in ACC still owes an offset of 2, and the constant 3 joins it, so one
             // ADDK of 5 does both.
             GenNode* l = b.node(op::ACCL);
             l->offset = 2;
             return b.bin(PLUS, l, b.con(3));
         },
         &xlate_add, G_ADD, "\tADDK\t5\n", op::ACCL},
        {"E0 tracking on, MINUS: constant less offset", tracking_on,
         [](Build& b) {
             // (acc + 3) - 1 equals acc - (1 - 3), so the instruction is SUBK with -2.
             GenNode* l = b.node(op::ACCL);
             l->offset = 3;
             return b.bin(MINUS, l, b.con(1));
         },
         &xlate_sub, G_ADD, "\tSUBK\t-2\n", op::ACCL},
        {"E0 negative immediate asks for SXM", [](Fake& m) { m.tracking_ = true; m.sxm_ = false; },
         [](Build& b) { return b.bin(PLUS, b.node(op::ACCL), b.con(-5)); }, &xlate_add, G_ADD,
         "G1\n\tADDK\t-5\n", op::ACCL},
        {"E0 tracking on, nothing to add", tracking_on,
         [](Build& b) { return b.bin(PLUS, b.node(op::ACC), b.con(0)); }, &xlate_add, G_ADD, "", op::ACC},
        {"E0 tracking off: the constant-add routine", nullptr,
         [](Build& b) {
             // The constant-add routine takes the net amount to add, whatever the operator: 2 - 3
             // = -1.
             GenNode* l = b.node(op::ACCL);
             l->offset = 2;
             return b.bin(MINUS, l, b.con(3));
         },
         &xlate_sub, G_ADD, "<addk -1>\n", op::ACCL},
        {"E1 add to ACCH", nullptr, [](Build& b) { return b.bin(PLUS, b.node(op::ACCH), b.con(3)); },
         &xlate_add, G_ADD, "\tADLK\t3,15\n", op::ACCH},
        {"E1 subtract from ACCH", nullptr, [](Build& b) { return b.bin(MINUS, b.node(op::ACCH), b.con(3)); },
         &xlate_sub, G_ADD, "\tSBLK\t3,15\n", op::ACCH},
        {"E1 nothing", nullptr, [](Build& b) { return b.bin(PLUS, b.node(op::ACCH), b.con(0)); }, &xlate_add,
         G_ADD, "", op::ACCH},
        {"E2 AR plus constant: no line", nullptr, [](Build& b) { return b.bin(PLUS, b.ar(3, 1), b.con(4)); },
         &xlate_add, G_ADD, "", op::ARX},
        {"stack value: adjust, then load from TOP", nullptr,
         [](Build& b) { return b.bin(PLUS, b.node(op::STKVAL), b.con(2)); }, &xlate_add, G_ADD,
         "<stack -1>\nU\tLAC\t* \n<addk 2>\n", op::ACCL},
        {"E4 shifted memory on ACCH: store, load, exchange, add", nullptr,
         [](Build& b) {
             // The flag marks the variable as shifted and su_need carries the count, which appears
             // as the 2 in LAC. ACCH holds its value 15 bits up, so SACH with a shift of 1 brings
             // it exactly into the high word and stores it. The shifted variable is then loaded
             // and the stored value added, and the result is in ACCL.
             GenNode* x = b.var("x");
             x->flags = kShiftFlag;
             x->su_need = 2;
             return b.bin(PLUS, b.node(op::ACCH), x);
         },
         &xlate_add, G_ADD, "R0\nU\tSACH\t* ,1\n\tLAC\t_x,2\nU\tADD\t* \n", op::ACCL},
        {"E9 add P", nullptr, [](Build& b) { return b.bin(PLUS, b.node(op::ACCL), b.node(op::PREG)); },
         &xlate_add, G_ADD, "\tAPAC\n", op::ACCL},
        {"E9 subtract P", nullptr, [](Build& b) { return b.bin(MINUS, b.node(op::ACCL), b.node(op::PREG)); },
         &xlate_sub, G_ADD, "\tSPAC\n", op::ACCL},
        {"E9 P high word through TMP", [](Fake& m) { m.high = true; },
         [](Build& b) { return b.bin(PLUS, b.node(op::ACCL), b.node(op::PREG)); }, &xlate_add, G_ADD,
         "R0\nU\tSPH\t* \nU\tADD\t* \n", op::ACCL},
        {"compare with tracking: ACC extended first", tracking_on,
         [](Build& b) { return b.bin(LT, b.node(op::ACC), b.var("b")); }, &xlate_cmpx, G_ADD,
         "U\tSACL\t* \nU\tLAC\t* \n\tSUB\t_b\n", op::ACCL},
        {"compare with tracking: unsigned ACC masked", tracking_on,
         [](Build& b) { return b.bin(ULT, b.node(op::ACC, U), b.var("b", U), U); }, &xlate_cmpx, G_ADD,
         "\tANDK\t0FFFFh\n\tSUBS\t_b\n", op::ACC},
        {"compare without tracking: ACC as it is", nullptr,
         [](Build& b) { return b.bin(LT, b.node(op::ACC), b.var("b")); }, &xlate_cmp, G_ADD, "\tSUB\t_b\n",
         op::ACC},
        {"two constants fold", nullptr, [](Build& b) { return b.bin(PLUS, b.con(1), b.con(2)); }, &xlate_add,
         G_ADD, "<fold>\n", PLUS},
    });
}

// The product cases end with the node still MULT, as the result is in P and the node is not
// rewritten to a register state. The constants lie on both sides of the MPYK range of -4096 to
// 4095: 4096 is the first to need a long immediate on the 70 or a detour through TMP on the 45.
TEST(Xlate, MultiplyAndShift) {
    auto on70 = [](Fake& m) { m.v70 = true; };
    // T is already loaded, so the table leads straight to the emitter and the case shows just how
    // the constant is handled. The inner function copies c and comp, since it runs after this one
    // has returned.
    auto treg_con = [](long c, std::uint32_t comp) {
        return [c, comp](Build& b) {
            GenNode* n = b.bin(MULT, b.node(op::TREG), b.con(c, comp), comp);
            n->result_type = comp;
            return n;
        };
    };
    // x * 3 meets entry 11, which loads x into T, and then -4, the emitter for a constant. Shift
    // counts are held to 0 through 15, the range that LAC can encode, so 20 becomes 15 and -3
    // becomes 0.
    run({
        {"x * 3", nullptr, [](Build& b) { return b.bin(MULT, b.var("x"), b.con(3)); }, &xlate_mpy, G_MPY,
         "\tLT\t_x\n\tMPYK\t3\n", MULT},
        {"4095 fits MPYK", nullptr, treg_con(4095, I), &xlate_mpy, G_MPY, "\tMPYK\t4095\n", MULT},
        {"-4096 fits MPYK", nullptr, treg_con(-4096, I), &xlate_mpy, G_MPY, "\tMPYK\t-4096\n", MULT},
        {"4096 on 70: long immediate", on70, treg_con(4096, I), &xlate_mpy, G_MPY, "\tMPY\t#4096\n", MULT},
        {"4097 on 70: long immediate", on70, treg_con(4097, I), &xlate_mpy, G_MPY, "\tMPY\t#4097\n", MULT},
        {"4097 on 45: through TMP", nullptr, treg_con(4097, I), &xlate_mpy, G_MPY,
         "R0\n<lack 4097>\n\tSACL\t*\nU\tMPY\t*\n", MULT},
        {"unsigned small constant, tracking off: MPYK", nullptr, treg_con(5, U), &xlate_mpy, G_MPY,
         "\tMPYK\t5\n", MULT},
        {"unsigned with tracking: MPYU through TMP", tracking_on, treg_con(5, U), &xlate_mpy, G_MPY,
         "R0\n<lack 5>\n\tSACL\t*\nU\tMPYU\t*\n", MULT},
        {"unsigned with tracking on 70: still TMP", [](Fake& m) { m.tracking_ = true; m.v70 = true; },
         treg_con(5, U), &xlate_mpy, G_MPY, "R0\n<lack 5>\n\tSACL\t*\nU\tMPYU\t*\n", MULT},
        {"T times memory", nullptr, [](Build& b) { return b.bin(MULT, b.node(op::TREG), b.var("y", U), U); },
         &xlate_mpy, G_MPY, "\tMPYU\t_y\n", MULT},
        {"register variable copied out before a product",
         [](Fake& m) { m.regvars = {5}; },
         [](Build& b) { return b.bin(MULT, b.ar(5), b.var("y")); }, &xlate_mpy, G_MPY,
         "R0\nW5\tSAR\tAR5,*\nU\tLT\t* \n\tMPY\t_y\n", MULT},
        {"shift count 20 clamps to 15", nullptr, [](Build& b) { return b.bin(SLL, b.var("x"), b.con(20)); },
         &xlate_lact, G_LACT, "\tLAC\t_x,15\n", op::ACC},
        {"shift count -3 clamps to 0", nullptr, [](Build& b) { return b.bin(SLL, b.var("x"), b.con(-3)); },
         &xlate_lact, G_LACT, "\tLAC\t_x,0\n", op::ACC},
        {"TMP shifted by T", nullptr, [](Build& b) { return b.bin(SLL, b.node(op::TMP), b.node(op::TREG)); },
         &xlate_lact, G_LACT, "R0\nU\tLACT\t* \n", op::ACC},
        {"SATL with tracking sets SXM to the type", tracking_on,
         [](Build& b) {
             // SATL shifts right, and SXM decides which bits come in at the top. SXM starts on, so
             // an unsigned operand must switch it off first, hence the G0.
             GenNode* n = b.bin(SRL, b.node(op::ACCL, U), b.node(op::TREG), U);
             return n;
         },
         &xlate_satl, G_SATL, "G0\n\tSATL\n", op::ACCL},
    });
}

// With memory beside a constant the logic table gives 12, which loads the constant, then the
// exchange, then the emitter that applies the instruction to the variable. That is why 16 is
// loaded before _u is used.
TEST(Xlate, LogicAndStore) {
    // Makes a logic node on a variable and the constant 16. A nonzero parent_op puts another node
    // above it, because the result state depends on the use: under a test even a signed AND is
    // left as ACCL, while alone it is ACC.
    auto logic = [](int op, std::uint32_t type, int parent_op) {
        return [op, type, parent_op](Build& b) {
            GenNode* n = b.bin(op, b.var("u", type), b.con(16, type), type);
            // The emitter takes the mnemonic from this text, and node() does not set it, so it has
            // to be filled in for each logic operator.
            n->text = op == ANDB ? "AND" : op == ORB ? "OR" : "XOR";
            if (parent_op) {
                GenNode* p = b.node(parent_op);
                p->left = n;
                n->parent = p;
            }
            return n;
        };
    };
    // After a store the assignment has the state of the place where its value remains: ACCL for a
    // constant that had to be loaded first, PREG for a product, and ARX for an AR or for a
    // register variable that was the destination.
    run({
        {"u & 16 in a test: ACCL", nullptr, logic(ANDB, U, CBRANCH), &xlate_logic, G_LOGIC,
         "<lack 16>\n\tAND\t_u\n", op::ACCL},
        {"x & 16 signed in a test: ACCL", nullptr, logic(ANDB, I, ANDAND), &xlate_logic, G_LOGIC,
         "<lack 16>\n\tAND\t_u\n", op::ACCL},
        {"x & 16 signed: ACC", nullptr, logic(ANDB, I, 0), &xlate_logic, G_LOGIC, "<lack 16>\n\tAND\t_u\n",
         op::ACC},
        {"u & 16: ACCL", nullptr, logic(ANDB, U, 0), &xlate_logic, G_LOGIC, "<lack 16>\n\tAND\t_u\n", op::ACCL},
        {"u | 16: the left's state", nullptr, logic(ORB, U, 0), &xlate_logic, G_LOGIC, "<lack 16>\n\tOR\t_u\n",
         op::ACCL},
        {"x ^ 16 signed: ACC", nullptr, logic(XORB, I, 0), &xlate_logic, G_LOGIC, "<lack 16>\n\tXOR\t_u\n",
         op::ACC},
        {"ACC logic constant", nullptr,
         [](Build& b) {
             // An accumulator beside a constant goes directly to the immediate form, whose name is
             // the text with a K added.
             GenNode* n = b.bin(ORB, b.node(op::ACCL, U), b.con(255, U), U);
             n->text = "OR";
             return n;
         },
         &xlate_logic, G_LOGIC, "\tORK\t255\n", op::ACCL},
        {"ACCH logic constant", nullptr,
         [](Build& b) {
             // A value in ACCH sits 15 bits up, so the mask must be shifted as far: ANDK 3,15 acts
             // on bits 15 and 16 of the accumulator, where the two lowest bits of the value are.
             GenNode* n = b.bin(ANDB, b.node(op::ACCH), b.con(3));
             n->text = "AND";
             return n;
         },
         &xlate_logic, G_LOGIC, "\tANDK\t3,15\n", op::ACCH},
        {"store ACCL", nullptr, [](Build& b) { return b.bin(ASG, b.var("x"), b.node(op::ACCL)); },
         &xlate_store, G_STORE, "\tSACL\t_x\n", op::ACCL},
        {"store ACCH", nullptr, [](Build& b) { return b.bin(ASG, b.var("x"), b.node(op::ACCH)); },
         &xlate_store, G_STORE, "\tSACH\t_x,1\n", op::ACCH},
        {"store a constant", nullptr, [](Build& b) { return b.bin(ASG, b.var("x"), b.con(5)); }, &xlate_store,
         G_STORE, "<lack 5>\n\tSACL\t_x\n", op::ACCL},
        {"store an AR", nullptr, [](Build& b) { return b.bin(ASG, b.var("x"), b.ar(3)); }, &xlate_store,
         G_STORE, "3\tSAR\tAR3,_x\n", op::ARX},
        {"store P", nullptr, [](Build& b) { return b.bin(ASG, b.var("x"), b.node(op::PREG)); }, &xlate_store,
         G_STORE, "\tSPL\t_x\n", op::PREG},
        {"store P high", [](Fake& m) { m.high = true; },
         [](Build& b) { return b.bin(ASG, b.var("x"), b.node(op::PREG)); }, &xlate_store, G_STORE,
         "\tSPH\t_x\n", op::PREG},
        {"register variable from a constant", nullptr, [](Build& b) { return b.bin(ASG, b.ar(5), b.con(7)); },
         &xlate_store, G_STORE, "K5\tLARK\tAR5,7\n", op::ARX},
        {"register variable from memory", nullptr,
         [](Build& b) { return b.bin(ASG, b.ar(5), b.var("y")); }, &xlate_store, G_STORE,
         "5\tLAR\tAR5,_y\n", op::ARX},
    });
}

// The scratch words: TMP through ARP 0, TOP through ARP 1 (the stand-in
// starts with ARP 1), as operands of the emitters and of the moves.
TEST(Xlate, ScratchWordsAndT) {
    // Builds an operator on two operands that are already in the given states, both of the same
    // type. Copying the parameters is needed because run() calls the function later; the text
    // pointer stays good because the cases pass string literals.
    auto two = [](int op, int l, int r, std::uint32_t type = I, const char* text = "") {
        return [=](Build& b) {
            GenNode* n = b.bin(op, b.node(l, type), b.node(r, type), type);
            n->text = text;
            return n;
        };
    };
    // The numbers in the case names are the moves and emitters that should be used. For TMP << ACC
    // the entries are 8, which stores ACC to TOP, 18, which loads T from TOP, and -1, which is
    // E14. For P compared with TMP they are 3, P to TOP, then 16, TOP into ACC, then -8, which is
    // E7.
    run({
        {"E5 ACC + TOP", nullptr, two(PLUS, op::ACCL, op::TOP), &xlate_add, G_ADD, "U\tADD\t* \n", op::ACCL},
        {"E5 unsigned TOP with tracking", tracking_on, two(PLUS, op::ACCL, op::TOP, U), &xlate_add, G_ADD,
         "U\tADDS\t* \n", op::ACC},
        {"E6 ACCH + TOP", nullptr, two(PLUS, op::ACCH, op::TOP), &xlate_add, G_ADD, "U\tADD\t* ,15\n",
         op::ACCH},
        {"E7 ACC + TMP", nullptr, two(PLUS, op::ACCL, op::TMP), &xlate_add, G_ADD, "R0\nU\tADD\t* \n",
         op::ACCL},
        {"E8 ACCH - TMP", nullptr, two(MINUS, op::ACCH, op::TMP), &xlate_sub, G_ADD, "R0\nU\tSUB\t* ,15\n",
         op::ACCH},
        {"E10 T x TMP", nullptr, two(MULT, op::TREG, op::TMP), &xlate_mpy, G_MPY, "R0\nU\tMPY\t* \n", MULT},
        {"E11 T x TOP unsigned", nullptr, two(MULT, op::TREG, op::TOP, U), &xlate_mpy, G_MPY,
         "U\tMPYU\t* \n", MULT},
        {"E15 TOP << T", nullptr, two(SLL, op::TOP, op::TREG), &xlate_lact, G_LACT, "U\tLACT\t* \n", op::ACC},
        {"E16 MEM << T", nullptr,
         [](Build& b) { return b.bin(SLL, b.var("x"), b.node(op::TREG)); }, &xlate_lact, G_LACT,
         "\tLACT\t_x\n", op::ACC},
        {"E17 TMP << 3", nullptr, [](Build& b) { return b.bin(SLL, b.node(op::TMP), b.con(3)); }, &xlate_lact,
         G_LACT, "R0\nU\tLAC\t* ,3\n", op::ACC},
        {"E18 TOP << 3", nullptr, [](Build& b) { return b.bin(SLL, b.node(op::TOP), b.con(3)); }, &xlate_lact,
         G_LACT, "U\tLAC\t* ,3\n", op::ACC},
        {"E21 ACC and TMP", nullptr, two(ANDB, op::ACCL, op::TMP, U, "AND"), &xlate_logic, G_LOGIC,
         "R0\nU\tAND\t* \n", op::ACCL},
        {"E22 ACC or TOP", nullptr, two(ORB, op::ACCL, op::TOP, U, "OR"), &xlate_logic, G_LOGIC,
         "U\tOR\t* \n", op::ACCL},
        {"E26 register variable from TOP", nullptr,
         [](Build& b) { return b.bin(ASG, b.ar(5), b.node(op::TOP)); }, &xlate_store, G_STORE,
         "5\tLAR\tAR5,* \n", op::ARX},
        {"13 then E27: TMP stored to memory", nullptr,
         [](Build& b) { return b.bin(ASG, b.var("x"), b.node(op::TMP)); }, &xlate_store, G_STORE,
         "R0\nU\tLAC\t* \n\tSACL\t_x\n", op::ACCL},
        {"1: P to ACC, then E0", nullptr, [](Build& b) { return b.bin(PLUS, b.node(op::PREG), b.con(1)); },
         // The product's high word need not extend the 16-bit result: ACC.
         &xlate_add, G_ADD, "\tPAC\n<addk 1>\n", op::ACC},
        {"1 with the high word: through TMP", [](Fake& m) { m.high = true; },
         [](Build& b) { return b.bin(PLUS, b.node(op::PREG), b.con(1)); }, &xlate_add, G_ADD,
         "R0\nU\tSPH\t* \nU\tLAC\t* \n<addk 1>\n", op::ACCL},
        {"3 and 16: P beside TMP goes through TOP", nullptr, two(LT, op::PREG, op::TMP), &xlate_cmpx, G_ADD,
         "U\tSPL\t* \nU\tLAC\t* \nR0\nU\tSUB\t* \n", op::ACCL},
        {"5: an AR beside TMP goes to TOP", nullptr,
         [](Build& b) { return b.bin(PLUS, b.ar(3), b.node(op::TMP)); }, &xlate_add, G_ADD,
         "W3\tSAR\tAR3,*\nU\tLAC\t* \nR0\nU\tADD\t* \n", op::ACCL},
        {"8 and 18: ACC to TOP, TOP to T, then E14", nullptr, two(SLL, op::TMP, op::ACCL), &xlate_lact, G_LACT,
         "U\tSACL\t* \nU\tLT\t* \nR0\nU\tLACT\t* \n", op::ACC},
    });
    Fake m;  // 17: TOP into a new AR
    Build b;
    GenNode* n = b.node(UMULT);
    n->left = b.node(op::TOP, PI);
    n->left->parent = n;
    // The last argument picks the operand to move, 1 for the left and 2 for the right. TOP needs
    // no R line because register 1 is selected at the start, and 3 is the first register that
    // alloc_ar gives.
    Engine(m).translate_unary(n, to_ar, 1);
    EXPECT_EQ(m.out, "u3\tLAR\tAR3,* \n");
    EXPECT_EQ(n->left->op, op::ARX);
}

// The other operand is loaded into ACC, and the buffer is then combined with it. Since ACC then
// holds x, ACCB - x needs a NEG before ADDB, while x - ACCB can subtract the buffer directly with
// SBB. Without the 70's instructions the buffer is loaded back and the usual tables take over.
TEST(Xlate, AccumulatorBufferOn70) {
    auto on70 = [](Fake& m) { m.v70 = true; };
    // A sum or difference may leave the 16-bit range: ACC, not ACCL; the
    // bitwise forms keep the extension of their operands.
    run({
        {"ACCB + x", on70, [](Build& b) { return b.bin(PLUS, b.node(op::ACCB), b.var("x")); }, &xlate_add, G_ADD,
         "\tLAC\t_x\n\tADDB\n", op::ACC},
        {"ACCB - x", on70, [](Build& b) { return b.bin(MINUS, b.node(op::ACCB), b.var("x")); }, &xlate_sub,
         G_ADD, "\tLAC\t_x\n\tNEG\n\tADDB\n", op::ACC},
        {"x - ACCB", on70, [](Build& b) { return b.bin(MINUS, b.var("x"), b.node(op::ACCB)); }, &xlate_sub,
         G_ADD, "\tLAC\t_x\n\tSBB\n", op::ACC},
        {"x & ACCB", on70, [](Build& b) { return b.bin(ANDB, b.var("x"), b.node(op::ACCB)); }, &xlate_logic,
         G_LOGIC, "\tLAC\t_x\n\tANDB\n", op::ACCL},
        {"ACCB + x on 45: loaded back first", nullptr,
         [](Build& b) { return b.bin(PLUS, b.node(op::ACCB), b.var("x")); }, &xlate_add, G_ADD,
         "\tLACB\n\tADD\t_x\n", op::ACC},
    });
}

TEST(Xlate, ErrorsStopWithoutEmitting) {
    {
        Fake m;
        Build b;
        // T beside a constant has entry 0 in xlate_add, which the engine reports as a translation
        // error.
        GenNode* n = b.bin(PLUS, b.node(op::TREG), b.con(1));
        Engine(m).translate_binary(n, xlate_add, G_ADD, false);
        EXPECT_EQ(m.errors, std::vector<std::string>{"translation error"});
        EXPECT_EQ(m.out, "");
        // The operands must be as they were, which shows that no move was begun before the error
        // was reported.
        EXPECT_EQ(n->left->op, op::TREG);
        EXPECT_EQ(n->right->op, ICON);
    }
    {
        Fake m;  // a shifted operand cannot go to T; the load is still written
        Build b;
        GenNode* x = b.var("x");
        // The shift flag comes from the same two fields that LAC can turn into a shift count, but
        // LT has no shift, so tr_var_t reports it. The translation then goes on to the multiply.
        x->flags = kShiftFlag;
        x->su_need = 3;
        GenNode* n = b.bin(MULT, x, b.con(3));
        Engine(m).translate_binary(n, xlate_mpy, G_MPY, false);
        EXPECT_EQ(m.errors, std::vector<std::string>{"unexpected left shift in tr_var_t"});
        EXPECT_EQ(m.out, "\tLT\t_x\n\tMPYK\t3\n");
    }
    {
        Fake m;  // a node without its second operand is an error, not a crash
        Build b;
        GenNode* n = b.node(PLUS);
        n->left = b.node(op::ACCL);
        Engine(m).translate_binary(n, xlate_add, G_ADD, false);
        EXPECT_EQ(m.errors, std::vector<std::string>{"translation error"});
        EXPECT_EQ(m.out, "");
    }
    {
        Fake m;  // the operands are released when asked
        Build b;
        GenNode* n = b.bin(PLUS, b.node(op::ACCL), b.var("a"));
        Engine(m).translate_binary(n, xlate_add, G_ADD, true);
        EXPECT_EQ(n->left, nullptr);
        EXPECT_EQ(n->right, nullptr);
    }
}

// translate_unary follows a vector for one operand and leaves the other alone. The moved node is
// rewritten in place, so the parent's pointer stays the same while its operator code and register
// change.
TEST(Xlate, OneOperandMoves) {
    {
        Fake m;
        Build b;
        GenNode* p = b.var("p", PI);
        GenNode* n = b.node(UMULT);
        n->left = p;
        p->parent = n;
        Engine(m).translate_unary(n, to_ar, 1);
        EXPECT_EQ(m.out, "3\tLAR\tAR3,_p\n");
        EXPECT_EQ(p->op, op::ARX);
        EXPECT_EQ(p->ar, 3);
        EXPECT_EQ(n->left, p);
        // UMULT has one operand, and the empty right side must cause no error when the left is the
        // one moved.
        EXPECT_EQ(n->right, nullptr);
    }
    {
        Fake m;
        Build b;
        GenNode* n = b.bin(MULT, b.var("a"), b.node(op::TMP));
        GenNode* left = n->left;
        // Argument 2 selects the right operand. to_treg gives 15 for TMP, which loads T through
        // register 0, and the variable on the left stays in memory.
        Engine(m).translate_unary(n, to_treg, 2);
        EXPECT_EQ(m.out, "R0\nU\tLT\t* \n");
        EXPECT_EQ(n->right->op, op::TREG);
        EXPECT_EQ(n->left, left);
    }
    {
        Fake m;  // already where the vector wants it
        Build b;
        // to_acc has -1 for ACCL as well as for ACC, so there is nothing to do and no line is
        // written.
        GenNode* n = b.bin(PLUS, b.node(op::ACCL), b.con(1));
        Engine(m).translate_unary(n, to_acc, 1);
        EXPECT_EQ(m.out, "");
    }
}

// The result tells whether the operand was moved to another state, not whether anything was
// written: a pending offset that gets added leaves ACCL as it is and gives false.
TEST(Xlate, NormalizeOperand) {
    {
        Fake m;
        Build b;
        GenNode* n = b.bin(PLUS, b.node(op::VARADDR), b.con(1));
        EXPECT_TRUE(Engine(m).normalize_operand(n->left));
        EXPECT_EQ(m.out, "<varaddr>\n");
    }
    {
        Fake m;  // a spilled AR comes back from its frame temporary
        Build b;
        // This is the code of a spilled operand, built by hand: the ordinary code plus kSpillStep.
        // It must be recognised before the usual state lookup, and be plain ARIND again after the
        // reload.
        GenNode* x = b.node(op::ARIND + op::kSpillStep);
        x->ar = 4;
        GenNode* n = b.bin(PLUS, x, b.con(1));
        EXPECT_TRUE(Engine(m).normalize_operand(n->left));
        EXPECT_EQ(m.out, "<reload>\n");
        EXPECT_EQ(x->op, op::ARIND);
    }
    {
        Fake m;  // a bit field: the other operand in ACC goes to TOP first
        Build b;
        GenNode* field = b.var("w");
        // A width below 16 is what marks the variable as a bit field.
        field->size_bits = 3;
        field->offset = 1;
        GenNode* y = b.node(op::ACCL);
        GenNode* n = b.bin(PLUS, field, y);
        // Makes the accumulator occupied by the other operand. Loading the field would overwrite
        // that value, so it must be saved to TOP before the field marker appears.
        m.owner = y;
        EXPECT_TRUE(Engine(m).normalize_operand(field));
        EXPECT_EQ(m.out, "U\tSACL\t* \n<field>\n");
        EXPECT_EQ(y->op, op::TOP);
        // The field now stands for a whole word in ACCL. Leaving the old width and offset on the
        // node would make it look like a field still to be extracted.
        EXPECT_EQ(field->size_bits, 16);
        EXPECT_EQ(field->offset, 0);
        EXPECT_EQ(m.owner, field);
        (void)n;
    }
    {
        Fake m;  // ACC outside PLUS/MINUS takes its offset now
        Build b;
        GenNode* x = b.node(op::ACCL);
        x->offset = 4;
        // The call is made for the links it sets; x finds its operator through its parent. (x + 4)
        // & 1 cannot be had by changing the constant, so the offset has to be added before the
        // AND.
        b.bin(ANDB, x, b.con(1));
        EXPECT_FALSE(Engine(m).normalize_operand(x));
        EXPECT_EQ(m.out, "<offset 4>\n");
    }
    {
        Fake m;  // ... but not under PLUS
        Build b;
        GenNode* x = b.node(op::ACCL);
        x->offset = 4;
        // Under PLUS the offset may wait, since E0 adds it to the constant and writes a single
        // instruction.
        b.bin(PLUS, x, b.con(1));
        EXPECT_FALSE(Engine(m).normalize_operand(x));
        EXPECT_EQ(m.out, "");
    }
    {
        Fake m;  // a register variable plus a constant stays for E2
        m.regvars = {6};
        Build b;
        GenNode* x = b.ar(6);
        b.bin(PLUS, x, b.con(1));
        EXPECT_FALSE(Engine(m).normalize_operand(x));
        EXPECT_EQ(m.out, "");
    }
    {
        Fake m;  // the register variable on the right is the one copied out
        m.regvars = {6};
        Build b;
        // Register 3 is not in regvars, so just one of the two ARs is a register variable. The
        // operand passed in must be the one copied, whichever side of the MINUS it is on.
        GenNode* other = b.ar(3);
        GenNode* x = b.ar(6);
        b.bin(MINUS, other, x);
        EXPECT_TRUE(Engine(m).normalize_operand(x));
        EXPECT_EQ(m.out, "R0\nW6\tSAR\tAR6,*\n");
        EXPECT_EQ(x->op, op::TMP);
        EXPECT_EQ(other->op, op::ARX);
    }
    {
        Fake m;  // a register variable beside TMP goes to TOP
        m.regvars = {6};
        Build b;
        GenNode* x = b.ar(6);
        // TMP already holds the other operand, and storing there would destroy it, so the copy
        // goes to TOP. That is reached through register 1, which is already selected, so no R line
        // comes first.
        b.bin(MINUS, x, b.node(op::TMP));
        EXPECT_TRUE(Engine(m).normalize_operand(x));
        EXPECT_EQ(m.out, "W6\tSAR\tAR6,*\n");
        EXPECT_EQ(x->op, op::TOP);
        // Once the value has been copied out, the operand gives up its hold on the register.
        EXPECT_EQ(m.released_ars, std::vector<int>{6});
    }
}

// Checks which of two operands should be loaded first. The expected result is a side and not a
// line of output, because choose_first_operand returns one of the node's own operands or null.
TEST(Xlate, ChooseFirstOperand) {
    struct C {
        const char* what;
        bool ar2_known;
        std::function<GenNode*(Build&)> build;
        int pick;  // 1 left, 2 right, 0 none
    };
    const C cases[] = {
        {"static beside a constant, AR2 unknown", false,
         [](Build& b) { return b.bin(PLUS, b.var("g"), b.con(1)); }, 1},
        {"two statics, AR2 unknown: cost, right on a tie", false,
         [](Build& b) { return b.bin(PLUS, b.var("g"), b.var("h")); }, 2},
        {"two frame variables, AR2 unknown: the right", false,
         [](Build& b) {
             GenNode* l = b.var("a", I, C_AUTO);
             l->value = 1;  // cheaper, still not taken
             return b.bin(MULT, l, b.var("b", I, C_ARG));
         },
         2},
        {"frame variable beside a constant", false,
         [](Build& b) { return b.bin(PLUS, b.var("a", I, C_AUTO), b.con(1)); }, 1},
        {"memory on the right only", true, [](Build& b) { return b.bin(ANDB, b.con(1), b.var("a")); }, 2},
        {"two memory operands: the cheaper", true,
         [](Build& b) {
             // operand_cost returns these values, so the left costs 1 and the right 3, and the
             // lower cost wins.
             GenNode* l = b.var("a");
             l->value = 1;
             GenNode* r = b.var("b");
             r->value = 3;
             return b.bin(XORB, l, r);
         },
         1},
        {"MINUS has no choice", true, [](Build& b) { return b.bin(MINUS, b.var("a"), b.var("b")); }, 0},
    };
    for (const auto& c : cases) {
        Fake m;
        m.ar2 = c.ar2_known;
        Build b;
        GenNode* n = c.build(b);
        GenNode* got = Engine(m).choose_first_operand(n);
        // Turns the side into the pointer itself, so the comparison is by identity and two
        // operands that look alike are still told apart. A pick of 0 expects null, as for MINUS.
        GenNode* want = c.pick == 1 ? n->left : c.pick == 2 ? n->right : nullptr;
        EXPECT_EQ(got, want) << c.what;
    }
}

}  // namespace
}  // namespace kv::codegen::xlate
