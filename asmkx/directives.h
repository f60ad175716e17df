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

}  // namespace asmkx
