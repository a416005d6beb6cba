#include "asm/instructions.hpp"

namespace kvasm {

bool assemble_instruction(AsmContext&, const ReservedEntry&) { return false; }

}  // namespace kvasm
