// The post-pass of the code generator: reads one function's tagged lines
// back from the temporary file through a window of 128 lines, places the
// prologue, tracks ARP, AR2's target and the sign mode, removes dead code and
// applies the peepholes, turns labels, jumps and loop heads into their final
// forms and hands every final line to the delay-slot writer, which writes the
// assembly text through the client. Tags never reach the output.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include "codegen/post/labels.hpp"

namespace kv::codegen {

enum class Target { V45, V4xx, V70 };

struct PostOptions {
    Target target = Target::V45;
    bool full_debug = false;   // -o without -n: every line written at once
    bool plain_single = false; // -s: a branch with one 1-word line to move stays plain
    bool silicon_bug = false;  // -x (target 70 only): sbuginstr lines stay out of
                               // delay slots, three NOPs before a repeat-block end
    bool state_boxes = false;  // -r or -#: ARP/SGN comment box after a label
};

class PostPass;

// What the post-pass needs from the core.
class PostClient {
public:
    virtual ~PostClient() = default;
    // Final assembly text (one or more whole lines); the core writes it to
    // the output file with checked writes.
    virtual void write_output(std::string_view text) = 0;
    // Called once at the start of every post-pass run (the warning for an
    // interrupt function with parameters is printed here).
    virtual void post_pass_starting() = 0;
    // The prologue at the 'P' line: the box and the function label through
    // pass.write_direct, the entry lines through pass.post_line. The tracked
    // ARP is AR1 and the sign mode unknown when it is called.
    virtual void gen_prologue(PostPass& pass) = 0;
    // `point_ar2` in the post-pass: AR2 from the known target `from` (0
    // unknown) to `offset`, lines through pass.post_line without 'Q' line.
    // The post-pass sets its own tracked target to `offset` afterwards.
    virtual void point_ar2_in_post(PostPass& pass, int from, int offset) = 0;
    // `load_constant` in the post-pass: lines through pass.post_line without
    // 'Z' line.
    virtual void load_constant_in_post(PostPass& pass, std::int32_t value) = 0;
    // A compiler error found by the post-pass: print the console line and
    // count it. The client must not write into the temporary file; the
    // post-pass writes the ">> COMPILER ERROR: " line into the output
    // itself. With `fatal` the client unwinds to the finish step (throws).
    virtual void compiler_error(std::string_view message, bool fatal) = 0;
};

class PostPass {
public:
    PostPass(const PostOptions& options, Labels& labels, PostClient& client);
    ~PostPass();
    PostPass(const PostPass&) = delete;
    PostPass& operator=(const PostPass&) = delete;

    // One post-pass run: reads tagged lines until a line beginning with 'D'
    // or the end of the stream (lines of any length; a stray NUL after "D"
    // is ignored), then flushes the window and the delay queue.
    void run(std::istream& tagged);

    // Enters one tagged line (with or without its newline) into the window.
    void post_line(std::string_view line);

    // Writes text straight into the output (the prologue's box and label):
    // the window must be empty; the delay queue is flushed first.
    void write_direct(std::string_view text);

    // The window-entry trackers.
    int arp() const;
    int ar2_target() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kv::codegen
