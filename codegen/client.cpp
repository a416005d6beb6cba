/*
 * Forwards the callbacks of the label table and the post-pass to the generator's free functions,
 * all working on the one EmitContext held by reference. Register and page knowledge is captured at
 * one point of the code, then restored or merged at another. Errors raised here can leave by
 * exception.
 */
#include "codegen/client.hpp"

#include <cstdio>

#include "codegen/expr.hpp"

namespace kv::codegen {

void CoreClient::write_tagged(std::string_view line) { kv::codegen::write_tagged(ctx_, line); }

// Copies the page and rows 3 to 9; the tracked state is not part of the snapshot.
std::shared_ptr<MachineContents> CoreClient::capture_contents() {
    auto m = std::make_shared<MachineContents>();
    m->page = ctx_.data_page;
    for (int r = 3; r <= 9; ++r) m->regs[static_cast<std::size_t>(r)] = ctx_.regs[static_cast<std::size_t>(r)].contents;
    return m;
}

// Copying leaves the snapshot intact for another restore. Without one, nothing may be assumed, so
// everything is forgotten.
void CoreClient::restore_contents(const std::shared_ptr<MachineContents>& m) {
    if (!m) {
        forget_contents();
        return;
    }
    ctx_.data_page = m->page;
    for (int r = 3; r <= 9; ++r) ctx_.regs[static_cast<std::size_t>(r)].contents = m->regs[static_cast<std::size_t>(r)];
    drop_closed_block_records(ctx_);
}

// Keeps only what both paths agree on, row by row: if AR3 differs and AR4 matches, AR3 is cleared
// on both sides and AR4 survives.
void CoreClient::merge_contents(std::shared_ptr<MachineContents>& recorded) {
    if (!recorded) {
        forget_contents();
        return;
    }
    if (recorded->page != ctx_.data_page) {
        recorded->page.clear();
        ctx_.data_page.clear();
    }
    for (int r = 3; r <= 9; ++r) {
        auto& a = recorded->regs[static_cast<std::size_t>(r)];
        auto& b = ctx_.regs[static_cast<std::size_t>(r)].contents;
        if (a != b) {
            a.clear();
            b.clear();
        }
    }
}

void CoreClient::forget_contents() {
    ctx_.data_page.clear();
    forget_registers_contents(ctx_);
}

void CoreClient::set_arp(int reg) { kv::codegen::set_arp(ctx_, reg); }

void CoreClient::point_ar2(int offset) { kv::codegen::point_ar2(ctx_, offset); }

// Does not return: the throw unwinds to whoever catches FinishRun.
void CoreClient::fatal_error(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stdout);
    ++ctx_.errors;
    throw FinishRun{true, 1, true};
}

void CoreClient::write_output(std::string_view text) {
    note_undefined_written(ctx_, text);
    kv::codegen::write_output(ctx_, text);
}

void CoreClient::post_pass_starting() {
    if (ctx_.fn.symbol && ctx_.fn.interrupt && ctx_.fn.has_params)
        std::fputs(">>>WARNING - INTERRUPT ROUTINE CAN NOT HAVE ARGUMENTS\n", stdout);
}

void CoreClient::gen_prologue(PostPass& pass) { kv::codegen::gen_prologue(ctx_, pass); }

void CoreClient::point_ar2_in_post(PostPass& pass, int from, int offset) {
    point_ar2_lines(ctx_, from, offset, &pass);
}

void CoreClient::load_constant_in_post(PostPass& pass, std::int32_t value) {
    load_constant_lines(ctx_, value, false, &pass);
}

void CoreClient::compiler_error(std::string_view message, bool fatal) {
    bool was = ctx_.in_post_pass;
    ctx_.in_post_pass = true;
    // The call may throw, so the flag's earlier value is put back on both exits.
    try {
        kv::codegen::compiler_error(ctx_, std::string(message), fatal);
    } catch (...) {
        ctx_.in_post_pass = was;
        throw;
    }
    ctx_.in_post_pass = was;
}

}  // namespace kv::codegen
