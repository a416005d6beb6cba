// A stand-in for the code generator core in the post-pass tests: it collects
// tagged lines and output text, keeps the tracked state, and writes the AR2
// pointing and constant loads in their simplest forms.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "codegen/post/labels.hpp"
#include "codegen/post/post.hpp"

namespace kv::codegen {

// Plays the core for both client interfaces, so a test can run the label writers and the post-pass
// back to back: label lines gather in tagged, the test feeds that string to a PostPass, and the
// final text gathers in output. One TrackedState is shared with Labels through tracked(), and
// set_arp and point_ar2 change it together with the lines they append. Errors are recorded for the
// test to inspect.
struct MachineContents {
    int page = 0;
};

struct Stop {};

class FakeClient : public LabelClient, public PostClient {
public:
    // Receives *this before the members below it are constructed, so the Labels constructor must
    // not call back into the client.
    Labels labels{*this};
    std::string tagged;  // what the label writers wrote
    std::string output;  // final assembly text
    std::vector<std::string> errors;
    std::vector<std::string> fatal;
    TrackedState state;
    std::string prologue_direct;   // written by gen_prologue straight to the output
    std::vector<std::string> prologue_lines;  // entered by gen_prologue
    int starts = 0;

    // LabelClient
    void write_tagged(std::string_view line) override { tagged += line; }
    TrackedState& tracked() override { return state; }
    std::shared_ptr<MachineContents> capture_contents() override {
        return std::make_shared<MachineContents>();
    }
    void restore_contents(const std::shared_ptr<MachineContents>&) override {}
    void merge_contents(std::shared_ptr<MachineContents>&) override {}
    void forget_contents() override {}
    // The R line is written only on a change, but Labels is told in either case.
    void set_arp(int reg) override {
        if (state.arp != reg) {
            char line[8];
            std::snprintf(line, sizeof line, "R%d\n", reg);
            tagged += line;
            state.arp = reg;
        }
        labels.note_arp(reg);
    }
    // ARP goes to AR2 first, since ADRK acts on the selected register. Going from 9 to 4 writes
    // the step as -5.
    void point_ar2(int offset) override {
        set_arp(2);
        char line[48];
        std::snprintf(line, sizeof line, "Q\t%d\t1\nT2\tADRK\t%d\n", offset, offset - state.ar2);
        tagged += line;
        state.ar2 = offset;
        labels.note_ar2(offset);
    }
    void fatal_error(std::string_view message) override {
        fatal.emplace_back(message);
        throw Stop{};
    }

    // PostClient
    void write_output(std::string_view text) override { output += text; }
    void post_pass_starting() override { ++starts; }
    void gen_prologue(PostPass& pass) override {
        pass.write_direct(prologue_direct);
        for (const std::string& l : prologue_lines) pass.post_line(l);
    }
    void point_ar2_in_post(PostPass& pass, int from, int offset) override {
        char line[64];
        // From an unknown position AR2 is loaded afresh and *0+ adds AR0. From a known one a
        // single step is enough: 2 to 5 gives ADRK 3.
        if (from == 0) {
            std::snprintf(line, sizeof line, "K2\tLARK\tAR2,%d\n", offset);
            pass.post_line(line);
            pass.post_line("U\tMAR\t*0+\n");
        } else {
            const int d = offset - from;
            std::snprintf(line, sizeof line, "T2\t%s\t%d\n", d > 0 ? "ADRK" : "SBRK", d > 0 ? d : -d);
            pass.post_line(line);
        }
    }
    void load_constant_in_post(PostPass& pass, std::int32_t value) override {
        char line[32];
        std::snprintf(line, sizeof line, "\tLACK\t%d\n", static_cast<int>(value));
        pass.post_line(line);
    }
    void compiler_error(std::string_view message, bool is_fatal) override {
        (is_fatal ? fatal : errors).emplace_back(message);
    }
};

}  // namespace kv::codegen
