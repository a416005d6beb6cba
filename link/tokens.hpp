// Token numbers of the command language; grammar.y declares the same.
#pragma once

namespace kv::link {

// Values after T_NAME follow from position alone, so a token inserted in the middle renumbers all
// later ones and breaks agreement with the grammar. Zero is what yacc-style parsers take as end of
// input.
enum Token : int {
    T_END = 0,
    T_NAME = 1, T_LONGINT, T_INT, T_ALIGN, T_DOT, T_LEN, T_MEMORY, T_ORG, T_SECTIONS, T_PHY,
    T_MFILL, T_AND, T_ANDAND, T_BNOT, T_COLON, T_COMMA, T_DIV, T_EQ, T_EQEQ, T_GE, T_GT,
    T_LBRACE, T_LE, T_LPAREN, T_LSHIFT, T_LT, T_MINUS, T_MULT, T_NE, T_NOT, T_OR, T_OROR,
    T_PCT, T_PLUS, T_RBRACE, T_RPAREN, T_RSHIFT, T_SEMICOL, T_DIVEQ, T_MINUSEQ, T_MULTEQ,
    T_PLUSEQ, T_FILENAME, T_SPARE, T_DSECT, T_NOLOAD, T_COPY, T_BLOCK, T_UMINUS, T_GROUP,
    T_RANGE, T_ASSIGN, T_LBRACK, T_RBRACK, T_PAGE, T_LOAD, T_RUN, T_STYPE, T_UNION, T_ATTR,
    T_PASS,
};

}  // namespace kv::link
