// The core's side of the label table and the post-pass: the services they
// call back into (tagged lines, tracked state, register contents, the
// prologue, AR2 pointing and constant loads inside the post-pass, output).
#pragma once

#include "codegen/core.hpp"

namespace kv::codegen {

class CoreClient : public LabelClient, public PostClient {
public:
    explicit CoreClient(EmitContext& ctx) : ctx_(ctx) {}

    // LabelClient
    void write_tagged(std::string_view line) override;
    TrackedState& tracked() override { return ctx_.tracked; }
    std::shared_ptr<MachineContents> capture_contents() override;
    void restore_contents(const std::shared_ptr<MachineContents>& snapshot) override;
    void merge_contents(std::shared_ptr<MachineContents>& recorded) override;
    void forget_contents() override;
    void set_arp(int reg) override;
    void point_ar2(int offset) override;
    void fatal_error(std::string_view message) override;

    // PostClient
    void write_output(std::string_view text) override;
    void post_pass_starting() override;
    void gen_prologue(PostPass& pass) override;
    void point_ar2_in_post(PostPass& pass, int from, int offset) override;
    void load_constant_in_post(PostPass& pass, std::int32_t value) override;
    void compiler_error(std::string_view message, bool fatal) override;

private:
    EmitContext& ctx_;
};

}  // namespace kv::codegen
