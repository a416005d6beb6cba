// The delay-slot writer and its instruction tables.
#include "codegen/post/delay.hpp"

#include <algorithm>
#include <utility>

#include "codegen/post/delay_tables.hpp"

namespace kv::codegen {

namespace {

// Compares the start of `mnemonic` with `prefix` as the table is sorted:
// negative when the mnemonic sorts before the row, 0 when it starts with it.
int compare_prefix(std::string_view mnemonic, std::string_view prefix) {
    // Only the shared length is compared, so whatever follows the prefix, such as operands, does
    // not matter: "ADDK" against "ADD" gives 0, while "AD" against "ADD" gives -1.
    const std::size_t n = std::min(mnemonic.size(), prefix.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(mnemonic[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return mnemonic.size() < prefix.size() ? -1 : 0;
}

// Binary search that returns the first matching row it meets, or -1. The table must be sorted by
// unsigned byte value, and no row should be a prefix of another, or the answer would depend on the
// search path.
template <typename Table, typename Key>
int find_prefix(const Table& table, std::string_view mnemonic, Key key) {
    int low = 0;
    int high = static_cast<int>(table.size()) - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = compare_prefix(mnemonic, key(table[static_cast<std::size_t>(mid)]));
        if (c == 0) return mid;
        if (c < 0) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    return -1;
}

// The operand read as a decimal number (leading blanks, a sign, digits).
bool small_operand(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        // Stopping here also keeps a long run of digits from overflowing value.
        if (value > 255) return false;
        ++i;
    }
    // Negative numbers need the long form, but -0 is still zero.
    if (negative && value != 0) return false;
    return true;
}

}  // namespace

// Finds the size from the text after the first tab. Mnemonics missing from the table take one
// word; a line that cannot be parsed is reported with the larger size, 2.
WordCount countwords(std::string_view line) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return {2, "error in countwords - 1"};
    const std::string_view mnemonic = line.substr(tab + 1);
    const int row = find_prefix(kWordTable, mnemonic, [](const WordRow& r) { return r.prefix; });
    if (row < 0) return {1, nullptr};
    const WordRow& r = kWordTable[static_cast<std::size_t>(row)];
    if (r.rule == WordRule::Two) return {2, nullptr};
    // The rule says where the deciding number stands: after the tab for the first operand,
    // otherwise after the first comma. An operand of 255 gives one word, 256 gives two.
    const char separator = r.rule == WordRule::FirstOperand ? '\t' : ',';
    const std::size_t at = mnemonic.find(separator);
    if (at == std::string_view::npos) return {2, "error in countwords - 2"};
    return {small_operand(mnemonic.substr(at + 1)) ? 1 : 2, nullptr};
}

// False can mean either no match or a malformed line, so callers must look at error as well.
bool sbuginstr(std::string_view line, const char** error) {
    *error = nullptr;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
        *error = "error in sbuginstr";
        return false;
    }
    const std::string_view mnemonic = line.substr(tab + 1);
    return find_prefix(kSiliconBugTable, mnemonic, [](std::string_view p) { return p; }) >= 0;
}

DelayWriter::DelayWriter(bool delay_slots, bool plain_single, bool silicon_bug, Hooks hooks)
    : delay_slots_(delay_slots),
      plain_single_(plain_single),
      silicon_bug_(silicon_bug),
      hooks_(std::move(hooks)) {}

void DelayWriter::report(const char* message, bool fatal) { hooks_.error(message, fatal); }

// The caller makes sure there is room. Only the attached count is reset, so old strings stay
// behind as buffers for reuse.
void DelayWriter::push(std::string_view text, int words) {
    Entry& e = queue_[count_];
    e.text.assign(text);
    e.words = words;
    e.attached_count = 0;
    ++count_;
}

void DelayWriter::write_oldest() {
    // The oldest entry leaves the queue (to the second place, whose buffers
    // the next entry reuses) before its texts are written.
    std::swap(queue_[0], queue_[1]);
    --count_;
    const Entry& e = queue_[1];
    hooks_.write(e.text);
    // Bounded by the count, not the vector's size, because texts of an earlier entry may remain
    // beyond it.
    for (std::size_t k = 0; k < e.attached_count; ++k) hooks_.write(e.attached[k]);
}

void DelayWriter::flush() {
    while (count_ != 0) write_oldest();
}

// Adds D to the mnemonic just before the last tab, so "\tB\tL5\n" becomes "\tBD\tL5\n". RET has no
// operand tab; its only tab comes first, so it is handled apart.
void DelayWriter::outdelay(std::string_view line) {
    if (line == "\tRET\n") {
        hooks_.write("\tRETD\n");
        return;
    }
    const std::size_t tab = line.rfind('\t');
    if (tab == std::string_view::npos) {
        report("error in outdelay", true);
        return;
    }
    std::string text(line.substr(0, tab));
    text += 'D';
    text += line.substr(tab);
    hooks_.write(text);
}

// Marks the place where the delayed transfer takes effect, after its slots.
void DelayWriter::outcomment(std::string_view line) {
    const std::size_t newline = line.find('\n');
    if (newline == std::string_view::npos) {
        report("error in outcomment", false);
        return;
    }
    std::string text = "***";
    text += line.substr(0, newline);
    text += " OCCURS\n";
    hooks_.write(text);
}

// Holds back movable instructions until it is known whether a branch follows; a delayable one is
// then written in delayed form ahead of them, and they fill its slots. With sizes of 1 and 2, the
// queue holds either one two-word instruction or up to two one-word ones, never more than two
// words.
void DelayWriter::out_instr(std::string_view text, int words, bool movable, bool delayable,
                            bool is_instruction) {
    if (!delay_slots_) {
        hooks_.write(text);
        return;
    }
    if (!is_instruction) {
        if (count_ == 0) {
            hooks_.write(text);
            return;
        }
        // Text that is not an instruction stays with the instruction before it and moves with it.
        // Past ten such texts the queue is written out, which keeps the order.
        Entry& newest = queue_[count_ - 1];
        if (newest.attached_count >= 10) {
            flush();
            hooks_.write(text);
            return;
        }
        if (newest.attached_count < newest.attached.size()) {
            newest.attached[newest.attached_count].assign(text);
        } else {
            newest.attached.emplace_back(text);
        }
        ++newest.attached_count;
        return;
    }
    if (!movable && !delayable) {
        flush();
        hooks_.write(text);
        return;
    }
    if (movable && silicon_bug_) {
        const char* error = nullptr;
        const bool hit = sbuginstr(text, &error);
        if (error != nullptr) {
            flush();
            report(error, false);
            hooks_.write(text);
            return;
        }
        if (hit) {
            flush();
            hooks_.write(text);
            return;
        }
    }
    int size = words;
    if (size == 0) {
        const WordCount c = countwords(text);
        if (c.error != nullptr) {
            // The queue is emptied before the message so that output stays in order; the
            // instruction then continues with size 2.
            flush();
            report(c.error, false);
        }
        size = c.words;
    }
    if (count_ == 0) {
        // Nothing is waiting to fill the slots, so the branch keeps its ordinary form.
        if (delayable) {
            hooks_.write(text);
        } else {
            push(text, size);
        }
        return;
    }
    if (count_ == 1) {
        if (delayable) {
            const bool one_word = queue_[0].words == 1;
            // One waiting word would leave a slot for a NOP; in this mode the plain branch is
            // written after it instead.
            if (plain_single_ && one_word) {
                flush();
                hooks_.write(text);
                return;
            }
            // The branch must go out before the queue, which then lands in its slots. A single
            // one-word entry is followed by a NOP to make up the second word.
            outdelay(text);
            flush();
            if (one_word) hooks_.write("\tNOP\n");
            outcomment(text);
            return;
        }
        if (size != 2 && queue_[0].words != 2) {
            push(text, size);
        } else {
            flush();
            push(text, size);
        }
        return;
    }
    // Two entries.
    if (delayable) {
        outdelay(text);
        flush();
        outcomment(text);
        return;
    }
    // A one-word instruction pushes out only the oldest entry, keeping the latest two as
    // candidates; a two-word one fills both slots alone, so both entries leave.
    if (size == 1) {
        write_oldest();
    } else {
        flush();
    }
    push(text, size);
}

}  // namespace kv::codegen
