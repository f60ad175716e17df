// The CIL symbol table read back from the symbol file (.sym) at the end of
// the compilation, before the unit file is written.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct BlockEntry;
struct CilSymbol;
struct FunctionEntry;

// The fixed part of one symbol-file record.
struct SymRecord {
  uint32_t number = 0;
  uint8_t mode = 0;
  uint32_t internal = 0;       // modes 3, 4, 9, 11
  std::string name;
  uint16_t type = 0;
  uint32_t size = 0;           // structures, unions, arrays
  uint8_t flag0 = 0, fnflags = 0, storage = 0, regflags = 0, access = 0;
  uint32_t pragma = 0;
  uint32_t section = 0;
  uint8_t greg = 0xFF;
  uint32_t defno = 0;
};

void cil_readSymbolRecord(FILE* fp, SymRecord& r);
void cil_readBlockPart(FILE* fp, BlockEntry* b);
void cil_readFunctionPart(FILE* fp, const SymRecord& r, FunctionEntry* e, uint16_t* ret_type, uint32_t* ret_size);
// Reads record_count records into the open tables.
void cil_readSymbolFile(FILE* fp, uint32_t record_count);
// Value kind, size, signedness, alignment and (with qualifiers) the qualifier
// bits of a symbol from a front-end type code.
void cil_setAttributes(CilSymbol* s, uint16_t type, uint32_t asize, uint32_t size, bool qualifiers);
// A copy that keeps a narrow parameter's declared type; the parameter itself
// becomes a 4-byte signed value.
CilSymbol* cil_copyParameter(CilSymbol* p);
void cil_chainParameters(FunctionEntry* e);
// The unit's root entry (function 0), at the head of the function order.
FunctionEntry* cil_rootEntry();
// Collects the locals of a function body whose outermost block is outer_block.
void cil_beginFunction(FunctionEntry* e, uint32_t outer_block);
// Opens the tables, reads the symbol file from its start, makes the root entry
// and chains the parameters.
void cil_buildTables(FILE* sym_fp, uint32_t record_count, int32_t nglobal, int32_t lowest_internal);
// Flags the function entries of the listed front-end symbol numbers as inline candidates.
void cil_markInlineFunctions(const uint32_t* numbers, uint32_t count);
// An inline-assembly entry behind the current function (fn >= 1) or, for -1,
// at the start of the unit; the entries behind it in function order move up.
FunctionEntry* cil_addAsmEntry(int32_t fn, uint32_t asm_no, uint32_t asm_size);
