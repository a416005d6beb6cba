// Output sections from SECTIONS and the inputs (pass 2 step 7).
#include <algorithm>

#include "asm/coff/coff.hpp"
#include "link/context.hpp"
#include "link/input.hpp"
#include "link/report.hpp"
#include "link/sections.hpp"
#include "link/tokens.hpp"

namespace kv::link {

namespace coff = kv::coff;

std::uint32_t pad_to_align(std::uint32_t a, std::uint32_t x) {
    if (a < 2) return 0;
    std::uint32_t r = x % a;
    return r == 0 ? 0 : a - r;
}

std::uint32_t block_pad(std::uint32_t b, std::uint32_t s, std::uint32_t x) {
    if (s < 2 || b < 2) return 0;
    if (x / b == (x + s - 1) / b) return 0;
    return pad_to_align(b, x);
}

bool section_name_matches(std::string_view pattern, std::string_view name) {
    if (pattern.find(':') == std::string_view::npos) {
        std::size_t c = name.find(':');
        if (c != std::string_view::npos) return pattern == name.substr(0, c);
    }
    return pattern == name;
}

std::string strip_subsection(std::string_view name) {
    return std::string(name.substr(0, name.find(':')));
}

bool is_dsect(const OutputSection& o) {
    return (o.flags & coff::STYP_DSECT) && (o.flags & coff::STYP_COPY) == 0;
}

namespace {

bool is_pass(const InputSection& s) { return s.header.s_flags & coff::STYP_PASS; }
bool has_raw_data(const InputSection& s) { return s.header.s_scnptr != 0; }

OutputSection& new_output(LinkContext& ctx, const std::string& name) {
    ctx.out_store.emplace_back();
    OutputSection& o = ctx.out_store.back();
    o.name = name;
    o.run.kind = AllocReq::Run;
    o.load.kind = AllocReq::Load;
    o.run.owner = o.load.owner = &o;
    return o;
}

OutputSection& from_directive(LinkContext& ctx, SectionDirective& d) {
    OutputSection& o = new_output(ctx, d.name);
    o.directive = &d;
    o.run.asked = d.run;
    o.load.asked = d.load;
    if (d.fill_given) {
        o.fill = d.fill;
        o.kind |= kOutFillGiven;
    }
    if (d.kind == SectionDirective::Group) o.kind |= kOutGroup;
    if (d.kind == SectionDirective::Union) o.kind |= kOutUnion;
    for (SectionDirective* m : d.members) o.group.push_back(&from_directive(ctx, *m));
    return o;
}

std::vector<InputFile*> files_named(LinkContext& ctx, const std::string& name) {
    std::vector<InputFile*> out;
    if (InputFile* f = find_input_file(ctx, name)) out.push_back(f);
    else
        for (InputFile& f : ctx.inputs)
            if (f.is_member() && f.name == name) out.push_back(&f);
    return out;
}

void set_member_fill(InputSection& s, const SectionEntry* file_entry) {
    if (file_entry && file_entry->fill_given) {
        s.fill = file_entry->fill;
        s.fill_given = true;
    }
}

// Gives each DOT of the tree its location-counter symbol, in prefix order
// (the tree's depth comes from the input: an explicit stack, no recursion).
void mark_dots(LinkContext& ctx, CmdExpr* tree, OutputSection& o) {
    std::vector<CmdExpr*> todo{tree};
    while (!todo.empty()) {
        CmdExpr* t = todo.back();
        todo.pop_back();
        if (!t) continue;
        if (t->op == kOpDot && !t->dot) {
            GlobalSymbol& d = ctx.symbols.make_dot(static_cast<std::int32_t>(o.size));
            d.out = &o;
            d.sym.scnum = 1;
            ctx.dot_symbols.emplace_back(&d, &o);
            t->dot = &d;
        }
        todo.push_back(t->right);
        todo.push_back(t->left);
    }
}

void place_pending(LinkContext& ctx, OutputSection& o) {
    bool requests = false;
    auto klass = [&](const InputSection* s) {
        if (s->header.s_flags & coff::STYP_ALIGN_MASK) return 0;
        if (s->header.s_flags & coff::STYP_BLOCK) return 1;
        return 2;
    };
    if (!ctx.opt.ignore_alignment)
        for (InputSection* s : o.pending)
            if (klass(s) < 2) requests = true;
    if (requests)
        std::stable_sort(o.pending.begin(), o.pending.end(), [&](const InputSection* a, const InputSection* b) {
            if (klass(a) != klass(b)) return klass(a) < klass(b);
            return a->header.s_size > b->header.s_size;
        });
    for (InputSection* s : o.pending) place_input_section(ctx, *s, o, o.size);
    o.pending.clear();
}

void process_entries(LinkContext& ctx, OutputSection& o) {
    if (!o.directive) return;
    const SectionEntry* file_entry = nullptr;
    for (SectionEntry& e : o.directive->entries) {
        const char* where = e.cmd_file.empty() ? nullptr : e.cmd_file.c_str();
        switch (e.kind) {
        case SectionEntry::Assignment: {
            CmdExpr* eq = e.expr;
            if (eq->left && eq->left->op == kOpDot) {
                Assignment a{eq, e.cmd_file, e.line};
                EvalState st;
                st.dot = static_cast<std::int32_t>(o.size);
                st.where = &a;
                if (eq->right && eq->right->op == T_ALIGN) {
                    std::int32_t v = cmd_evaluate(ctx, eq->right, st);
                    EvalState st2 = st;
                    auto al = static_cast<std::uint32_t>(cmd_evaluate(ctx, eq->right->left, st2));
                    o.size = static_cast<std::uint32_t>(v);
                    o.align = std::max(o.align, al);
                } else {
                    auto v = static_cast<std::uint32_t>(cmd_evaluate(ctx, eq->right, st));
                    if (v >= o.size) o.size = v;
                    else report_at(ctx, kError, e.line, where, "    attempt to decrement DOT");
                }
            } else {
                mark_dots(ctx, eq->right, o);
                ctx.assignments.push_back(Assignment{eq, e.cmd_file, e.line});
            }
            break;
        }
        case SectionEntry::File:
            file_entry = &e;
            if (!e.file || e.name_count > 0) break;
            for (InputFile* f : files_named(ctx, *e.file))
                for (InputSection* s : f->sections) {
                    if (s->out || is_pass(*s) || s->dropped()) continue;
                    set_member_fill(*s, &e);
                    place_input_section(ctx, *s, o, o.size);
                }
            break;
        case SectionEntry::SectionName:
            if (e.file) {
                bool found = false;
                for (InputFile* f : files_named(ctx, *e.file))
                    for (InputSection* s : f->sections) {
                        if (!section_name_matches(e.section, s->name)) continue;
                        found = true;
                        if (is_pass(*s)) {
                            report_at(ctx, kWarning, e.line, where, "ignoring pass section attribute for %s(%s)",
                                      file_label(*f).c_str(), s->name.c_str());
                            s->header.s_flags &= ~coff::STYP_PASS;
                        }
                        if (s->out) {
                            report_at(ctx, kError, e.line, where, "adding %s(%s) to multiple output sections",
                                      file_label(*f).c_str(), s->name.c_str());
                        } else if (!s->dropped()) {
                            set_member_fill(*s, file_entry);
                            place_input_section(ctx, *s, o, o.size);
                        }
                        break;
                    }
                if (!found)
                    report_at(ctx, kWarning, e.line, where, "%s(%s) not found", e.file->c_str(), e.section.c_str());
            } else {
                for (InputFile& f : ctx.inputs)
                    for (InputSection* s : f.sections) {
                        if (s->out || s->dropped() || is_pass(*s) || !section_name_matches(e.section, s->name))
                            continue;
                        set_member_fill(*s, file_entry);
                        o.pending.push_back(s);
                    }
                place_pending(ctx, o);
            }
            break;
        }
    }
}

std::uint32_t log2_of(std::uint32_t v) {
    std::uint32_t n = 0;
    while (v > 1) {
        v >>= 1;
        ++n;
    }
    return n;
}

bool has_req(const AllocReq& r) { return r.asked.given != 0; }

void finish_plain(LinkContext& ctx, OutputSection& o) {
    std::uint32_t lines = 0, relocs = 0;
    const std::uint32_t own = o.directive ? o.directive->type_flags : 0;
    bool all_copy = !o.members.empty(), all_dsect = !o.members.empty(), all_pass = !o.members.empty();
    for (InputSection* s : o.members) {
        s->line_pos = lines;
        s->reloc_pos = relocs;
        lines += s->header.s_nlnno;
        if (ctx.opt.relocatable) relocs += s->header.s_nreloc;
        if (has_raw_data(*s) || s->fill_given) o.kind |= kOutInitialized;
        std::uint32_t type = s->header.s_flags & (coff::STYP_TEXT | coff::STYP_DATA | coff::STYP_BSS);
        if (type == 0) {
            if (s->name == ".text") type = coff::STYP_TEXT;
            else if (s->name == ".data") type = coff::STYP_DATA;
            else if (s->name == ".bss") type = coff::STYP_BSS;
        }
        o.flags |= type;
        std::uint32_t f = s->header.s_flags;
        if (!(f & coff::STYP_COPY)) all_copy = false;
        if (!(f & coff::STYP_DSECT) || (f & coff::STYP_COPY)) all_dsect = false;
        if (!(f & coff::STYP_PASS)) all_pass = false;
    }
    o.nlnno = lines;
    o.nreloc = relocs;
    o.flags |= log2_of(o.align) << 8 & coff::STYP_ALIGN_MASK;
    if (o.block) o.flags |= coff::STYP_BLOCK;
    if (all_copy || (own & kTypeCopy) == kTypeCopy) {
        o.flags |= kTypeCopy;
        if (o.fill_given()) o.kind |= kOutInitialized;
    } else if (all_dsect || (own & kTypeDsect)) {
        o.flags |= kTypeDsect;
        o.kind &= ~kOutInitialized;
    } else {
        if (o.fill_given()) o.kind |= kOutInitialized;
        if (all_pass || (own & kTypePass)) o.flags |= kTypePass;
        o.flags |= own & kTypeNoload;
    }
    if ((o.flags & coff::STYP_BSS) &&
        ((o.flags & (coff::STYP_TEXT | coff::STYP_DATA)) || o.fill_given()))
        o.flags = (o.flags & ~coff::STYP_BSS) | coff::STYP_DATA;
    if (!(o.flags & (coff::STYP_TEXT | coff::STYP_DATA | coff::STYP_BSS))) {
        if (o.name == ".text") o.flags |= coff::STYP_TEXT;
        else if (o.name == ".data") o.flags |= coff::STYP_DATA;
        else if (o.name == ".bss") o.flags |= coff::STYP_BSS;
    }
    if (ctx.opt.init_model != 0 && (o.name == ".cinit" || o.name == ".pinit")) {
        if (o.size > 0) ++o.size;
        std::uint32_t fill = o.fill_given() ? o.fill : ctx.opt.fill;
        if (fill != 0)
            report_plain(ctx, kWarning, "-c requires fill value of 0 in %s (%08lx overridden)", o.name.c_str(),
                         static_cast<unsigned long>(fill));
        o.fill = 0;
        o.kind |= kOutFillGiven | kOutInitialized;
        if (ctx.opt.init_model == 2) o.flags |= kTypeCopy;
    }
}

// Picks which records allocate a plain section.
void choose_records(LinkContext& ctx, OutputSection& o) {
    bool run = has_req(o.run), load = has_req(o.load);
    if (o.initialized()) {
        if (!run) {
            o.load.kind = AllocReq::Both;
            o.run.kind = AllocReq::Null;
        } else if (!load) {
            report_plain(ctx, kWarning, "no load address specified for %s; using run address", o.name.c_str());
            o.run.kind = AllocReq::Both;
            o.load.kind = AllocReq::Null;
        }
    } else if (!load) {
        o.run.kind = AllocReq::Both;
        o.load.kind = AllocReq::Null;
    } else if (run) {
        report_plain(ctx, kWarning, "load address for uninitialized section %s ignored", o.name.c_str());
        o.run.kind = AllocReq::Both;
        o.load.kind = AllocReq::Null;
    } else {
        o.load.kind = AllocReq::Both;
        o.run.kind = AllocReq::Null;
    }
}

// `from` is the section itself, or a GROUP's or UNION's first member.
void default_pages(LinkContext& ctx, OutputSection& o, const OutputSection& from) {
    auto gives = [](const AllocReq& r) { return (r.asked.given & kAllocPage) != 0; };
    if (!gives(o.run) && !gives(o.load)) {
        int page = 0;
        if (!from.initialized()) page = 1;
        if (ctx.opt.init_model != 0 && from.name == ".const") page = 1;
        o.run.asked.page = o.load.asked.page = page;
        o.run.page_defaulted = o.load.page_defaulted = true;
    } else if (!gives(o.run)) {
        o.run.asked.page = o.load.asked.page;
        o.run.page_defaulted = true;
    } else if (!gives(o.load)) {
        o.load.asked.page = o.run.asked.page;
        o.load.page_defaulted = true;
    }
    o.page = o.load.asked.page;
}

void reconcile_alignment(LinkContext& ctx, OutputSection& o) {
    AllocReq& runrec = o.run.kind != AllocReq::Null ? o.run : o.load;
    std::uint32_t a = o.align;
    if (a != 0) {
        std::uint32_t r = (runrec.asked.given & kAllocAlign) ? runrec.asked.align : 0;
        bool separate = o.run.kind == AllocReq::Run && o.load.kind == AllocReq::Load;
        std::uint32_t l = separate && (o.load.asked.given & kAllocAlign) ? o.load.asked.align : 0;
        std::string first = o.members.empty() ? std::string() : file_label(*o.members.front()->file);
        if (r != 0 && r < a)
            report_plain(ctx, kWarning,
                         "Section \"%s\" user requested %d run alignment is overridden by \"%s\" input section "
                         "requirements to %d.\n",
                         o.name.c_str(), static_cast<int>(r), first.c_str(), static_cast<int>(a));
        if (r != 0 && separate && r != l && r != a) {
            if (l != 0)
                report_plain(ctx, kWarning, "Section \"%s\" %d run alignment is different than the %d load alignment.\n",
                             o.name.c_str(), static_cast<int>(r), static_cast<int>(l));
            else
                report_plain(ctx, kWarning, "Section \"%s\" %d run alignment is different than the load alignment.\n",
                             o.name.c_str(), static_cast<int>(a));
        }
        runrec.asked.align = std::max(r, a);
        runrec.asked.given |= kAllocAlign;
    }
    if (o.block) {
        runrec.asked.block = std::max(runrec.asked.block, o.block);
        runrec.asked.given |= kAllocBlock;
    }
}

void append_records(LinkContext& ctx, OutputSection& o) {
    if (o.run.kind != AllocReq::Null) ctx.alloc_list.push_back(&o.run);
    if (o.load.kind != AllocReq::Null) ctx.alloc_list.push_back(&o.load);
}

void finish_group(LinkContext& ctx, OutputSection& g) {
    const bool is_union = g.kind & kOutUnion;
    const bool run = has_req(g.run), load = has_req(g.load);
    for (OutputSection* m : g.group) {
        finish_plain(ctx, *m);
        if (m->initialized()) g.kind |= kOutInitialized;
        std::uint32_t msize = is_dsect(*m) ? 0 : m->size;
        if (is_union) {
            g.size = std::max(g.size, msize);
        } else {
            g.size += pad_to_align(m->align, g.size);
            g.size += block_pad(m->block ? m->block : 0, m->size, g.size);
            m->group_offset = g.size;
            g.size += msize;
        }
        g.align = std::max(g.align, m->align);
        g.block = std::max(g.block, m->block);
        m->run.kind = AllocReq::Null;
        m->load.kind = AllocReq::Null;
        if (is_union) {
            if (has_req(m->run))
                report_plain(ctx, kWarning, "no run allocation allowed for UNION member %s", m->name.c_str());
            if (m->initialized()) {
                if (!has_req(m->load))
                    report_plain(ctx, kWarning, "load allocation required for initialized UNION member %s",
                                 m->name.c_str());
                m->load.kind = AllocReq::Load;
                m->load_alone = true;
            } else if (has_req(m->load)) {
                report_plain(ctx, kWarning, "no allocation allowed for uninitialized UNION member %s",
                             m->name.c_str());
            }
        } else {
            if (has_req(m->run))
                report_plain(ctx, kWarning, "run allocation for GROUP member %s ignored", m->name.c_str());
            if (run && !load && m->initialized()) {
                if (!has_req(m->load))
                    report_plain(ctx, kWarning, "load allocation required for initialized GROUP member %s",
                                 m->name.c_str());
                m->load.kind = AllocReq::Load;
                m->load_alone = true;
            } else if (has_req(m->load)) {
                report_plain(ctx, kWarning, "load allocation for GROUP member %s ignored", m->name.c_str());
            }
        }
    }
    if (is_union) {
        if (!load) {
            g.run.kind = AllocReq::Both;
            g.load.kind = AllocReq::Null;
        } else if (run) {
            report_plain(ctx, kWarning, "load address for UNION ignored");
            g.run.kind = AllocReq::Both;
            g.load.kind = AllocReq::Null;
        } else {
            g.load.kind = AllocReq::Both;
            g.run.kind = AllocReq::Null;
        }
    } else if (!run) {
        g.load.kind = AllocReq::Both;
        g.run.kind = AllocReq::Null;
    } else if (!load) {
        g.run.kind = AllocReq::Both;
        g.load.kind = AllocReq::Null;
    }
}

void make_stack_or_heap(LinkContext& ctx, const char* name, std::uint32_t given, const char* warning,
                        const char* symbol) {
    OutputSection* o = find_output_section(ctx, name);
    if (!o || (o->members.empty() && o->pending.empty())) return;
    std::uint32_t size = given;
    if (size == 0) {
        if (ctx.opt.warn) report_plain(ctx, kWarning, "%s", warning);
        size = 0x400;
    }
    if (ctx.opt.absolute || ctx.opt.task) {
        const InputSection* init = nullptr;
        for (const InputSection* s : o->members)
            if ((has_raw_data(*s) || s->fill_given) && !init) init = s;
        if (init)
            report_plain(ctx, kWarning, "cannot resize %s, section has initialized definition in %s", name,
                         file_label(*init->file).c_str());
        else
            o->size = std::max(o->size, size);
    }
    define_symbol(ctx, symbol, static_cast<std::int32_t>(size), -1);
}

}  // namespace

OutputSection& make_output_section(LinkContext& ctx, const std::string& name, int page) {
    OutputSection& o = new_output(ctx, name);
    if (page >= 0) {
        o.load.asked.given |= kAllocPage;
        o.load.asked.page = page;
    }
    ctx.outputs.push_back(&o);
    return o;
}

OutputSection* find_output_section(LinkContext& ctx, std::string_view name) {
    auto ok = [&](OutputSection* o) {
        return o->name == name && (o->members.empty() || !is_pass(*o->members.front()));
    };
    for (OutputSection* o : ctx.outputs) {
        if (ok(o)) return o;
        for (OutputSection* m : o->group)
            if (ok(m)) return m;
    }
    return nullptr;
}

void place_input_section(LinkContext& ctx, InputSection& s, OutputSection& o, std::uint32_t start) {
    if (s.dropped()) return;
    const std::uint32_t size = s.header.s_size;
    std::uint32_t a = 0, b = 0;
    std::uint32_t field = (s.header.s_flags & coff::STYP_ALIGN_MASK) >> 8;
    if (!ctx.opt.ignore_alignment) {
        if (field) a = 1u << field;
        if (s.header.s_flags & coff::STYP_BLOCK) b = 128;
    }
    std::size_t i = 0;
    std::uint32_t x = start;
    if (!o.members.empty() && start >= o.members.back()->offset + o.members.back()->header.s_size) {
        // At the end: no gap to look through.
        i = o.members.size();
        x = start + pad_to_align(a, start);
        x += block_pad(b, size, x);
    } else
    for (;; ++i) {
        std::uint32_t prev_end = i == 0 ? 0 : o.members[i - 1]->offset + o.members[i - 1]->header.s_size;
        x = std::max(start, prev_end);
        x += pad_to_align(a, x);
        x += block_pad(b, size, x);
        if (i == o.members.size() || x + size <= o.members[i]->offset) break;
    }
    o.members.insert(o.members.begin() + static_cast<long>(i), &s);
    s.offset = x;
    s.out = &o;
    if (i + 1 == o.members.size()) o.size = std::max(o.size, x + size);
    o.align = std::max(o.align, a);
    o.block = std::max(o.block, b);
}

void build_output_sections(LinkContext& ctx) {
    if (ctx.output_directives.empty()) {
        make_output_section(ctx, ".text", 0);
        make_output_section(ctx, ".data", 0);
        if (ctx.opt.init_model == 1) make_output_section(ctx, ".cinit", 0);
        if (ctx.opt.init_model != 0) make_output_section(ctx, ".pinit", 0);
        make_output_section(ctx, ".bss", 1);
    } else {
        for (SectionDirective* d : ctx.output_directives) ctx.outputs.push_back(&from_directive(ctx, *d));
    }
    // 1. What SECTIONS asked for.
    for (OutputSection* o : std::vector<OutputSection*>(ctx.outputs)) {
        process_entries(ctx, *o);
        for (OutputSection* m : o->group) process_entries(ctx, *m);
    }
    // 2. Everything else.
    for (InputFile& f : ctx.inputs)
        for (InputSection* s : f.sections) {
            if (s->out || s->dropped()) continue;
            OutputSection* o = nullptr;
            if (!is_pass(*s)) {
                o = find_output_section(ctx, s->name);
                if (!o) o = find_output_section(ctx, strip_subsection(s->name));
            }
            if (!o) {
                o = &make_output_section(ctx, strip_subsection(s->name), -1);
                if (ctx.opt.warn && s->header.s_size != 0)
                    report_plain(ctx, kWarning, "creating output section %s without SECTIONS specification",
                                 o->name.c_str());
            }
            o->pending.push_back(s);
        }
    // 3. Pending sections at the end of their output sections.
    for (OutputSection& o : ctx.out_store)
        if (!o.pending.empty()) place_pending(ctx, o);
    // 4. Stack and heap.
    make_stack_or_heap(ctx, ".stack", ctx.opt.stack_size,
                       "creating .stack section with default size of 400 (hex) words.\n"
                       "   Use -stack option to change the default size.",
                       "__STACK_SIZE");
    make_stack_or_heap(ctx, ".sysmem", ctx.opt.heap_size,
                       "creating .sysmem section with default size of 400 (hex) words.\n"
                       "   Use -heap option to change the default size.",
                       "__SYSMEM_SIZE");
    // 5. Finish and queue the allocation records.
    for (OutputSection* o : ctx.outputs) {
        if (o->is_group()) {
            finish_group(ctx, *o);
            append_records(ctx, *o);
            default_pages(ctx, *o, o->group.empty() ? *o : *o->group.front());
            for (OutputSection* m : o->group) {
                if (m->load_alone) {
                    append_records(ctx, *m);
                    default_pages(ctx, *m, *m);
                }
            }
            reconcile_alignment(ctx, *o);
        } else {
            finish_plain(ctx, *o);
            choose_records(ctx, *o);
            append_records(ctx, *o);
            default_pages(ctx, *o, *o);
            reconcile_alignment(ctx, *o);
        }
    }
    // 6.
    if (ctx.opt.trace_level > 0) {
        dump_sections(ctx);
        dump_alloc_records(ctx);
    }
}

}  // namespace kv::link
