/*
 * The dictionary: the back end's table of symbols, constant symbols and array
 * descriptors.  The unit reader fills it from the unit file; every later phase
 * reads its fields and adds temporaries and constants.  All records live in the
 * section "&DictMemSection" and are never freed one by one.  Integer constants of
 * the four common ATTR codes are found through two families of pair-keyed hash
 * tables; the rest by a walk of the unit's constant chains, newest first.
 */
#ifndef BORVELKX_DICT_DICT_MGR_H
#define BORVELKX_DICT_DICT_MGR_H

#include <cstdint>

#include "BackMain/hash_mgr.h"
#include "Dict/attr_mgr.h"
#include "MEM/mem_mgr.h"

struct DictSymbol;
struct ArrayDict;

/* The identifier record of a name: a byte count and the characters. */
struct DictIdent {
    int32_t length;
    char text[1]; /* length characters follow */
};

/* One symbol.  Fields 13 (Attribute) to 43 are the part that the unit file stores. */
struct DictSymbol {
    union {                           /* 1 */
        void* Init_CIL_Tree;
        void* Init_IL_Tree;
        DictSymbol* BaseSymbol;
    };
    uint32_t StorageFlags;            /* 2 */
    uint32_t Word3;                   /* 3 */
    void* OptInfo;                    /* 4 */
    void* InitBoundOfParamArray;      /* 5 */
    DictSymbol* next_dict;            /* 6 */
    int32_t dict_no;                  /* 7 */
    uint32_t Word8;                   /* 8 */
    uint32_t MapSectionNo;            /* 9 */
    uint32_t MapAddress;              /* 10 */
    uint32_t Word11, Word12;          /* 11-12 */
    uint32_t Attribute;               /* 13 */
    uint32_t TypeInfo;                /* 14 */
    uint32_t SymbolFlags;             /* 15 */
    uint8_t Boundary, BitOffset;      /* 16 */
    uint8_t FixedBitPosition;         /*    a bit-field's bit position in its storage unit */
    int32_t StructNestLevel;          /* 17 */
    int32_t FuncNo;                   /* 18 */
    int32_t BlockNo;                  /* 19 */
    int32_t BlockNestLevel;           /* 20 */
    ArrayDict* Array;                 /* 21 */
    void* DebugInfo;                  /* 22 */
    int32_t Location;                 /* 23 */
    union {                           /* 24 */
        int32_t ByteOrBitSize;
        DictSymbol* SymbolForTotalSize;
    };
    int32_t LabelNo;                  /* 25 */
    DictSymbol* Next;                 /* 26 */
    DictSymbol* Parent;               /* 27 */
    DictIdent* Ident;                 /* 28 */
    union {                           /* 29 */
        void* Func;
        void* Entry;
        DictSymbol* StringPointerLengthSymbol;
    };
    union {                           /* 30 */
        DictSymbol* MemberList;
        void* ChildFunc;
        DictSymbol* DefinedSymbol;
        DictSymbol* StringLengthSymbol;
    };
    union {                           /* 31 */
        DictSymbol* CopiedSymbol;
        void* CopiedCsymbol;
    };
    DictSymbol* AutocomSymbol;        /* 32 */
    uint32_t Word33;                  /* 33 */
    uint32_t ExtraFlags;              /* 34 */
    uint32_t Word35, Word36, Word37;  /* 35-37 */
    int32_t Frt_No;                   /* 38 */
    uint32_t Word39;                  /* 39 */
    /* 40: the register that #pragma global_register binds the variable to,
     * numbered R0-R15 0-15, FR0-FR15 16-31, DR0-DR14 32-46; 0 = none (R0 is
     * never bound) */
    uint32_t GlobalRegister;
    uint32_t TbrSectionNo;            /* 41: a TBR function's table section (EF_TBR_FUNCTION) */
    uint32_t TbrOffset;               /* 42: its fixed table offset, low 16 bits (EF_TBR_FIXED_OFFSET) */
    uint32_t Word43;                  /* 43 */
    /* The back end's own marks, which no unit file carries. */
    uint32_t BackFlags;               /* SYM3_* */
    int32_t RunTimeNo;                /* a runtime-library routine's number */
    int32_t RangeFirst, RangeLast;    /* the two range numbers */
    void* StackRef;                   /* the stack reference, when one was made for the symbol */
};

/* BackFlags */
enum { SYM3_RUNTIME_LIBRARY = 1u << 12, SYM3_MAP_OPTIMIZED = 1u << 13, SYM3_REFERENCED = 1u << 14 };

/* StorageFlags */
enum {
    SYM_SECTION_KIND_MASK = 0x1F,
    SYM_HAS_BASE_SYMBOL = 1u << 5,
    SYM_IS_UNDECIDE_EXTENT_SIZE = 1u << 6,
    SYM_IS_NOT_REFERENCED_EXTERNAL = 1u << 7,
    SYM_HAS_COMMON_BASE_IN_CURRENT_FRAME = 1u << 8,
    SYM_IS_TOC_DATA = 1u << 10,
    SYM_IS_BASED_ACCESS = 1u << 13,
    SYM_IS_ALLOCATED = 1u << 14,  /* storage allocation leaves the symbol where it is */
    SYM_IS_EXCLUDED = 1u << 15,   /* kept out of the static chain and the TOC */
    SYM_IS_TOC_SYMBOL = 1u << 16, /* a TOC slot made by storage allocation */
    SYM_IS_LATE_ALLOCATED = 1u << 27 /* an automatic object whose frame slot waits for the end of its function's LIL */
};

/* TypeInfo fields: (shift, width) */
enum {
    TI_TYPE_SHIFT = 0, TI_KIND_SHIFT = 5, TI_DECLARED_TYPE_SHIFT = 10, TI_CLASS_SHIFT = 15,
    TI_IS_VOLATILE_QUALIFIED = 1u << 19, TI_IS_CONST_QUALIFIED = 1u << 20, TI_IS_TARGET_QUALIFIED = 1u << 21,
    TI_IS_STRUCT = 1u << 22, TI_IS_UNION = 1u << 23, TI_IS_STRUCT_MEMBER = 1u << 24, TI_IS_UNION_MEMBER = 1u << 25,
    TI_IS_ARRAY = 1u << 26, TI_IS_BIT_FIELD = 1u << 27, TI_IS_COMPILER_GENERATED = 1u << 28,
    TI_HAS_INIT_VALUE = 1u << 29, TI_IS_EDITED = 1u << 30, TI_ADDRESS_IS_TAKEN = 1u << 31
};

/* SymbolFlags */
enum {
    SF_IS_REDEFINED = 1u << 0, SF_IS_PASSED_BY_VALUE = 1u << 1, SF_IS_ALIGNED = 1u << 2,
    SF_IS_ACCESSED_BY_INTERNAL_FUNC = 1u << 3, SF_LOCATION_IS_RELATIVE = 1u << 4,
    SF_IS_ADJUSTABLE_TOTAL_LENGTH = 1u << 5, SF_HAS_STRING_POINTER_LENGTH = 1u << 6,
    SF_IS_ALLOCATABLE_FIXED_SIZE_AREA = 1u << 7, SF_IS_VA_START = 1u << 8, SF_IS_REFED_VIA_VA_ARG = 1u << 9,
    SF_IS_LVALUE = 1u << 10, SF_IS_CSYMBOL_ALTERNATE = 1u << 11,
    SF_IS_DEFINED_IN_LOOP_HEADER = 1u << 12,
    SF_HAS_VALUE_PARAM_POINTER = 1u << 13, /* a long value parameter received through a pointer (BaseSymbol) */
    SF_IS_TASK_LOCAL = 1u << 16
};

/* ExtraFlags */
enum {
    EF_IS_TEMPORARY_ASSIGN = 1u << 0, EF_IS_AUTOCOM_STRUCTURE = 1u << 1, EF_IS_MODULE_STRUCTURE = 1u << 2,
    EF_GBR_BASE = 1u << 10, EF_GBR_BASE1 = 1u << 11, /* #pragma gbr_base, gbr_base1 */
    EF_PACK_SHIFT = 16, /* three bits: the packing of the structure (1: to bytes, "[Pack1]"; 2: "[Pack2]") */
    EF_BIT_ORDER = 1u << 19, /* the bit-fields are laid out in reversed order */
    EF_DSP_SHIFT = 20, /* four DSP qualifier bits: X memory, Y memory, saturate, circular */
    /* #pragma tbr: the function is called through a TBR function table, the
     * one of its table section, or at the fixed offset the pragma gives */
    EF_TBR_FUNCTION = 1u << 24, EF_TBR_FIXED_OFFSET = 1u << 25,
    /* the absolute-address sizes the abs pragmas allow, and #pragma address
     * (the address in Word43) */
    EF_ABS16 = 1u << 6, EF_ABS20 = 1u << 7, EF_ABS28 = 1u << 8, EF_ABS32 = 1u << 9,
    EF_FIXED_ADDRESS = 1u << 26
};

enum DictKind { KIND_FUNCTION, KIND_ENTRY, KIND_OBJECT, KIND_PARAMETER, KIND_FUNC_RETURN, KIND_LABEL,
                KIND_TYPE_MEMBER, KIND_DEFINED, KIND_NAMELIST };
enum DictClass { CLASS_EXTERN_DEF, CLASS_EXTERN_DECL, CLASS_FORMAL_EXTERN, CLASS_STATIC, CLASS_AUTO,
                 CLASS_REGISTER, CLASS_COMMON_DEF };
enum DictDeclaredType { DT_OTHER, DT_EXTERNAL_BOOLEAN, DT_INDEX, DT_ALPHABETIC, DT_NIHON_STRING, DT_POINTER,
                        DT_LABEL_VARIABLE, DT_EXTERNAL_FLOAT, DT_ALPHANUMERIC, DT_NUMERIC, DT_ARRAY_POINTER,
                        DT_ARRAY_DESCRIPTOR, DT_LOGICAL, DT_COMPLEX };
enum DictSectionKind { SK_NO_LOCATION, SK_DATA, SK_SHORT_DATA, SK_SHORT_BSS, SK_BSS, SK_STACK, SK_FLOAT_LITERAL,
                       SK_INT_LITERAL, SK_STRING_LITERAL, SK_AGGREGATE_LITERAL, SK_VEC_INST, SK_TLOCAL_BSS };

inline uint32_t Dict_Field(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1); }
inline void Dict_SetField(uint32_t* word, int shift, int width, uint32_t value)
{
    const uint32_t mask = ((1u << width) - 1) << shift;
    *word = (*word & ~mask) | ((value << shift) & mask);
}
inline int32_t Sym_Type(const DictSymbol* s) { return (int32_t)(s->TypeInfo << 27) >> 27; }
inline int32_t Sym_Kind(const DictSymbol* s) { return (int32_t)Dict_Field(s->TypeInfo, TI_KIND_SHIFT, 5); }
inline int32_t Sym_DeclaredType(const DictSymbol* s) { return (int32_t)Dict_Field(s->TypeInfo, TI_DECLARED_TYPE_SHIFT, 5); }
inline int32_t Sym_GlobalRegister(const DictSymbol* s) { return s ? (int32_t)s->GlobalRegister : 0; }
inline int32_t Sym_Class(const DictSymbol* s) { return (int32_t)Dict_Field(s->TypeInfo, TI_CLASS_SHIFT, 4); }
inline int32_t Sym_SectionKind(const DictSymbol* s) { return (int32_t)(s->StorageFlags & SYM_SECTION_KIND_MASK); }
inline void Sym_SetKind(DictSymbol* s, int32_t v) { Dict_SetField(&s->TypeInfo, TI_KIND_SHIFT, 5, (uint32_t)v); }
inline void Sym_SetDeclaredType(DictSymbol* s, int32_t v) { Dict_SetField(&s->TypeInfo, TI_DECLARED_TYPE_SHIFT, 5, (uint32_t)v); }
inline void Sym_SetClass(DictSymbol* s, int32_t v) { Dict_SetField(&s->TypeInfo, TI_CLASS_SHIFT, 4, (uint32_t)v); }
inline void Sym_SetType(DictSymbol* s, int32_t v) { Dict_SetField(&s->TypeInfo, TI_TYPE_SHIFT, 5, (uint32_t)v); }
inline bool Sym_Is(const DictSymbol* s, uint32_t type_info_flag) { return (s->TypeInfo & type_info_flag) != 0; }
/* The packing of a symbol's own structure type: the unit file marks a variable
 * of a packed structure type (or an array of them) and every member of one,
 * nested members included. */
inline bool Sym_IsTbrFunction(const DictSymbol* s) { return (s->ExtraFlags & EF_TBR_FUNCTION) != 0; }
inline bool Sym_HasFixedTbrOffset(const DictSymbol* s) { return (s->ExtraFlags & EF_TBR_FIXED_OFFSET) != 0; }
inline int32_t Sym_PackValue(const DictSymbol* s) { return (int32_t)Dict_Field(s->ExtraFlags, EF_PACK_SHIFT, 3); }
/* A symbol that lies in storage packed to bytes: itself, or an aggregate that
 * encloses it, packed to 1. */
bool Sym_IsPacked1(const DictSymbol* s);
/* The symbol's storage class, and for a structure or union that of every
 * member, nested ones included; a defined name loses its definition. */
void Sym_SetClassDeep(DictSymbol* symbol, int32_t storage_class);

/* A constant symbol; ByteSize value bytes follow the fixed fields. */
struct Csym {
    void* Init_IL_Tree;          /* 1 */
    int32_t Location;            /* 2 */
    uint32_t CsymFlags;          /* 3: SectionKind bits 0-4, IsAligned bit 5 */
    Csym* next_csym;             /* 4: the next constant in the list of all constants */
    int32_t csym_no;             /* 5 */
    DictSymbol* BaseSymbol;      /* 6 */
    uint32_t Attribute;          /* 7 */
    uint32_t TypeWord;           /* 8: Type bits 0-4, Kind bits 5-8 */
    int32_t ByteSize;            /* 9 */
    Csym* Next;                  /* 10: the next constant of the same unit chain */
    Csym* IdenticalCsymbol;      /* 11 */
    uint32_t HashValue;          /* 12 */
    uint32_t Word13, Word14, Word15, Word16; /* 13-16 */
    alignas(8) unsigned char ConstValue[8]; /* ByteSize bytes */
};

enum { CSYM_CONST_VALUE = 0, CSYM_ALL_CONST = 1, CSYM_AGGREGATE_LITERAL = 2, CSYM_POOL_LITERAL = 3 };
enum { CSYM_IS_ALIGNED = 1u << 5 };

inline int32_t Csym_Type(const Csym* c) { return (int32_t)(c->TypeWord << 27) >> 27; }
inline int32_t Csym_Kind(const Csym* c) { return (int32_t)Dict_Field(c->TypeWord, 5, 4); }
inline int32_t Csym_AttrCode(const Csym* c) { return Attr_ToAttrCode(Csym_Type(c), c->Attribute); }
uint32_t Csym_Low(const Csym* c);  /* value's low word (little-endian bytes) */
uint32_t Csym_High(const Csym* c); /* value's high word, 0 for values up to 4 bytes */

struct ArrayDimension {
    uint32_t Flags; /* bit 0 IsAdjustableMultiplier, 1 IsAdjustableUpperBound, 2 adjustable lower bound */
    intptr_t Multiplier;  /* FixedMultiplier or MultiplierSymbol */
    intptr_t UpperBound;  /* FixedUpperBound or UpperBoundSymbol */
    intptr_t LowerBound;  /* FixedLowerBound or LowerBoundSymbol */
    intptr_t ExtentSize;  /* FixedExtentSize or ExtentSizeSymbol */
};

struct ArrayDict {
    uint32_t Header1, Header2;
    DictSymbol* ArrayDescriptorSymbol;
    uint32_t Flags; /* bit 0 IsAdjustable, bit 1 TotalNumOfElemsIsAdjustable */
    intptr_t RelativeVirtualOrigin; /* or RVO_Symbol */
    intptr_t TotalNumOfElems;       /* or SymbolForTotalNumOfElems */
    int32_t NumOfDims;
    ArrayDimension Dims[1];         /* NumOfDims entries */
};

/* The current unit's dictionary record (fields that the dictionary uses). */
struct UnitDict {
    Csym* int_csym_chain;
    Csym* float_csym_chain;
    int32_t cil_serial; /* last serial number of code-71 CIL nodes */
    Csym* aggregate_csym_chain; /* aggregate-initializer constants made by the back end, newest first */
    Csym* string_csym_chain;    /* character constants made by the back end, newest first */
    Csym* bit_csym_chain;       /* bit-string constants */
    Csym* extra_csym_chain;     /* constants of the fifth literal pool */
};

/* Global dictionary state. */
extern MemSection* DictMemSection;
extern DictSymbol* Dict_FirstSymbol;
extern DictSymbol* Dict_LastSymbol;
extern int32_t Dict_SymbolCounter;
extern Csym* Dict_FirstCsym;
extern Csym* Dict_LastCsym;
extern int32_t Dict_CsymCounter;
extern UnitDict* Dict_CurrentUnit;
extern int32_t MaxFncdfNo;
extern MemSection** IL_TreeMemTbl;
extern MemSection** BBlockMemTbl;
extern MemSection* intCsymHashMemSection;

DictSymbol* Dict_NewSymbol(const DictSymbol* templ);
TypePair Dict_GetSymbolType(const uint32_t* attribute_field);
void Dict_SetSymbolType(uint32_t* attribute_field, TypePair type);
TypePair Dict_GetAttr(const uint32_t* attribute_field);
void Dict_SetAttr(uint32_t* attribute_field, uint32_t attribute, uint32_t type_code);
DictSymbol* Dict_CopySymbol(const DictSymbol* symbol);
void Dict_CopyMemberList(DictSymbol* new_aggregate, const DictSymbol* old_aggregate, int32_t base_offset);
Csym* Dict_LookupIntConst(int32_t code, uint32_t low, uint32_t high);
Csym* Dict_LookupFloatConst(int32_t code, double value);
Csym* Dict_LookupIntConstAlt(DictSymbol* symbol, int32_t offset);
Csym* Dict_WidenIntConst(const Csym* constant);
void Dict_CopyType(ArrayDict* dest, const ArrayDict* src);
int32_t Dict_BuildFunctionTable(void);
void Dict_InitCsymHash(void);
void Dict_TermCsymHash(void);
/* The unit's constant lookup tables, for a driver that holds several units:
 * read, replaced (none: constants are then found by a walk of the chains) and
 * made anew in a section of the caller's. */
enum { DICT_CSYM_TABLES = 8 };
void Dict_GetCsymTables(HashTable* tables[DICT_CSYM_TABLES]);
void Dict_SetCsymTables(HashTable* const tables[DICT_CSYM_TABLES]);
void Dict_NewCsymTables(MemSection* section);
HashTable* Dict_CsymHashKey(const Csym* constant, uint32_t key[2]);
HashTable* Dict_CsymHashKeyAlt(const Csym* constant, uint32_t key[2]);
void Dict_RehashCsym(Csym* constant);
void Dict_MoveCsymHash(Csym* constant);
int Dict_IsCsymHashed(const Csym* constant);
Csym* Dict_FindCsym(const Csym* constant);

/* Makes a constant record of size value bytes with the ATTR code's type; used by
 * the lookups and by phases that make larger constants (strings, aggregates). */
Csym* Dict_NewCsym(int32_t code, int32_t byte_size);
/* Makes an identifier record in the dictionary section. */
DictIdent* Dict_NewIdent(const char* name);
/* The unit driver's start and end of the dictionary state. */
void Dict_ResetState(void);

#endif
