/*
 * Node-dump printers of the LIL operation kinds, second group: the unit
 * operations, combined instructions, the preload and post-store accesses,
 * the processor and window status operations, bit-field moves, multiply,
 * divide and shift flags, and the optimisable register leaf.
 */
#include <cstdio>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "MDUMP/mdump.h"
#include "MDUMP/mdump_kinds.h"

namespace mdump {
namespace {

// Prints the details of one LIL node at a time to standard output and offers the printers to the
// dump as a table. The dispatcher in mdump_node.cpp copies that table into its own array and calls
// a printer once the node's kind name is written, so a printer continues an open line and has to
// end it. Fields are read by id, and coded values become words through small name tables. FLAG
// pairs a flag's state with its text; it reads a variable called n, so it works only where the
// node parameter has that name.
#define FLAG(id, text) FlagName{Field(n, id) != 0, text}

// For typed kinds whose details follow some padding. The attributes come first because they belong
// directly behind the kind name. PrintPad gets the caller's writable prefix buffer, which the dump
// rebuilds after each printer.
void Padded(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    PrintPad(p);
}

// Tests for non-zero rather than for 1, so a one-bit field that arrives sign-extended as -1 still
// reads as TRUE.
const char* Truth(int32_t bit) { return bit ? "( TRUE )" : "( FALSE )"; }

// Shared by the set and test printers, so both show a field under the same name. The row count
// passed to NameOf is written by hand and has to grow with the table.
const char* PswField(int32_t v)
{
    static const ValueName names[] = {{0, "PRELOAD_ENABLE"}, {1, "SLIDE_WINDOW_ENABLE"}};
    return NameOf(names, 2, v);
}

// The window status counterpart of PswField, with its own numbering: 1 is USE_SLIDE_WINDOW here,
// but SLIDE_WINDOW_ENABLE there.
const char* WswField(int32_t v)
{
    static const ValueName names[] = {{0, "NUM_OF_GLOBAL_REG"}, {1, "USE_SLIDE_WINDOW"}, {2, "WINDOW_START_POINTER"}};
    return NameOf(names, 3, v);
}

// Lets a printer leave out its flags part altogether when no flag is set; an empty array counts as
// nothing set.
bool AnySet(const FlagName* f, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (f[i].set)
            return true;
    return false;
}

void PrintUnitAddCm(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_UnitAddCmDefinesC_B, "UnitAddCmDefinesC_B"), FLAG(FLD_UnitAddCmUsesC_B, "UnitAddCmUsesC_B"),
                          FLAG(FLD_UnitAddCmTrapsCondition, "UnitAddCmTrapsCondition")};
    // The 3 has to match the rows of f, since the array reaches FlagList as a bare pointer without
    // its length.
    std::printf(" (UnitAddCmCondition=%s, Flags=%s)\n", IntConditionName(Field(n, FLD_UnitAddCmCondition)), FlagList(f, 3));
}

void PrintUnitXor(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_UnitXorDefinesC_B, "UnitXorDefinesC_B"), FLAG(FLD_UnitXorUsesC_B, "UnitXorUsesC_B")};
    std::printf(" (UnitXorCondition=%s, Flags=%s)\n", IntConditionName(Field(n, FLD_UnitXorCondition)), FlagList(f, 2));
}

// Prints no type attributes, only padding and the name of the combined instruction; a CombineType
// of 7, for example, prints UPDATE.
void PrintCombine(const ILNode* n, char* p)
{
    PrintPad(p);
    static const ValueName names[] = {{0, "FMPYADD"}, {1, "FMPYSUB"}, {2, "LDSTMA"}, {3, "LDSTMB"},
                                      {4, "LDSTWM"},  {5, "LDSTM"},   {6, "COMCLR"}, {7, "UPDATE"},
                                      {8, "DECREMENT"}, {9, "SET_CONDITION"}};
    std::printf("( CombineType=%s )\n", NameOf(names, 10, Field(n, FLD_CombineType)));
}

// The register number is not in the node itself but in the reference point it links to, so a node
// without one can show only NULL.
void PrintOptReg(const ILNode* n, char* p)
{
    Padded(n, p);
    const RefPoint* r = Link<RefPoint>(n, FLD_ExtRefPoint);
    if (!r) {
        std::printf(" (ExtRefPoint : NULL)");
    } else {
        std::printf(" (ExtRefPoint : [0x%08x])", Identity(r));
        // The register number is the low ten bits of SymbolWord, sign-extended: the left shift
        // drops the higher bits and the right shift copies bit 9 down. A field of 0x005 gives 5
        // and 0x3FF gives -1. The same word holds a symbol pointer for PrintOptId and a
        // temporary's number for PrintOptTemp, so it has to be read according to the node's kind.
        std::printf(" (RegNo=%-s)\n", RegisterName((int32_t)((uint32_t)r->SymbolWord << 22) >> 22));
    }
    // The NULL branch leaves its line open and relies on the line end printed here.
    PrintPad(p);
    std::printf("\n");
}

void PrintPreload(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_PreLoadUsesSR, "PreLoadUsesSR")};
    std::printf(" (PreLoadByteSize=%u, Completer_type=%s, Flags=%s)\n", UField(n, FLD_PreLoadByteSize),
                CompleterName(Field(n, FLD_PreLoadCompleter)), FlagList(f, 1));
}

void PrintPoststore(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_PostStoreUsesSR, "PostStoreUsesSR")};
    std::printf(" (PostStoreByteSize=%u, Completer_type=%s, Flags=%s)\n", UField(n, FLD_PostStoreByteSize),
                CompleterName(Field(n, FLD_PostStoreCompleter)), FlagList(f, 1));
}

void PrintSetPsw(const ILNode* n, char* p)
{
    PrintPad(p);
    std::printf(" (SetFieldOfPSW_type=%s, SetPSW_Value=%s)\n", PswField(Field(n, FLD_SetFieldOfPSW_type)),
                Truth(Field(n, FLD_SetPSW_Value)));
}

void PrintTestPsw(const ILNode* n, char* p)
{
    PrintPad(p);
    std::printf(" (TestFieldOfPSW_type=%s)\n", PswField(Field(n, FLD_TestFieldOfPSW_type)));
}

void PrintSetWsw(const ILNode* n, char* p)
{
    PrintPad(p);
    const FlagName f[] = {FLAG(FLD_InitWindowStartPointer, "InitWindowStartPointer")};
    std::printf(" (SetFieldOfWSW_type=%s, Flags=%s, SetWSW_Value=%c)\n", WswField(Field(n, FLD_SetFieldOfWSW_type)),
                FlagList(f, 1), (char)UField(n, FLD_SetWSW_Value));
}

void PrintTestWsw(const ILNode* n, char* p)
{
    PrintPad(p);
    std::printf(" (TestFieldOfWSW_type=%s)\n", WswField(Field(n, FLD_TestFieldOfWSW_type)));
}

// Needs neither attributes nor padding, so the prefix parameter stays unnamed and exists only to
// fit the printer signature of the table.
void PrintMoveWsw(const ILNode* n, char*) { std::printf(" (MoveToWSW=%s)\n", Truth(Field(n, FLD_MoveToWSW))); }

void PrintMultiple(const ILNode* n, char*)
{
    const FlagName f[] = {FLAG(FLD_IsForString, "IsForString")};
    std::printf(" (Flags=%s)\n", FlagList(f, 1));
}

// Adds the Flags part only for a left-justified field, whereas PrintBitfieldPut prints Flags every
// time. Position and length are read unsigned in both.
void PrintBitfieldGet(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    const FlagName f[] = {FLAG(FLD_BitfieldIsLeftJustified, "BitfieldIsLeftJustified")};
    if (AnySet(f, 1))
        std::printf(" (BitfieldGetBitPosition=%u, BitfieldGetBitLength=%u, Flags=%s)\n",
                    UField(n, FLD_BitfieldGetBitPosition), UField(n, FLD_BitfieldGetBitLength), FlagList(f, 1));
    else
        std::printf(" (BitfieldGetBitPosition=%u, BitfieldGetBitLength=%u)\n", UField(n, FLD_BitfieldGetBitPosition),
                    UField(n, FLD_BitfieldGetBitLength));
}

void PrintBitfieldPut(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_UsesLeftJustifiedPart, "UsesLeftJustifiedPart")};
    std::printf(" (BitfieldPutBitPosition=%u, BitfieldPutBitLength=%u, Flags=%s)\n", UField(n, FLD_BitfieldPutBitPosition),
                UField(n, FLD_BitfieldPutBitLength), FlagList(f, 1));
}

// Ends the node's line exactly once on either path, so its callers must not print a line end of
// their own.
void FlagsOrEnd(const FlagName* f, size_t count)
{
    if (AnySet(f, count))
        std::printf(" (Flags=%s)\n", FlagList(f, count));
    else
        std::printf("\n");
}

// The attributes leave the line open; FlagsOrEnd then adds the flags that are set, or just closes
// the line for a plain multiply.
void PrintIntMpy(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    const FlagName f[] = {FLAG(FLD_IntMpyDefinesSO, "IntMpyDefinesSO"), FLAG(FLD_ResultIsHigherPart, "ResultIsHigherPart")};
    FlagsOrEnd(f, 2);
}

void PrintIntDiv(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    const FlagName f[] = {FLAG(FLD_IntDivDefinesSO, "IntDivDefinesSO")};
    FlagsOrEnd(f, 1);
}

void PrintRightShift(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    const FlagName f[] = {FLAG(FLD_RightShiftIsLogical, "RightShiftIsLogical"),
                          FLAG(FLD_RightShiftDefinesC_B, "RightShiftDefinesC_B")};
    FlagsOrEnd(f, 2);
}

void PrintSignExtend(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    std::printf(" (SourceByteSize=%d)\n", Field(n, FLD_SourceByteSize));
}

void PrintFloatAbs(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_FloatAbsNegatesResult, "FloatAbsNegatesResult")};
    std::printf(" (Flags=%s)\n", FlagList(f, 1));
}

void PrintFloatReciprocal(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_FloatReciprocalIsSquareRooted, "FloatReciprocalIsSquareRooted")};
    std::printf(" (Flags=%s)\n", FlagList(f, 1));
}

void PrintFloatMpyAddsub(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_FloatMpyAddsubIsSub, "FloatMpyAddsubIsSub"),
                          FLAG(FLD_FloatMpyAddsubNegatesResult, "FloatMpyAddsubNegatesResult")};
    std::printf(" (Flags=%s)\n", FlagList(f, 2));
}

#undef FLAG

// Each row is keyed by the numeric kind, which the dispatcher uses directly as an array index, so
// it must lie below IL_KIND_COUNT. Row order does not matter as long as no kind appears twice;
// with a duplicate, the later row would win.
const NamedPrinter kPrinters[] = {
    {IL_UNIT_ADD_CM, PrintUnitAddCm},
    {IL_UNIT_XOR, PrintUnitXor},
    {IL_COMBINE, PrintCombine},
    {IL_OPT_REG, PrintOptReg},
    {IL_PRELOAD, PrintPreload},
    {IL_POSTSTORE, PrintPoststore},
    {IL_SET_PSW, PrintSetPsw},
    {IL_TEST_PSW, PrintTestPsw},
    {IL_SET_WSW, PrintSetWsw},
    {IL_TEST_WSW, PrintTestWsw},
    {IL_MOVE_WSW, PrintMoveWsw},
    {IL_MULTIPLE, PrintMultiple},
    {IL_BITFIELD_GET, PrintBitfieldGet},
    {IL_BITFIELD_PUT, PrintBitfieldPut},
    {IL_INT_MPY, PrintIntMpy},
    {IL_INT_DIV, PrintIntDiv},
    {IL_RIGHT_SHIFT, PrintRightShift},
    {IL_SIGN_EXTEND, PrintSignExtend},
    {IL_FLOAT_ABS, PrintFloatAbs},
    {IL_FLOAT_RECIPROCAL, PrintFloatReciprocal},
    {IL_FLOAT_MPY_ADDSUB, PrintFloatMpyAddsub},
};

} // namespace

// Hands out the static table itself, so the caller frees nothing and may keep the pointer. The
// count is derived from the array and follows added rows; count must not be null, because it is
// written without a test.
const NamedPrinter* LilOperationPrinters2(size_t* count)
{
    *count = sizeof kPrinters / sizeof kPrinters[0];
    return kPrinters;
}

} // namespace mdump
