/*
 * The unit file (.cif) as the back end reads it, and the records the reader
 * makes of it.  A unit file is a 24-byte header, a table of 24-byte section
 * entries and the sections, each a chain of chunks (a 24-byte chunk record and
 * its items).  All numbers are little-endian.  Items refer to each other by
 * CifRef words: bits 0-7 the section kind of the target, bits 8-31 its
 * ordinal within that section.
 */
#ifndef BORVELKX_MILGEN_CIF_UNIT_H
#define BORVELKX_MILGEN_CIF_UNIT_H

#include <cstddef>
#include <cstdint>

#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"

struct CILNode;

enum CifKind {
    CIF_FILE_INFO = 1,
    CIF_FUNCTION = 2,
    CIF_ENTRY = 3,
    CIF_SYMBOL = 4,
    CIF_NAME = 5,
    CIF_CONST = 6,
    CIF_NOTHING = 7,
    CIF_DIMENSION = 8,
    CIF_TREE = 9,
    CIF_STMT_POSITION = 10,
    CIF_RESERVED = 11,
    CIF_KIND_LIMIT = 16
};

enum {
    CIF_HEADER_BYTES = 24,
    CIF_ENTRY_BYTES = 24,
    CIF_CHUNK_BYTES = 24,
    CIF_FILE_INFO_BYTES = 134,
    CIF_FUNCTION_BYTES = 176,
    CIF_ENTRY_ITEM_BYTES = 24,
    CIF_SYMBOL_BYTES = 124,
    CIF_NAME_BYTES = 8,
    CIF_CONST_BYTES = 40,
    CIF_DIMENSION_BYTES = 20,
    CIF_DIM_ENTRY_BYTES = 20,
    CIF_STMT_POSITION_BYTES = 8,
    CIF_MARKER_BYTES = 4
};

/* CIL node codes that the reader treats on their own. */
enum {
    CIL_FNCDF = 0,
    CIL_ENTRY = 5,
    CIL_ENTRYP = 6,
    CIL_SFUNC = 24,
    CIL_ID = 69,
    CIL_CNST = 70,
    CIL_INITL = 77,
    CIL_INIT = 78,
    CIL_SINIT = 79,
    CIL_AINIT = 80,
    CIL_NULL_MARKER = 82,
    CIL_END_VAR = 83,
    CIL_INFO = 86,
    CIL_PRAGMA = 87,
    CIL_PARM = 103,
    CIL_DIR_ID = 109
};

inline uint32_t CifRef_Kind(uint32_t ref) { return ref & 0xFF; }
inline uint32_t CifRef_Ordinal(uint32_t ref) { return ref >> 8; }
inline uint32_t CifRef_Make(uint32_t kind, uint32_t ordinal) { return kind | (ordinal << 8); }

/* The unit's file information (section kind 1). */
struct CifFileInfo {
    uint8_t Item[136];      /* the 134 bytes of the item */
    Csym* Const[7];         /* the seven constant references: [0] integers, [3] floats, [4] strings,
                             * [6] aggregate literals */
    int32_t NumOfStmts;     /* statement-position items */
    int32_t TempBase;       /* TEMP numbering base */
    char* SourceName;       /* zero-terminated, in "&BackMainMemSection" */
};

/* A secondary entry point of a function (section kind 3). */
struct DictEntry {
    CILNode* EntryNode;     /* the ENTRY node of the owning function's tree */
    CILNode* EntryPNode;    /* the ENTRYP node */
    DictEntry* Next;
    FunctionRecord* Function;
    DictSymbol* EntrySymbol;
    DictSymbol* ReturnSymbol;
    DictSymbol** Params;
    int32_t NumOfParams;
    uint32_t Word0;
    int32_t dict_no;
    DictEntry* next_dict;
};

/* A name (section kind 5); symbols point at its identifier record. */
struct DictName {
    DictName* Next;
    int32_t Number;
    uint32_t Attribute;
    DictIdent Ident;        /* length and text with a terminating zero */
};

/* Values of the unit read last. */
extern CifFileInfo* MilGen_FileInfo;
extern int32_t MilGen_LanguageCode;
extern int32_t MilGen_NumOfFunctions;       /* count of the kind-2 section, 1 without one */
extern uint32_t* MilGen_StmtPositions;      /* two words per statement, as read */
extern int32_t* MilGen_StmtTable;           /* one zeroed word per statement */
extern const char* MilGen_SourceName;       /* "" when the unit names none */

/* Record lists of the kinds without a list of their own in the dictionary
 * (numbers continue over every unit read in the run). */
extern FunctionRecord* Dict_FirstFunction;
extern FunctionRecord* Dict_LastFunction;
extern int32_t Dict_FunctionCounter;
extern DictEntry* Dict_FirstEntry;
extern DictEntry* Dict_LastEntry;
extern int32_t Dict_EntryCounter;
extern DictName* Dict_FirstName;
extern DictName* Dict_LastName;
extern int32_t Dict_NameCounter;
extern int32_t Dict_ArrayCounter;

/* Reads a unit held in memory (the file's bytes); CIF_Read reads the file and
 * calls this.  Every count, offset and ordinal is checked against the size and
 * the tables before use; a damaged unit ends the run as an internal error. */
void CIF_ReadBuffer(const uint8_t* data, size_t size);

/* Where a damaged unit is reported: by default the internal-error routine
 * (the run ends); a test or fuzz driver may install a routine of its own, which
 * must not return. */
extern void (*MilGen_ReaderError)(const char* file, int line, const char* text);

#endif
