// asmkx: the directive table and the directive handlers of both passes.
#pragma once

#include <string_view>

namespace asmkx {

struct Stmt;

// directives.cpp
struct DirectiveEntry;
const DirectiveEntry* Tb_directive(std::string_view upperName);
void Dr_pass1(Stmt& st, const DirectiveEntry* d, std::string_view label, std::string_view sizeText, bool haveSize,
              std::string_view operands);
void Dr_pass2(Stmt& st);
bool Dr_defineLabelAllowed(const DirectiveEntry* d);
bool Dr_generatesData(const DirectiveEntry* d);
bool Dr_fixesCpu(const DirectiveEntry* d);
int Dr_labelRule(const DirectiveEntry* d);
void Dr_placePools();
// Literal pools, pass 1.  Before each statement of the current section:
// `kind` 0 instruction, 1 data, reserve, .COMMAND or macro call, 2 other
// directive, 3 label only, 4 .NOPOOL; `branch` the instruction is a branch,
// `labelled` the statement has a label.
void Lp_before(int kind, bool branch, bool labelled);
// After an instruction: an unconditional branch (`uncond`, its literal-point
// bit, whether it has a delay slot) moves the pending pool on.
void Lp_afterBranch(uint32_t pointBit, bool delaySlot);

}  // namespace asmkx
