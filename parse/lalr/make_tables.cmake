# Wraps the table file that `byacc -r -t` writes into one C++ source that
# defines a kv::lalr::Tables object. Inputs: TAB, CODE, SYMBOL, OUT.
file(READ ${TAB} tables)
file(READ ${CODE} code)
set(consts "")
foreach(name YYFINAL YYTABLESIZE YYMAXTOKEN YYERRCODE)
  if(NOT code MATCHES "#define ${name} ([0-9]+)")
    message(FATAL_ERROR "byacc output lacks ${name}")
  endif()
  string(APPEND consts "constexpr int k${name} = ${CMAKE_MATCH_1};\n")
endforeach()
string(REGEX MATCH "^(.*)::([A-Za-z_0-9]+)$" _ ${SYMBOL})
set(ns ${CMAKE_MATCH_1})
set(var ${CMAKE_MATCH_2})
file(WRITE ${OUT}.tmp "// Generated from byacc's tables; do not edit.
#include \"parse/lalr/lalr.hpp\"

namespace {
${consts}
${tables}
template <class T, std::size_t N>
constexpr std::span<const T> all(const T (&a)[N]) { return {a, N}; }
}  // namespace

namespace ${ns} {
extern const kv::lalr::Tables ${var};
const kv::lalr::Tables ${var} = {
    all(yylhs), all(yylen), all(yydefred), all(yydgoto), all(yysindex),
    all(yyrindex), all(yygindex), all(yytable), all(yycheck),
    all(yyname), all(yyrule),
    kYYFINAL, kYYTABLESIZE, kYYMAXTOKEN, kYYERRCODE};
}  // namespace ${ns}
")
file(RENAME ${OUT}.tmp ${OUT})
