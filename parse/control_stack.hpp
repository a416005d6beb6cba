// The statement control stack, the deferred initialisations of a block and
// the cursor stack of an initializer.
#pragma once

#include <cstdint>
#include <vector>

#include "parse/types.hpp"

namespace kv::parse {

struct ExprNode;
struct ParserContext;
struct ParserSymbol;

enum ControlKind { kCtlIf = 1, kCtlLoop = 2, kCtlDo = 3, kCtlSwitch = 4 };
enum ControlFlag : unsigned { kTopPlaced = 0x1, kTestCopied = 0x2, kEntryDone = 0x4 };

// Records above the sentinel; the next one stops the run (message 9).
inline constexpr int kMaxControlRecords = 63;
inline constexpr std::size_t kCaseTableGrowth = 128;
// Deferred initialisations of one block before message 15.
inline constexpr std::size_t kMaxDeferred = 500;
inline constexpr int kMaxCursors = 32;

struct CaseEntry {
    std::int32_t value = 0;
    int label = -1;
    int next = -1;  // index of the next larger entry
};

struct ControlRecord {
    int kind = 0;
    unsigned flags = 0;
    int top = -1, test = -1, next = -1, exit = -1, deflt = -1;
    ExprNode* condition = nullptr;
    ExprNode* increment = nullptr;
    std::vector<CaseEntry> cases;
    int head = -1;
    bool is_unsigned = false;
};

struct ControlStack {
    std::vector<ControlRecord> records;  // records[0] is the sentinel
    ControlStack() { records.resize(1); }
    ControlRecord& innermost() { return records.back(); }
    bool empty() const { return records.size() <= 1; }
};

// One open level of the object an initializer fills.
struct InitCursor {
    ParserSymbol* member = nullptr;  // struct or union level: the current member
    TypeDesc type;                   // the current element
    bool has_element = false;
    std::uint32_t done = 0;  // elements done (array level)
    int braces = 0;
    bool closed = false;
};

struct InitState {
    ParserSymbol* sym = nullptr;
    int sclass = 0;
    std::vector<InitCursor> cursors;
    std::uint32_t pending_skip = 0;
    bool reported = false;     // messages 148 and 15 once per declaration
    ParserSymbol* copy = nullptr;  // the hidden static copy
    std::vector<ParserSymbol*> tags;
    std::size_t deferred_mark = 0;  // the first deferred tree of this initializer
};

// Statements.
void reset_control_stack(ParserContext& ctx);
void loop_entry(ParserContext& ctx);
void place_label(ParserContext& ctx, int label);
int new_label(ParserContext& ctx);
// Writes a statement after the loop entry of the innermost record.
void write_statement(ParserContext& ctx, ExprNode* tree);

// Deferred initialisations: queued, then written after the declarations.
void defer_tree(ParserContext& ctx, ExprNode* tree);
void write_deferred(ParserContext& ctx);
void clear_deferred(ParserContext& ctx);

// A struct or union defined in a type name inside the values of a static
// initializer waits for the end of those values; false when it is to be
// written now.
bool defer_initializer_tag(ParserContext& ctx, ParserSymbol* tag);

}  // namespace kv::parse
