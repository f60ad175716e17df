/*
 * The physical register table, built once per function before global
 * allocation in the function's allocator section.  Rows come in register-number
 * order, each double register followed by its two single halves, so a row
 * index is a formula of (number, identifier) and no search is ever needed.  The
 * usage of each row comes from the machine description; the build then keeps
 * the reserved registers of the local allocator back from global allocation.
 */
#include "MD/register_table.h"
#include "MD/md_cpu.h"
#include <initializer_list>

#include "BackMain/back_cominf.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_reg_query.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Both tables lie in the RA_MemFunction section and are reached only through these pointers.
// RegTable goes from row index to register data; RegNoTable goes from register code back to the
// pair of number and identifier. Either is usable only between regTableBuild and regTableForget.
RegTableEntry* RegTable;
RegNoEntry* RegNoTable;
int32_t RegTableBuilt;
int32_t NumGR, NumFRPair, NumDSPReg, MaxRegCode, StackPointerRegNo;
MemSection* RA_MemFunction;
ReservedReg* ReservedGRList;
ReservedReg* ReservedFRList;
ReservedReg* ReservedDSPList;

namespace {

/* R3 first, or R1 first when R3 is to be allocated aggressively. */
ReservedReg gr_list_normal[12] = {{3, -1}, {1, -1}, {7, -1}, {2, -1}, {4, -1}, {5, -1},
                                  {6, -1}, {8, -1}, {9, -1}, {10, -1}, {11, -1}, {0, -1}};
// Differs from the normal list only in its first two entries. With a reserve of one register, R1
// is kept back and R3 stays open to global allocation.
ReservedReg gr_list_r3[12] = {{1, -1}, {3, -1}, {7, -1}, {2, -1}, {4, -1}, {5, -1},
                              {6, -1}, {8, -1}, {9, -1}, {10, -1}, {11, -1}, {0, -1}};
/* DR2 and DR10, each twice: one entry per single half. */
ReservedReg fr_list[4] = {{60, -1}, {60, -1}, {64, -1}, {64, -1}};
/* X1, Y1, X0, Y0, M0, M1, A0, A1; the reserved ones are the last. */
ReservedReg dsp_list[8] = {{68, -1}, {70, -1}, {67, -1}, {69, -1}, {73, -1}, {74, -1}, {71, -1}, {72, -1}};

int32_t clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

void require_built(void)
{
    if (!RegTableBuilt)
        LOGICAL_ERROR(1, "register table: call after ALLOC processing");
}

// The register number must not be -1: regTableIndex answers -1 for it, which is no valid
// subscript. Callers that read the reserved lists test for -1 first.
RegTableEntry& row(int32_t reg_no, int32_t identifier) { return RegTable[regTableIndex(reg_no, identifier)]; }

/* Register names by code; 1-16 and 60-101 run in blocks the loop below fills. */
const char* const fixed_names[] = {
    "",     "R0",   "R1",   "R2",   "R3",   "R4",   "R5",   "R6",   "R7",   "R8",   "R9",   "R10",
    "R11",  "R12",  "R13",  "R14",  "R15",  "SR_T", "SR",   "MACH", "MACL", "PR",   "FPSCR", "FPUL",
    "FV0",  "FV4",  "FV8",  "FV12", "XF0",  "XF1",  "XF2",  "XF3",  "XF4",  "XF5",  "XF6",  "XF7",
    "XF8",  "XF9",  "XF10", "XF11", "XF12", "XF13", "XF14", "XF15", "XD0",  "XD2",  "XD4",  "XD6",
    "XD8",  "XD10", "XD12", "XD14", "XMTRX", "PC",  "SSR",  "SPC",  "GBR",  "VBR",  "SGR",  "DBR",
    "DR0",  "DR2",  "DR4",  "DR6",  "DR8",  "DR10", "DR12", "DR14", "FR0",  "FR1",  "FR2",  "FR3",
    "FR4",  "FR5",  "FR6",  "FR7",  "FR8",  "FR9",  "FR10", "FR11", "FR12", "FR13", "FR14", "FR15",
    "X0",   "X1",   "Y0",   "Y1",   "A0",   "A1",   "M0",   "M1",   "DSR",  "MOD",  "RS",   "RE",
    "A0G",  "A1G",  "SR_S", "SR_RC", "KXSR_CS", "TBR",
};
// The bound 101 in regTableNameOfCode relies on this count, so a new register code needs a name
// here and a wider check there.
static_assert(sizeof fixed_names / sizeof fixed_names[0] == 102, "one name per register code");

} // namespace

const char* regTableNameOfCode(int32_t code)
{
    if (code < 0 || code > 101)
        LOGICAL_ERROR(1, "register number is strange");
    return fixed_names[code];
}

bool raFunctionClobbersAll(void) { return false; }

// RA_MemFunction must be set before the call. The rows are filled from the machine description
// first and the reserved registers are changed afterwards, because the fill would overwrite their
// usage.
void regTableBuild(void)
{
    ReservedGRList = opt_lopt_allocate_r3_aggressively ? gr_list_r3 : gr_list_normal;
    ReservedFRList = fr_list;
    const int32_t dsp_reserved = clamp(opt_lopt_number_of_reserved_DSP, 0, 8);
    // The reserve is the tail of the list, so a reserve of 2 starts at entry 6 and covers
    // registers 71 and 72. The clamp keeps the pointer within the array; with 0 it points just
    // past the end and the loop below reads nothing.
    ReservedDSPList = dsp_list + (8 - dsp_reserved);

    NumGR = 16;
    NumFRPair = 8;
    NumDSPReg = 8;
    MaxRegCode = 101;
    RegTable = (RegTableEntry*)AllocSectionMemArrayZero(RA_MemFunction, RA_REG_TABLE_ROWS + 1, sizeof(RegTableEntry));
    RegNoTable = (RegNoEntry*)AllocSectionMemArrayZero(RA_MemFunction, mdRegCodeCount(), sizeof(RegNoEntry));

    auto make_row = [](int32_t n, int32_t identifier, int32_t unit) {
        RegTableEntry& e = row(n, identifier);
        e.code = mdRegCodeOf(n, identifier);
        e.usage = mdRegUsageOf(e.code);
        e.attribute = mdRegAttributeOf(e.code);
        e.used = 0;
        e.unit = unit;
        // The reverse entry is what lets regTableRegNoOfCode answer with a plain lookup.
        RegNoTable[e.code] = {n, identifier};
    };
    // Units number the storage, not the rows: a double shares its unit with its even half, and the
    // odd half takes the next one. Register 60 as a double and its even half get 61, its odd half
    // 62, and register 61 starts at 63.
    int32_t unit = 0;
    for (int32_t n = 0; n <= 84; ++n) {
        const int32_t whole = n >= 59 && n <= 66 ? RA_ID_DOUBLE
                              : (n >= 67 && n <= 70) || n == 73 || n == 74 ? RA_ID_DSP32
                              : n == 71 || n == 72 ? RA_ID_DSP_ACCUM
                                                   : RA_ID_WHOLE;
        make_row(n, whole, unit);
        if (n >= 59 && n <= 66) {
            make_row(n, RA_ID_EVEN, unit);
            ++unit;
            make_row(n, RA_ID_ODD, unit);
        }
        ++unit;
    }
    /* SR_T is the T bit as part 4 of SR; code 17 has a row of its own, but the
     * code names the part. */
    RegNoTable[RA_CODE_SR_T] = {17, RA_ID_EVEN};
    RegNoTable[0] = {-1, RA_ID_WHOLE};
    StackPointerRegNo = 15;

    // Reserved registers are taken from the front of the list, so its order is the priority: a
    // reserve of 3 from the normal list keeps back R3, R1 and R7. The assignment replaces the
    // whole usage from the machine description instead of adding a flag to it.
    const int32_t gr_reserved = clamp(RA_ReservedGR(), 0, 12);
    for (int32_t i = 0; i < gr_reserved; ++i)
        if (ReservedGRList[i].reg_no != -1)
            row(ReservedGRList[i].reg_no, RA_ID_WHOLE).usage = MD_USAGE_LOCAL_SCRATCH;
    // The limit is 2 because the list holds two entries for each double, hence the index 2 * i: i
    // = 1 reads entry 2, register 64.
    const int32_t fr_reserved = clamp(RA_ReservedFR(), 0, 2);
    for (int32_t i = 0; i < fr_reserved; ++i) {
        const int32_t n = ReservedFRList[2 * i].reg_no;
        if (n == -1)
            continue;
        // All three rows must change together, or a half could still be offered while its double
        // is reserved.
        for (int32_t id : {RA_ID_EVEN, RA_ID_ODD, RA_ID_DOUBLE})
            row(n, id).usage = MD_USAGE_LOCAL_SCRATCH;
    }
    for (int32_t i = 0; i < dsp_reserved; ++i)
        if (ReservedDSPList[i].reg_no != -1)
            row(ReservedDSPList[i].reg_no, RA_ID_DSP32).usage = MD_USAGE_LOCAL_SCRATCH;
    RegTableBuilt = 1;
}

// Drops the pointers without freeing the memory, which belongs to the section. Clearing the flag
// makes require_built report any later query that depends on it.
void regTableForget(void)
{
    RegTable = nullptr;
    RegNoTable = nullptr;
    RegTableBuilt = 0;
}

// Must agree with the row layout: 0 to 58 take one row each, 59 to 66 three each, and the rest one
// each. Register 60 gives 62, 63 and 64 for the double, even and odd rows; register 66 ends at 82,
// and 67 follows at 83. The identifier matters only for 59 to 66.
int32_t regTableIndex(int32_t n, int32_t identifier)
{
    if (n == -1)
        return -1;
    if (n < 0 || n > 84)
        LOGICAL_ERROR(1, "register number is strange");
    if (n <= 58)
        return n;
    if (n <= 66) {
        if (identifier == RA_ID_DOUBLE)
            return 3 * n - 118;
        if (identifier == RA_ID_EVEN)
            return 3 * n - 117;
        if (identifier == RA_ID_ODD)
            return 3 * n - 116;
        LOGICAL_ERROR(1, "register identifier is strange");
    }
    return n + 16;
}

int32_t regTableRegNoOfCode(int32_t code, int32_t* identifier)
{
    if (code < 1 || code > 101 || !RegNoTable)
        LOGICAL_ERROR(1, "register number is strange");
    if (identifier)
        *identifier = RegNoTable[code].identifier;
    return RegNoTable[code].reg_no;
}

// Row -1 stands for no register and gives code 0, matching the -1 that regTableIndex passes
// through.
int32_t regTableCodeOfIndex(int32_t r) { return r == -1 ? 0 : RegTable[r].code; }

int32_t regTableValueOf(int32_t reg_no, int32_t identifier) { return row(reg_no, identifier).unit; }

// Classes 0, 1 and 4 need a register node or a typed node, since their answer depends on it.
// Classes 2 and 3 have fixed answers and accept a null node.
int32_t regTableIdOfNode(int32_t register_class, const ILNode* node)
{
    const bool is_reg = node && IL_Kind(node) == IL_REG;
    const bool typed = node && !is_reg && IL_KindTable[IL_Kind(node)].typed;
    if ((register_class == 0 || register_class == 1 || register_class == 4) && !is_reg && !typed)
        LOGICAL_ERROR(1, "register identifier cannot be converted");
    const int32_t code = is_reg ? lilGetNodeRegister(node) : 0;
    const int32_t type_code = typed ? (int32_t)(IL_GetNodeType(node).TypeCode & 0x1F) : 0;
    const bool dsp = is_reg ? code >= 84 && code <= 91 : type_code == 8 || type_code == 9;
    switch (register_class) {
    case 0:
        return dsp ? RA_ID_DSP_CLASS0 : RA_ID_EVEN;
    case 1:
        return dsp ? RA_ID_DSP32 : RA_ID_ODD;
    case 2:
        return RA_ID_CLASS2;
    case 3:
        return RA_ID_CLASS3;
    case 4:
        if (is_reg) {
            // Called only for its checks on the code and on the table; the result is dropped.
            regTableRegNoOfCode(code, nullptr);
            // Codes 60 to 83 cover the doubles and the singles alike, so a single register also
            // answers as a double here.
            return code >= 60 && code <= 83 ? RA_ID_DOUBLE : code >= 84 && code <= 91 ? RA_ID_DSP_ACCUM : RA_ID_WHOLE;
        }
        if (type_code == 1)
            return RA_ID_WHOLE;
        if (type_code == 8)
            return RA_ID_DSP32;
        if (type_code == 9)
            return RA_ID_DSP_ACCUM;
        return MD_CpuHasFpu() ? RA_ID_DOUBLE : RA_ID_WHOLE;
    default:
        return RA_ID_WHOLE;
    }
}

// Maps an identifier back to its class 0 to 4, the reverse direction of regTableIdOfNode; several
// identifiers share class 4.
int32_t regTableCheckId(int32_t identifier)
{
    switch (identifier) {
    case RA_ID_EVEN: case RA_ID_DSP_CLASS0:
        return 0;
    case RA_ID_ODD:
        return 1;
    case RA_ID_CLASS2:
        return 2;
    case RA_ID_CLASS3:
        return 3;
    case RA_ID_WHOLE: case RA_ID_DOUBLE: case RA_ID_CLASS4_A: case RA_ID_CLASS4_B: case RA_ID_DSP32:
    case RA_ID_DSP_ACCUM:
        return 4;
    default:
        LOGICAL_ERROR(1, "register identifier is strange");
    }
}

bool isStackPointerReg(int32_t code) { return code == RA_CODE_R15; }

bool isCalleeSavedRegClaimed(int32_t code)
{
    const uint32_t mask = KX_Cominf ? KX_Cominf->global_register : 0;
    auto bit = [mask](int32_t b) { return ((mask >> b) & 1u) != 0; };
    // General register codes are one above the register number, so R8, code 9, tests bit 8.
    if (code >= RA_CODE_R8 && code <= RA_CODE_R14)
        return bit(code - 1);
    if (code >= RA_CODE_FR12 && code <= RA_CODE_FR15)
        return bit(code - RA_CODE_FR12 + 28);
    // A double counts as claimed when either of its halves is: DR12 tests the bits of FR12 and
    // FR13.
    if (code == RA_CODE_DR12)
        return bit(28) || bit(29);
    if (code == RA_CODE_DR14)
        return bit(30) || bit(31);
    return false;
}

// Returns the code of a preserved register not yet used, searching from the highest number down,
// or 0 if there is none. It does not mark the register, so repeated calls give the same code until
// regTableIsUsableAfterAlloc is called for it.
int32_t regTableAttributeAfterAlloc(int32_t attribute)
{
    require_built();
    auto free_preserved = [](const RegTableEntry& e) { return (e.usage & MD_USAGE_PRESERVED) && !e.used; };
    switch (attribute) {
    case MD_ATTR_GENERAL:
        for (int32_t n = NumGR - 1; n >= 0; --n)
            if (free_preserved(row(n, RA_ID_WHOLE)))
                return row(n, RA_ID_WHOLE).code;
        return 0;
    case MD_ATTR_DOUBLE:
        for (int32_t n = 66; n >= 59; --n)
            if (free_preserved(row(n, RA_ID_DOUBLE)))
                return row(n, RA_ID_DOUBLE).code;
        return 0;
    case MD_ATTR_SINGLE:
        for (int32_t n = 66; n >= 59; --n)
            for (int32_t id : {RA_ID_ODD, RA_ID_EVEN})
                if (free_preserved(row(n, id)))
                    return row(n, id).code;
        return 0;
    case MD_ATTR_STATUS:
        return 0;
    default:
        LOGICAL_ERROR(1, "register attribute is strange");
    }
}

// Sets the used mark that regTableAttributeAfterAlloc tests. The mark is kept per row, and only
// the row of this code is changed.
void regTableIsUsableAfterAlloc(int32_t code)
{
    require_built();
    int32_t identifier = 0;
    const int32_t n = regTableRegNoOfCode(code, &identifier);
    RegTable[regTableIndex(n, identifier)].used = 1;
}
