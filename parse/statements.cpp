/*
 * Turns parsed statements into intermediate code, sending labels, branches and trees to ctx.icode
 * while ctx.sem->control holds the open if, loop and switch records. begin_if, begin_loop and
 * begin_switch push a record; break, continue, case and default search for the record they belong
 * to; the end_ functions write the outstanding labels and pop it. A loop's head is held back until
 * something inside it is written, so output has to pass through loop_entry first. A negative label
 * field means that no label has been allocated. write_statement leaves its tree to the caller,
 * while the statement functions built on it free theirs.
 */
#include <algorithm>

#include "parse/context.hpp"
#include "parse/control_stack.hpp"
#include "parse/diag.hpp"
#include "parse/expressions.hpp"
#include "parse/icode/opcode_table.hpp"
#include "parse/semantics.hpp"

namespace kv::parse {

using namespace kv::icode;

namespace {

// Conditions of fewer nodes are copied to the top of a loop.
constexpr int kSimpleConditionNodes = 11;

// The count stops at limit: the walk loops along the right links and recurses into the left ones
// with the rest of the budget. A result equal to limit means that many nodes or more, so a huge
// condition costs little to measure.
int count_nodes(const ExprNode* e, int limit) {
    int n = 0;
    while (e && n < limit) {
        ++n;
        if (e->left) n += count_nodes(e->left, limit - n);
        e = e->right;
    }
    return n;
}

// Both tests are false for a null tree, which lets branch apply them to an absent condition.
bool is_nonzero_icon(const ExprNode* e) { return e && e->op == ICON && e->value != 0; }
bool is_zero_icon(const ExprNode* e) { return e && e->op == ICON && e->value == 0; }

ExprNode* label_ref(ParserContext& ctx, int label) {
    ExprNode* l = make_node(ctx, LABELREF, nullptr, nullptr);
    l->type = StandardTypes::void_type();
    l->value = label;
    return l;
}

// A copy of a tree, for a loop test written at the top and at the bottom.
ExprNode* copy_tree(ParserContext& ctx, const ExprNode* e) {
    if (!e) return nullptr;
    ExprNode* l = copy_tree(ctx, e->left);
    ExprNode* r = copy_tree(ctx, e->right);
    ExprNode* n = new_expr_node(ctx, e->op, l, r);
    // The whole-node assignment overwrites the links with those of the original, so the copied
    // children are saved here and put back after it. Otherwise both trees would own the same
    // children and free them twice.
    ExprNode* link_l = n->left;
    ExprNode* link_r = n->right;
    *n = *e;
    n->left = link_l;
    n->right = link_r;
    return n;
}

// An unconditional branch, or a CBRANCH taken when the condition is zero.
// The slot takes the converted condition; the tree in it stays the caller's.
void branch(ParserContext& ctx, ExprNode** slot, int label, bool with_line) {
    // The jump is taken on zero. A nonzero constant can therefore never take it and writes
    // nothing, while a zero constant or a null slot gives a plain BRANCH.
    ExprNode* cond = slot ? *slot : nullptr;
    if (is_nonzero_icon(cond)) return;
    if (cond && !is_zero_icon(cond)) {
        // The CBRANCH is built over a copy, and the slot then receives a copy of the operand as
        // build_unary left it. The caller can use the converted condition again, as a loop does
        // for its bottom test, and remains the one to free it.
        ExprNode* test = build_unary(ctx, CBRANCH, copy_tree(ctx, cond));
        if (!test) return;
        if (test->op != CBRANCH) test = make_node(ctx, CBRANCH, test, nullptr);
        free_tree(ctx, *slot);
        *slot = copy_tree(ctx, test->left);
        free_tree(ctx, test->right);
        test->right = label_ref(ctx, label);
        test->type = StandardTypes::void_type();
        write_statement(ctx, test);
        free_tree(ctx, test);
        return;
    }
    loop_entry(ctx);
    ExprNode* b = make_node(ctx, BRANCH, label_ref(ctx, label), nullptr);
    b->type = StandardTypes::void_type();
    b->line = with_line ? ctx.pos.line : 0;
    write_statement(ctx, b);
    free_tree(ctx, b);
}

// The enclosing loop's head must be written before the new record covers it, because loop_entry
// looks at the innermost record alone. Record 0 is a base entry and does not count towards the
// limit. The returned reference lasts only until the next push, which may move the vector.
ControlRecord& push_control(ParserContext& ctx, int kind) {
    loop_entry(ctx);
    ControlStack& cs = ctx.sem->control;
    if (static_cast<int>(cs.records.size()) - 1 >= kMaxControlRecords) {
        diag(ctx, kLimit, 9);
        throw EndRun{};
    }
    cs.records.emplace_back();
    cs.records.back().kind = kind;
    return cs.records.back();
}

// Frees whatever condition and increment the record still holds. A caller that has freed one or
// taken it over must null the field first, as end_loop and end_switch do.
void pop_control(ParserContext& ctx) {
    ControlStack& cs = ctx.sem->control;
    if (cs.empty()) return;
    ControlRecord& r = cs.innermost();
    free_tree(ctx, r.condition);
    free_tree(ctx, r.increment);
    cs.records.pop_back();
}

// The innermost record of one of the kinds, or nullptr.
ControlRecord* innermost_of(ParserContext& ctx, bool loops, bool switches) {
    auto& recs = ctx.sem->control.records;
    // The scan ends at index 1, leaving out the base record. Asking for loops alone lets continue
    // look through a switch to the loop around it; asking for switches alone lets a case label
    // inside a nested loop reach its switch.
    for (std::size_t i = recs.size(); i-- > 1;) {
        int k = recs[i].kind;
        if ((loops && (k == kCtlLoop || k == kCtlDo)) || (switches && k == kCtlSwitch)) return &recs[i];
    }
    return nullptr;
}

ExprNode* negate(ParserContext& ctx, ExprNode* cond) {
    if (!cond) return nullptr;
    return build_unary(ctx, EXCLAIM, cond);
}

}  // namespace

// The increment comes first, so numbering starts at 1 after a reset.
int new_label(ParserContext& ctx) { return ++ctx.sem->label_number; }

// Abandons the open records without writing their labels, then restarts the numbering, so no label
// from before the call may be used after it.
void reset_control_stack(ParserContext& ctx) {
    if (ctx.opt.preprocess_only) return;
    ControlStack& cs = ctx.sem->control;
    while (!cs.empty()) pop_control(ctx);
    ctx.sem->label_number = 0;
    ctx.icode.clear_after_jump();
}

// A do loop gets just its top label. Any other loop gets either a copy of its test, which leaves
// for the exit label, or a jump down to a single test at the bottom.
void loop_entry(ParserContext& ctx) {
    ControlStack& cs = ctx.sem->control;
    if (cs.empty()) return;
    ControlRecord& r = cs.innermost();
    if ((r.kind != kCtlLoop && r.kind != kCtlDo) || (r.flags & kEntryDone)) return;
    // The flag is set before anything is written, since branch and place_label call back into this
    // function and would otherwise recurse without end.
    r.flags |= kEntryDone;
    int top = new_label(ctx);
    if (r.kind == kCtlDo) {
        r.top = top;
        place_label(ctx, top);
        r.flags |= kTopPlaced;
        return;
    }
    r.top = top;
    // A condition of 10 nodes is tested at the top and again at the bottom; one of 11 or more is
    // written once, at the bottom. A missing condition needs no entry test at all.
    if (!r.condition || count_nodes(r.condition, kSimpleConditionNodes) < kSimpleConditionNodes) {
        r.flags |= kTestCopied;
        if (r.condition) {
            if (r.exit < 0) r.exit = new_label(ctx);
            branch(ctx, &r.condition, r.exit, true);
        }
    } else {
        // Without an increment, continue and the entry jump both lead to the bottom test and share
        // one label. A continue that opens the body has already allocated next, so that number is
        // reused. With an increment the labels stay apart: continue must run it, the entry jump
        // must skip it.
        r.test = (r.next >= 0 && !r.increment) ? r.next : new_label(ctx);
        if (!r.increment) r.next = r.test;
        branch(ctx, nullptr, r.test, false);
    }
    place_label(ctx, r.top);
    cs.innermost().flags |= kTopPlaced;
}

// Negative labels are ignored, so callers can pass a field without checking whether anything ever
// jumped to it.
void place_label(ParserContext& ctx, int label) {
    if (label < 0) return;
    loop_entry(ctx);
    ctx.icode.label(ctx, label, kLabel);
}

void write_statement(ParserContext& ctx, ExprNode* tree) {
    if (!tree) return;
    loop_entry(ctx);
    ctx.icode.statement(ctx, tree);
}

void expression_statement(ParserContext& ctx, ExprNode* e) {
    write_statement(ctx, e);
    free_tree(ctx, e);
}

// The goto and the label statement both take the number from the symbol's value, which is how a
// forward jump and a later definition meet.
void goto_statement(ParserContext& ctx, ParserSymbol* name) {
    if (!name) return;
    ParserSymbol* l = declare_label(ctx, name, C_ULABEL);
    if (l) branch(ctx, nullptr, static_cast<int>(l->value), true);
}

void continue_statement(ParserContext& ctx) {
    ControlRecord* r = innermost_of(ctx, true, false);
    if (!r) {
        diag(ctx, kFatal, 156);
        return;
    }
    if (r->next < 0) r->next = new_label(ctx);
    branch(ctx, nullptr, r->next, true);
}

void break_statement(ParserContext& ctx) {
    ControlRecord* r = innermost_of(ctx, true, true);
    if (!r) {
        diag(ctx, kFatal, 155);
        return;
    }
    if (r->exit < 0) r->exit = new_label(ctx);
    branch(ctx, nullptr, r->exit, true);
}

void label_statement(ParserContext& ctx, ParserSymbol* name) {
    loop_entry(ctx);
    if (!name) return;
    ParserSymbol* l = declare_label(ctx, name, C_LABEL);
    if (l) place_label(ctx, static_cast<int>(l->value));
}

void asm_statement(ParserContext& ctx, ExprNode* text) {
    loop_entry(ctx);
    // The after-jump state is cleared first, so that the text is not treated as code following a
    // jump.
    ctx.icode.clear_after_jump();
    if (text) {
        std::string body = text->text;
        if (!body.empty() && body.back() == '\0') body.pop_back();
        ctx.icode.asm_text(ctx, ctx.pos.line, body);
    }
    free_tree(ctx, text);
}

// ---------------------------------------------------------------- if

void begin_if(ParserContext& ctx, ExprNode* e) {
    ControlRecord& r = push_control(ctx, kCtlIf);
    r.next = new_label(ctx);
    int next = r.next;
    // branch may replace the tree in e, so the free has to come after it. The label next receives
    // control when the condition is zero.
    branch(ctx, &e, next, true);
    free_tree(ctx, e);
}

// A non-null e is the condition of an else-if arm. For if (a), else if (b), else, starting from
// label 1: a fails to 1, the first arm leaves for exit 2, label 1 is placed, and b fails to 3. The
// final else jumps to 2 again and places 3, leaving only 2 for end_if.
void begin_else(ParserContext& ctx, ExprNode* e) {
    ControlStack& cs = ctx.sem->control;
    if (cs.empty() || cs.innermost().kind != kCtlIf) {
        free_tree(ctx, e);
        return;
    }
    if (!ctx.icode.suppressed()) {
        if (cs.innermost().exit < 0) cs.innermost().exit = new_label(ctx);
        branch(ctx, nullptr, cs.innermost().exit, false);
    }
    place_label(ctx, cs.innermost().next);
    cs.innermost().next = -1;
    if (e) {
        cs.innermost().next = new_label(ctx);
        branch(ctx, &e, cs.innermost().next, true);
    }
    free_tree(ctx, e);
}

void end_if(ParserContext& ctx) {
    ControlStack& cs = ctx.sem->control;
    if (cs.empty() || cs.innermost().kind != kCtlIf) return;
    place_label(ctx, cs.innermost().next);
    place_label(ctx, cs.innermost().exit);
    pop_control(ctx);
}

// ---------------------------------------------------------------- loops

void begin_loop(ParserContext& ctx, int kind, ExprNode* init, ExprNode* test, ExprNode* step) {
    // The initialisation is written before the record exists, so it runs once, ahead of the loop's
    // top. The test and step then belong to the record.
    if (init) {
        write_statement(ctx, init);
        free_tree(ctx, init);
    }
    ControlRecord& r = push_control(ctx, kind == kLoopDo ? kCtlDo : kCtlLoop);
    r.condition = test;
    r.increment = step;
}

void end_loop(ParserContext& ctx, ExprNode* do_test) {
    ControlStack& cs = ctx.sem->control;
    if (cs.empty() || (cs.innermost().kind != kCtlLoop && cs.innermost().kind != kCtlDo)) {
        free_tree(ctx, do_test);
        return;
    }
    // A separate continue label goes in front of the increment. When it equals the test label it
    // is placed further down instead, because placing it here too would define it twice.
    if (cs.innermost().next != cs.innermost().test) place_label(ctx, cs.innermost().next);
    if (cs.innermost().increment) {
        write_statement(ctx, cs.innermost().increment);
        free_tree(ctx, cs.innermost().increment);
        cs.innermost().increment = nullptr;
    }
    ControlRecord& r = cs.innermost();
    // This is reached when the loop has written nothing: no body, no continue and no increment. A
    // top label is enough, since the bottom test is then the first thing to run; while (c) ;
    // becomes a label and a conditional jump back.
    if (!(r.flags & kEntryDone)) {
        r.flags |= kEntryDone | kTopPlaced;
        r.top = new_label(ctx);
        place_label(ctx, r.top);
    }
    ControlRecord& q = cs.innermost();
    if (do_test) {
        free_tree(ctx, q.condition);
        q.condition = do_test;
    }
    // Because branch jumps on zero, the test is negated to go back to the top while the original
    // condition holds. With no condition the jump back is unconditional.
    if (q.condition) q.condition = negate(ctx, q.condition);
    place_label(ctx, q.test);
    ControlRecord& b = cs.innermost();
    branch(ctx, b.condition ? &b.condition : nullptr, b.top, true);
    place_label(ctx, cs.innermost().exit);
    pop_control(ctx);
}

// ---------------------------------------------------------------- switch

void begin_switch(ParserContext& ctx, ExprNode* e) {
    if (!e) e = make_integer(ctx, 0, T_INT);
    ControlRecord& r = push_control(ctx, kCtlSwitch);
    ExprNode* sw = build_unary(ctx, SWITCH, e);
    if (sw && sw->op != SWITCH) sw = make_node(ctx, SWITCH, sw, nullptr);
    if (sw) {
        sw->count = 0;
        sw->type = sw->left ? sw->left->type : StandardTypes::int_type();
    }
    ControlRecord& q = ctx.sem->control.innermost();
    (void)r;
    q.condition = sw;
    q.is_unsigned = sw && sw->type.type_word >= T_UCHAR && sw->type.type_word <= T_ULONG;
    q.cases.reserve(kCaseTableGrowth);
    // The body is written before its cases are known, so control first jumps to this label, where
    // end_switch later writes the SWITCH tree.
    q.top = new_label(ctx);
    branch(ctx, nullptr, q.top, false);
}

namespace {

// With an unsigned selector, -1 counts as 4294967295 and sorts after 1; with a signed one it sorts
// before it.
bool case_less(const ControlRecord& r, std::int32_t a, std::int32_t b) {
    if (r.is_unsigned) return static_cast<std::uint32_t>(a) < static_cast<std::uint32_t>(b);
    return a < b;
}

}  // namespace

void case_label(ParserContext& ctx, ExprNode* e) {
    ControlRecord* r = innermost_of(ctx, false, true);
    if (!r) {
        diag(ctx, kFatal, 159);
        free_tree(ctx, e);
        return;
    }
    if (!e || e->op != ICON) {
        diag(ctx, kFatal, 158);
        free_tree(ctx, e);
        return;
    }
    // The constant takes the selector's type first, so order and duplicates are judged on
    // converted values.
    if (r->condition) e = convert(ctx, e, r->condition->type);
    std::int32_t v = e && e->op == ICON ? e->value : 0;
    free_tree(ctx, e);
    loop_entry(ctx);
    ctx.icode.clear_after_jump();
    CaseEntry entry;
    entry.value = v;
    entry.label = new_label(ctx);
    int index = static_cast<int>(r->cases.size());
    if (r->cases.size() == r->cases.capacity()) r->cases.reserve(r->cases.size() + kCaseTableGrowth);
    // The entry is appended before the list is walked: link points into this vector, and a later
    // push could move the elements and leave it dangling.
    r->cases.push_back(entry);
    ctx.memory.count(MemCategory::cases, sizeof(CaseEntry));
    ctx.icode.label(ctx, entry.label, kCaseLabel);
    // The vector keeps source order, while head and next thread the entries by value. Cases 5, 1,
    // 3 get indexes 0, 1, 2 and are linked as 1, 2, 0. The comparison is strict, so a duplicate
    // stops in front of its equal, is reported and is still linked.
    int* link = &r->head;
    while (*link >= 0 && case_less(*r, r->cases[*link].value, v)) link = &r->cases[*link].next;
    if (*link >= 0 && r->cases[*link].value == v) diag(ctx, kFatal, 161, {static_cast<long>(v)});
    r->cases[index].next = *link;
    *link = index;
}

void default_label(ParserContext& ctx) {
    ControlRecord* r = innermost_of(ctx, false, true);
    if (!r) {
        diag(ctx, kFatal, 160);
        return;
    }
    if (r->deflt >= 0) {
        diag(ctx, kFatal, 162);
        return;
    }
    loop_entry(ctx);
    r->deflt = new_label(ctx);
    ctx.icode.clear_after_jump();
    ctx.icode.label(ctx, r->deflt, kCaseLabel);
}

void end_switch(ParserContext& ctx) {
    ControlStack& cs = ctx.sem->control;
    if (cs.empty() || cs.innermost().kind != kCtlSwitch) return;
    // This jump keeps the last arm from running into the dispatch, which is placed right after it.
    if (cs.innermost().exit < 0) cs.innermost().exit = new_label(ctx);
    branch(ctx, nullptr, cs.innermost().exit, false);
    place_label(ctx, cs.innermost().top);
    ControlRecord& r = cs.innermost();
    // A switch with no labels sends every value to the exit, so the item list below always has at
    // least one entry.
    if (r.cases.empty() && r.deflt < 0) r.deflt = r.exit;
    ExprNode* sw = r.condition;
    // The tree now belongs to this function; clearing the field keeps pop_control from freeing it
    // again.
    r.condition = nullptr;
    if (sw) {
        std::int64_t low = 0, high = 0;
        if (r.head >= 0) {
            int last = r.head;
            while (r.cases[last].next >= 0) last = r.cases[last].next;
            auto widen = [&](std::int32_t v) -> std::int64_t {
                return r.is_unsigned ? static_cast<std::int64_t>(static_cast<std::uint32_t>(v)) : v;
            };
            low = widen(r.cases[r.head].value);
            high = widen(r.cases[last].value);
        }
        sw->count = static_cast<std::uint32_t>(r.cases.size());
        // The node carries the span from the lowest case to the highest: 1, 3 and 5 give count 3
        // and value 4. The subtraction is done in 64 bits because unsigned cases 0 and 4294967295
        // span more than a signed 32-bit value holds; that span is stored as -1.
        sw->value = static_cast<std::int32_t>(static_cast<std::uint32_t>(high - low));
        std::vector<ExprNode*> items;
        for (int i = r.head; i >= 0; i = r.cases[i].next) {
            ExprNode* v = make_integer(ctx, 0, T_INT);
            v->type = sw->type;
            v->value = r.cases[i].value;
            ExprNode* c = make_node(ctx, CASE, v, label_ref(ctx, r.cases[i].label));
            c->type = StandardTypes::void_type();
            items.push_back(c);
        }
        if (r.deflt >= 0) {
            ExprNode* d = make_node(ctx, DEFAULT, label_ref(ctx, r.deflt), nullptr);
            d->type = StandardTypes::void_type();
            items.push_back(d);
        }
        // In prefix order every COMMA header comes before the first case.
        // The chain is a list, not nesting: it keeps the depth of its
        // deepest item, however many cases it holds.
        ExprNode* list = items.empty() ? nullptr : items[0];
        for (std::size_t i = 1; i < items.size(); ++i) {
            ExprNode* c = make_node(ctx, COMMA, nullptr, items[i]);
            c->left = list;
            c->line = list->line;
            c->depth = std::max(list->depth, c->depth);
            c->type = StandardTypes::void_type();
            list = c;
        }
        free_tree(ctx, sw->right);
        sw->right = list;
        write_statement(ctx, sw);
        free_tree(ctx, sw);
    }
    place_label(ctx, cs.innermost().exit);
    pop_control(ctx);
}

// ---------------------------------------------------------------- return

void build_return(ParserContext& ctx, ExprNode* e) {
    Semantics& s = *ctx.sem;
    if (!s.function) {
        free_tree(ctx, e);
        return;
    }
    // Taking one derivation off the function's type leaves its return type, which is also given to
    // the name node and the return node.
    TypeDesc rt = s.function->type;
    dereference(rt);
    ExprNode* fn = build_name(ctx, s.function, false);
    if (fn) {
        fn->type = rt;
        fn->ref_level = static_cast<std::uint16_t>(s.function->icode_level);
        fn->ref_index = static_cast<std::uint16_t>(s.function->icode_index);
        fn->ref_name = s.function->name;
    }
    ExprNode* ret = nullptr;
    bool void_fn = rt.type_word == T_VOID;
    // The value is dropped after the diagnostic, so the statement goes on as a return without one.
    if (e && void_fn) {
        diag(ctx, kError, 130, {plain_name(s.function)});
        free_tree(ctx, e);
        e = nullptr;
    }
    if (e) {
        e = decay_operand(ctx, e);
        // The result of assign_check only selects a diagnostic. The value is converted and the
        // return written in either case.
        int r = assign_check(ctx.opt, e->type, is_null_pointer_constant(e), rt);
        if (r == 124) diag(ctx, ctx.opt.kr_mode ? kWarning : kError, 129, {plain_name(s.function)});
        else if (r == 111) diag(ctx, kError, 128, {plain_name(s.function)});
        e = convert(ctx, e, rt);
        ret = make_node(ctx, RETURN, fn, e);
    } else {
        ret = make_node(ctx, URETURN, fn, nullptr);
    }
    ret->type = rt;
    ret->line = ctx.pos.line;
    write_statement(ctx, ret);
    free_tree(ctx, ret);
}

// ---------------------------------------------------------------- deferred

void defer_tree(ParserContext& ctx, ExprNode* tree) {
    Semantics& s = *ctx.sem;
    if (!tree) return;
    // The queue owns the tree from here. When it is full the tree is freed, and only the first
    // loss is reported until the queue is written or cleared.
    if (s.deferred.size() >= kMaxDeferred) {
        if (!s.deferred_reported) diag(ctx, kLimit, 15);
        s.deferred_reported = true;
        free_tree(ctx, tree);
        return;
    }
    // An ordinary initialisation ends a run of parameter copies, so the flag drops here;
    // queue_parameter_copy has to raise it after its own call.
    s.deferred_params = false;
    s.deferred.push_back(tree);
}

void write_deferred(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    std::vector<ExprNode*> list;
    // The queue is emptied before writing starts, so a tree deferred meanwhile waits for the next
    // call and cannot disturb the list being walked.
    list.swap(s.deferred);
    s.deferred_reported = false;
    for (ExprNode* t : list) {
        write_statement(ctx, t);
        free_tree(ctx, t);
    }
}

void clear_deferred(ParserContext& ctx) {
    Semantics& s = *ctx.sem;
    for (ExprNode* t : s.deferred) free_tree(ctx, t);
    s.deferred.clear();
    s.deferred_reported = false;
}

void queue_parameter_copy(ParserContext& ctx, ParserSymbol* local, ParserSymbol* param) {
    if (!local || !param) return;
    ExprNode* target = build_name(ctx, local, false);
    ExprNode* value = build_name(ctx, param, false);
    if (!target || !value) {
        free_tree(ctx, target);
        free_tree(ctx, value);
        return;
    }
    target->type = local->type;
    target->ref_level = static_cast<std::uint16_t>(local->icode_level);
    target->ref_index = static_cast<std::uint16_t>(local->icode_index);
    target->ref_name = local->name;
    value->type = param->type;
    value->ref_level = static_cast<std::uint16_t>(param->icode_level);
    value->ref_index = static_cast<std::uint16_t>(param->icode_index);
    value->ref_name = param->name;
    value = convert(ctx, value, target->type);
    ExprNode* asg = make_node(ctx, ASG, target, value);
    asg->type = target->type;
    Semantics& s = *ctx.sem;
    // Successive copies are joined to the left under PCOMMA, keeping their order and taking a
    // single place in the queue however many parameters there are.
    if (!s.deferred.empty() && s.deferred_params) {
        ExprNode* joined = make_node(ctx, PCOMMA, s.deferred.back(), asg);
        joined->type = asg->type;
        s.deferred.back() = joined;
        return;
    }
    defer_tree(ctx, asg);
    s.deferred_params = true;
}

}  // namespace kv::parse
