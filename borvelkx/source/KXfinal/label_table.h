/*
 * The label table of the final output: every dictionary symbol of the unit
 * that a writer names (functions, data, common blocks, statement labels whose
 * address is used, constant pools and the sections that hold them) is mapped,
 * before the first line is written, to one entry holding the texts by which
 * it is written and a kind number by which the writers pick the text.  The
 * writers only look entries up; nothing is added while the unit is written.
 */
#ifndef BORVELKX_KXFINAL_LABEL_TABLE_H
#define BORVELKX_KXFINAL_LABEL_TABLE_H

#include <cstdint>

struct Csym;
struct DictSymbol;

struct LabelTableEntry {
    const char* label;
    const char* alt_label;
    const char* toc_label;
    const char* toc_anchor;
    const char* ref_name;
    const char* plain_name;
    const char* aux;
    int32_t kind;
    uint8_t import_mark;
    uint8_t attr_mark;
};

/* Entry kinds. */
enum {
    LT_KIND_FUNCTION = 0, LT_KIND_EXTERN_FUNCTION = 1, LT_KIND_STATIC_FUNCTION = 2, LT_KIND_ENTRY = 3,
    LT_KIND_BSS = 4, LT_KIND_DATA = 5, LT_KIND_STATIC_BSS = 6, LT_KIND_STATIC_DATA = 7, LT_KIND_EXTERN_DATA = 8,
    LT_KIND_BLANK_COMMON = 9, LT_KIND_COMMON = 10, LT_KIND_INT_POOL = 11, LT_KIND_FLOAT_POOL = 12,
    LT_KIND_STRING_POOL = 13, LT_KIND_AGGREGATE_POOL = 14, LT_KIND_MAIN_ALIAS = 15, LT_KIND_SECTION = 16,
    LT_KIND_LABEL = 17, LT_KIND_LABEL_SECTION = 18, LT_KIND_TOC_BSS = 19, LT_KIND_TOC_DATA = 20,
    LT_KIND_TOC_EXTERN_DATA = 21, LT_KIND_TOC_BLANK_COMMON = 22, LT_KIND_TOC_COMMON = 23,
    LT_KIND_TOC_SECTION = 24, LT_KIND_PRIVATE_STATIC = 25, LT_KIND_PRIVATE_DATA = 26, LT_KIND_TOC_BASE = 27,
    LT_KIND_UPPER_FUNCTION = 28, LT_KIND_UPPER_DATA = 29, LT_KIND_UPPER_COMMON = 30,
    LT_KIND_UPPER_SECTION = 31
};

/* A static variable of the unit, named by its own "__$" label: the data
 * writer places a task-local one (private) as the uninitialized data it
 * is, under its own name, as every other static. */
inline bool LabelTable_IsStaticVariableKind(int32_t kind)
{
    return kind == LT_KIND_STATIC_BSS || kind == LT_KIND_STATIC_DATA || kind == LT_KIND_PRIVATE_STATIC;
}

/* The key of the main program's entry, and the offset of an upper-case twin's key. */
const uintptr_t LABEL_KEY_MAIN = (uintptr_t)-1;
const uintptr_t LABEL_KEY_TWIN = 5;

void LabelTable_Reset(void);
void LabelTable_Build(void);
void LabelTable_Free(void);
/* The entry of a symbol identity (or of LABEL_KEY_MAIN, or identity + 5); none when absent. */
LabelTableEntry* LabelTable_Lookup(uintptr_t key);
inline LabelTableEntry* LabelTable_LookupSymbol(const void* symbol)
{
    return LabelTable_Lookup(reinterpret_cast<uintptr_t>(symbol));
}
int32_t LabelTable_Count(void);
/* The serial text: at least four decimal digits, in a buffer the next call overwrites. */
const char* LabelTable_FormatSerial(int32_t n);

/* -1 no letter or all letters lower case, 1 all letters upper case, 0 mixed. */
int32_t Name_LetterCase(const char* text);
/* The text itself when it holds no backslash, else a copy with every backslash doubled. */
const char* Name_DoubleBackslash(const char* text);

/* The symbol's identifier as a NUL-terminated text (an empty text when it has none). */
const char* LabelTable_Ident(const DictSymbol* symbol);

#endif
