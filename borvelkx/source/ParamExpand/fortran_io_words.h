/*
 * What the builders of the Fortran I/O tables share: the word size and
 * runtime interface version, the PARAM and PARAM_LIST fields, and the words
 * that are filled at run time.  Private to the I/O lowering.
 */
#ifndef BORVELKX_PARAMEXPAND_FORTRAN_IO_WORDS_H
#define BORVELKX_PARAMEXPAND_FORTRAN_IO_WORDS_H

#include <cstdint>
#include <vector>

#include "BackMain/logical_error.h"

struct ILNode;
struct DictSymbol;
struct Csym;

#define IoError(text) LogicalError("ParamExpand/FortranIO", __LINE__, 1, (text), nullptr)
#define IoNotAvailable(what) \
    LogicalErrorf("ParamExpand/FortranIO", __LINE__, 1, "Fortran input/output %s are not available", (what))

namespace fortran_io {

int32_t Version();
bool Mode64();
/* The element type of the tables, and of the integer constants passed. */
int32_t ElementCode();
int32_t IntConstCode();

/* PARAM: passed by reference, argument type, structure symbol. */
enum { ARGTYPE_OTHER = 0, ARGTYPE_COMPLEX = 1, ARGTYPE_LOGICAL = 2, ARGTYPE_NCHARACTER = 3 };
bool ParamIsPassedByRef(const ILNode* param);
int32_t ParamArgType(const ILNode* param);
DictSymbol* ParamStructSymbol(const ILNode* param);
/* ARG: the callee reads only elements of what the argument names (bit 5 of
 * the flag word, which the data flow reads). */
enum : uint32_t { ARG_IS_ONLY_ELEMENT_REFS = 1u << 5 };
/* PARAM_LIST kinds. */
enum { LIST_DO = 1, LIST_INCREMENT = 2, LIST_NAME_LIST = 3, LIST_NAME_ELM = 4 };
int32_t ParamListKind(const ILNode* list);

ILNode* Typed(ILNode* n, int32_t code);
std::vector<ILNode*> Children(const ILNode* list);
const Csym* ConstOf(const ILNode* n);
int64_t ConstValue(const Csym* c);
bool IsIntegerCode(int32_t code);
ILNode* RequireItem(ILNode* param);
ILNode* RequireParamList(ILNode* list);

/* The header from the first PARAM; gives back H (an 8-byte header's high half). */
int32_t HeaderWord(DictSymbol* table, ILNode* param, int32_t* word_index);
/* The table's word as a place to assign to. */
ILNode* TableWord(DictSymbol* table, int32_t word_index);
/* A word left unset, assigned the value before the current statement. */
int32_t RunTimeWord(DictSymbol* table, ILNode* value, int32_t word_index);
/* An integer item narrower than 8 bytes in its place, as an 8-byte value. */
ILNode* Widened(ILNode* item);

} // namespace fortran_io

/* The #internal_file table of the UNIT item; an implied-DO unit takes its
 * repeat counts from the statement's parameters from rest[*next] on, which
 * are removed from the statement. */
ILNode* BuildInternalFileTable(ILNode* unit, std::vector<ILNode*>& rest, size_t* next);

#endif
