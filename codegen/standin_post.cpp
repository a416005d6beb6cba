// A plain stand-in for the post-pass library while it is not in the build:
// labels are numbered and named, tagged lines lose their tags and are
// written in order. No window, no delay slots, no peepholes.
#include <istream>
#include <string>

#include "codegen/post/labels.hpp"
#include "codegen/post/post.hpp"

namespace kv::codegen {

// Turns tagged lines into assembly text. Labels sends label and jump lines with raw numbers
// through its client and counts the references; PostPass::run reads tagged lines from a stream and
// hands them to post_line, which replaces the numbers by names from the Labels object it was
// given. Those names depend on the current function's bases, so a function's lines must be
// processed before begin_function starts the next one.
int invert_condition(int c) { return c; }
int swap_condition(int c) { return c; }

Labels::Labels(LabelClient& client) : client_(client) {}

void Labels::begin_function(int n) {
    // The bases move on before the maxima are cleared: if the last function's labels reached 7,
    // the base grows by 7 and label 1 is now named L8.
    positive_base_ += largest_;
    negative_base_ += largest_negative_;
    largest_ = largest_negative_ = 0;
    positive_.clear();
    negative_.clear();
    function_ = n;
    next_internal_ = -2;
    last_defined_ = recording_ = 0;
    suppress_ = false;
}

LabelEntry& Labels::get(int n) {
    auto& t = n >= 0 ? positive_ : negative_;
    std::size_t i = static_cast<std::size_t>(n >= 0 ? n : -n);
    // Index 9999 is the last one accepted in either direction; below that, even a plain lookup
    // enlarges the table with blank entries.
    if (i >= 10000) client_.fatal_error(kLabelOverflowMessage);
    if (i >= t.size()) t.resize(i + 1);
    if (n > largest_) largest_ = n;
    // -1 and -2 are named from the function number, so they take no room in the LL numbering.
    if (n < 0 && -n > largest_negative_ && n < -2) largest_negative_ = -n;
    return t[i];
}

int Labels::new_internal_label() { return --next_internal_; }

std::string Labels::name(int n) const {
    if (n >= 0) return "L" + std::to_string(n + positive_base_);
    if (n == -1) return "EPI0_" + std::to_string(function_);
    if (n == -2) return "EPI1_" + std::to_string(function_);
    return "LL" + std::to_string(-n + negative_base_);
}

int Labels::resolve_alias(int n) { return n; }

void Labels::define_label(int n) {
    get(n).flags |= kDefined;
    client_.write_tagged("L\t" + std::to_string(n) + "\n");
    // Code after a label can also be reached by a jump, so nothing tracked before it may be relied
    // on.
    client_.tracked() = TrackedState{};
}

void Labels::jump(int condition, int n, int) {
    LabelEntry& e = get(n);
    // post_line drops an ordinary label whose count is still zero, so its jumps must be recorded
    // before its L line is processed.
    ++e.references;
    e.flags |= kJumpedTo;
    if (condition == cond::kTableEntry)
        client_.write_tagged("S\t" + std::to_string(n) + "\n");
    else
        client_.write_tagged("J\t" + std::to_string(condition) + "\t" + std::to_string(n) + "\n");
}

void Labels::repoint_to_definition(int, int, bool) {}
void Labels::mark_case_label(int n) { get(n).flags |= kCaseLabel; }
void Labels::mark_user_label(int n) { get(n).flags |= kUserLabel | kDefined; }
void Labels::set_pending(int, PendingValue) {}
void Labels::begin_repeat_block(int n) { client_.write_tagged("B\t" + std::to_string(n) + "\n"); }
void Labels::end_repeat_block(int n) { client_.write_tagged("b\t" + std::to_string(n) + "\n"); }
void Labels::note_arp(int) {}
void Labels::note_ar2(int) {}

struct PostPass::Impl {
    PostOptions opt;
    Labels& labels;
    PostClient& client;
};

PostPass::PostPass(const PostOptions& o, Labels& l, PostClient& c) : impl_(new Impl{o, l, c}) {}
PostPass::~PostPass() = default;

int PostPass::arp() const { return 1; }
int PostPass::ar2_target() const { return 0; }

void PostPass::write_direct(std::string_view text) { impl_->client.write_output(text); }

void PostPass::post_line(std::string_view line) {
    std::string s(line);
    if (s.empty() || s.back() != '\n') s += '\n';
    PostClient& c = impl_->client;
    char tag = s[0];
    switch (tag) {
        case '\t': case '\n': c.write_output(s); return;
        case 'K': case 'T': case 'u': case 'W': c.write_output(s.substr(2)); return;
        case 'R': c.write_output(std::string("\tMAR\t* ,AR") + s[1] + "\n"); return;
        case 'Q': case 'Z': case 'D': case 'P': case 'X': return;
        case 'G': c.write_output(s[1] == '1' ? "\tSSXM\n" : "\tRSXM\n"); return;
        case 'L': {
            int n = std::stoi(s.substr(2));
            const LabelEntry& e = impl_->labels.get(n);
            if (e.references > 0 || n == kEpilogueLabel || (e.flags & kUserLabel))
                c.write_output(impl_->labels.name(n) + ":\n");
            return;
        }
        case 'J': {
            // Starting at 2 skips the tab after the tag, so this finds the one between the
            // condition and the label number.
            std::size_t tab = s.find('\t', 2);
            int n = std::stoi(s.substr(tab + 1));
            c.write_output("\tB\t" + impl_->labels.name(n) + "\n");
            return;
        }
        // Only the tag goes: "CIS1" becomes the label "IS1", and a tab after the C stays as the
        // indent.
        default: c.write_output(s.substr(1)); return;
    }
}

void PostPass::run(std::istream& in) {
    impl_->client.post_pass_starting();
    std::string line;
    while (std::getline(in, line)) {
        // A D line ends the pass and leaves the rest of the stream unread.
        if (!line.empty() && line[0] == 'D') break;
        if (!line.empty() && line[0] == 'P') {
            impl_->client.gen_prologue(*this);
            continue;
        }
        post_line(line + "\n");
    }
}

}  // namespace kv::codegen
