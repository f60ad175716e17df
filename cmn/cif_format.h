// The layout of the unit file (.cif) that the front end writes and the back
// end reads: section kinds, record sizes, the CifRef encoding and the CIL node
// codes with their shapes and encoded sizes.  Both programs take these values
// from here, so that the writer and the reader cannot drift apart.  All
// numbers in the file are little-endian; records are built field by field.
#pragma once
#include <cstdint>

// Section kinds (the section-table entry of kind k sits at index k - 1).
enum CifSectionKind : uint32_t {
    CIFK_FILE_INFO = 1,
    CIFK_FUNCTION = 2,
    CIFK_ENTRY = 3,
    CIFK_SYMBOL = 4,
    CIFK_NAME = 5,
    CIFK_CONST = 6,
    CIFK_NOTHING = 7,
    CIFK_SHAPE = 8,
    CIFK_TREE = 9,
    CIFK_POSITION = 10,
    CIFK_RESERVED = 11,
    CIFK_LIMIT = 16
};

// Record sizes in bytes.
enum : uint32_t {
    CIFB_HEADER = 24,
    CIFB_ENTRY = 24,           // one section-table entry
    CIFB_TABLE_ENTRIES = 16,   // entries in the section table
    CIFB_TABLE_OFFSET = 24,    // where the section table starts
    CIFB_CHUNK = 24,
    CIFB_FILE_INFO = 134,      // before the source name
    CIFB_FUNCTION = 172,       // before the parameter count word
    CIFB_FUNCTION_ITEM = 176,  // the record and the count word
    CIFB_ENTRY_ITEM = 24,
    CIFB_SYMBOL = 124,
    CIFB_NAME = 8,             // before the text
    CIFB_CONST = 40,           // before the value
    CIFB_SHAPE = 20,           // before the dimension records
    CIFB_SHAPE_DIM = 20,
    CIFB_POSITION = 8
};

// Header words as the C front end writes them.
enum : uint32_t {
    CIF_FORMAT_MARK = 0x6F,
    CIF_LANGUAGE_C = 1,
    CIF_FRONT_VERSION_LO = 2,
    CIF_FRONT_VERSION_HI = 3,
    CIF_FRONT_REVISION = 3
};

// Item sizes the front end states in its section entries (readers ignore them).
enum : int32_t {
    CIF_ITEMSIZE_FILE_INFO = 132,
    CIF_ITEMSIZE_SYMBOL = 92,
    CIF_ITEMSIZE_POSITION = 8,
    CIF_ITEMSIZE_VARYING = -1
};

// File-information offsets of the constant chain heads (seven words from 28).
enum : uint32_t {
    CIF_FI_CONST_INT = 28,
    CIF_FI_CONST_FLOAT = 40,
    CIF_FI_CONST_STRING = 44,
    CIF_FI_CONST_BLOCK = 52,
    CIF_FI_STATEMENTS = 56,
    CIF_FI_TEMP_BASE = 64,
    CIF_FI_NAME_LENGTH = 132
};

// A reference from one item to another: bits 0-7 the kind of the target's
// section, bits 8-31 its ordinal in file order; 0 = no reference.
inline uint32_t Cif_Ref(uint32_t kind, uint32_t ordinal) { return (kind & 0xFF) | (ordinal << 8); }
inline uint32_t Cif_RefKind(uint32_t ref) { return ref & 0xFF; }
inline uint32_t Cif_RefOrdinal(uint32_t ref) { return ref >> 8; }

// CIL node codes.
enum CilNodeCode : uint8_t {
    CILC_FNCDF = 0,
    CILC_BLOCK = 1,
    CILC_STMTH = 2,
    CILC_OPLST = 3,
    CILC_LABDF = 4,
    CILC_ENTRY = 5,
    CILC_ENTRYP = 6,
    CILC_LOOP = 7,
    CILC_LOOPH = 8,
    CILC_LOOPE = 9,
    CILC_ITRAT = 10,
    CILC_EXTBL = 11,
    CILC_EXITL = 12,
    CILC_BREAK = 13,
    CILC_COUNT = 14,
    CILC_CONTI = 15,
    CILC_IF = 16,
    CILC_GOTO = 17,
    CILC_GOTOV = 18,
    CILC_RETURN = 19,
    CILC_SWITCH = 20,
    CILC_CASEL = 21,
    CILC_CLAB = 22,
    CILC_FUNC = 23,
    CILC_SFUNC = 24,
    CILC_ARGL = 25,
    CILC_ARG = 26,
    CILC_COMP = 27,
    CILC_SCOMP = 28,
    CILC_BCOMP = 29,
    CILC_TCHK = 30,
    CILC_SZCHK = 31,
    CILC_SCAND = 32,
    CILC_SCOR = 33,
    CILC_NOT = 34,
    CILC_ASGN = 35,
    CILC_SASGN = 36,
    CILC_BASGN = 37,
    CILC_CONV = 38,
    CILC_BCONV = 39,
    CILC_ATTR = 40,
    CILC_AMPER = 41,
    CILC_EXPLST = 42,
    CILC_BAND = 43,
    CILC_BOR = 44,
    CILC_BXOR = 45,
    CILC_BNOT = 46,
    CILC_AADD = 47,
    CILC_ASUB = 48,
    CILC_AMUL = 49,
    CILC_ADIV = 50,
    CILC_AMOD = 51,
    CILC_ABOR = 52,
    CILC_ABAND = 53,
    CILC_ABXOR = 54,
    CILC_ASFTL = 55,
    CILC_ASFTR = 56,
    CILC_ADD = 57,
    CILC_SUB = 58,
    CILC_MUL = 59,
    CILC_DIV = 60,
    CILC_MINUS = 61,
    CILC_MOD = 62,
    CILC_POW = 63,
    CILC_SFTL = 64,
    CILC_SFTR = 65,
    CILC_COND = 66,
    CILC_LABRF = 67,
    CILC_ROUND = 68,
    CILC_ID = 69,
    CILC_CNST = 70,
    CILC_TEMP = 71,
    CILC_SLOT = 72,
    CILC_SUBSTR = 73,
    CILC_AINDX = 74,
    CILC_BINDX = 75,
    CILC_PPNT = 76,
    CILC_INITL = 77,
    CILC_INIT = 78,
    CILC_SINIT = 79,
    CILC_AINIT = 80,
    CILC_IREPEAT = 81,
    CILC_NULL_MARKER = 82,
    CILC_END_VAR = 83,
    CILC_ABS = 84,
    CILC_IO = 85,
    CILC_INFO = 86,
    CILC_PRAGMA = 87,
    CILC_RANGE = 88,
    CILC_LABL = 89,
    CILC_PARML = 90,
    CILC_HINDX = 91,
    CILC_SUBSL = 92,
    CILC_WHERE = 93,
    CILC_ACNST = 94,
    CILC_STRUCT = 95,
    CILC_DOT = 96,
    CILC_DOH = 97,
    CILC_DOP = 98,
    CILC_IF_ITEML = 99,
    CILC_IMDO = 100,
    CILC_TRIPLET = 101,
    CILC_DO_INFO = 102,
    CILC_PARM = 103,
    CILC_IBLOCK = 104,
    CILC_HPF_REMAP = 105,
    CILC_HPF_IL = 106,
    CILC_SECLIST = 107,
    CILC_SECLAB = 108,
    CILC_DIR_ID = 109,};

enum : uint32_t { CIF_NODE_CODES = 110 };

// Node shapes: a leaf, one, two or three operands, or a list closed by END_VAR.
enum : uint8_t { CIF_SHAPE_LEAF = 1, CIF_SHAPE_ONE = 2, CIF_SHAPE_TWO = 3, CIF_SHAPE_THREE = 4, CIF_SHAPE_LIST = 5 };

// Per node code: its shape, the bytes of its encoding (code byte included)
// and its name.
extern const uint8_t Cif_NodeShape[CIF_NODE_CODES];
extern const uint8_t Cif_NodeSize[CIF_NODE_CODES];
extern const char* const Cif_NodeName[CIF_NODE_CODES];

// Per node code of one, two or three operands: the operands a writer may
// leave empty (a NULL_MARKER in their place), bit i for operand i.  Every
// other operand of the shape must be there: a reader refuses a node without
// it, since the phases after it take such operands as given.
extern const uint8_t Cif_NodeOptionalOperands[CIF_NODE_CODES];
inline bool Cif_OperandMayBeEmpty(uint32_t code, int operand)
{
    return code < CIF_NODE_CODES && (Cif_NodeOptionalOperands[code] >> operand & 1u) != 0;
}

// COMP relation codes.
enum : uint32_t { CIF_REL_GT = 0, CIF_REL_LT = 1, CIF_REL_NE = 2, CIF_REL_EQ = 3, CIF_REL_GE = 4, CIF_REL_LE = 5 };
