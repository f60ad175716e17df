// Messages of the CIL generation and the unit writer: they remember the worst
// message class issued so that the run ends with the right level; plus a
// size-class allocator for short-lived list cells.
#pragma once
#include <cstddef>
#include <cstdint>

struct FeIlaNode;

struct CilMsgState {
  int highest = 0;             // highest exit level reached
  uint32_t info10_line = 0;    // line of the last information message 10
  uint8_t no_info10 = 0;
  uint32_t option_word = 0;    // internal option word of the record
  uint8_t fold_status = 0;
  int32_t temp_counter = 0;    // temporaries count downwards from -1
};
extern CilMsgState cil_msgstate;

// Resets the message state at the start of a unit.
void cil_msgReset(uint32_t option_word);
// Issues msgno at the node's position (or at the source name, line 0) and
// raises the highest level to msgno / 1000 + 1.
void cil_msg(int msgno, const FeIlaNode* node, const char* insertion);
void cil_msgNoNode(int msgno);
// cil_msgNoNode, then the end of the run with the highest level reached.
[[noreturn]] void cil_fatal(int msgno);
// The name of source file file_no (the file-number list of the record); the
// buffer keeps its last contents when no entry matches.
const char* cil_fileName(int file_no);

// Size-class allocator: zero-filled cells of one size, recycled by size.
void* cil_cellAlloc(size_t size);
void cil_cellFree(void* block, size_t size);
void cil_cellReleaseAll();
