// kvemit's main program: the command line, the files, the header of the
// assembly file, the loop over the icode records, and the finish step.
#include "codegen/driver.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <system_error>

#include "codegen/client.hpp"
#include "codegen/core.hpp"
#include "codegen/data_layout.hpp"
#include "codegen/debug_directives.hpp"
#include "codegen/float_ops.hpp"
#include "codegen/static_init.hpp"
#include "codegen/operator_table.hpp"
#include "codegen/rewrite.hpp"
#include "common/args.hpp"
#include "common/banner.hpp"
#include "common/paths.hpp"
#include "parse/icode/opcode_table.hpp"

namespace kv::codegen {

using namespace icode;

namespace {

// Runs one code-generation pass from the command line to the exit status. The options fill the
// context, the icode is read whole and checked, and a prescan places the variables before any code
// is generated. topic then handles records one by one; the lines of a function gather in the
// temporary file's text, which end_function hands to the post-pass before the next function
// starts. The pools and undefined references follow the last record, and finish closes the files
// and decides which of them stay. A stop at any depth is a thrown FinishRun, which run_codegen
// turns into cleanup and a status.
constexpr const char* kTitle = "VRXQ47xx ANSI C Codegen";
constexpr std::size_t kTitleWidth = 40;
constexpr std::size_t kPromptLength = 79;
// Larger than any icode file the parser can write.
constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;

// --- command line ---

struct Names {
    std::vector<std::string> files;
};

// Reads the option groups; returns the file names. A '?' stops the run.
std::vector<std::string> read_arguments(EmitContext& ctx, const std::vector<std::string>& args,
                                        std::string& global_register) {
    std::vector<std::string> files;
    // Scanning starts after the program name. Option letters may be grouped and mixed with file
    // names: -lq sets two options, while g and v take the rest of their argument as a value.
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty() || a[0] != '-') {
            files.push_back(a);
            continue;
        }
        for (std::size_t k = 1; k < a.size(); ++k) {
            char c = a[k];
            if (c == '?') throw FinishRun{false, 0, false};
            // Letters count in either case. The cast keeps tolower defined for bytes above 127,
            // which may be negative as plain char.
            char l = (c == '#' || c == '@') ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            Options& o = ctx.opt;
            switch (l) {
                case '#': o.trace = true; break;
                case '@': o.keep_temp = true; break;
                case 'a': o.forget_on_store = true; break;
                case 'b': o.straight_shifts = true; break;
                case 'm': o.no_block_move = true; break;
                case 's': o.plain_single = true; break;
                case 'l': o.no_layout = true; break;
                case 'n': o.leave_full_debug = true; break;
                case 'o': o.debug_directives = true; break;
                case 'q': o.quiet = true; break;
                case 'r': o.state_boxes = true; break;
                case 'x': o.silicon_bug = true; break;
                case 'z': o.keep_input = true; break;
                case 'g':
                    global_register = a.substr(k + 1);
                    // Moves the index to the end, so the value's characters are not read as option
                    // letters.
                    k = a.size();
                    break;
                case 'v': {
                    std::string v = a.substr(k + 1);
                    k = a.size();
                    // Tested before the digits are read, because 4xx would otherwise parse as 4
                    // and be refused.
                    if (v == "4xx" || v == "4XX") {
                        o.target = Target::V4xx;
                        break;
                    }
                    long n = 0;
                    std::size_t d = 0;
                    // Reads leading digits and ignores what follows, so 45a counts as 45. The
                    // bound stops a long digit string at four significant digits, well before n
                    // could overflow.
                    while (d < v.size() && std::isdigit(static_cast<unsigned char>(v[d])) && n < 1000)
                        n = n * 10 + (v[d++] - '0');
                    // Versions 45 and 46 share one target, as do 70 to 79; d > 0 refuses a value
                    // without digits.
                    if (d > 0 && (n == 45 || n == 46)) {
                        o.target = Target::V45;
                    } else if (d > 0 && n >= 70 && n <= 79) {
                        o.target = Target::V70;
                    } else {
                        std::printf("INVALID VERSION %s\n", v.c_str());
                        throw FinishRun{false, 1, false};
                    }
                    break;
                }
                default: break;
            }
        }
    }
    return files;
}

// --- files ---

bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The file system's answer also matches two links to one file, but it needs files that exist.
    // An output often does not exist yet, so the normalised absolute paths are compared next:
    // ./a.asm and a.asm are then equal.
    if (fs::equivalent(a, b, ec) && !ec) return true;
    ec.clear();
    fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
    // When a path cannot be resolved, the names are compared as typed.
    if (ec) return a == b;
    fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
    if (ec) return a == b;
    return pa == pb;
}

// Removes an output of the run; a device or anything else that is not a
// plain file (an output named /dev/null, say) is left alone.
void remove_file(const std::string& name) {
    std::error_code ec;
    // Looks at a link itself and not at its target, so a symbolic link is removed as a link and
    // the file behind it stays.
    auto st = std::filesystem::symlink_status(name, ec);
    if (ec || !(std::filesystem::is_regular_file(st) || std::filesystem::is_symlink(st))) return;
    std::remove(name.c_str());
}

// Closes and removes the files of the run (error paths).
void close_all(EmitContext& ctx, bool remove_outputs) {
    // Handles are set to null and the exists flags cleared as they are dealt with, so a call after
    // finish has closed some files works on the rest alone.
    if (ctx.tmp) {
        std::fclose(ctx.tmp);
        ctx.tmp = nullptr;
    }
    // The option to keep the temporary file holds only when the outputs are kept too.
    if (ctx.tmp_exists && (remove_outputs || !ctx.opt.keep_temp)) remove_file(ctx.tmp_name);
    ctx.tmp_exists = false;
    if (ctx.out) {
        if (!remove_outputs) {
            try {
                flush_output(ctx);
            } catch (const FinishRun&) {
                // flush_output can throw FinishRun itself. This code already runs while a stop is
                // being handled, so the failure is turned into removal of the output instead of
                // leaving the function.
                remove_outputs = true;
            }
        }
        std::fclose(ctx.out);
        ctx.out = nullptr;
    }
    if (ctx.out_exists && remove_outputs) remove_file(ctx.out_name);
    ctx.out_exists = false;
    if (ctx.bug) {
        std::fclose(ctx.bug);
        ctx.bug = nullptr;
    }
}

// Takes the error number as an argument because later calls, fclose among them, may change errno
// before the message is printed.
[[noreturn]] void close_failed(const std::string& name, int err) {
    std::printf("\n>> Cannot write file : %s (%s), Aborting\n", name.c_str(), std::strerror(err));
    throw FinishRun{true, 1, false};
}

void write_header(EmitContext& ctx) {
    const std::string stars(55, '*');
    write_output(ctx, stars + "\n* VRXQ47xx ANSI C Codegen " + std::string(kVersionText) + "       \n" + stars + "\n");
    read_stamps(ctx);
    if (!ctx.optimizer_run) write_output(ctx, ";\tkvrefine NOT RUN\n");
    std::string line = ";\t";
    for (const auto& w : ctx.command_line) line += w + " ";
    write_output(ctx, line + "\n");
    // Needs ctx.facts, so the target must be settled before the header is written.
    write_output(ctx, ctx.facts->header_directive);
    // The macro makes RPTK expand to two literal words, the second being its operand. run_codegen
    // clears this option for targets other than V70.
    if (ctx.opt.silicon_bug)
        write_output(ctx, "RPTK\t.macro\tLOOPS\n\t.word\t0BEC4h\n\t.word\tLOOPS\n\t.endm\n");
}

// --- the post-pass run over the temporary file ---

void run_post_pass(EmitContext& ctx) {
    // The lines go to the temporary file and are kept in memory as they are
    // written, so the post-pass reads them from there; the file is rewound
    // for the next function.
    write_tagged(ctx, std::string_view("D\n\0", 3));
    std::string text = std::move(ctx.tmp_text);
    // A moved-from string has no specified content, so it is cleared explicitly; the next
    // function's lines must start from an empty text.
    ctx.tmp_text.clear();
    // Seeking also flushes buffered writes, so a full disk can show up here, and ferror catches a
    // write that failed earlier. errno may be zero in that case, hence EIO.
    if (std::fseek(ctx.tmp, 0, SEEK_SET) != 0 || std::ferror(ctx.tmp))
        close_failed(ctx.tmp_name, errno ? errno : EIO);
    std::istringstream in(text);
    ctx.in_post_pass = true;
    ctx.post->run(in);
    ctx.in_post_pass = false;
    if (ctx.opt.trace && ctx.out) std::fflush(ctx.out);
}

// --- the topic loop ---

void open_scope(EmitContext& ctx) {
    // depth goes back down when a block ends but block_number does not, so sibling blocks share a
    // depth and still differ in number: after the body at depth 2, block 2, two blocks in a row
    // are both at depth 3 with numbers 3 and 4.
    ++ctx.depth;
    ++ctx.block_number;
    ctx.scopes.resize(static_cast<std::size_t>(ctx.depth) + 1);
    // Saves where the locals and the free frame words stood, so that the end of the block can
    // return to this point.
    ctx.scopes[static_cast<std::size_t>(ctx.depth)] = {ctx.locals.size(), ctx.fn.next_free, ctx.block_number};
}

void state_dump(EmitContext& ctx) {
    if (ctx.opt.state_boxes || ctx.opt.trace) dump_registers(ctx);
}

void begin_function(EmitContext& ctx) {
    // The begin record does not carry the symbol; the last symbol read is taken as the function,
    // and without one the icode is invalid.
    GenSymbol* f = ctx.last_symbol;
    if (!f) invalid_icode(ctx);
    std::uint32_t t = f->type;
    // Drops the function derivation: the basic type stays and the outer derivations move down two
    // bits. In COFF terms 0x64, a function returning a pointer to int, becomes 0x14, a pointer to
    // int.
    f->type = (t & kBasicMask) | ((t >> 6) << 4);  // the return type
    // Both inline bits must be set and the optimizer must have run; otherwise the function is
    // generated like any other.
    if ((f->scqual & (SCQ_inline | SCQ_static_inline)) == (SCQ_inline | SCQ_static_inline) &&
        ctx.optimizer_run) {
        if (ctx.opt.trace) std::printf(" SKIP INLINE FUNCTION: ==> %s", c_name(f->name).c_str());
        for (;;) {
            read_packet(ctx, true);
            // The end record is consumed here, so end_function does not run for a skipped body.
            // Kinds 255 and 0 also end the loop, in case the stream stops before the function
            // does.
            if (ctx.rec.kind == kEF || ctx.rec.kind == 255 || ctx.rec.kind == 0) break;
        }
        ctx.nodes.clear();
        ctx.depth = 0;
        return;
    }
    // Replaces the whole state, so the fields below must be set after this line. The running
    // number lives in the context and goes on counting.
    ctx.fn = FunctionState{};
    ctx.fn.symbol = f;
    ctx.fn.number = ++ctx.function_count;
    // Parameters start one word further on when a structure is returned. The test needs the return
    // type, so it must follow the change to f->type above.
    ctx.fn.param_base = returns_struct(f->type) ? 3 : 2;
    ctx.fn.lf = !ctx.opt.full_debug;
    ctx.fn.interrupt = is_interrupt_function(*f);
    ctx.fn.bf_line = static_cast<int>(ctx.rec.number);
    ctx.fn.summary = std::make_shared<CallSummary>();
    // The symbol shares the summary, which therefore outlives the function state that the next
    // function replaces.
    f->summary = ctx.fn.summary;
    // What was known about registers and the data page ends with the previous function, since this
    // one can be entered from anywhere.
    ctx.tracked = TrackedState{};
    ctx.data_page.clear();
    reset_registers(ctx);
    ctx.labels->begin_function(ctx.fn.number);
    remove_undefined(ctx, f->name);
    ctx.depth = 1;
    ctx.block_number = 1;
    // Slot 0 is a placeholder, so that depth can index the scopes directly; slot 1 is the function
    // itself, with free frame words counted from 1.
    ctx.scopes.assign(2, Scope{});
    ctx.scopes[1] = {ctx.locals.size(), 1, 1};
    if (!ctx.opt.quiet) std::printf("   %s   ==> %s\n", ctx.source_name.c_str(), c_name(f->name).c_str());
    if (ctx.opt.trace && ctx.bug) std::fprintf(ctx.bug, "\n<> FUNCTION \"%s\" **********\n", f->name.c_str());
    if (!f->section.empty()) {
        write_tagged(ctx, "C\t.sect\t" + f->section + "\n");
        // Makes the next function without a section of its own write .text again.
        ctx.text_current = false;
        ctx.data_state.section = DataSection::Other;
    } else if (!ctx.text_current) {
        write_tagged(ctx, "C\t.text\n");
        ctx.text_current = true;
    }
    debug_directive(ctx, kDebugFuncBegin, ctx.fn.bf_line);
    write_tagged(ctx, "P\n");
}

void end_function(EmitContext& ctx) {
    // An end record with no function in hand writes nothing.
    if (!ctx.fn.symbol) return;
    if (ctx.opt.trace) dump_frame(ctx);
    gen_epilogue(ctx, static_cast<int>(ctx.rec.number) - ctx.fn.bf_line + 1);
    // Must come before the post-pass, which takes all the text gathered so far.
    debug_directive(ctx, kDebugFuncEnd, ctx.rec.number);
    run_post_pass(ctx);
    // Locals go after the post-pass has run; with no function scope left, release starts at index
    // 0.
    release_locals(ctx, ctx.scopes.size() > 1 ? ctx.scopes[1].first_local : 0, false);
    ctx.depth = 0;
    ctx.scopes.clear();
    ctx.fn.symbol = nullptr;
}

// Sorts a line by its first character after blanks: an empty line or one starting with '*' or ';'
// is tagged C as a copy, anything else A as an instruction.
void text_line(EmitContext& ctx, const std::string& text) {
    std::size_t k = 0;
    while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
    bool copy = k >= text.size() || text[k] == '*' || text[k] == ';' || text[k] == '\n';
    write_tagged(ctx, (copy ? "C" : "A") + text);
    if (!copy) {
        // An inline instruction may change the accumulator, so its tracked contents and owner are
        // dropped; a comment leaves them valid.
        ctx.regs[kAccRow].contents.clear();
        ctx.acc_owner = nullptr;
        ctx.labels->code_written();
    }
    if (ctx.opt.trace && ctx.bug) std::fputs(text.c_str(), ctx.bug);
}

// Handles records until a function ends (true) or the stream ends (false).
bool topic(EmitContext& ctx) {
    long count = 0;
    for (;;) {
        // The nodes of the previous record go before the next packet is read, so nothing kept
        // across rounds may point into them.
        ctx.nodes.clear();
        read_packet(ctx, false);
        Record& rec = ctx.rec;
        if (ctx.opt.trace) {
            std::printf("\n<%ld> Topic = %d", ++count, rec.kind);
            if (ctx.bug) std::fflush(ctx.bug);
            if (ctx.tmp) std::fflush(ctx.tmp);
        }
        // The layout of the function body waits for the first record that is neither comment nor
        // assembler text, because a leading assignment may be a parameter copy that has to be
        // merged before the locals get their places.
        if (ctx.fn.layout_pending && rec.kind != kComment && rec.kind != kAsmText) {
            ctx.fn.layout_pending = false;
            if (rec.kind == kStatement && rec.tree && (rec.tree->op == ASG || rec.tree->op == PCOMMA))
                merge_parameter_copies(ctx, rec.tree);
            layout_locals(ctx);
            state_dump(ctx);
            // The value set at kEA predates the layout, so it is worked out again.
            ctx.tracked.arp = arp_after_entry(ctx);
        }
        switch (rec.kind) {
            case kBF:
                begin_function(ctx);
                break;
            case kEF:
                end_function(ctx);
                // Returning after each function lets the caller's loop come back for the next one.
                return true;
            case kBB:
                debug_directive(ctx, kDebugBlockBegin, rec.number - ctx.fn.bf_line + 1);
                open_scope(ctx);
                break;
            case kEB:
                debug_directive(ctx, kDebugBlockEnd, rec.number - ctx.fn.bf_line + 1);
                // Depth 1 belongs to the function, so a stray block end cannot close it.
                if (ctx.depth > 1) {
                    Scope s = ctx.scopes[static_cast<std::size_t>(ctx.depth)];
                    release_locals(ctx, s.first_local, false);
                    // Gives the block's frame words back, so sibling blocks use the same words in
                    // turn.
                    ctx.fn.next_free = s.next_free;
                    --ctx.depth;
                    ctx.scopes.resize(static_cast<std::size_t>(ctx.depth) + 1);
                }
                state_dump(ctx);
                break;
            case kEA:
                ctx.tracked.arp = arp_after_entry(ctx);
                // Opens the function body, which thus lies at depth 2 when no block has been
                // opened before it.
                open_scope(ctx);
                break;
            case kEL:
                // Only the function body can start with parameter copies, so inner blocks are laid
                // out at once.
                if (ctx.depth == 2)
                    ctx.fn.layout_pending = true;
                else
                    layout_locals(ctx);
                state_dump(ctx);
                break;
            case kLabel:
                ctx.labels->set_case_label_in_hand(ctx.case_label_in_hand);
                // The mark is for one label; left set, it would also apply to the next.
                ctx.case_label_in_hand = false;
                ctx.labels->define_label(static_cast<int>(rec.number));
                state_dump(ctx);
                break;
            case kStatement:
                ctx.current_line = rec.number;
                // Takes the line relative to the function; debug_directive drops zero and repeats.
                debug_directive(ctx, kDebugLine, rec.relative);
                if (ctx.opt.trace) {
                    std::printf(" EXPR HEADER : %ld\t%s\t%d", rec.number, ctx.source_name.c_str(), rec.relative);
                    if (ctx.bug)
                        std::fprintf(ctx.bug, "\n<> EXPR HEADER : %ld\t%s\t%d\n", rec.number,
                                     ctx.source_name.c_str(), rec.relative);
                }
                rec.tree = fold_tree(ctx, rec.tree);  // the first step for every tree
                generate_statement(ctx, rec.tree);
                state_dump(ctx);
                break;
            case kAsmText:
                debug_directive(ctx, kDebugLine, rec.relative);
                text_line(ctx, rec.text);
                break;
            case kComment:
                text_line(ctx, rec.text);
                break;
            // A bad record is reported under trace and otherwise passed over; the loop goes on.
            case 0:
                if (ctx.opt.trace)
                    std::printf("\n\nBAD IFILE RECORD :\n<%ld> \"%s\"\n", rec.number, rec.text.c_str());
                break;
            case 255:
                // Text written after the last function still waits in memory, so the post-pass
                // runs once more, with no function in hand.
                ctx.fn.symbol = nullptr;
                run_post_pass(ctx);
                return false;
            default:
                std::printf(">>>PACKET ERROR : %d", rec.kind);
                break;
        }
    }
}

// --- the run ---

void open_files(EmitContext& ctx) {
    namespace fs = std::filesystem;
    const std::string& in = ctx.in_name;
    std::error_code ec;
    // Some platforms let a directory be opened as a stream and fail only on reading, so it is
    // refused up front.
    bool is_dir = fs::is_directory(in, ec);
    std::ifstream f;
    if (!is_dir) f.open(in, std::ios::binary);
    if (is_dir || !f) {
        std::printf("\n>> Cannot open icode file : %s, Aborting\n", in.c_str());
        throw FinishRun{false, 1, false};
    }
    // The header is checked on the first block before the rest is read, so
    // that a device such as /dev/zero is refused at once; what follows is
    // read block by block up to a bound no icode file reaches.
    auto invalid = [] {
        std::fputs("\n>> Invalid icode file, Aborting\n", stdout);
        throw FinishRun{false, 1, false};
    };
    char block[kBlockSize];
    for (;;) {
        f.read(block, static_cast<std::streamsize>(sizeof block));
        std::size_t got = static_cast<std::size_t>(f.gcount());
        ctx.icode_bytes.insert(ctx.icode_bytes.end(), block, block + got);
        // The total equals got only on the first block, so the header is compared once. The length
        // test comes first, or the comparison would read past a short file.
        if (ctx.icode_bytes.size() == got &&
            (got < kHeader.size() || !std::equal(kHeader.begin(), kHeader.end(), ctx.icode_bytes.begin())))
            invalid();
        // A short block marks the end of the file.
        if (got < sizeof block) break;
        if (ctx.icode_bytes.size() > kMaxInputBytes) invalid();
    }
    // Reaching the end sets the eof and fail bits but not bad, so this catches real read errors.
    if (f.bad()) {
        std::printf("\n>> Cannot open icode file : %s, Aborting\n", in.c_str());
        throw FinishRun{false, 1, false};
    }
    ctx.in = std::make_unique<BlockReader>(ctx.icode_bytes);
    if (!ctx.in->check_header()) invalid();
    ctx.input_open = true;

    // No output may be the input or another output.
    std::vector<std::pair<const std::string*, const char*>> outs = {
        {&ctx.tmp_name, "temp"}, {&ctx.out_name, "output"}};
    if (ctx.opt.trace) outs.push_back({&ctx.bug_name, "debug"});
    // Each output is compared with the input and with the outputs before it, which covers every
    // pair once. This must precede the fopen calls below, because opening for writing empties a
    // file.
    for (std::size_t i = 0; i < outs.size(); ++i) {
        bool clash = same_file(*outs[i].first, in);
        for (std::size_t j = 0; j < i; ++j) clash = clash || same_file(*outs[i].first, *outs[j].first);
        if (clash) {
            std::printf("\n>> The %s file %s is the input or another output of this run, Aborting\n",
                        outs[i].second, outs[i].first->c_str());
            throw FinishRun{false, 1, false};
        }
    }

    // A directory is not opened and leaves the handle null, so one test reports both failures.
    if (!fs::is_directory(ctx.tmp_name, ec)) ctx.tmp = std::fopen(ctx.tmp_name.c_str(), "w+b");
    if (!ctx.tmp) {
        std::printf("\n>> Cannot open temp file : %s, Aborting\n", ctx.tmp_name.c_str());
        throw FinishRun{false, 1, false};
    }
    // Set only after a successful open, so that cleanup does not delete a file this run did not
    // open.
    ctx.tmp_exists = true;
    if (!fs::is_directory(ctx.out_name, ec)) ctx.out = std::fopen(ctx.out_name.c_str(), "w");
    if (!ctx.out) {
        std::printf("\n>> Cannot open output file : %s, Aborting\n", ctx.out_name.c_str());
        throw FinishRun{true, 1, false};
    }
    ctx.out_exists = true;
    if (ctx.opt.trace) {
        if (!fs::is_directory(ctx.bug_name, ec)) ctx.bug = std::fopen(ctx.bug_name.c_str(), "w");
        if (!ctx.bug) {
            std::printf("\n>> Cannot open debug file : %s, Aborting\n", ctx.bug_name.c_str());
            throw FinishRun{true, 1, false};
        }
    }
}

void finish(EmitContext& ctx) {
    if (ctx.tmp) {
        int rc = std::fclose(ctx.tmp);
        ctx.tmp = nullptr;
        if (rc != 0 && !ctx.opt.keep_temp) {
            // The temporary file is only read back; its loss is not the output's.
        }
    }
    if (!ctx.opt.keep_temp) remove_file(ctx.tmp_name);
    ctx.tmp_exists = false;
    if (ctx.bug) {
        // A write that failed earlier leaves the stream's error flag.
        bool bad = std::fflush(ctx.bug) != 0 || std::ferror(ctx.bug);
        // Saved before fclose, which may overwrite errno.
        int err = errno;
        // fclose stands first in the condition, so the stream is closed even when an earlier write
        // has already failed.
        bad = (std::fclose(ctx.bug) != 0) || bad;
        ctx.bug = nullptr;
        if (bad) close_failed(ctx.bug_name, err ? err : EIO);
    }
    // With errors the file is about to be deleted, so its end line is left out.
    if (ctx.errors == 0) write_output(ctx, "\t.end\n");
    if (ctx.out) {
        flush_output(ctx);
        bool bad = std::fflush(ctx.out) != 0 || std::ferror(ctx.out);
        int err = errno;
        bad = (std::fclose(ctx.out) != 0) || bad;
        ctx.out = nullptr;
        if (bad) close_failed(ctx.out_name, err ? err : EIO);
    }
    // Checked after the output is closed. The throw gives status 1 and also skips the removal of
    // the input below.
    if (ctx.errors != 0) {
        std::fputs("\n>> Errors in module, no output generated\n", stdout);
        remove_file(ctx.out_name);
        ctx.out_exists = false;
        throw FinishRun{false, 1, false};
    }
    // The input goes last, once the output is known to be written in full.
    if (!ctx.opt.keep_input) remove_file(ctx.in_name);
}

}  // namespace

// Labels, client and post-pass live in this call while the context holds plain pointers to them,
// so ctx.labels and ctx.post must not be used after it returns.
int run_codegen(EmitContext& ctx, const std::vector<std::string>& args) {
    CoreClient client(ctx);
    Labels labels(client);
    ctx.labels = &labels;
    std::unique_ptr<PostPass> post;
    try {
        ctx.command_line = args;
        std::string global_register;
        bool have_global = false;
        std::vector<std::string> files;
        {
            // The marker tells a missing g option from one with an empty value: a bare -g leaves
            // an empty string and still counts as given.
            std::string g = "\x01";
            files = read_arguments(ctx, args, g);
            have_global = g != "\x01";
            global_register = g;
        }
        bool named = !files.empty();
        // Without a file name a prompt follows, so the title is shown even under the quiet option.
        if (!ctx.opt.quiet || !named) {
            std::string title(kTitle);
            title.resize(kTitleWidth, ' ');
            std::printf("%s    %s\n%s\n", title.c_str(), std::string(kVersionText).c_str(),
                        std::string(kNoticeLine).c_str());
        }
        // Derived after all arguments are read, since options may come in any order; the same
        // holds for the target test below.
        ctx.opt.full_debug = ctx.opt.debug_directives && !ctx.opt.leave_full_debug;
        if (ctx.opt.target != Target::V70) ctx.opt.silicon_bug = false;
        ctx.facts = &target_facts(ctx.opt.target);
        // At most three names are taken: input, output and temporary file, in that order.
        if (files.size() > 3) {
            std::fputs("\n>> ERROR - Garbage on command line", stdout);
            throw FinishRun{false, 1, false};
        }
        if (files.empty()) {
            std::fputs("\n   Intermediate file [.if]: ", stdout);
            std::fflush(stdout);
            auto line = read_prompt_line();
            // The answer is cut to 79 characters; end of input gives an empty name.
            std::string name = line ? line->substr(0, kPromptLength) : std::string();
            files.push_back(name);
        }
        ctx.in_name = files[0];
        std::string stem = files[0];
        strip_extension(stem);
        // Names not given are built from the input's: prog.if alone leads to prog.asm and
        // prog.tmp.
        ctx.out_name = files.size() > 1 ? files[1] : stem;
        ctx.tmp_name = files.size() > 2 ? files[2] : stem;
        set_extension(ctx.in_name, "if", false);
        set_extension(ctx.tmp_name, "tmp", false);
        set_extension(ctx.out_name, "asm", false);
        ctx.bug_name = ctx.in_name;
        set_extension(ctx.bug_name, "bug", true);

        reset_registers(ctx);
        // Applied on top of freshly reset descriptors.
        if (have_global) global_register_option(ctx, global_register);

        open_files(ctx);
        PostOptions po;
        po.target = ctx.opt.target;
        po.full_debug = ctx.opt.full_debug;
        po.plain_single = ctx.opt.plain_single;
        po.silicon_bug = ctx.opt.silicon_bug;
        po.state_boxes = ctx.opt.state_boxes || ctx.opt.trace;
        post = std::make_unique<PostPass>(po, labels, client);
        ctx.post = post.get();

        write_header(ctx);
        ctx.errors = 0;
        // Runs before the first record is handled, so an access can be judged by the page of a
        // variable defined later in the module.
        sym_scan(ctx);
        while (topic(ctx)) {
        }
        // Strings and floats gather while functions are generated, so the pools can be written
        // only after the loop, and before finish adds the end line.
        write_string_pool(ctx);
        write_float_pool(ctx);
        write_undefined_refs(ctx);
        finish(ctx);
        return 0;
    } catch (const std::bad_alloc&) {
        std::fputs("\n>>>ERROR - OUT OF MEMORY - CODEGEN ABORTED", stdout);
        close_all(ctx, true);
        return 1;
    } catch (const FinishRun& f) {
        // Some stops still go through the normal finish. If that throws in turn, the outputs are
        // removed and its status replaces the first one.
        if (f.finish_steps) {
            try {
                finish(ctx);
            } catch (const FinishRun& g) {
                close_all(ctx, true);
                return g.status;
            }
            return f.status;
        }
        close_all(ctx, f.errors);
        return f.status;
    }
}

}  // namespace kv::codegen
