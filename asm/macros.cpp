#include "asm/macros.hpp"

namespace kvasm {

bool call_macro(AsmContext&, const ReservedEntry&) { return false; }

}  // namespace kvasm
