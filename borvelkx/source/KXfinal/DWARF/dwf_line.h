/*
 * The DWARF 2 line program of a unit (.debug_line): the file and directory
 * tables from the common parameter record's file list, the header, the line
 * entries that the object-code writer records per instruction, the rows each
 * function's entries give, and the end of the unit's one sequence.  The
 * program is built in memory; the debug writer copies it into the object and
 * relocates the set_address fields at the positions recorded here.
 */
#ifndef BORVELKX_KXFINAL_DWARF_DWF_LINE_H
#define BORVELKX_KXFINAL_DWARF_DWF_LINE_H

#include <cstdint>
#include <string>
#include <vector>

struct DictSymbol;

/* The debug record of the function being written. */
struct DwfFunctionRecord {
    const DictSymbol* symbol;
    uint32_t flags;           /* bit 2: the function gets no line information */
    long set_address_field;   /* position of its set_address operand, -1 before */
};
extern DwfFunctionRecord* DwfCurrentFunction;

/* The unit's debug presence mask. */
enum { DWF_LINE_STARTED = 0x01, DWF_INFO_WANTED = 0x02, DWF_LINE_WRITTEN = 0x10, DWF_FRAMES_PRESENT = 0x40 };
extern uint8_t DwfPresenceMask;
/* The end address of the unit's code, set by the driver after the last instruction. */
extern uint32_t DwfCodeEndAddress;

void DwfLine_Reset(void);
void DwfLine_BuildFileTable(void);
void DwfLine_WriteHeader(void);
void DwfLine_RecordLine(uint16_t file, uint32_t line, uint32_t first, uint32_t end);
void DwfLine_EmitFunction(void);
void DwfLine_EmitRow(uint32_t address, uint16_t file, uint32_t line);
void DwfLine_EndSequence(void);
/* The line program as written so far. */
const std::vector<uint8_t>& DwfLine_Contents(void);
/* The directory and file tables of the header. */
const std::vector<std::string>& DwfLine_Directories(void);
struct DwfLineFile {
    std::string name;
    uint16_t directory;
};
const std::vector<DwfLineFile>& DwfLine_Files(void);

/* Line-program opcodes (the encoders of the debug writers). */
long DwfLineExtendedOp(int32_t kind, const char* text, uint32_t directory);
void DwfLineStandardOp(int32_t opcode, int32_t operand);
void DwfLineSpecialOp(int32_t line_delta, int32_t byte_delta);

/* Fills a 4-byte field of the program in place (the value its relocation also gives). */
void DwfLine_Patch32(size_t at, uint32_t value);

#endif
