#include "optimize/writer.hpp"

#include "optimize/integrate.hpp"
#include "optimize/printer.hpp"

#include <vector>

namespace kv::refine {

using namespace icode;

// The order of the tests matters: records of a suppressed function or of the first pass are
// dropped before the hold list is looked at, so they cannot turn up there later. A record the
// writer refuses, or a writer in the failed state, ends the run through Stop.
void put_record(Context& ctx, const Bytes& bytes) {
    if (!ctx.writer || ctx.fn.suppressed) return;
    if (ctx.pass == 1 && ctx.level > 0) return;  // the first pass of level 3 writes no body
    if (ctx.hold) {
        ctx.hold->push_back(bytes);
        return;
    }
    if (!ctx.writer->put(bytes))
        throw Stop("\n>> Record too long for an icode block, Aborting\n", true);
    if (ctx.writer->failed())
        throw Stop("\n>> Cannot write output icode file : " + ctx.out_name + ", Aborting\n", true);
}

// Goes straight to the writer, so neither suppression, the pass test nor a hold list can keep the
// header back.
void write_header(Context& ctx) {
    Bytes b(kHeader.begin(), kHeader.end());
    if (ctx.writer) ctx.writer->put(b);
}

void write_control(Context& ctx, std::uint8_t sub, std::uint16_t line) {
    Bytes b;
    encode_control(b, ControlRecord{sub, line});
    put_record(ctx, b);
}

namespace {

// The low four bits of a type word hold the basic type and the derivations lie above them, so 16
// is the smallest value with a derivation.
bool has_derivation(std::uint32_t t) { return t >= 16; }

bool keeps_offset(std::uint8_t cls) {
    switch (cls) {
        case C_REG: case C_LABEL: case C_MOS: case C_MOE: case C_FIELD: case C_VREG:
        case 108: case 109: case C_ARG:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Edits a copy of the symbol's record, so the changed class, qualifiers and tag reference show
// only in the output. The offset is the exception: for a class that does not keep it, it is
// cleared in the symbol too.
void write_symbol(Context& ctx, Symbol& s, bool initialized) {
    SymbolRecord r = s.rec;
    r.initialized = initialized;
    if (!keeps_offset(r.storage_class)) { r.offset = 0; s.rec.offset = 0; }
    if (s.read_as_vararg) r.storage_class = C_VARARG;
    // The first pass of level 3 declares the file's functions (references,
    // undefined statics): the second writes the definitions of those it
    // compiles, so a function inlined everywhere and dropped leaves no
    // definition behind.
    if (ctx.pass == 1 && s.level == 0 && r.stype >= 16 && (r.stype >> 4 & 3) == D_FCN) {
        // The type test reads the two bits directly above the basic type, so a pointer to a
        // function keeps its class.
        if (r.storage_class == C_EXT) r.storage_class = C_EXTREF;
        else if (r.storage_class == C_STAT) r.storage_class = C_USTATIC;
    }
    r.scqual &= 0xFFF;
    // A static inline function that is written is an ordinary static one
    // for the code generator, which skips the bodies of the others.
    std::uint16_t inline_bits = SCQ_inline | SCQ_static_inline;
    // Both bits must be set; a function with just one of them keeps it in the record.
    bool static_inline = (r.scqual & inline_bits) == inline_bits;
    if (static_inline) r.scqual &= static_cast<std::uint16_t>(~inline_bits);
    if (has_tag(r.stype)) {
        const Symbol* tag = nullptr;
        // The tag is looked up by the level and index stored in the record, but the output takes
        // the level and index the tag symbol has now. A reference that finds no symbol gets the
        // placeholder name and no reference.
        if (s.rec.tag_index != kNoRef) {
            auto it = ctx.by_key.find(sym_key(s.rec.tag_level, s.rec.tag_index));
            if (it != ctx.by_key.end()) tag = it->second;
        }
        if (tag) {
            r.tag_level = static_cast<std::uint16_t>(tag->level);
            r.tag_index = static_cast<std::uint16_t>(tag->index);
            r.tag_name = tag->rec.name;
        } else if (s.rec.tag_index != kNoRef) {
            r.tag_level = kNoRef;
            r.tag_index = kNoRef;
            r.tag_name = "$_Unknown_Tag_Name_$";
        }
    } else {
        r.tag_level = kNoRef;
        r.tag_index = kNoRef;
    }
    r.pragma_count = static_cast<std::uint8_t>(s.pragmas.size());
    Bytes b;
    encode_symbol(b, r);
    for (const PragmaRecord& p : s.pragmas) encode_pragma(b, p);
    // Repeats the drop conditions of put_record, so the variant with its inline bits restored is
    // handed on only when the plain record is not dropped, and ahead of it.
    if (static_inline && ctx.writer && !ctx.fn.suppressed && !(ctx.pass == 1 && ctx.level > 0)) {
        SymbolRecord kept = r;
        kept.scqual |= inline_bits;
        Bytes k;
        encode_symbol(k, kept);
        for (const PragmaRecord& p : s.pragmas) encode_pragma(k, p);
        begin_symbol_output(ctx, s, std::move(k));
    }
    put_record(ctx, b);
    s.written = true;
}

void write_text_record(Context& ctx, std::uint8_t kind, const std::string& text,
                       std::uint16_t line, std::uint16_t rline) {
    Bytes b;
    if (kind == kComment) encode_comment(b, text);
    else encode_asm_text(b, LineTextRecord{line, rline, text});
    put_record(ctx, b);
}

void write_file_name(Context& ctx, const std::string& name) {
    Bytes b;
    encode_file_name(b, name);
    put_record(ctx, b);
}

void write_stamp(Context& ctx) {
    // A suppressed call returns before the flag is set, which leaves the stamp for a later call.
    if (ctx.stamp_written || ctx.fn.suppressed) return;
    ctx.stamp_written = true;
    std::string text = tool_stamp_text(ctx.argv);
    Bytes b;
    encode_comment(b, text);
    put_record(ctx, b);
}

void write_leaf(Context& ctx) {
    Bytes b;
    encode_attribute(b, kLeafAttribute);
    put_record(ctx, b);
}

void write_pragma(Context& ctx, const PragmaRecord& p) {
    Bytes b;
    encode_pragma(b, p);
    if (ctx.pass == 1 && ctx.level > 0) return;
    if (ctx.writer && ctx.hold) {
        ctx.hold->push_back(b);
        return;
    }
    if (ctx.writer && !ctx.writer->put(b))
        throw Stop("\n>> Record too long for an icode block, Aborting\n", true);
}

void write_label(Context& ctx, int number) {
    Bytes b;
    encode_label(b, LabelRecord{kLabel, static_cast<std::uint16_t>(number)});
    put_record(ctx, b);
    ctx.debug("*" + std::to_string(number) + "\n");
    if (ctx.opt.comments) {
        Bytes c;
        encode_comment(c, label_comment_line(number));
        put_record(ctx, c);
    }
}

namespace {

// True for an assignment from a level 1 symbol to a level 2 symbol of the same name, seen through
// scalar and pointer conversions. Such a statement gets no source comment.
bool is_param_copy(const Context& ctx, const Tree& t) {
    if (t.node.op != ASG || !t.left || !t.right || t.left->node.op != NAME) return false;
    const Tree* r = t.right.get();
    while (r && (r->node.op == SCONV || r->node.op == PCONV)) r = r->left.get();
    if (!r || r->node.op != NAME || t.left->node.value == 0 || r->node.value == 0) return false;
    // Node values count symbols from one; zero means no symbol and was ruled out above.
    const Symbol& a = ctx.symbols[t.left->node.value - 1];
    const Symbol& b = ctx.symbols[r->node.value - 1];
    return a.level == 2 && b.level == 1 && a.rec.name == b.rec.name;
}

}  // namespace

std::string name_of(const Context& ctx, const Node& n) {
    if (n.value == 0 || n.value > ctx.symbols.size()) return "?";
    return ctx.symbols[n.value - 1].rec.name;
}

void write_tree(Context& ctx, const Tree& tree) {
    // An explicit stack keeps deep trees off the call stack. The right child is pushed before the
    // left, so the left comes off first: a + b * c is written as +, a, *, b, c.
    std::vector<const Tree*> stack{&tree};
    Bytes b;  // one node's record; its storage kept from node to node
    while (!stack.empty()) {
        const Tree* t = stack.back();
        stack.pop_back();
        // Works on a copy, because the tree must keep its symbol number while the record carries
        // level and index.
        Node n = t->node;
        if (n.op == ENDINIT) continue;
        if (n.op >= kOpcodeCount || n.op == RECIP)
            throw Stop("\n\n   !!! Error in 'wrtree', opcode=" + std::to_string(n.op) + " ?ILLOP? !!!\n",
                       true);
        if ((n.op == NAME || n.op == STASG || n.op == STARG || n.op == STCALL || n.op == USTCALL) &&
            n.value != 0) {
            const Symbol& s = ctx.symbols[n.value - 1];
            if (n.op == NAME) note_written_name(ctx, s);
            n.level = static_cast<std::uint16_t>(s.level);
            n.index = static_cast<std::uint16_t>(s.index);
            if (n.op == NAME) {
                // For a derived type the qualifiers of the outer level start at bit 4, otherwise
                // at bit 0: a squal of 0x10 gives 1 for a pointer and 0 for a plain int.
                std::uint32_t q = has_derivation(s.rec.stype) ? s.rec.squal >> 4 : s.rec.squal;
                n.qual = static_cast<std::uint8_t>(q & 3);
            }
            n.value = 0;
        }
        b.clear();
        encode_node(b, n);
        put_record(ctx, b);
        if (t->left) {
            if (t->right) stack.push_back(t->right.get());
            stack.push_back(t->left.get());
        }
    }
}

// The statement must have a tree: the null tests guard the comment and asm paths, but the last
// step dereferences it.
void write_statement(Context& ctx, const Stmt& s) {
    if (ctx.opt.comments && s.tree && s.tree->node.op != PCOMMA &&
        !(s.tree->node.op == ASM && s.kind == kComment) && !is_param_copy(ctx, *s.tree)) {
        const Tree& t = *s.tree;
        auto names = [&ctx](const Node& n) { return name_of(ctx, n); };
        std::string text;
        if (t.node.op == LOOP && t.right && t.right->node.op == LABELREF) {
            // A counted loop's head shows its count unless that is a plain
            // variable, then the label the loop goes back to.
            if (t.left && t.left->node.op != NAME) {
                std::string count = stmt_comment_line(*t.left, ctx.odb ? s.rline : s.line, names);
                // A count of 140 characters is cut to 127 plus three dots, 130 in all.
                if (count.size() > 130) count = count.substr(0, 127) + "...";
                Bytes c;
                encode_comment(c, count);
                put_record(ctx, c);
            }
            text = label_comment_line(static_cast<int>(t.right->node.value));
        } else {
            text = stmt_comment_line(t, ctx.odb ? s.rline : s.line, names);
        }
        if (s.tree->node.op == ASM) {
            // The text of an asm statement is shown as a string constant.
            std::size_t at = text.rfind("asm(...);");
            if (at != std::string::npos)
                text = text.substr(0, at) + "asm(" + string_constant_text(s.text) + ");";
        }
        // Cut after the asm text has been put in, so the limit covers that text as well.
        if (text.size() > 130) {
            text.resize(127);
            text += "...";
        }
        Bytes c;
        encode_comment(c, text);
        put_record(ctx, c);
    }
    // An asm statement is written as a text record in place of a statement head and tree.
    if (s.tree && s.tree->node.op == ASM) {
        write_text_record(ctx, s.kind, s.text, s.line, s.rline);
        return;
    }
    Bytes b;
    encode_statement_head(b, StatementHead{s.line, s.rline});
    put_record(ctx, b);
    write_tree(ctx, *s.tree);
}

}  // namespace kv::refine
