// Code-generator symbols and expression nodes, and the pool that owns the
// nodes of the statement in hand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv::codegen {

struct CallSummary;
struct GenNode;

struct GenSymbol {
    int block = 0;               // block number at its declaration (low 8 bits)
    int storage_class = 0;
    std::uint16_t scqual = 0;
    std::uint32_t type = 0;      // stype
    std::uint32_t qual = 0;      // squal
    long offset = 0;
    long size = 0;               // bits
    std::vector<std::uint32_t> dims;
    std::size_t index = 0;       // entry in its table
    unsigned reference = 65535;
    int reg = -1;
    std::string section;         // from a DATA_SECTION or CODE_SECTION pragma
    const GenSymbol* tag = nullptr;
    std::unique_ptr<GenSymbol> substitute_tag;
    std::string name;
    bool laid_out = false;       // has its frame slot
    bool temporary = false;
    long kept_offset = 0;        // a spilled register's pending offset
    int kept_uses = 0;           // and its use count, when not the usual one
    std::vector<GenNode*> kept_sharers;  // other operands of that register, repointed at reload
    std::shared_ptr<CallSummary> summary;  // functions defined in the module
};

// GenNode::flags: the conversion put on the right of an op= to the type the
// operation is done in (the parser's own conversions and a user's casts
// carry no such mark).
inline constexpr unsigned kOperandConversion = 0x100;

struct GenNode {
    int op = 0;
    int op_class = 0;
    int su_need = 0;
    unsigned flags = 0;
    int ar = -1;
    std::uint32_t type = 0;
    std::uint32_t result_type = 0;
    std::uint8_t qual = 0;
    GenNode* left = nullptr;
    GenNode* right = nullptr;
    GenNode* parent = nullptr;
    std::string text;
    int true_label = 0;
    int false_label = 0;
    long offset = 0;
    int bit_offset = 0;
    long size_bits = -1;
    long value = 0;              // constant, label number
    GenSymbol* symbol = nullptr; // NAME and tag operands
    std::unique_ptr<GenSymbol> owned;  // a temporary the node owns
};

// Nodes live until the end of their statement; releasing one only marks it
// (operator 0), the pool frees them all at once.
class NodePool {
public:
    GenNode* make();
    void clear() { nodes_.clear(); }
    std::size_t size() const { return nodes_.size(); }

private:
    std::vector<std::unique_ptr<GenNode>> nodes_;
};

}  // namespace kv::codegen
