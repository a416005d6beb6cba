/*
 * Writes the translation unit as a stream of icode records. Each record method encodes into one
 * shared scratch buffer, hands the bytes to put() for the block writer and, when tracing is on,
 * prints the same record as text. The order is attach(), header(), the records, then finish() or
 * discard(); before header() the record methods write nothing. A file-name record is slipped in
 * ahead of the next record whenever the source file has changed. After a jump or return a flag
 * holds back statements and trees until a label, asm text or the caller clears it.
 */
#include "parse/icode_out.hpp"

#include <cstdio>

#include "common/file_identity.hpp"
#include "parse/context.hpp"
#include "parse/diag.hpp"
#include "parse/icode/trace.hpp"

namespace kv::parse {

using namespace kv::icode;

void remove_output(const std::string& name) { kv::remove_partial_output(name); }

IcodeOut::~IcodeOut() { writer_.detach(); }

void IcodeOut::attach(std::FILE* file, std::string name, OutputFile* output) {
    sink_ = std::make_unique<FileSink>(file);
    name_ = std::move(name);
    output_ = output;
    // The writer works on the sink's plain pointer, so it is detached before the sink is destroyed
    // early. This assignment also replaces any on_full_block callback, so attach() must come
    // before header().
    writer_ = BlockWriter(sink_.get());
}

void IcodeOut::drop() {
    if (output_) {
        output_->stage.discard();
        output_->dropped = true;
    } else {
        remove_output(name_);
    }
}

void IcodeOut::discard() {
    // A second call, or one after finish(), finds no sink and does nothing.
    if (!sink_) return;
    writer_.detach();
    sink_->close();
    sink_.reset();
    drop();
}

void IcodeOut::write_fail(ParserContext& ctx) {
    std::fputs(">> I-file write error\n", stdout);
    writer_.detach();
    // finish() has already let go of the sink when it reports a failure, so there may be none to
    // close.
    if (sink_) sink_->close();
    sink_.reset();
    drop();
    ++ctx.errors;
}

void IcodeOut::trace(ParserContext& ctx, const std::string& text) {
    if (ctx.opt.trace_icode) std::fputs(text.c_str(), stdout);
}

void IcodeOut::put(ParserContext& ctx, const Bytes& item) {
    if (!started_) return;
    // A false return means the item does not fit; it is reported with its size and left out.
    if (!writer_.put(item)) {
        diag(ctx, kLimit, 3, {"record too long for the I-file (" + std::to_string(item.size()) + " bytes)"});
        return;
    }
    // The writer remembers a failed write, so it is asked after each item. The throw ends the run,
    // which means that a call to any record method may not return.
    if (writer_.failed()) {
        write_fail(ctx);
        throw EndRun{};
    }
}

void IcodeOut::header(ParserContext& ctx) {
    started_ = true;
    ctx.memory.count(MemCategory::ibuf, kBlockSize);
    // Set before the first put() so that the first block is traced too. It holds ctx by reference,
    // so ctx must outlive the writing of blocks.
    writer_.on_full_block = [&ctx] {
        if (ctx.opt.trace_icode) std::fputs(kTraceEndOfBlock.data(), stdout);
    };
    put(ctx, Bytes(kHeader.begin(), kHeader.end()));
    if (ctx.opt.trace_icode) trace(ctx, trace_header());
    std::string stamp = tool_stamp_text(ctx.command_line);
    Bytes& b = scratch();
    encode_comment(b, stamp);
    put(ctx, b);
    if (ctx.opt.trace_icode) trace(ctx, trace_comment(stamp));
    // file_changed_ starts out true, so this writes the first file name.
    filename(ctx);
}

// Shares scratch() with its callers, so they call it before they start on their own record; called
// later, it would wipe the half-made bytes.
void IcodeOut::filename(ParserContext& ctx) {
    if (!started_ || !file_changed_) return;
    file_changed_ = false;
    Bytes& b = scratch();
    encode_file_name(b, ctx.pos.file);
    put(ctx, b);
    if (ctx.opt.trace_icode) trace(ctx, trace_file_name(ctx.pos.file));
}

int IcodeOut::relative_line(int line) const {
    if (function_line_ == 0) return 0;
    int rel = line - function_line_ + 1;
    return rel < 1 ? 0 : rel;
}

void IcodeOut::control(ParserContext& ctx, std::uint8_t sub, int line) {
    if (!started_) return;
    filename(ctx);
    // symbol() takes its level and index from levels_, so each control record must pass through
    // here.
    levels_.control(sub);
    if (sub == kBF) {
        function_line_ = line;
        vreg_numbers_ = 0;
    }
    if (sub == kEF) function_line_ = 0;
    Bytes& b = scratch();
    encode_control(b, {sub, static_cast<std::uint16_t>(line)});
    put(ctx, b);
    if (ctx.opt.trace_icode) trace(ctx, trace_control(sub, line));
}

int IcodeOut::symbol(ParserContext& ctx, SymbolRecord rec, const std::vector<PragmaRecord>& pragmas) {
    if (!started_) return -1;
    filename(ctx);
    rec.storage_class = class_as_written(rec.storage_class);
    rec.stype = written_type(rec.stype);
    if (pragmas.size() > 255) {
        diag(ctx, kLimit, 3, {"too many pragmas for symbol '" + rec.name + "'"});
        return -1;
    }
    rec.pragma_count = static_cast<std::uint8_t>(pragmas.size());
    int index = levels_.add(rec.storage_class, rec.name);
    // kNoRef has to stay distinct from real indexes, so an index that reaches it is refused.
    if (index >= kNoRef) {
        diag(ctx, kLimit, 3, {"too many symbols in one scope for the I-file"});
        return -1;
    }
    Bytes& b = scratch();
    encode_symbol(b, rec);
    put(ctx, b);
    if (ctx.opt.trace_icode) trace(ctx, trace_symbol(rec, levels_.level(), index));
    for (const auto& p : pragmas) pragma(ctx, p);
    return index;
}

void IcodeOut::label(ParserContext& ctx, int number, std::uint8_t kind) {
    if (!started_) return;
    // A jump can land on a label, so the code after it is written again.
    suppressed_ = false;
    filename(ctx);
    Bytes& b = scratch();
    encode_label(b, {kind, static_cast<std::uint16_t>(number)});
    put(ctx, b);
    if (ctx.opt.trace_icode) trace(ctx, trace_label(kind, number));
}

void IcodeOut::pragma(ParserContext& ctx, const PragmaRecord& rec) {
    if (!started_) return;
    filename(ctx);
    if (rec.args.size() > 255) {
        diag(ctx, kLimit, 3, {"too many pragma arguments for the I-file"});
        return;
    }
    Bytes& b = scratch();
    encode_pragma(b, rec);
    put(ctx, b);
    if (ctx.opt.trace_icode) trace(ctx, trace_pragma(rec));
}

void IcodeOut::statement(ParserContext& ctx, const ExprNode* root) {
    if (!started_ || suppressed_ || !root) return;
    filename(ctx);
    Bytes& b = scratch();
    int rel = relative_line(root->line);
    encode_statement_head(b, {static_cast<std::uint16_t>(root->line), static_cast<std::uint16_t>(rel)});
    put(ctx, b);
    if (ctx.opt.trace_icode) trace(ctx, trace_statement(root->line, rel));
    tree(ctx, root);
    // Set after tree() has run, because tree() obeys the same flag and would otherwise leave out
    // the jump itself.
    if (root->op == BRANCH || root->op == RETURN || root->op == URETURN) suppressed_ = true;
}

void IcodeOut::asm_text(ParserContext& ctx, int line, const std::string& text) {
    if (!started_) return;
    suppressed_ = false;
    filename(ctx);
    Bytes& b = scratch();
    int rel = relative_line(line);
    encode_asm_text(b, {static_cast<std::uint16_t>(line), static_cast<std::uint16_t>(rel), text});
    put(ctx, b);
    if (ctx.opt.trace_icode) trace(ctx, trace_asm_text(line, rel, text));
}

namespace {

// Fills `n` (a node kept between calls, so its text and dimension list
// keep their room) from an expression node.
void to_node(ParserContext& ctx, const ExprNode& e, Node& n) {
    // The node is reused, and below qual is set for four opcodes and count for SWITCH alone;
    // without the reset an old value would leak into the next node.
    n.qual = 0;
    n.count = 0;
    n.op = e.op;
    std::uint32_t t = written_type(e.type.type_word);
    n.type = static_cast<std::uint16_t>(t);
    switch (e.op) {
        case NAME: case UMULT: case STDOT: case STREF:
            n.qual = node_qualifier(t, e.type.qual_word);
            break;
        default: break;
    }
    n.level = e.ref_level;
    n.index = e.ref_index;
    n.value = static_cast<std::uint32_t>(e.value);
    n.call = e.call;
    // Most nodes have neither: then there is nothing to copy.
    if (!n.text.empty() || !e.text.empty()) n.text = e.text;
    // Testing n.dims as well clears what the previous node left when this one has no dimensions.
    if (!n.dims.empty() || !e.dims.empty()) n.dims = e.dims;
    if (e.op == SWITCH) {
        if (e.count >= 0xFFFF) diag(ctx, kLimit, 3, {"too many cases in switch for the I-file"});
        n.count = static_cast<std::uint16_t>(e.count);
    }
    if (e.op == ENDINIT && e.dims.size() > 255)
        diag(ctx, kLimit, 3, {"too many dimensions for the I-file"});
    if (e.op == SCON && e.text.size() > 0xFFFF)
        diag(ctx, kLimit, 3, {"record too long for the I-file (" + std::to_string(e.text.size()) + " bytes)"});
}

}  // namespace

// Prefix order: a node, its left subtree, then its right one. The walk
// keeps its own stack of right subtrees with their depth in left links,
// the nesting the icode readers count; a tree past their limit ends the run.
// A SWITCH's case list, a COMMA chain nested to the left, is one level
// however many cases it holds.
void IcodeOut::tree(ParserContext& ctx, const ExprNode* e) {
    if (!started_ || suppressed_) return;
    std::vector<PendingSubtree>& pending = pending_;
    pending.clear();
    int depth = 0;
    bool case_list = false;
    for (;;) {
        // A finished branch takes up the right subtree owed last, with the depth and case-list
        // state saved for it. For PLUS(a, b) the order is PLUS, a at depth 1, then b back at depth
        // 0.
        if (!e) {
            if (pending.empty()) return;
            e = pending.back().node;
            depth = pending.back().depth;
            case_list = pending.back().case_list;
            pending.pop_back();
            continue;
        }
        filename(ctx);
        // This conversion is not written: its operand takes its place and adds no depth.
        if (e->op == SCONV && e->type.type_word == 0) {
            e = e->left;
            continue;
        }
        Node& n = node_;
        to_node(ctx, *e, n);
        Bytes& b = scratch();
        encode_node(b, n);
        put(ctx, b);
        if (ctx.opt.trace_icode) trace(ctx, trace_node(n, e->ref_name));
        // Written as a leaf; nothing below it is visited.
        if (e->op == UXCALL) {
            e = nullptr;
            continue;
        }
        if (e->op == XCALL) {
            // Its argument list is the one subtree the readers see.
            if (e->right && ++depth > kMaxTreeDepth) expression_too_deep(ctx);
            e = e->right;
            case_list = false;
            continue;
        }
        // On the case list a step to the left is free, so 500 chained cases go no deeper than one.
        // The case bodies, pushed from here, count normally.
        bool spine = case_list && e->op == COMMA;
        if (e->left) {
            // Saved with the depth before the left step is counted, since right links cost
            // nothing.
            if (e->right) pending.push_back({e->right, depth, e->op == SWITCH});
            if (!spine && ++depth > kMaxTreeDepth) expression_too_deep(ctx);
            case_list = spine;
            e = e->left;
        } else {
            case_list = e->op == SWITCH;
            e = e->right;
        }
    }
}

void IcodeOut::finish(ParserContext& ctx) {
    if (!started_) return;
    if (ctx.opt.trace_icode) trace(ctx, std::string(kTraceEndOfFile));
    // After discard() the trace still gets its end mark, but no file is left to finish.
    if (!sink_) return;
    if (!writer_.finish()) {
        // Dropped first so that write_fail() does not close it again. Unlike put(), this path does
        // not throw; the failure shows in ctx.errors.
        sink_.reset();
        write_fail(ctx);
        return;
    }
    sink_.reset();
}

}  // namespace kv::parse
