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
#include "cmn/cif_format.h"

struct CILNode;
struct ILNode;

enum CifKind {
    CIF_FILE_INFO = CIFK_FILE_INFO,
    CIF_FUNCTION = CIFK_FUNCTION,
    CIF_ENTRY = CIFK_ENTRY,
    CIF_SYMBOL = CIFK_SYMBOL,
    CIF_NAME = CIFK_NAME,
    CIF_CONST = CIFK_CONST,
    CIF_NOTHING = CIFK_NOTHING,
    CIF_DIMENSION = CIFK_SHAPE,
    CIF_TREE = CIFK_TREE,
    CIF_STMT_POSITION = CIFK_POSITION,
    CIF_RESERVED = CIFK_RESERVED,
    CIF_KIND_LIMIT = CIFK_LIMIT
};

enum {
    CIF_HEADER_BYTES = CIFB_HEADER,
    CIF_ENTRY_BYTES = CIFB_ENTRY,
    CIF_CHUNK_BYTES = CIFB_CHUNK,
    CIF_FILE_INFO_BYTES = CIFB_FILE_INFO,
    CIF_FUNCTION_BYTES = CIFB_FUNCTION_ITEM,
    CIF_ENTRY_ITEM_BYTES = CIFB_ENTRY_ITEM,
    CIF_SYMBOL_BYTES = CIFB_SYMBOL,
    CIF_NAME_BYTES = CIFB_NAME,
    CIF_CONST_BYTES = CIFB_CONST,
    CIF_DIMENSION_BYTES = CIFB_SHAPE,
    CIF_DIM_ENTRY_BYTES = CIFB_SHAPE_DIM,
    CIF_STMT_POSITION_BYTES = CIFB_POSITION,
    CIF_MARKER_BYTES = 4
};

/* Words of the function item: where its definition starts (a 16-bit file
 * number, then the line). */
enum {
    CIF_FUNCTION_START_FILE_WORD = 148 / 4,
    CIF_FUNCTION_START_LINE_WORD = 152 / 4
};

/* CIL node codes that the reader treats on their own. */
enum {
    CIL_FNCDF = CILC_FNCDF,
    CIL_ENTRY = CILC_ENTRY,
    CIL_ENTRYP = CILC_ENTRYP,
    CIL_SFUNC = CILC_SFUNC,
    CIL_ID = CILC_ID,
    CIL_CNST = CILC_CNST,
    CIL_INITL = CILC_INITL,
    CIL_INIT = CILC_INIT,
    CIL_SINIT = CILC_SINIT,
    CIL_AINIT = CILC_AINIT,
    CIL_NULL_MARKER = CILC_NULL_MARKER,
    CIL_END_VAR = CILC_END_VAR,
    CIL_INFO = CILC_INFO,
    CIL_PRAGMA = CILC_PRAGMA,
    CIL_PARM = CILC_PARM,
    CIL_DIR_ID = CILC_DIR_ID
};

inline uint32_t CifRef_Kind(uint32_t ref) { return Cif_RefKind(ref); }
inline uint32_t CifRef_Ordinal(uint32_t ref) { return Cif_RefOrdinal(ref); }
inline uint32_t CifRef_Make(uint32_t kind, uint32_t ordinal) { return Cif_Ref(kind, ordinal); }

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
extern uint32_t* StatementPositionTable;      /* two words per statement, as read */
/* The source line and file number of the statement that holds `node`
 * (0 and 0 where it stands in no statement or the unit gave no position). */
void MilGen_StatementPosition(const ILNode* node, int32_t* line, int32_t* file);
extern int32_t* MilGen_StmtTable;           /* one zeroed word per statement */
/* One zeroed flag word per source line of the unit (lines 0 to
 * SourceLineCount - 1, up to the last line a statement stands on); the
 * parallelizer marks the lines where its regions start and end. */
extern uint32_t* SourceLineFlagTable;
extern int32_t SourceLineCount;
extern const char* UnitSourceName;       /* "" when the unit names none */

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
/* The first record that the unit read last added to each of these lists; the
 * unit's records run from it to the list's end. */
extern FunctionRecord* MilGen_UnitFirstFunction;
extern DictEntry* MilGen_UnitFirstEntry;
extern DictName* MilGen_UnitFirstName;
/* Empties the three lists (their records die with the dictionary's section). */
void MilGen_ResetUnitLists(void);

/* A unit file holds each double-precision value of a constant high word first;
 * the dictionary holds it in the host's own order.  Turns the value bytes of a
 * constant from one form into the other (the same exchange both ways): the
 * two words of every 8-byte double part are swapped, other values are left. */
void CIF_ExchangeDoubleWords(const Csym* c, uint8_t* value, size_t n);

/* Reads a unit held in memory (the file's bytes); CIF_Read reads the file and
 * calls this.  Every count, offset and ordinal is checked against the size and
 * the tables before use; a damaged unit ends the run as an internal error. */
void CIF_ReadBuffer(const uint8_t* data, size_t size);

/* Where a damaged unit is reported: by default the internal-error routine
 * (the run ends); a test or fuzz driver may install a routine of its own, which
 * must not return. */
extern void (*MilGen_ReaderError)(const char* file, int line, const char* text);

/* Reads a unit file into the dictionary and the CIL of its functions. */
void CIF_Read(const char* unit_file_name);

#endif
