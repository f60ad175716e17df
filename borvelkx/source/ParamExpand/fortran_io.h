/*
 * The Fortran input/output statements and runtime services: a LIB_CALL of a
 * _tk_ routine carries the statement's control information and items as a
 * PARAM_LIST.  The lowering packs them into an initialized static table (an
 * I/O table) and gives the call one argument, the table's address, which the
 * runtime reads.  C units never contain these calls.
 */
#ifndef BORVELKX_PARAMEXPAND_FORTRAN_IO_H
#define BORVELKX_PARAMEXPAND_FORTRAN_IO_H

#include <cstdint>

struct ILNode;
struct DictSymbol;

/* The kind of a runtime routine by name (1 to 26), 0 for any other name. */
int32_t FortranIO_RoutineKind(const char* name);

/* The walk's entry: lowers a LIB_CALL of an I/O routine, leaves any other
 * call as it is, and gives back the call to go on with. */
ILNode* FortranIO_ExpandLibCall(ILNode* call);

/* I/O tables. */
enum {
    IO_TABLE_TOP_PARAM = 0,
    IO_TABLE_NAMELIST = 1,
    IO_TABLE_NAMELIST_ELEMENT = 2,
    IO_TABLE_INTERNAL_FILE = 3,
    IO_TABLE_LIST_ITEM = 4,
    IO_TABLE_NAMELIST_STRUCT_INFO = 5,
    IO_TABLE_NAMELIST_MEMBER_INFO = 6,
    IO_TABLE_IOLIST_STRUCT_INFO = 7,
    IO_TABLE_IOLIST_MEMBER_INFO = 8,
    IO_TABLE_COMBUF = 9
};
/* The byte size of one table word: 8 under param,mode64bit, else 4. */
int32_t IoWordSize(void);
DictSymbol* NewIoTable(int32_t table_kind);
void FinishIoTable(DictSymbol* table, int32_t word_count);
/* Each gives back the index of the word after the ones it wrote. */
int32_t AppendIoItem(DictSymbol* table, ILNode* item, int32_t word_index);
int32_t AppendIntWord(DictSymbol* table, int64_t value, int32_t word_index);
int32_t AppendInt8Word(DictSymbol* table, uint32_t low, uint32_t high, int32_t word_index);
/* The attribute word of a descriptor (family 0 list items, 1 namelist
 * elements and members, 2 internal files). */
int32_t AppendAttributeWord(DictSymbol* table, int32_t code, int32_t type, int32_t length, int32_t dims,
                            int32_t family, int32_t word_index);
/* A name in blank-filled words; prefix 1 (length byte) or 2 (size and length bytes). */
int32_t AppendPackedName(DictSymbol* table, const char* name, int32_t name_length, int32_t prefix,
                         int32_t word_index);
/* Replaces the call's first operand by an argument list of one argument: the
 * table (an ID or a BYTE_INDEX of one), or the integer 0 without a table. */
void MakeIoCallArgs(ILNode* call, ILNode* table);

/* Descriptor tables, each given back as a new ID of the finished table:
 * an item of an I/O list (a PARAM or a DO-type PARAM_LIST), a namelist, and
 * the layout of a structure for I/O lists (family 0) or namelists (1), made
 * once per structure and family in a function. */
ILNode* BuildListItemTable(ILNode* item);
ILNode* BuildNamelistTable(ILNode* list);
ILNode* GetStructInfoTable(DictSymbol* structure, int32_t family);
/* Forgets the run's table numbers (for a driver that starts a new run in one process). */
void FortranIO_ResetTableNumbers(void);

#endif
