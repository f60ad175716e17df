/*
 * The inter-module optimization information of an object: the $iop section
 * that the optimizing linker reads.  While the code is emitted, recorders
 * collect what the blocks need (functions, their calls, returns and saved
 * registers, literals, branch points, alignment gaps); at the end of the
 * unit the writer lays the blocks out behind a 16-byte header, ends them with
 * a table of block headers and patches the header's table fields.  Every
 * number of the blocks is big-endian, whatever the target's byte order.
 */
#ifndef BORVELKX_KXFINAL_IOP_IOP_WRITER_H
#define BORVELKX_KXFINAL_IOP_IOP_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

struct DictSymbol;
struct FunctionRecord;
struct ObjectSymbolRecord;

/* The framework (iop_writer.cpp). */
void Iop_InitWriter(void);
void Iop_PrepareSectionInfo(void);
void Iop_WriteSection(void);
void Iop_PatchHeader(void);
void Iop_WriteHeader(void);
void Iop_WriteBlockTable(void);
void Iop_AddBlockHeader(uint8_t kind, uint32_t start, uint32_t size);
void Iop_Put8(uint32_t value);
void Iop_Put16(uint32_t value);
void Iop_Put32(uint32_t value);
void Iop_PutBytes(const void* bytes, uint32_t count);
uint32_t Iop_StringIndex(const char* text);
void Iop_PutName(const char* text);
/* The absolute file position of the next byte of the object. */
uint32_t Iop_Position(void);
/* The advanced KX: processor kxb with advance-mode bit 1. */
bool Iop_AdvancedKx(void);
/* The pooled strings in pool order, and the string block's size. */
const std::vector<std::string>& Iop_PooledStrings(void);
/* The full path of a file name, at most 252 characters; the name as given
 * when no full path can be made. */
std::string Iop_FullPath(const char* name);
/* The compile start time as 14 digits: year, month, day, hour, minute, second. */
std::string Iop_TimeDigits(void);

/* The unit blocks (iop_blocks_module.cpp). */
void Iop_WriteModuleBlock(void);
void Iop_WriteSectionBlocks(void);
void Iop_WriteMapInfoBlock(void);
void Iop_WriteStringBlock(void);
uint8_t Iop_ProcessorCode(void);
uint8_t Iop_ArithmeticFlags(void);

/* The symbol blocks (iop_blocks_symbol.cpp). */
void Iop_WriteSymbolBlocks(void);
void Iop_PutSymbolName(const ObjectSymbolRecord* symbol);
uint16_t Iop_TypeClass(const DictSymbol* symbol);

/* The call and return blocks (iop_blocks_call.cpp). */
void Iop_WriteCallBlock(void);
void Iop_WriteAlignProtectBlock(void);
void Iop_WriteReturnBlock(void);
void Iop_WriteCallDeleteBlock(void);
void Iop_WriteRecursiveCallBlock(void);

/* The code-layout blocks and their recorders (iop_blocks_layout.cpp). */
void Iop_InitRecords(void);
void Iop_ResetLayout(void);
void Iop_NoteLiteral(uint8_t mark, uint8_t width, uint16_t count);
void Iop_NoteBlock(uint16_t type, uint32_t offset, uint8_t flag, int16_t value);
void Iop_NoteLiteralLoad(uint8_t flags);
void Iop_NoteAlignGap(uint32_t alignment);
void Iop_NoteJsr(uint8_t type, int32_t a, int32_t back, int32_t id, int32_t key1, int32_t key2, int32_t mode);
void Iop_SetJsrValue(int32_t key1, int32_t key2, int32_t value);
void Iop_NotePendingCall(int32_t id, const DictSymbol* symbol, int32_t extra);
void Iop_DropPendingCall(int32_t id);
void Iop_ClearPendingCalls(void);
void Iop_NoteAbsAccess(uint16_t operation, const DictSymbol* symbol, int32_t width);
/* The number that the next call-group records carry (the callee's symbol
 * number, 0 for a label, -1 unknown). */
void Iop_SetCallTarget(int32_t number);
/* The low-level optimizer's call groups: a load of a call target from the
 * pool (site), the place of that literal, and a call through a register
 * (item) of the current function and section. */
void Iop_NoteLoptCallSite(int32_t pool_label, int32_t literal);
void Iop_NoteLoptCallReturn(int32_t pool_label, int32_t literal);
void Iop_NoteLoptCallItem(uint8_t type, int32_t id);
void Iop_ResolveLoptCallGroups(void);
void Iop_WriteLoptJsrGroupBlock(uint8_t kind);
void Iop_WriteLiteralBlock(void);
void Iop_WriteBlockBlock(uint8_t kind);
void Iop_WriteJsrGroupBlock(uint8_t kind);
void Iop_WriteLiteralMovBlock(void);
void Iop_WriteAbsAccessBlock(void);
void Iop_WriteAlignGapBlock(void);
void Iop_WriteLiteral2Block(void);
/* The second literal information (written with final,Is_Output_IOP_Literal2):
 * an item of the pool, a double (key, its references) or an unreferenced
 * word (no key). */
void Iop_NoteLiteral2Pool(const void* key, int32_t size);

/* The function-level recorders (iop_record.cpp). */

/* A function as the symbol and call blocks see it. */
struct IopPoint {
    uint32_t offset;
    uint8_t second;
};
struct IopFunction {
    int32_t number;
    int32_t scope;
    const FunctionRecord* record;
    const DictSymbol* symbol;
    uint32_t saved[2];
    bool has_save, has_restore, has_return;
    std::vector<IopPoint> saves, restores, returns;
};
struct IopCall {
    const DictSymbol* callee;  /* none for an indirect call */
    int32_t kind;
    uint32_t offset;
    uint32_t live[2];
};
struct IopStackAccess {
    uint32_t offset;
    uint8_t kind;
    int32_t key1, key2;
    uint32_t size;
};
struct IopOffsets {
    int32_t function;
    uint32_t value;  /* the function symbol's value (returns only) */
    std::vector<uint32_t> offsets;
    std::vector<uint8_t> kinds;
};
struct IopGlobalRegister {
    std::string name;
    int32_t reg;
    uint32_t size;
    int32_t mode;
    const DictSymbol* symbol;
};
struct IopDataItem {
    std::string section;
    uint32_t offset;
    uint16_t size;
};

/* The frame size of a function's code-generation record, and its words. */
int32_t Obj_FrameSize(const FunctionRecord* record);
uint32_t Iop_FirstFlags(const FunctionRecord* record);
uint32_t Iop_SecondFlags(const FunctionRecord* record);
uint32_t Iop_RegisterUse(const FunctionRecord* record, int32_t word);

/* Announces a function before its code: makes its object symbol and its
 * function-list entry current. */
void Obj_BeginFunction(const FunctionRecord* record);
void Iop_NoteFunction(const FunctionRecord* record, int32_t number, const DictSymbol* symbol);
IopFunction* Iop_FindFunction(int32_t number);
void Iop_NoteSavedRegisters(const int32_t* registers);
void Iop_NoteSavePoint(int32_t format);
void Iop_NoteRestorePoint(int32_t format);
void Iop_NoteReturnPoint(void);
void Iop_NoteCall(const DictSymbol* callee, int32_t kind);
void Iop_NoteSelfCall(const DictSymbol* callee);
void Iop_NoteReturn(uint8_t kind);
void Iop_NoteCallDeletion(void);
/* A return instruction (RTS, RTE, RTS/N, RTV/N, TRAPA) of the given branch
 * type; leaves: its offset goes to the function's return list. */
void Iop_NoteReturnInstruction(uint16_t type, bool leaves);
void Iop_NoteStackAccess(int32_t key1, int32_t key2, uint32_t size);
void Iop_SetStackAccessOffset(int32_t key1, int32_t key2, uint32_t offset);
void Iop_NoteGlobalRegister(const char* name, const DictSymbol* symbol, int32_t mode);
/* Every variable of the unit bound to a register, as Iop_NoteGlobalRegister
 * notes one. */
void Iop_NoteUnitGlobalRegisters(void);
void Iop_NoteDataItem(uint32_t size);
/* Nothing is noted by Iop_NoteDataItem while set (the table output). */
extern int32_t Iop_SuppressDataNotes;

/* What the recorders collected, for the block writers. */
const std::vector<IopFunction>& Iop_Functions(void);
const std::vector<IopCall>& Iop_CallsOf(const ObjectSymbolRecord* symbol);
const std::vector<IopStackAccess>& Iop_StackAccessesOf(const ObjectSymbolRecord* symbol);
const std::vector<IopOffsets>& Iop_SelfCalls(void);
const std::vector<IopOffsets>& Iop_Returns(void);
const std::vector<std::pair<int32_t, int32_t>>& Iop_Deletions(void);
const std::vector<IopGlobalRegister>& Iop_GlobalRegisters(void);
const std::vector<IopDataItem>& Iop_DataItems(void);
/* The object symbol of a function or variable by its symbol number, none
 * when the unit has no such symbol. */
const ObjectSymbolRecord* Iop_SymbolOfNumber(int32_t number);
/* The current function's number, -1 before the first. */
int32_t Iop_CurrentFunction(void);
void Iop_ResetRecords(void);
/* The register-save overflow marks set by the register-save block. */
void Iop_MarkOverflow(const ObjectSymbolRecord* symbol);
bool Iop_HasOverflow(const ObjectSymbolRecord* symbol);

#endif
