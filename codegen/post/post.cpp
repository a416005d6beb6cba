// The post-pass: the window of tagged lines, label-state restore, dead code,
// the final forms of every tag and the peepholes applied to the oldest line.
#include "codegen/post/post.hpp"

#include <array>
#include <charconv>
#include <cstdio>

#include "codegen/post/delay.hpp"
#include "codegen/post/scan_sets.hpp"

namespace kv::codegen {

namespace {

// The window is a ring with one entry kept free, so that head equal to tail means empty; it holds
// at most 127 lines. The peepholes see no further than this.
constexpr int kWindowSize = 128;

// Reads a signed decimal number at `pos` (after blanks and TABs); 0 when
// there is none. `pos` moves past it.
int read_number(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && (text[pos] == '\t' || text[pos] == ' ')) ++pos;
    long long value = 0;
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    // A number too large for long long also gives 0. `pos` then stands after the blanks but before
    // the digits.
    if (ec != std::errc{}) return 0;
    pos += static_cast<std::size_t>(ptr - first);
    // The limits are symmetric, so a label number read here can be negated without overflow.
    if (value > 2147483647LL) value = 2147483647LL;
    if (value < -2147483647LL) value = -2147483647LL;
    return static_cast<int>(value);
}

// Registers and modes are written as one digit directly after the tag. Another character there, or
// the end of the line, gives kUnknown.
int digit_at(std::string_view text, std::size_t pos) {
    if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') return text[pos] - '0';
    return kUnknown;
}

// The label table tells conflicting (-2) from unknown (-1); the post-pass has no use for the
// difference.
int known(int value) { return value < 0 ? kUnknown : value; }

// Fields of a 'J' or 'H' line.
struct JumpLine {
    int arp = kUnknown;  // 'H' only
    int condition = 0;
    int label = 0;
};

// An 'H' line with register 3, condition 151 and label 12 has its digit directly after the tag, so
// the numbers start at position 2. A 'J' line has no digit and keeps an unknown register.
JumpLine parse_jump(std::string_view text) {
    JumpLine j;
    std::size_t pos = 1;
    if (text[0] == 'H') {
        j.arp = digit_at(text, 1);
        pos = 2;
    }
    j.condition = read_number(text, pos);
    j.label = read_number(text, pos);
    return j;
}

int parse_label(std::string_view text) {
    std::size_t pos = 1;
    return read_number(text, pos);
}

}  // namespace

struct PostPass::Impl {
    // A removed line stays in its place with `live` off until the head passes it, so indices held
    // by a running scan remain valid.
    struct Entry {
        std::string text;
        bool live = false;
        bool chain = false;  // an instruction line: part of the chain
    };

    // The hooks capture `this`, so the object has to stay where it was built; PostPass keeps it on
    // the heap. `delay` is declared after the options it reads, since members are initialised in
    // declaration order. Delayed branches are used on V70 outside full debug only.
    Impl(PostPass& owner, const PostOptions& o, Labels& l, PostClient& c)
        : self(owner),
          options(o),
          labels(l),
          client(c),
          delay(o.target == Target::V70 && !o.full_debug, o.plain_single,
                o.silicon_bug && o.target == Target::V70,
                DelayWriter::Hooks{[this](std::string_view t) { client.write_output(t); },
                                   [this](std::string_view m, bool fatal) { error(m, fatal); }}) {}

    PostPass& self;
    PostOptions options;
    Labels& labels;
    PostClient& client;
    DelayWriter delay;

    std::array<Entry, kWindowSize> window;
    int head = 0;
    int tail = 0;  // next free entry

    // Window-entry side.
    bool dead = false;
    // ARP and AR2's target as they will be after the newest line in the window. written_arp and
    // written_sign describe the place after the oldest line already written. The two sides differ
    // by the lines waiting between them and must not be mixed.
    int arp = 1;
    int ar2 = 0;
    bool constant_loaded = false;
    long skip = 0;  // lines still to drop after a 'Q' or 'Z' line

    // Writing side.
    bool suppress = false;
    int written_arp = 1;
    int written_sign = kUnknown;
    // Counts the instructions since the last RPTB, for the minimum length that repeat_end keeps.
    int block_count = 0;

    // ---- errors ----
    void error(std::string_view message, bool fatal) {
        // The message goes straight to the output, ahead of instructions still held in the delay
        // queue, and the client is told as well.
        std::string line = ">> COMPILER ERROR: ";
        line += message;
        line += '\n';
        client.write_output(line);
        client.compiler_error(message, fatal);
    }

    void out(std::string_view text, int words, bool movable, bool delayable, bool instruction) {
        delay.out_instr(text, words, movable, delayable, instruction);
    }

    // ---- window ----
    static int step(int i) { return (i + 1) % kWindowSize; }

    void reset() {
        // Held instructions belong to the code before the reset, so they go out first. Window
        // lines do not: they are discarded here, so a caller that wants them must call
        // flush_window before.
        delay.flush();
        // Written entries are already cleared (keeping their text buffers for
        // the lines that follow); only a window that was not flushed holds any.
        while (head != tail) {
            clear_entry(window[head]);
            head = step(head);
        }
        head = tail = 0;
        dead = false;
        suppress = false;
        ar2 = 0;
        // A function is entered with ARP at 1, so both sides start from that value; the sign mode
        // is unknown.
        arp = 1;
        written_arp = 1;
        written_sign = kUnknown;
        constant_loaded = false;
        block_count = 0;
        skip = 0;
    }

    // Works from a removed line too, since it looks at the index alone. The answer -1 means the
    // end of the window, not the end of the code, so the rules treat it as "cannot tell".
    int next_chain(int i) const {
        for (int j = step(i); j != tail; j = step(j)) {
            if (window[j].live && window[j].chain) return j;
        }
        return -1;
    }

    int last_instruction() const {
        int found = -1;
        for (int j = head; j != tail; j = step(j)) {
            if (window[j].live && window[j].chain) found = j;
        }
        return found;
    }

    char tag(int i) const { return window[i].text[0]; }

    void remove_line(int i) {
        Entry& e = window[i];
        if (!e.live) return;
        if (e.text[0] == 'J' || e.text[0] == 'H') {
            // A jump that goes gives its reference back; when the count reaches zero, the label
            // itself can be removed by the jump rules.
            labels.get(parse_jump(e.text).label).references -= 1;
        }
        e.live = false;
    }

    static void clear_entry(Entry& e) {
        e.text.clear();
        e.live = false;
        e.chain = false;
    }

    // The line is copied into the entry's own buffer, which the entry keeps
    // from line to line; a line without its newline gets one.
    void enter(std::string_view line, bool instruction) {
        // The ring is full, so the oldest line is finished and written to make room.
        if (step(tail) == head) write_oldest();
        Entry& e = window[tail];
        e.text.assign(line);
        if (e.text.empty() || e.text.back() != '\n') e.text += '\n';
        e.live = true;
        e.chain = instruction;
        tail = step(tail);
    }

    void flush_window() {
        while (head != tail) write_oldest();
    }

    // ---- entering lines ----
    void restore_label(int n, bool forced) {
        // The fields are copied because the lines posted below and the client may look up labels
        // and move the table.
        LabelEntry& e = labels.get(n);
        const int jump_arp = e.jump_arp;
        const int jump_ar2 = e.jump_ar2;
        const int def_arp = e.def_arp;
        const int def_ar2 = e.def_ar2;
        // An ordinary label takes the state its jumps recorded. The rest is for loop heads and
        // repeat blocks, where code can be put in front of the label so that the way in matches
        // the way back.
        if (!forced && ((e.flags & kDefinedBeforeJump) == 0 || e.references == 0 || e.alias != 0)) {
            ar2 = jump_ar2;
            arp = known(jump_arp);
            return;
        }
        // Without agreement between the jumps back and the code at the label there is no state
        // worth establishing.
        if (jump_arp < 0 || jump_arp != def_arp) {
            ar2 = 0;
            arp = kUnknown;
        } else {
            if (def_ar2 != 0 && def_ar2 == jump_ar2 && def_ar2 != ar2) {
                // AR2 is changed through the current register, so ARP has to select 2 first. This
                // line comes back through post_line, which updates `arp`, and the test further
                // down then selects the label's own register again.
                if (arp != 2) post_line("R2\n");
                client.point_ar2_in_post(self, ar2, def_ar2);
                ar2 = def_ar2;
            } else if (!(def_ar2 == jump_ar2 && jump_ar2 == ar2)) {
                ar2 = 0;
            }
            // With 3 at the jumps and at the definition and 1 on the way in, "R3" enters the
            // window before the label line. It runs once on the way in, not on each round.
            if (arp != jump_arp) {
                char line[16];
                std::snprintf(line, sizeof line, "R%d\n", jump_arp);
                post_line(line);
            }
        }
        LabelEntry& again = labels.get(n);
        if (again.pending) {
            const PendingValue value = *again.pending;
            // The value is cleared before it is used, so it is loaded for this label once.
            again.pending.reset();
            if (value.is_constant) {
                client.load_constant_in_post(self, value.constant);
                // Set after the load, because the lines of the load pass through post_line, where
                // an instruction would switch it off again.
                constant_loaded = true;
            }
        }
    }

    // Keeps the entry-side state, drops dead code and decides whether a line takes part in the
    // peephole chain. It calls itself through restore_label and the client, so state that affects
    // the inner lines, such as `dead` and `skip`, must be set in the right order around those
    // calls.
    void post_line(std::string_view line) {
        // Every line counts, whatever its tag, since the 'Q' and 'Z' counts are numbers of lines.
        if (skip > 0) {
            --skip;
            return;
        }
        // The line as it enters the window ends with a newline: an empty
        // line is a blank line.
        const char t = line.empty() ? '\n' : line[0];
        bool instruction = true;
        switch (t) {
        case '\n':
        case 'a':
            if (dead) return;
            instruction = false;
            break;
        case 'B':
            // Cleared before the state is restored, or the lines that restore it would be dropped
            // as dead.
            dead = false;
            restore_label(parse_label(line), true);
            break;
        case 'b': {
            dead = false;
            const int last = last_instruction();
            static constexpr std::string_view kNoPadding = "\tRMUuWKTNnZ";
            // If the last instruction line is a jump, a call or a label, or the window has none, a
            // NOP is put before the end of the block. The tags listed here can stand last in a
            // block as they are.
            if (last < 0 || kNoPadding.find(tag(last)) == std::string_view::npos) {
                enter("\tNOP\n", true);
            }
            break;
        }
        case 'C':
            instruction = false;
            break;
        case 'K':
            if (line.size() > 1 && line[1] == '*') {
                instruction = false;  // an error line: written without tag and digit
            } else if (dead) {
                return;
            }
            break;
        case 'F':
            if (dead) return;
            // After a call ARP is 1 and AR2's target is no longer known. The 'f' form below keeps
            // AR2's target.
            arp = 1;
            ar2 = 0;
            break;
        case 'f':
            if (dead) return;
            arp = 1;
            break;
        case 'H':
        case 'J': {
            const JumpLine j = parse_jump(line);
            if (dead) {
                // The jump is dropped before it reaches the window, so its reference is given back
                // here and not in remove_line.
                labels.get(j.label).references -= 1;
                return;
            }
            // The jump itself is still entered; what follows is dead until a label that is jumped
            // to.
            if (j.condition == cond::kAlways) dead = true;
            if (t == 'H') arp = j.arp;
            break;
        }
        case 'L': {
            const int n = parse_label(line);
            // This flag is set during generation and is not cleared when a jump is dropped, so
            // code after the label may be kept here although its jumps have gone. The jump rules,
            // which look at the reference count, can still remove it.
            if ((labels.get(n).flags & kJumpedTo) != 0) {
                dead = false;
                restore_label(n, false);
            } else {
                // The epilogue label is written even where no path reaches it.
                if (dead && n != kEpilogueLabel) return;
                // Nothing jumps to the label, so it stays out of the chain and the peepholes look
                // past it.
                instruction = false;
            }
            break;
        }
        case 'Q': {
            if (dead) return;
            std::size_t pos = 1;
            const int offset = read_number(line, pos);
            const int count = read_number(line, pos);
            // AR2 already points there, so the lines that would point it are dropped: with AR2 at
            // 12, a 'Q' with offset 12 and count 3 drops the next three lines.
            if (ar2 != 0 && ar2 == offset) {
                skip = count > 0 ? count : 0;
            } else if (count > 1 && ar2 != 0) {
                // The client moves AR2 from its known target in place of the counted lines. `skip`
                // is set after the call, or it would swallow the lines the client posts.
                client.point_ar2_in_post(self, ar2, offset);
                ar2 = offset;
                skip = count;
            } else {
                ar2 = offset;
            }
            return;  // never reaches the output
        }
        case 'R':
            if (dead) return;
            arp = digit_at(line, 1);
            break;
        case 'Z': {
            // The counted lines are dropped only if the constant was already loaded at the label
            // just before; otherwise they stay.
            if (dead || !constant_loaded) return;
            std::size_t pos = 1;
            const int count = read_number(line, pos);
            skip = count > 0 ? count : 0;
            constant_loaded = false;
            return;
        }
        default:
            if (dead) return;
            break;
        }
        // A constant loaded at a label is only good for the lines that follow
        // it directly: anything that may change ACC ends it.
        if (constant_loaded && instruction && t != 'L' && t != 'R' && t != 'G') {
            constant_loaded = false;
        }
        enter(line, instruction);
    }

    // ---- peepholes ----
    enum class Scan { Pass, Stop, Partner };

    // One line of the scans of the pointer rules (the scan set is data in
    // scan_sets.hpp); `flag` is true while ARP still selects register r
    // (r < 0: unknown, so any register named might be it).
    Scan classify(const std::string& text, int r, bool& flag) const {
        const char t = text[0];
        const int d = digit_at(text, 1);
        // With ARP unknown, a line naming any register may be using the one the step changes, so
        // it counts as a match.
        const bool mine = r < 0 || d == r;
        for (const StepScanRow& row : kStepScan) {
            if (row.tag != t) continue;
            switch (row.action) {
            case StepScan::Pass:
                return Scan::Pass;
            case StepScan::SetFlagByDigit:
                // An ARP change moves the flag: steps and indirect accesses that follow concern
                // register r only while it is selected.
                flag = r >= 0 && d == r;
                return Scan::Pass;
            case StepScan::StopIfMine:
                return mine ? Scan::Stop : Scan::Pass;
            case StepScan::StopWhileFlag:
                return flag ? Scan::Stop : Scan::Pass;
            case StepScan::StopWhileFlagOrMine:
                return (flag || mine) ? Scan::Stop : Scan::Pass;
            case StepScan::CallStopsUnlessAR6or7:
                if (r != 6 && r != 7) return Scan::Stop;
                flag = false;
                return Scan::Pass;
            case StepScan::HelperStopsForAR1:
                if (r < 0 || r == 1) return Scan::Stop;
                flag = false;
                return Scan::Pass;
            case StepScan::StepWhileFlag:
                return flag ? Scan::Partner : Scan::Pass;
            }
        }
        // A tag without a row ends the scan, so a tag added to the line format blocks these rules
        // until it gets its own row.
        return Scan::Stop;
    }

    static int step_direction(const std::string& text) {
        return text.find("ADRK") != std::string::npos ? 1 : -1;
    }

    // Rule 5's search from the step at i: an opposite step of the same
    // register cancels both.
    bool cancel_step(int i, int r) {
        // The step acts on the selected register, so the flag starts as true. A step up and a
        // later step down cancel if no line between them uses the register; a second step in the
        // same direction ends the search.
        bool flag = true;
        for (int j = next_chain(i); j >= 0; j = next_chain(j)) {
            const Scan s = classify(window[j].text, r, flag);
            if (s == Scan::Pass) continue;
            if (s == Scan::Partner &&
                step_direction(window[j].text) == -step_direction(window[i].text)) {
                remove_line(i);
                remove_line(j);
                return true;
            }
            return false;
        }
        return false;
    }

    // The line already carries a next-ARP field after its indirect operand.
    bool has_arp_field(int i) const {
        const std::string& text = window[i].text;
        // Such a line ends in a form like "*+,AR3" and has no room for another ARP change. A step
        // folded behind it would also count for the wrong register.
        const std::size_t star = text.find('*');
        return star != std::string::npos && text.find(",AR", star) != std::string::npos;
    }

    // Whether rule 8 will remove the 'R' line at i when it is written.
    bool rule8_removes(int i) const {
        // These tests repeat two of the reasons for which rule8 drops an 'R' line, so a change
        // there has to be made here as well.
        if (digit_at(window[i].text, 1) == written_arp && written_arp >= 0) return true;
        for (int j = next_chain(i); j >= 0; j = next_chain(j)) {
            const char t = tag(j);
            if (t == 'R') return true;
            if (kArpRepeatPasses.find(t) == std::string_view::npos) return false;
        }
        return false;
    }

    bool rule5(int i) {
        const int r = written_arp;
        if (cancel_step(i, r)) return true;
        // The text now begins with a TAB and not with the 'M' tag, so the peephole loop leaves the
        // line alone from here on. The rule7 call then gives it a following ARP change, if there
        // is one.
        window[i].text = step_direction(window[i].text) > 0 ? "\tMAR\t*+\n" : "\tMAR\t*-\n";
        rule7(i);
        return true;
    }

    // Folds a later one-word step of register r into the "* " of line i.
    bool fold_step(int i, int r, bool flag) {
        bool changed = false;
        for (int j = next_chain(i); j >= 0; j = next_chain(j)) {
            const Scan s = classify(window[j].text, r, flag);
            if (s == Scan::Pass) continue;
            if (s == Scan::Stop) break;
            // The step found may itself be cancelled by a later one. Both then go, and the search
            // continues for another step to fold.
            if (cancel_step(j, r)) {
                changed = true;
                continue;
            }
            std::string& text = window[i].text;
            // The blank after the star is the place for the sign: "* " becomes "*+" or "*-". A
            // line without it has a step already, or no indirect operand.
            const std::size_t blank = text.find("* ");
            if (blank == std::string::npos) break;
            text[blank + 1] = step_direction(window[j].text) > 0 ? '+' : '-';
            remove_line(j);
            changed = true;
            break;
        }
        return changed;
    }

    bool rule6(int i) {
        if (has_arp_field(i)) return false;
        // The step is folded before the ARP change, because a line with an ARP field is refused
        // for both.
        bool changed = fold_step(i, written_arp, true);
        if (rule7(i)) changed = true;
        return changed;
    }

    bool rule7(int i) {
        if (has_arp_field(i)) return false;
        // ARP changes passed on the way, which a later one supersedes: they
        // go with the one folded here, or they would be written after it.
        std::vector<int> superseded;
        for (int j = next_chain(i); j >= 0; j = next_chain(j)) {
            const char t = tag(j);
            // Lines with these tags can stand between the access and the ARP change without
            // keeping the two from being joined.
            if (kArpFoldPasses.find(t) != std::string_view::npos) continue;
            if (t == 'L') {
                // A path arriving at the label would not pass line i and would miss the ARP
                // change, so the fold stops at a label that is still referenced.
                if (labels.get(parse_label(window[j].text)).references > 0) return false;
                continue;
            }
            if (t != 'R') return false;
            if (rule8_removes(j)) {
                superseded.push_back(j);
                continue;
            }
            const int d = digit_at(window[j].text, 1);
            if (d < 0) return false;
            std::string& text = window[i].text;
            // The newline comes off, the field goes on and the newline returns: an operand "*+"
            // followed by "R3" becomes "*+,AR3". The 'R' line then goes, and written_arp must
            // already be 3 for the lines after it.
            text.pop_back();
            text += ",AR";
            text += static_cast<char>('0' + d);
            text += '\n';
            written_arp = d;
            for (int k : superseded) remove_line(k);
            remove_line(j);
            return true;
        }
        return false;
    }

    bool rule8(int i) {
        // An 'R' line is dropped if another follows before ARP matters, if a CALL can carry it, or
        // if the register is selected already. Otherwise it becomes a MAR instruction of its own.
        const int d = digit_at(window[i].text, 1);
        for (int j = next_chain(i); j >= 0; j = next_chain(j)) {
            const char t = tag(j);
            if (t == 'R') {
                remove_line(i);
                return true;
            }
            if (kArpRepeatPasses.find(t) == std::string_view::npos) break;
        }
        if (d == 1) {
            const int j = next_chain(i);
            // "R1" directly before a direct call is put on the call as ",AR1". The tag 'c' makes
            // emit write this call as not delayable.
            if (j >= 0 && (tag(j) == 'F' || tag(j) == 'f') &&
                window[j].text.compare(1, 6, "\tCALL\t") == 0) {
                remove_line(i);
                std::string& call = window[j].text;
                call.pop_back();
                call += ",AR1\n";
                call[0] = 'c';
                return true;
            }
        }
        if (d >= 0 && d == written_arp) {
            remove_line(i);
            return true;
        }
        const int before = written_arp;
        window[i].text = "\tMAR\t* ,AR";
        window[i].text += static_cast<char>('0' + (d < 0 ? 0 : d));
        window[i].text += '\n';
        // A step folded here is done before ARP changes: it must be a step
        // of the register selected before the change.
        fold_step(i, before, false);
        written_arp = d;
        return true;
    }

    // The head and the end label of a repeat block stand for labels in the
    // jump rules: removing one would leave the other without its partner.
    bool is_block_line(int i) const { return tag(i) == 'B' || tag(i) == 'b'; }

    bool jump_rules(int i) {
        const char t = tag(i);
        const int next = next_chain(i);
        // Lines after 'X' are removed one per call until a label that can be reached, or the
        // epilogue label, comes next. The peephole loop keeps calling while the answer is true.
        if (t == 'X') {
            if (next < 0) return false;
            if (is_block_line(next)) return false;
            if (tag(next) == 'L') {
                const int n = parse_label(window[next].text);
                const LabelEntry& e = labels.get(n);
                if (e.references > 0 || (e.flags & kUserLabel) != 0 || n == kEpilogueLabel) {
                    return false;
                }
            }
            remove_line(next);
            return true;
        }
        const JumpLine j = parse_jump(window[i].text);
        if (next < 0) return false;
        // Rule 2: nothing but a label follows an unconditional jump.
        if (j.condition == cond::kAlways && tag(next) != 'L' && !is_block_line(next)) {
            // One line goes per call; the loop comes back for the next. remove_line keeps the
            // label count right if that line is itself a jump.
            remove_line(next);
            return true;
        }
        // Rule 3: a conditional jump over an unconditional one. An ARP change
        // carried by the unconditional jump would be lost on the way to its
        // label (the inverted jump cannot set it for one path only), so such
        // a pair stays; one carried by the conditional jump holds on both
        // paths and stays with it.
        if (j.condition != cond::kAlways && tag(next) == 'J') {
            // "Jump EQ to 1, jump to 2, label 1" becomes "jump NEQ to 2, label 1". Labels are
            // compared after their aliases are resolved, and a condition that has no inverse
            // leaves the pair as it is.
            const JumpLine over = parse_jump(window[next].text);
            const int after = next_chain(next);
            const int inverted = invert_condition(j.condition);
            if (over.condition == cond::kAlways && after >= 0 && tag(after) == 'L' &&
                inverted != j.condition &&
                labels.resolve_alias(parse_label(window[after].text)) ==
                    labels.resolve_alias(j.label)) {
                char line[48];
                if (tag(i) == 'H') {
                    std::snprintf(line, sizeof line, "H%d\t%d\t%d\n", j.arp < 0 ? 0 : j.arp,
                                  inverted, over.label);
                } else {
                    std::snprintf(line, sizeof line, "J\t%d\t%d\n", inverted, over.label);
                }
                window[i].text = line;
                window[next].live = false;  // its reference goes to the rewritten jump
                // The conditional jump no longer names its old label. The new target's count is
                // unchanged, because the rewritten jump takes over the reference of the removed
                // one.
                labels.get(j.label).references -= 1;
                return true;
            }
        }
        // Rule 4: a jump followed by a label.
        if (tag(next) == 'L') {
            const int n = parse_label(window[next].text);
            // Jumping to the next line is the same as falling through, so the jump can go.
            if (labels.resolve_alias(n) == labels.resolve_alias(j.label)) {
                if (tag(i) == 'H' && j.arp >= 0) {
                    // The jump goes, the ARP change it carried stays.
                    labels.get(j.label).references -= 1;
                    // The line becomes an 'R' line, which rule8 handles in the next round.
                    window[i].text = "R";
                    window[i].text += static_cast<char>('0' + j.arp);
                    window[i].text += '\n';
                } else {
                    remove_line(i);
                }
                return true;
            }
            const LabelEntry& e = labels.get(n);
            // A label that nothing refers to would hide the line behind it from the jump rules.
            // User labels stay whatever their count is.
            if (e.references <= 0 && (e.flags & kUserLabel) == 0 && n != kEpilogueLabel) {
                remove_line(next);
                return true;
            }
        }
        return false;
    }

    // The answer is true when something changed, and write_oldest then tries again, since one
    // change can make room for another. Pointer rules are left out in suppressed code, which would
    // otherwise alter written_arp for lines that are not written.
    bool peephole(int i) {
        switch (tag(i)) {
        case 'J':
        case 'H':
        case 'X':
            return jump_rules(i);
        case 'M':
            return !suppress && rule5(i);
        case 'U':
        case 'W':
            return !suppress && rule6(i);
        case 'u':
            // The digit of a 'u' line is a register number. Folding is tried only when it is known
            // to differ from the selected register.
            if (suppress || written_arp < 0 || digit_at(window[i].text, 1) == written_arp) {
                return false;
            }
            return rule6(i);
        case 'R':
            return !suppress && rule8(i);
        default:
            return false;
        }
    }

    // ---- writing ----
    void write_oldest() {
        const int i = head;
        // The bound ends the loop even if the rules should keep undoing each other. A rule may
        // also remove the line itself.
        for (int rounds = 0; rounds < 4 * kWindowSize && window[i].live && peephole(i); ++rounds) {
        }
        if (window[i].live) emit(i);
        clear_entry(window[i]);
        head = step(head);
    }

    // Instructions go through here so that they count towards the length of a repeat block; RPTB
    // and the padding NOPs call `out` directly.
    void instruction_line(std::string_view text, int words, bool movable, bool delayable) {
        out(text, words, movable, delayable, true);
        ++block_count;
    }

    void emit(int i) {
        const std::string& text = window[i].text;
        const char t = text[0];
        // `body` is the line without its tag, and `body2` also drops the character after the tag.
        // A line that starts with a TAB has no tag and is written whole.
        const std::string_view body = std::string_view(text).substr(1);
        const std::string_view body2 = text.size() > 2 ? std::string_view(text).substr(2) : "\n";
        switch (t) {
        case '\t':
            if (!suppress) instruction_line(text, 0, true, false);
            break;
        case '\n':
            if (!suppress) out(text, 0, false, false, false);
            break;
        case 'A':
        case 'v':
            // Written even in suppressed code, with a fixed size of two words, so countwords is
            // not asked.
            instruction_line(body, 2, false, false);
            break;
        case 'B':
        case 'L':
            label_output(parse_label(text), t == 'B');
            break;
        case 'C':
        case 'a':
            out(body, 0, false, false, false);
            break;
        case 'F':
        case 'f':
        case 'c':
            if (suppress) break;
            // A call comes back with ARP at 1 and the sign mode unknown, so the next 'G' line
            // writes its instruction again.
            written_arp = 1;
            written_sign = kUnknown;
            if (body.starts_with("\tCALA")) {
                instruction_line(body, 1, false, false);
            } else {
                // A direct call is two words and may be written in its delayed form, except when
                // it carries an ARP change.
                instruction_line(body, 2, false, t != 'c');
            }
            break;
        case 'G': {
            if (suppress) break;
            const int mode = digit_at(text, 1) == 1 ? 1 : 0;
            // The mode instruction is written only when the mode really changes: with 1 already
            // set, a second "G1" writes nothing.
            if (mode != written_sign) {
                instruction_line(mode == 1 ? "\tSSXM\n" : "\tRSXM\n", 1, true, false);
                written_sign = mode;
            }
            break;
        }
        case 'H':
        case 'J':
            jump_output(text);
            break;
        case 'b':
            repeat_end(parse_label(text));
            break;
        case 'K':
            if (text.size() > 1 && text[1] == '*') {
                out(body2, 0, false, false, false);
                break;
            }
            [[fallthrough]];
        case 'T':
        case 'W':
        case 'u':
            if (!suppress) instruction_line(body2, 0, true, false);
            break;
        case 'U':
            if (!suppress) instruction_line(body, 0, true, false);
            break;
        case 'N':
        case 'n':
            if (!suppress) instruction_line(body, 0, false, false);
            break;
        case 'S': {
            const int n = parse_label(text);
            const int target = labels.resolve_alias(n);
            // The entry will name the last label of the chain, so the reference moves there too.
            if (target != n) {
                labels.get(n).references -= 1;
                labels.get(target).references += 1;
            }
            out("\t.word\t" + labels.name(target) + "\n", 0, false, false, false);
            break;
        }
        case 'V':
            instruction_line(body, 2, false, true);
            break;
        case 'X':
            // Instructions held for a delay slot still belong to reachable code and are written
            // before suppression starts.
            suppress = true;
            delay.flush();
            break;
        case 'M':
        case 'R':
            break;  // only left here in suppressed code
        default:
            if (!suppress) instruction_line(body, 0, false, false);
            break;
        }
    }

    void jump_output(const std::string& text) {
        const JumpLine j = parse_jump(text);
        const int target = labels.resolve_alias(j.label);
        // The count follows the name written: with label 5 merged into 9, a jump to 5 is written
        // with the name of 9, and 9 must be seen as referenced when its line is written.
        if (target != j.label) {
            labels.get(j.label).references -= 1;
            labels.get(target).references += 1;
        }
        if (suppress) {
            // The jump is not written, so its reference must not keep the label alive.
            labels.get(target).references -= 1;
            return;
        }
        const std::string name = labels.name(target);
        std::string suffix = "\n";
        if (text[0] == 'H') {
            suffix = ",AR";
            suffix += static_cast<char>('0' + (j.arp < 0 ? 0 : j.arp));
            suffix += '\n';
        }
        auto plain = [&](const char* mnemonic) {
            // Only the unconditional branch is offered for the delayed form.
            instruction_line(std::string("\tB") + mnemonic + "\t" + name + suffix, 2, false,
                             j.condition == cond::kAlways);
        };
        auto compare32 = [&](const char* opposite, const char* condition) {
            // Without overflow BNV skips the next three two-word words groups, six words in all,
            // to the last branch, which tests the condition directly. After an overflow the sign
            // is reversed, so the opposite test is used, and "B $+4" then steps over the last
            // branch. The ARP change sits on the first instruction, which both ways pass.
            std::string first = "\tBNV\t$+6";
            first += suffix;
            instruction_line(first, 2, false, false);
            instruction_line(std::string("\tB") + opposite + "\t" + name + "\n", 2, false, false);
            instruction_line("\tB\t$+4\n", 2, false, false);
            instruction_line(std::string("\tB") + condition + "\t" + name + "\n", 2, false, false);
        };
        auto banz = [&](const char* modifier) {
            instruction_line("\tBANZ\t" + name + "," + modifier + suffix, 2, false, false);
        };
        auto baz = [&](const char* modifier) {
            // The new ARP goes on BANZ, which both paths pass: on B it
            // would be missed when AR is not 0.
            instruction_line(std::string("\tBANZ\t$+4,") + modifier + suffix + "\tB\t" + name + "\n", 4,
                             false, false);
            // The text holds two instructions of two words each, while instruction_line counted it
            // as one.
            ++block_count;
        };
        switch (j.condition) {
        case cond::kAlways: plain(""); break;
        case cond::EQ: plain("Z"); break;
        case cond::NEQ: plain("NZ"); break;
        case cond::LE: case cond::ULE: plain("LEZ"); break;
        case cond::LT: case cond::ULT: plain("LZ"); break;
        case cond::GE: case cond::UGE: plain("GEZ"); break;
        case cond::GT: case cond::UGT: plain("GZ"); break;
        case cond::BBZ: plain("BZ"); break;
        case cond::BBNZ: plain("BNZ"); break;
        case cond::BANZNORM: banz("*"); break;
        case cond::BANZDEC: banz("*-"); break;
        case cond::BANZINC: banz("*+"); break;
        case cond::BAZNORM: baz("*"); break;
        case cond::BAZDEC: baz("*-"); break;
        case cond::BAZINC: baz("*+"); break;
        case cond::LLE: compare32("GZ", "LEZ"); break;
        case cond::LLT: compare32("GZ", "LZ"); break;
        case cond::LGE: compare32("LZ", "GEZ"); break;
        case cond::LGT: compare32("LZ", "GZ"); break;
        case cond::LULE:
            // A clear carry after the subtraction means below, so "below or equal" takes two
            // branches. The ARP change goes on the first, which is passed in either case.
            instruction_line("\tBNC\t" + name + suffix, 2, false, false);
            instruction_line("\tBZ\t" + name + "\n", 2, false, false);
            break;
        case cond::LULT:
            instruction_line("\tBNC\t" + name + suffix, 2, false, false);
            break;
        case cond::LUGE:
            instruction_line("\tBC\t" + name + suffix, 2, false, false);
            break;
        case cond::LUGT:
            // Equal operands must not jump, so BZ steps over the two words of the branch behind
            // it; for the others a set carry means above.
            instruction_line("\tBZ\t$+4" + suffix, 2, false, false);
            instruction_line("\tBC\t" + name + "\n", 2, false, false);
            break;
        default: {
            char message[64];
            std::snprintf(message, sizeof message, "unknown jump condition %d", j.condition);
            error(message, false);
            // No branch was written, so the reference taken for it is returned.
            labels.get(target).references -= 1;
            return;
        }
        }
        // The assignment stands before the test below, because after an unconditional jump the
        // next line is not reached from here and its ARP is unknown.
        if (text[0] == 'H') written_arp = j.arp;
        if (j.condition == cond::kAlways) {
            suppress = true;
            written_arp = kUnknown;
            written_sign = kUnknown;
        }
    }

    void label_output(int n, bool repeat_head) {
        // A copy of the fields read here (not of the whole record with its
        // snapshot): the writers below may grow the table.
        struct {
            unsigned flags;
            int alias, references, jump_sign, jump_arp, def_sign, def_arp;
        } e;
        {
            const LabelEntry& entry = labels.get(n);
            e = {entry.flags,     entry.alias,    entry.references, entry.jump_sign,
                 entry.jump_arp, entry.def_sign, entry.def_arp};
        }
        const bool reached_from_elsewhere = e.references > 0 || (e.flags & kUserLabel) != 0;
        // An ordinary label that is reached takes the state of its jumps, which generation has
        // already merged with the code falling in. A label that nothing reaches leaves the written
        // state as it is.
        if (!repeat_head && (suppress || (e.flags & kDefinedBeforeJump) == 0 ||
                             e.references <= 0 || e.alias != 0)) {
            if (reached_from_elsewhere) {
                written_sign = known(e.jump_sign);
                written_arp = known(e.jump_arp);
            }
        } else {
            // If the jumps back and the code at the label want the same mode, it is set once
            // before the label. With mode 1 on both sides and 0 written, SSXM goes in front, and
            // the "G1" line inside the loop then writes nothing.
            if (e.jump_sign >= 0 && e.jump_sign == e.def_sign) {
                if (written_sign != e.jump_sign) {
                    instruction_line(e.jump_sign == 1 ? "\tSSXM ;;;\n" : "\tRSXM ;;;\n", 1, true,
                                     false);
                    written_sign = e.jump_sign;
                }
            } else {
                // Unknown at the jumps (after a call, say) is unknown here
                // too, whatever the code falling in left.
                written_sign = kUnknown;
            }
            // ARP is handled in the same way: LARP goes before the label, and the first ARP change
            // behind the label can be dropped.
            if (e.jump_arp >= 0 && e.jump_arp == e.def_arp) {
                if (written_arp != e.jump_arp) {
                    std::string line = "\tLARP\tAR";
                    line += static_cast<char>('0' + e.jump_arp);
                    line += " ;;;\n";
                    instruction_line(line, 1, true, false);
                    written_arp = e.jump_arp;
                }
            } else {
                written_arp = kUnknown;
            }
        }
        if (!reached_from_elsewhere && n != kEpilogueLabel) {
            // Jumps to a merged label count for the label it was merged into, so a zero count here
            // does not mean that the code behind it is dead.
            if (e.alias != 0) suppress = false;
            return;
        }
        suppress = false;
        const std::string name = labels.name(n);
        if (repeat_head) {
            // RPTB takes the address of the last word of the block, one before the end label that
            // repeat_end writes. It goes through `out` and the count is reset after it, so it is
            // not part of the block's length.
            out("\tRPTB\t" + name + "-1\n", 2, false, false, true);
            block_count = 0;
        } else {
            // Marked as an instruction that can neither move nor be delayed, so the delay queue is
            // emptied first and held code stays in front of the label.
            out(name + ":\n", 0, false, false, true);
        }
        if (options.state_boxes && (written_arp >= 0 || written_sign >= 0)) {
            const std::string stars(51, '*');
            char line[96];
            out(stars + "\n", 0, false, false, false);
            std::snprintf(line, sizeof line, "*2  ARP/SGN  = %d/%d\n", written_arp, written_sign);
            out(line, 0, false, false, false);
            std::snprintf(line, sizeof line, "*2  AR2 ==> %d\n", ar2);
            out(line, 0, false, false, false);
            out(stars + "\n", 0, false, false, false);
        }
    }

    void repeat_end(int n) {
        // With the silicon-bug option three NOPs are added whatever the block's length. Otherwise
        // the block is filled up to three instructions: a count of 1 gets two NOPs. They come
        // before the end label, so they lie inside the block.
        if (options.silicon_bug && options.target == Target::V70) {
            for (int k = 0; k < 3; ++k) out("\tNOP\n", 1, false, false, true);
        } else {
            while (block_count < 3) {
                out("\tNOP\n", 1, false, false, true);
                ++block_count;
            }
        }
        out(labels.name(n) + ":\n", 0, false, false, true);
    }

    // ---- the run ----
    void run(std::istream& in) {
        // A 'P' line starts a function and a 'D' line ends the input. Other lines go through
        // post_line.
        client.post_pass_starting();
        reset();
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == 'D') break;
            if (!line.empty() && line[0] == 'P') {
                // The lines of the previous function must be written before the reset, which would
                // discard them. The prologue comes after it and so starts from a clean state.
                flush_window();
                reset();
                client.gen_prologue(self);
                continue;
            }
            post_line(line);
        }
        // The window empties into the delay queue, so it has to be flushed first.
        flush_window();
        delay.flush();
        skip = 0;
    }
};

// Labels and client are kept by reference and have to outlive the pass; the options are copied.
PostPass::PostPass(const PostOptions& options, Labels& labels, PostClient& client)
    : impl_(std::make_unique<Impl>(*this, options, labels, client)) {}

PostPass::~PostPass() = default;

void PostPass::run(std::istream& tagged) { impl_->run(tagged); }
void PostPass::post_line(std::string_view line) { impl_->post_line(line); }

void PostPass::write_direct(std::string_view text) {
    // Held instructions go out first, so the text follows what was already handed to the delay
    // queue. Lines still in the window are not flushed and will come after it.
    impl_->delay.flush();
    impl_->client.write_output(text);
}

// The entry-side values, which hold after the newest line posted. A client that adds lines during
// a callback needs these and not the state at the written end.
int PostPass::arp() const { return impl_->arp; }
int PostPass::ar2_target() const { return impl_->ar2; }

}  // namespace kv::codegen
