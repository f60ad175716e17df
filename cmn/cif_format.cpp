// The node tables of the unit file's CIL trees: per node code its shape and
// the size of its encoding.  The front end's node writers and the back end's
// reader both take them from here.
#include "cmn/cif_format.h"

const uint8_t Cif_NodeShape[CIF_NODE_CODES] = {
     5,  4,  5,  5,  2,  4,  1,  4,  3,  4, /* 0- */
     3,  5,  5,  1,  3,  1,  4,  2,  3,  2, /* 10- */
     4,  5,  2,  3,  3,  5,  2,  3,  3,  3, /* 20- */
     3,  2,  3,  3,  2,  3,  3,  3,  2,  2, /* 30- */
     2,  2,  5,  3,  3,  3,  2,  3,  3,  3, /* 40- */
     3,  3,  3,  3,  3,  3,  3,  3,  3,  3, /* 50- */
     3,  2,  3,  3,  3,  3,  4,  2,  2,  1, /* 60- */
     1,  1,  2,  4,  3,  3,  3,  5,  2,  2, /* 70- */
     2,  2,  1,  1,  2,  5,  1,  5,  3,  5, /* 80- */
     5,  3,  5,  4,  2,  3,  3,  3,  4,  5, /* 90- */
     3,  4,  5,  2,  3,  1,  2,  5,  1,  1, /* 100- */
};

const uint8_t Cif_NodeSize[CIF_NODE_CODES] = {
     8,  4, 12,  4,  8,  8,  8,  4,  4,  4, /* 0- */
     4,  4,  4,  4,  4,  4,  4, 12,  4,  4, /* 10- */
     4, 32, 12, 32, 12,  4, 12, 12, 16, 12, /* 20- */
    12, 12, 12, 12, 12, 16, 16, 12, 12, 12, /* 30- */
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, /* 40- */
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, /* 50- */
    12, 12, 12, 12, 12, 12, 12, 16, 12, 16, /* 60- */
    16, 16, 16, 16, 16, 16, 16, 12, 28, 20, /* 70- */
    20, 16,  4,  4, 12,  4, 12,  8,  8,  4, /* 80- */
     4, 12,  4,  4, 12, 12, 12,  4,  4,  4, /* 90- */
     4,  4,  4, 16, 16,  8,  8,  4,  8, 12, /* 100- */
};

const char* const Cif_NodeName[CIF_NODE_CODES] = {
    "FNCDF", "BLOCK", "STMTH", "OPLST", "LABDF", "ENTRY", "ENTRYP", "LOOP",
    "LOOPH", "LOOPE", "ITRAT", "EXTBL", "EXITL", "BREAK", "COUNT", "CONTI",
    "IF", "GOTO", "GOTOV", "RETURN", "SWITCH", "CASEL", "CLAB", "FUNC",
    "SFUNC", "ARGL", "ARG", "COMP", "SCOMP", "BCOMP", "TCHK", "SZCHK",
    "SCAND", "SCOR", "NOT", "ASGN", "SASGN", "BASGN", "CONV", "BCONV",
    "ATTR", "AMPER", "EXPLST", "BAND", "BOR", "BXOR", "BNOT", "AADD",
    "ASUB", "AMUL", "ADIV", "AMOD", "ABOR", "ABAND", "ABXOR", "ASFTL",
    "ASFTR", "ADD", "SUB", "MUL", "DIV", "MINUS", "MOD", "POW",
    "SFTL", "SFTR", "COND", "LABRF", "ROUND", "ID", "CNST", "TEMP",
    "SLOT", "SUBSTR", "AINDX", "BINDX", "PPNT", "INITL", "INIT", "SINIT",
    "AINIT", "IREPEAT", "NULL_MARKER", "END_VAR", "ABS", "IO", "INFO", "PRAGMA",
    "RANGE", "LABL", "PARML", "HINDX", "SUBSL", "WHERE", "ACNST", "STRUCT",
    "DOT", "DOH", "DOP", "IF_ITEML", "IMDO", "TRIPLET", "DO_INFO", "PARM",
    "IBLOCK", "HPF_REMAP", "HPF_IL", "SECLIST", "SECLAB", "DIR_ID",
};

// The operands a writer leaves empty, bit i for operand i: a block's three
// scope slots (2 | 4 | 8), a label's and a jump's operand (the label is in
// the payload), the parts of a loop that C may omit (the first and third
// expressions of a for, the condition of for (;;), the slots C never fills),
// the else of an if, a return's value, a call's argument list, the array
// view of a dereference, and the step of a DO parameter and of a triplet.
// Assignments, operators, conversions, conditions, a call's callee and an
// argument have every operand.
const uint8_t Cif_NodeOptionalOperands[CIF_NODE_CODES] = {
     0, 14,  0,  0,  2,  0,  0,  0,  6, 10, /* 0- */
     6,  0,  0,  0,  0,  0,  8,  2,  0,  2, /* 10- */
     0,  0,  0,  2,  2,  0,  0,  0,  0,  0, /* 20- */
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0, /* 30- */
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0, /* 40- */
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0, /* 50- */
     0,  0,  0,  0,  0,  0,  0,  2,  0,  0, /* 60- */
     0,  0,  0,  0,  0,  0,  4,  0,  0,  0, /* 70- */
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0, /* 80- */
     0,  0,  0,  0,  0,  0,  0,  0,  8,  0, /* 90- */
     0,  8,  0,  0,  0,  0,  0,  0,  0,  0, /* 100- */
};
