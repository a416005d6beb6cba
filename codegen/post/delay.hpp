// The delay-slot writer: the last step of the code generator's output. On
// target 70 outside full-debug mode it holds back up to two words of movable
// instructions and, when a delayable branch (B, CALL, RET) arrives, writes the
// branch in its delayed form, the held-back lines after it, and a comment
// line that marks where the branch takes effect.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::codegen {

// Size in words of an instruction line (mnemonic after the line's first TAB).
// `error` receives "error in countwords - 1" / "- 2" when the line cannot be
// read (the answer is then 2).
struct WordCount {
    int words;
    const char* error;  // null when none
};
WordCount countwords(std::string_view line);

// Whether the line's mnemonic must stay out of delay slots under -x; `error`
// is set to "error in sbuginstr" when the line has no TAB.
bool sbuginstr(std::string_view line, const char** error);

class DelayWriter {
public:
    struct Hooks {
        std::function<void(std::string_view)> write;                  // final text
        std::function<void(std::string_view, bool fatal)> error;      // compiler error
    };

    DelayWriter(bool delay_slots, bool plain_single, bool silicon_bug, Hooks hooks);

    // words: 0 lets countwords count them. An instruction that is neither
    // movable nor delayable flushes the queue first.
    void out_instr(std::string_view text, int words, bool movable, bool delayable,
                   bool is_instruction);
    // Writes every queued entry with its attached texts, oldest first.
    void flush();
    bool empty() const { return count_ == 0; }

private:
    // The two entries keep their text buffers from line to line: the queue
    // is the first `count_` of them, oldest first, and an entry's attached
    // texts are the first `attached_count` of `attached`.
    struct Entry {
        std::string text;
        int words = 0;
        std::vector<std::string> attached;
        std::size_t attached_count = 0;
    };
    void push(std::string_view text, int words);
    void write_oldest();
    void outdelay(std::string_view line);
    void outcomment(std::string_view line);
    void report(const char* message, bool fatal);

    bool delay_slots_;
    bool plain_single_;
    bool silicon_bug_;
    Hooks hooks_;
    std::array<Entry, 2> queue_;
    std::size_t count_ = 0;
};

}  // namespace kv::codegen
