/*
 * Turns icode records and expression trees into bytes and back. Record encoders append a kind byte
 * and then the fields; the matching decoders start after that byte, which the caller has already
 * consumed, and must read the fields in the same order. A node's layout depends on its opcode and
 * is spelled out three times, in node_length, encode_node and decode_node, which have to change
 * together. Trees are stored in prefix order without end marks, so decode_tree finds their shape
 * from opcode_arity, while encode_tree follows the pointers. Tree nodes come from one shared slab,
 * except in address-sanitizer builds.
 */
#include "parse/icode/records.hpp"

#include "common/slab.hpp"
#include "parse/icode/block_reader.hpp"

namespace kv::icode {

// A byte can be as high as 255 but the table ends at 129, so the bound is tested first; a byte
// past the table counts as a leaf.
int opcode_arity(std::uint8_t op) { return op < kOpcodeCount ? kOpcodeTable[op].arity : 0; }

// Past the table the answer is the same BADNODE that the gap rows give, so the name does not tell
// the two cases apart.
std::string_view opcode_name(std::uint8_t op) {
    return op < kOpcodeCount ? kOpcodeTable[op].name : "BADNODE";
}

std::string_view opcode_text(std::uint8_t op) {
    return op < kOpcodeCount ? kOpcodeTable[op].text : "BADNODE";
}

// Counts what encode_node appends: one byte of opcode and two of type make the base of 3, and the
// operands are added to it. NAME adds 1 + 2 + 2 and gives 8; an SCON of 6 bytes adds a two-byte
// length and gives 11. ENDINIT has no type, so it is 1 + 4 + 1 plus 4 for each dimension: 14 for
// two.
std::size_t node_length(const Node& n) {
    switch (n.op) {
        case LABELREF: case ICON: case STASG: case STARG: case USTCALL: case ARASG: case SKIP:
            return 7;
        case NAME: case UMULT: case STCALL:
            return 8;
        case SCON:
            return 5 + n.text.size();
        case FCON: case XCALL: case UXCALL: case ICALL:
            return 4 + n.text.size();
        case SWITCH:
            return 9;
        case STDOT: case STREF: case CALL:
            return 4;
        case ENDINIT:
            return 6 + 4 * n.dims.size();
        default:
            return 3;
    }
}

void encode_control(Bytes& out, const ControlRecord& r) {
    put_u8(out, kControl);
    put_u8(out, r.sub);
    put_u16(out, r.line);
}

// The initialized flag is stored only as the choice of kind byte. The tag name is written only if
// has_tag(stype) holds, and is otherwise dropped; the reader repeats that test, so stype must come
// before it. The dimension count is a single byte, which limits dims to 255 entries.
void encode_symbol(Bytes& out, const SymbolRecord& r) {
    put_u8(out, r.initialized ? kInitSymbol : kSymbol);
    put_text(out, r.name);
    put_u32(out, r.size);
    put_u32(out, r.offset);
    put_u8(out, r.storage_class);
    put_u16(out, r.scqual);
    put_u32(out, r.stype);
    put_u32(out, r.squal);
    put_u32(out, r.align);
    put_u16(out, r.tag_level);
    put_u16(out, r.tag_index);
    if (has_tag(r.stype)) put_text(out, r.tag_name);
    put_u8(out, static_cast<std::uint8_t>(r.dims.size()));
    for (std::uint32_t d : r.dims) put_u32(out, d);
    put_u8(out, r.pragma_count);
}

void encode_statement_head(Bytes& out, const StatementHead& r) {
    put_u8(out, kStatement);
    put_u16(out, r.line);
    put_u16(out, r.relative);
}

void encode_asm_text(Bytes& out, const LineTextRecord& r) {
    put_u8(out, kAsmText);
    put_u16(out, r.line);
    put_u16(out, r.relative);
    put_text(out, r.text);
}

void encode_comment(Bytes& out, std::string_view text) {
    put_u8(out, kComment);
    put_text(out, text);
}

// The kind byte comes from the record itself, so r.kind must be one of the label kinds;
// decode_label gets it back as a parameter.
void encode_label(Bytes& out, const LabelRecord& r) {
    put_u8(out, r.kind);
    put_u16(out, r.number);
}

void encode_live_regs(Bytes& out, const LiveRegsRecord& r) {
    put_u8(out, kLiveRegs);
    put_u32(out, r.low);
    put_u32(out, r.high);
}

void encode_attribute(Bytes& out, std::uint8_t attribute) {
    put_u8(out, kAttribute);
    put_u8(out, attribute);
}

// The count is one byte, so at most 255 arguments fit, and each ends at its NUL, so none may
// contain one. Arguments "a" and "bc" give kind, id, 2, then 2 + 3 bytes of text: 8 in all.
void encode_pragma(Bytes& out, const PragmaRecord& r) {
    put_u8(out, kPragma);
    put_u8(out, r.id);
    put_u8(out, static_cast<std::uint8_t>(r.args.size()));
    for (const auto& a : r.args) put_text(out, a);
}

void encode_file_name(Bytes& out, std::string_view name) {
    put_u8(out, kFileName);
    put_u8(out, '"');
    out.insert(out.end(), name.begin(), name.end());
    put_u8(out, '"');
    put_u8(out, 0);
}

void encode_node(Bytes& out, const Node& n) {
    put_u8(out, n.op);
    // Handled before the type is written, because this node has none.
    if (n.op == ENDINIT) {
        put_u32(out, n.value);
        put_u8(out, static_cast<std::uint8_t>(n.dims.size()));
        for (std::uint32_t d : n.dims) put_u32(out, d);
        return;
    }
    put_u16(out, n.type);
    switch (n.op) {
        case LABELREF: case ICON: case ARASG: case SKIP:
            put_u32(out, n.value);
            break;
        case NAME:
            put_u8(out, n.qual);
            put_u16(out, n.level);
            put_u16(out, n.index);
            break;
        // Carries a 16-bit length instead of relying on a terminator, since the constant's bytes
        // may include NULs. The text must therefore not exceed 65535 bytes.
        case SCON:
            put_u16(out, static_cast<std::uint16_t>(n.text.size()));
            out.insert(out.end(), n.text.begin(), n.text.end());
            break;
        case FCON: case XCALL: case UXCALL: case ICALL:
            put_text(out, n.text);
            break;
        case UMULT:
            put_u8(out, n.qual);
            put_u32(out, n.value);
            break;
        case SWITCH:
            put_u16(out, n.count);
            put_u32(out, n.value);
            break;
        case STDOT: case STREF:
            put_u8(out, n.qual);
            break;
        case CALL:
            put_u8(out, n.call);
            break;
        case STASG: case STARG: case USTCALL:
            put_u16(out, n.level);
            put_u16(out, n.index);
            break;
        case STCALL:
            put_u16(out, n.level);
            put_u16(out, n.index);
            put_u8(out, n.call);
            break;
        default:
            break;
    }
}

// The result never exceeds 1023 characters. A first word of 1020 gives 2 + 1020 + 1 = 1023 and is
// kept; one of 1021 reaches 1024 and leaves just the ";" and TAB. The loop ends at the first word
// that does not fit, so a shorter word after it is not tried.
std::string tool_stamp_text(const std::vector<std::string>& words) {
    std::string text = ";\t";
    for (const auto& w : words) {
        if (text.size() + w.size() + 1 >= 1024) break;
        text += w;
        text += ' ';
    }
    return text;
}

ControlRecord decode_control(BlockReader& in) {
    ControlRecord r;
    r.sub = in.u8();
    r.line = in.u16();
    return r;
}

// The caller passes initialized because it has already read the kind byte that tells the two forms
// apart.
SymbolRecord decode_symbol(BlockReader& in, bool initialized) {
    SymbolRecord r;
    r.initialized = initialized;
    r.name = in.text();
    r.size = in.u32();
    r.offset = in.u32();
    r.storage_class = in.u8();
    r.scqual = in.u16();
    r.stype = in.u32();
    r.squal = in.u32();
    r.align = in.u32();
    r.tag_level = in.u16();
    r.tag_index = in.u16();
    // Depends on stype having been read above; a wrong answer here would shift every field that
    // follows.
    if (has_tag(r.stype)) r.tag_name = in.text();
    std::uint8_t n = in.u8();
    for (int i = 0; i < n; ++i) r.dims.push_back(in.u32());
    r.pragma_count = in.u8();
    return r;
}

StatementHead decode_statement_head(BlockReader& in) {
    StatementHead r;
    r.line = in.u16();
    r.relative = in.u16();
    return r;
}

LineTextRecord decode_asm_text(BlockReader& in) {
    LineTextRecord r;
    r.line = in.u16();
    r.relative = in.u16();
    r.text = in.text();
    return r;
}

// Reads the single field that encode_comment writes after its kind byte.
std::string decode_text(BlockReader& in) { return in.text(); }

LabelRecord decode_label(BlockReader& in, std::uint8_t kind) {
    LabelRecord r;
    r.kind = kind;
    r.number = in.u16();
    return r;
}

LiveRegsRecord decode_live_regs(BlockReader& in) {
    LiveRegsRecord r;
    r.low = in.u32();
    r.high = in.u32();
    return r;
}

PragmaRecord decode_pragma(BlockReader& in) {
    PragmaRecord r;
    r.id = in.u8();
    std::uint8_t n = in.u8();
    for (int i = 0; i < n; ++i) r.args.push_back(in.text());
    return r;
}

std::string decode_file_name(BlockReader& in) {
    std::string s = in.text();
    // The length test also rejects a lone quote, which would pass as both front and back. The
    // substr below needs at least two characters: "a.c" with its quotes has 5, and 3 are kept from
    // position 1.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') in.fail("file name without its quotes");
    return s.substr(1, s.size() - 2);
}

// Mirrors encode_node field by field; operands that the opcode does not use keep their defaults
// from Node. An opcode without a case of its own has only its type.
Node decode_node(BlockReader& in, std::uint8_t op) {
    Node n;
    n.op = op;
    if (op == ENDINIT) {
        n.value = in.u32();
        std::uint8_t count = in.u8();
        for (int i = 0; i < count; ++i) n.dims.push_back(in.u32());
        return n;
    }
    n.type = in.u16();
    switch (op) {
        case LABELREF: case ICON: case ARASG: case SKIP:
            n.value = in.u32();
            break;
        case NAME:
            n.qual = in.u8();
            n.level = in.u16();
            n.index = in.u16();
            break;
        case SCON: {
            std::uint16_t len = in.u16();
            // An empty constant never reaches push_back, so no string is allocated for it.
            for (int i = 0; i < len; ++i) n.text.push_back(static_cast<char>(in.u8()));
            break;
        }
        case FCON: case XCALL: case UXCALL: case ICALL:
            n.text = in.text();
            break;
        case UMULT:
            n.qual = in.u8();
            n.value = in.u32();
            break;
        case SWITCH:
            n.count = in.u16();
            n.value = in.u32();
            break;
        case STDOT: case STREF:
            n.qual = in.u8();
            break;
        case CALL:
            n.call = in.u8();
            break;
        case STASG: case STARG: case USTCALL:
            n.level = in.u16();
            n.index = in.u16();
            break;
        case STCALL:
            n.level = in.u16();
            n.index = in.u16();
            n.call = in.u8();
            break;
        default:
            break;
    }
    return n;
}

namespace {

// The opcode of the next node, taking file-name records on the way.
std::uint8_t next_opcode(BlockReader& in, const FileNameHook& hook) {
    for (;;) {
        std::uint8_t op = in.next_start();
        // Tested before op is looked at, because at the end of the file there is no opcode to
        // judge.
        if (in.truncated()) in.fail("file ends inside a tree");
        // This test comes before the range check, so a byte equal to kFileName is always taken as
        // a file name and never as an opcode.
        if (op != kFileName) {
            if (op >= kOpcodeCount) in.fail("unknown opcode " + std::to_string(op));
            return op;
        }
        std::string name = decode_file_name(in);
        // The record is decoded even without a hook, to move past it; calling an empty
        // std::function would throw.
        if (hook) hook(name);
    }
}

std::unique_ptr<Tree> read_tree_from(BlockReader& in, const FileNameHook& hook, int depth, std::uint8_t op);

std::unique_ptr<Tree> read_tree(BlockReader& in, const FileNameHook& hook, int depth) {
    // The root is at depth 0, so depth 1000 is still accepted and 1001 is refused.
    if (depth > kMaxTreeDepth) in.fail("tree nested too deeply");
    return read_tree_from(in, hook, depth, next_opcode(in, hook));
}

// The case list of a SWITCH: its COMMA headers come first, each the left of
// the one before, then the first item and the right item of every header
// from the innermost out. The chain is one level of nesting, however many
// cases it holds, and is read without recursion along it.
std::unique_ptr<Tree> read_case_list(BlockReader& in, const FileNameHook& hook, int depth) {
    auto root = std::make_unique<Tree>();
    root->node = decode_node(in, COMMA);
    // Plain pointers to the headers from the outermost in. They stay valid while the list grows
    // because each header is a separate heap object owned by its parent, or by root.
    std::vector<Tree*> spine{root.get()};
    std::uint8_t op;
    while ((op = next_opcode(in, hook)) == COMMA) {
        spine.back()->left = std::make_unique<Tree>();
        spine.push_back(spine.back()->left.get());
        spine.back()->node = decode_node(in, COMMA);
    }
    spine.back()->left = read_tree_from(in, hook, depth, op);
    // For the input COMMA COMMA a b c, a has become the left of the inner header; this loop then
    // gives b to the inner header and c to the outer one, in file order.
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) (*it)->right = read_tree(in, hook, depth);
    return root;
}

// Takes an opcode that has already been read, which lets a caller look at it first. The left
// subtree is read by recursion one level deeper, and the loop then moves on to the right one at
// the same depth. For PLUS a PLUS b c, both a and b are read at depth + 1, however long the chain
// of PLUS nodes gets.
std::unique_ptr<Tree> read_tree_from(BlockReader& in, const FileNameHook& hook, int depth, std::uint8_t op) {
    auto root = std::make_unique<Tree>();
    Tree* cur = root.get();
    for (;;) {
        cur->node = decode_node(in, op);
        int arity = opcode_arity(op);
        if (arity >= 1) cur->left = read_tree(in, hook, depth + 1);
        if (arity < 2) break;
        // Must be saved here, since the next line replaces op with the opcode of the right
        // subtree. A SWITCH whose right subtree does not start with COMMA continues as an ordinary
        // right chain.
        bool case_list = op == SWITCH;
        op = next_opcode(in, hook);
        if (case_list && op == COMMA) {
            cur->right = read_case_list(in, hook, depth);
            break;
        }
        // Right chains are read without recursion.
        cur->right = std::make_unique<Tree>();
        cur = cur->right.get();
    }
    return root;
}

}  // namespace

std::unique_ptr<Tree> decode_tree(BlockReader& in, const FileNameHook& on_file_name) {
    return read_tree(in, on_file_name, 0);
}

// Prefix order, with a stack of the right subtrees still to write (a
// switch's case list nests as deep as it has cases).
void encode_tree(Bytes& out, const Tree& tree) {
    // Writes what the pointers hold and does not consult the arity table, so each node must have
    // as many subtrees as its opcode calls for, or decode_tree will read a different shape. A lone
    // subtree belongs in left, where the reader puts it.
    std::vector<const Tree*> pending{&tree};
    while (!pending.empty()) {
        const Tree* t = pending.back();
        pending.pop_back();
        while (t) {
            encode_node(out, t->node);
            if (t->left) {
                // The last right subtree pushed is the first one popped, so the innermost is
                // written first, as prefix order requires.
                if (t->right) pending.push_back(t->right.get());
                t = t->left.get();
            } else {
                t = t->right.get();
            }
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
// The allocator's own checks see every tree.
void* Tree::operator new(std::size_t bytes) { return ::operator new(bytes); }
// Has to match the operator new chosen by the same #if branch: memory from one allocator must not
// go back to the other.
void Tree::operator delete(void* p) noexcept { ::operator delete(p); }
#else
namespace {
// Kept to the end of the run, past any tree destroyed at exit.
Slab& tree_slab() {
    static Slab* s = new Slab(sizeof(Tree), alignof(Tree));
    return *s;
}
}  // namespace

// The size can be ignored because Tree is final: no derived class can ask for more than the
// sizeof(Tree) the slab was built with.
void* Tree::operator new(std::size_t) { return tree_slab().take(); }
void Tree::operator delete(void* p) noexcept { tree_slab().give(p); }
#endif

// Each step detaches the next node before the current one is deleted, so the deleted node finds
// that link already empty and its destructor deals only with its other side. Nested destructor
// calls thus grow with the turns between left and right along a path, not with its length. Both
// links are empty when the body ends, leaving nothing for the members' own destructors to recurse
// into.
Tree::~Tree() {
    // Unlink long right chains one by one instead of recursing down them.
    std::unique_ptr<Tree> next = std::move(right);
    while (next) next = std::move(next->right);
    // And long left chains (a switch's case list).
    next = std::move(left);
    while (next) next = std::move(next->left);
}

}  // namespace kv::icode
