// Runs the linker's pass 1 over a command line and prints what it built:
// memory areas, SECTIONS directives, global assignments and,
// after performing them, the global symbols. With -x the archives are read
// again first, as pass 2 does.
#include <cstdio>
#include <string>

#include "common/args.hpp"
#include "link/archive_load.hpp"
#include "link/context.hpp"
#include "link/expr.hpp"
#include "link/options.hpp"
#include "link/tokens.hpp"

namespace {

using namespace kv::link;

// Recursion builds the text from the leaves up and gives each binary operator its own parentheses,
// so the parser's grouping can be read off directly: 1 + 2 * 3 comes out as (1 + (2 * 3)). Unary
// operators keep their operand in left, and a null node gives "?".
std::string expr_text(const CmdExpr* e) {
    if (!e) return "?";
    switch (e->op) {
    case kOpSymbol: return e->sym->sym.name;
    case kOpConstant: return std::to_string(e->value);
    case kOpDot: return ".";
    case T_ALIGN: return "ALIGN(" + expr_text(e->left) + ")";
    case T_PHY: return "PHY(" + expr_text(e->left) + ")";
    case T_UMINUS: return "(-" + expr_text(e->left) + ")";
    case T_NOT: return "(!" + expr_text(e->left) + ")";
    case T_BNOT: return "(~" + expr_text(e->left) + ")";
    }
    // Indexed by the operator's token number, so each string's position must follow the numbering
    // in link/tokens.hpp: slot 17 is "/" and slot 37, the last, is ">>". Renumbering the tokens
    // without changing this table would print wrong operators.
    static const char* const ops[] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, "&", "&&", nullptr, nullptr, nullptr, "/", "=", "==", ">=", ">", nullptr,
        "<=", nullptr, "<<", "<", "-", "*", "!=", nullptr, "|", "||", "%", "+", nullptr, nullptr,
        ">>"};
    // The range is checked before indexing. A negative number, one above 37 or an empty slot ends
    // as "<op N>", which keeps the number visible in the output.
    const char* op = e->op >= 0 && e->op < static_cast<int>(std::size(ops)) ? ops[e->op] : nullptr;
    if (!op) return "<op " + std::to_string(e->op) + ">";
    return "(" + expr_text(e->left) + " " + op + " " + expr_text(e->right) + ")";
}

// given is a bit mask of the attributes that were set. Fields whose bit is clear are left out, so
// a default can't be mistaken for a given value, and with no bits set the whole line is dropped.
void print_alloc(const char* what, const AllocRecord& a) {
    if (a.given == 0) return;
    std::printf("  %s given=%02x", what, a.given);
    if (a.given & kAllocBind) std::printf(" bind=%08x", a.bind);
    if (a.given & kAllocArea) std::printf(" area=%s", a.area.c_str());
    if (a.given & kAllocAttr) std::printf(" attr=%x", a.attr);
    if (a.given & kAllocAlign) std::printf(" align=%u", a.align);
    if (a.given & kAllocBlock) std::printf(" block=%u", a.block);
    if (a.given & kAllocPage) std::printf(" page=%d", a.page);
    std::printf("\n");
}

void print_directive(const SectionDirective& s, const std::string& indent) {
    std::printf("%sdirective %s kind=%d", indent.c_str(), s.name.c_str(), static_cast<int>(s.kind));
    if (s.type_given) std::printf(" type=%04x", s.type_flags);
    if (s.fill_given) std::printf(" fill=%08x", s.fill);
    std::printf("\n");
    // The indent travels inside the label, and print_alloc puts two spaces of its own before it,
    // so these lines sit two columns deeper than their directive at each nesting level.
    print_alloc((indent + "load").c_str(), s.load);
    print_alloc((indent + "run").c_str(), s.run);
    for (const SectionEntry& e : s.entries) {
        // An entry with no file set is shown with "*".
        std::string file = e.file ? *e.file : "*";
        switch (e.kind) {
        case SectionEntry::Assignment:
            std::printf("%s  assign %s  [line %d]\n", indent.c_str(), expr_text(e.expr).c_str(), e.line);
            break;
        case SectionEntry::SectionName:
            std::printf("%s  section %s from %s\n", indent.c_str(), e.section.c_str(), file.c_str());
            break;
        case SectionEntry::File:
            std::printf("%s  file %s names=%d", indent.c_str(), file.c_str(), e.name_count);
            if (e.fill_given) std::printf(" fill=%08x", e.fill);
            std::printf("\n");
            break;
        }
    }
    // Members are directives themselves; they follow the entries, two columns further in, to
    // whatever depth they nest.
    for (const SectionDirective* m : s.members) print_directive(*m, indent + "  ");
}

}  // namespace

int main(int argc, char** argv) {
    LinkContext ctx;
    return kv::run_program(argc, argv, [&](std::vector<std::string>& args) {
        init_library_dirs(ctx);
        parse_command_line(ctx, args);
        // The option is known only once the command line has been parsed. The listing below then
        // shows the state after the second reading.
        if (ctx.opt.rescan) rescan_archives(ctx);
        const LinkOptions& o = ctx.opt;
        std::printf("options: output=%s map=%s entry=%s fill=%04x heap=%u stack=%u trace=%d%s\n",
                    o.output_name.c_str(), o.map_name.c_str(), o.entry_name.c_str(), o.fill,
                    o.heap_size, o.stack_size, o.trace_level, o.parser_trace ? " y" : "");
        // Each flag that is set adds a space and its letter, and the task flag also adds a colon
        // and the task name. The temporary string behind that c_str() lives until the whole printf
        // call is done, so the pointer stays valid.
        std::printf("flags:%s%s%s%s%s%s%s%s%s%s%s%s init=%d version=%d stamp=%d\n",
                    o.absolute ? " a" : "", o.relocatable ? " r" : "", o.strip ? " s" : "",
                    o.make_static ? " h" : "", o.no_tag_merge ? " b" : "",
                    o.no_conditional ? " j" : "", o.ignore_alignment ? " k" : "", o.quiet ? " q" : "",
                    o.warn ? " w" : "", o.rescan ? " x" : "", o.task ? " t" : "",
                    o.task ? (":" + o.task_name).c_str() : "", o.init_model,
                    static_cast<int>(o.version), o.version_stamp);
        for (const auto& d : o.lib_dirs) std::printf("libdir %s\n", d.c_str());
        for (const auto& d : o.env_dirs) std::printf("envdir %s\n", d.c_str());
        for (const InputFile& f : ctx.inputs) {
            std::printf("input %s", f.name.c_str());
            if (f.is_member()) std::printf(" member %s", f.member.c_str());
            std::printf(" sections=%zu locals=%ld\n", f.sections.size(), f.local_count);
            for (const TagRecord& t : f.tags) {
                std::printf("  tag %s index=%u entries=%u members", t.tag.sym.name.c_str(), t.tag.index,
                            t.entry_count);
                for (const TagEntry& m : t.members) std::printf(" %s", m.sym.name.c_str());
                std::printf("\n");
            }
            for (const TagEntry& r : f.type_refs) {
                std::printf("  typeref %s index=%u tag=%u", r.sym.name.c_str(), r.index, *r.tag_index);
                // tag_by_index maps a tag's index to its position in f.tags. The name is added
                // only when this file has a tag under that index; otherwise the number stands
                // alone.
                auto it = f.tag_by_index.find(*r.tag_index);
                if (it != f.tag_by_index.end()) std::printf(" (%s)", f.tags[it->second].tag.sym.name.c_str());
                std::printf("\n");
            }
            for (const TagEntry& d : f.typedefs) std::printf("  typedef %s index=%u\n", d.sym.name.c_str(), d.index);
        }
        for (const MemoryArea& m : ctx.memory)
            std::printf("memory %s page=%d origin=%08x length=%08x attr=%x%s\n", m.name.c_str(), m.page,
                        m.origin, m.length, m.attr,
                        m.fill_given ? (" fill=" + std::to_string(m.fill)).c_str() : "");
        for (const SectionDirective* s : ctx.output_directives) print_directive(*s, "");
        for (const Assignment& a : ctx.assignments)
            std::printf("assign %s  [%s line %d]\n", expr_text(a.tree).c_str(), a.cmd_file.c_str(), a.line);
        // Taken before the assignments are performed, so this figure covers reading alone. The
        // return value at the end looks at highest again and so includes errors raised by the
        // assignments.
        std::printf("highest=%d\n", ctx.messages.highest);
        do_global_assignments(ctx);
        for (const GlobalSymbol& g : ctx.symbols.all()) {
            std::printf("symbol %s value=%d scnum=%d class=%d flags=%x", g.sym.name.c_str(), g.final_value,
                        g.sym.scnum, g.sym.sclass, g.flags);
            // A symbol with no file set prints no file= part; for one from an archive the member's
            // name is shown.
            if (g.file) std::printf(" file=%s", g.file->is_member() ? g.file->member.c_str() : g.file->name.c_str());
            std::printf("\n");
        }
        return ctx.messages.highest > 0 ? 1 : 0;
    });
}
