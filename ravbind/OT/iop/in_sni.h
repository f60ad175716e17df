// The stack information: the edit phase that completes its records and the
// writer of the .sni file (magic 0x7F 'S' 'N' 'I', little-endian numbers).
#pragma once
#include <cstdint>

#include "CM/cm_list.h"
#include "OT/setup/ot_passctx.h"

struct INReaderState;
struct OCLinkTables;


// The offset of a name in the reader's table of names, entered when new
// (made 1) or found (made 0).
uint32_t in_SNI_Make_SYMNAME_HASH_Entry(INReaderState& reader, const char* name, uint8_t* made);
// At set-up: the functions and variables of assembler modules get their records.
void in_SNI_Asm_Edit_Control(const OTPassContext& cx);
// When the addresses are absolute again: each call's offset becomes its address.
void in_SNI_Absolute_Call_Offsets(const OTPassContext& cx);
// Before the file: undefined variables, call attributes, modules and names.
void in_SNI_All_Edit_Control(const OTPassContext& cx);
// Makes the .sni file's image for the first output's name.
void in_SNI_All_Outp_Control(const OTPassContext& cx);
// Writes the file the link's reader holds, whole or not at all, once the
// module is written: true when there was none or it was written, false after
// the message.
bool in_SNI_Write_File(INReaderState& reader);
void in_Free_SNI_Names(INReaderState& reader);
// A function whose stack size reaches its definition through a reference
// (the defining symbol): written after the functions of the readers.  When
// a symbol comes twice the larger known size stays (0xFFFFFFFF: unknown).
// The link's tables hold the list.
struct SNI_REFCHAIN {
    SNI_REFCHAIN* next;
    CMPosition symbol;
    uint32_t stacksize;
    uint32_t name;    // in the name table
    uint32_t module;  // the name of the symbol's module, in the name table
};
SNI_REFCHAIN* in_SNI_Add_RefChain(const OCLinkTables& tables, CMPosition symbol, uint32_t stacksize);
const SNI_REFCHAIN* in_SNI_RefChain_Head(const OCLinkTables& tables);
void in_SNI_Free_RefChains(const OCLinkTables& tables);
