// The declaration side of the grammar's actions: declaration frames,
// specifiers, declarators, declarations, prototypes and function
// definitions, structures and enumerations, scopes and the symbol records.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "parse/control_stack.hpp"
#include "parse/memory.hpp"
#include "parse/symbols.hpp"
#include "parse/type_ops.hpp"
#include "parse/expressions.hpp"

namespace kv::parse {

struct ParserContext;

inline constexpr std::uint32_t kEmptySlot = 128;
inline constexpr int kMaxDeclFrames = 20;
inline constexpr int kMaxParams = 48;

// Declaration flag bits (kept as entry flags too).
enum DeclFlag : unsigned {
    DF_DEFINED = 0x2,    // a function with a body, or an initializer follows
    DF_INIT = 0x4,       // an initializer follows
    DF_BODY = 0x8,       // the declaration defined a struct, union or enum body
    DF_PROTO_DEF = 0x10, // a function defined with a prototype list
};

// Frame flag bits.
enum FrameFlag : unsigned { FF_OUTER_FUNCTION = 0x1, FF_IDENT_LIST = 0x2 };

struct DeclFrame {
    unsigned flags = 0;
    int sclass = 0;
    unsigned attr = 0;
    std::uint32_t size_slot = kEmptySlot, sign_slot = kEmptySlot, basic_slot = kEmptySlot;
    unsigned tquals = 0;
    bool type_error = false;  // a specifier combination failed
    ParserSymbol* name = nullptr;
    TypeDesc type;             // derivations of the declarator
    ParserSymbol* tag = nullptr;
    ParserSymbol* typedef_sym = nullptr;
    unsigned decl_flags = 0;
    ParserSymbol* proto = nullptr;       // innermost function level's record
    ParserSymbol* proto_tail = nullptr;  // last record of the chain
    int line = 0;
    std::vector<PragmaUse> pending;
    // Member and parameter frames.
    ParserSymbol* body_tag = nullptr;   // the struct, union or enum being filled
    ParserSymbol* owner_proto = nullptr;  // the prototype record the parameters go to
    bool is_type_name = false;
    bool counts_level = false;  // a prototype list that raised the prototype depth
};

struct ParamRow {
    std::string name;
    int bucket = kNoIndex;
    ParserSymbol* entry = nullptr;
    TypeDesc type;
    int sclass = 0;
};

struct Semantics {
    explicit Semantics(ParserContext& ctx);
    ParserContext& ctx;
    SymbolTable syms;
    std::vector<DeclFrame> frames;  // frames[0] is the outer one
    std::vector<ParamRow> params;
    bool params_ident_list = false;
    ParserSymbol* function = nullptr;  // being defined
    bool inline_definition = false;
    int function_line = 0;
    int label_number = 0;
    int fake_tags = 0;
    std::vector<ParserSymbol*> initialized;  // declarators whose initializer is being read
    int block_overflow = 0;  // opens beyond the deepest level
    ControlStack control;    // statements of the function body
    InitState init;          // the initializer being read
    std::vector<ExprNode*> deferred;  // initialisations after the block's declarations
    bool deferred_reported = false;
    bool deferred_params = false;  // the last deferred tree joins parameter copies

    DeclFrame& top() { return frames.back(); }
    DeclFrame& outer() { return frames.front(); }
};

// --s trace line.
void strace(ParserContext& ctx, const std::string& text);

// Frames (declarations).
void push_decl_frame(ParserContext& ctx);
void pop_decl_frame(ParserContext& ctx);
void reset_decl_frames(ParserContext& ctx);
void reset_declarator(DeclFrame& f);
void reset_member_frame(DeclFrame& f);

// Specifiers and declarators.
void set_storage_class(ParserContext& ctx, int sclass);
void set_storage_qualifier(ParserContext& ctx, unsigned bit);
void set_type_specifier(ParserContext& ctx, std::uint32_t value);
void set_type_qualifier(ParserContext& ctx, unsigned bit);
void set_typedef_name(ParserContext& ctx, ParserSymbol* sym);
void set_declarator_name(ParserContext& ctx, ParserSymbol* sym);
void add_declarator_derivation(ParserContext& ctx, std::uint32_t code, unsigned quals);
void add_array_declarator(ParserContext& ctx, ExprNode* dim);
unsigned combine_pointer_qualifiers(ParserContext& ctx, unsigned a, unsigned b);

// Declarations.
void finish_basic_type(ParserContext& ctx, DeclFrame& f);
ParserSymbol* declare(ParserContext& ctx);
ParserSymbol* declare_label(ParserContext& ctx, ParserSymbol* name, int sclass);
void begin_type_name(ParserContext& ctx);
ExprNode* end_type_name(ParserContext& ctx);
// Rule 5: a declaration without type or storage class.
void missing_type(ParserContext& ctx);

// Prototypes, parameters, function definitions.
void begin_prototype(ParserContext& ctx);
void end_prototype(ParserContext& ctx);
void declare_parameter(ParserContext& ctx);
void mark_ellipsis(ParserContext& ctx);
void add_identifier(ParserContext& ctx, ParserSymbol* name);
void begin_function_definition(ParserContext& ctx);
void declare_old_style_parameter(ParserContext& ctx, ParserSymbol* p);
void complete_parameters(ParserContext& ctx);
void make_definition_prototype(ParserContext& ctx);
void copy_converted_parameters(ParserContext& ctx);

// Structures, unions, enumerations.
ParserSymbol* declare_tag(ParserContext& ctx, ParserSymbol* name, bool body);
void begin_struct_body(ParserContext& ctx, ParserSymbol* name);
void declare_member(ParserContext& ctx, ExprNode* width, bool has_width);
void end_struct_body(ParserContext& ctx);
void begin_enum_body(ParserContext& ctx, ParserSymbol* name);
void declare_enumerator(ParserContext& ctx, ParserSymbol* name, ExprNode* value, bool has_value);
void end_enum_body(ParserContext& ctx);
void declare_tag_only(ParserContext& ctx);
void alias_tag(ParserContext& ctx, ParserSymbol* tag);
// Program mode: the first tag of the tag's alias class (the tag itself otherwise).
ParserSymbol* alias_first(ParserContext& ctx, ParserSymbol* tag);

// Scopes and the end of a file.
void open_block(ParserContext& ctx);
void end_block_declarations(ParserContext& ctx);
void close_block(ParserContext& ctx);
// Recovery at file level: every open level, the function and the frames.
void recover_file_level(ParserContext& ctx);
void resolve_tentative(ParserContext& ctx);
void check_pending_pragmas(ParserContext& ctx);
void new_source_file(ParserContext& ctx);

// Symbol records.
void ifile_symbol(ParserContext& ctx, ParserSymbol* s);
void ifile_tag(ParserContext& ctx, ParserSymbol* tag);

// Declaration text: the prototype file and the traces.
std::string type_text(const ParserSymbol* s);
std::string declaration_text(const ParserSymbol* s);

}  // namespace kv::parse
