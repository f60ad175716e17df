/*
 * Node-dump printers of the LIL operation kinds, first group: the logical,
 * arithmetic and compare operations with their conditions and flags, the
 * memory accesses with their sizes and completers, calls, registers,
 * immediates and the DSP operation.  The integer-condition and completer
 * tables here serve the second group as well.
 */
#include <cstdio>

#include "Dict/dict_mgr.h"
#include "MDUMP/mdump.h"
#include "MDUMP/mdump_kinds.h"
#include "platform/mbcs.h"

namespace mdump {

// Prints the details of the LIL operation kinds: conditions, flags, byte sizes, completers,
// registers, immediates and DSP codes. Most printers first print the type attributes; the bit,
// shift, float, prefetch and base-address group then adds the padded prefix through Padded, while
// integer, memory and call operations carry on directly. Flag lists come either from the shared
// FlagList or from the local ClosingList, which has a single static buffer and so must be used up
// before its next call. LilOperationPrinters hands out the table that ties kinds to these
// functions.
const char* IntConditionName(int32_t code)
{
    // The code is the index, so the order of the names is fixed: 0 is INT_NEVER, 9 is INT_NE, 29
    // is INT_NHC. The bound 30 below must change together with the table.
    static const char* const names[] = {
        "INT_NEVER", "INT_EQ",  "INT_LT",  "INT_LE",  "INT_ULT", "INT_ULE", "INT_SV",  "INT_OD",  "INT_ALWAYS", "INT_NE",
        "INT_GE",    "INT_GT",  "INT_UGE", "INT_UGT", "INT_NSV", "INT_EV",  "INT_NUV", "INT_ZNV", "INT_UV",     "INT_VNZ",
        "INT_SBZ",   "INT_SHZ", "INT_SDC", "INT_SBC", "INT_SHC", "INT_NBZ", "INT_NHZ", "INT_NDC", "INT_NBC",    "INT_NHC",
    };
    return code >= 0 && code < 30 ? names[code] : "error";
}

const char* CompleterName(int32_t code)
{
    // Codes outside 0 to 3 fall through to "error" in NameOf.
    static const ValueName names[] = {
        {0, "NO_COMPLETER"}, {1, "SHIFT_COMPLETER"}, {2, "BIGINNING_COMPLETER"}, {3, "ENDING_COMPLETER"}};
    return NameOf(names, 4, code);
}

namespace {

/* The padded layout: type attributes, then the child prefix and its blanks. */
void Padded(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    // Comes after the attributes because it prints where the output stands. It also lengthens p in
    // place, so p has to be a writable buffer of kPrefixBytes.
    PrintPad(p);
}

/* Flag lists whose every text closes the parenthesis itself. */
const char* ClosingList(const FlagName* flags, size_t count, bool* any)
{
    // One buffer, overwritten by each call: the result holds only until the next ClosingList call.
    // It is apart from the buffers of FlagList, so the two may be mixed.
    static char text[128];
    int used = std::snprintf(text, sizeof text, "( ");
    *any = false;
    for (size_t i = 0; i < count; ++i)
        if (flags[i].set && used > 0 && (size_t)used < sizeof text) {
            // The closing parenthesis travels with the name, so a single set flag gives "(
            // LoadUsesSR )" and needs no further text.
            used += std::snprintf(text + used, sizeof text - (size_t)used, "%s )", flags[i].name);
            *any = true;
        }
    // With no flag set, used still stands just behind the opening "( ", and the text becomes "(
    // none )".
    if (!*any)
        std::snprintf(text + used, sizeof text - (size_t)used, "none )");
    return text;
}

// Lets a printer leave the Flags item out altogether, where FlagList would print "( none )".
bool AnySet(const FlagName* flags, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (flags[i].set)
            return true;
    return false;
}

// Expects the node to be called n where it is used. The read goes through Field, so naming a flag
// that the kind does not own ends in the internal error.
#define FLAG(id, text) FlagName{Field(n, id) != 0, text}

void PrintAnd(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_AndInvertsResult, "AndInvertsResult"), FLAG(FLD_AndInverts2ndOperand, "AndInverts2ndOperand")};
    // Condition 9 with only AndInvertsResult set prints "( AndCondition=INT_NE ,Flags=(
    // AndInvertsResult ) )".
    std::printf("( AndCondition=%s ,Flags=%s )\n", IntConditionName(Field(n, FLD_AndCondition)), FlagList(f, 2));
}

void PrintOr(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_OrInvertsResult, "OrInvertsResult"), FLAG(FLD_OrInverts2ndOperand, "OrInverts2ndOperand")};
    std::printf("( OrCondition=%s ,Flags=%s )\n", IntConditionName(Field(n, FLD_OrCondition)), FlagList(f, 2));
}

void PrintAndCm(const ILNode* n, char* p)
{
    Padded(n, p);
    std::printf("( AndCmCondition=%s )\n", IntConditionName(Field(n, FLD_AndCmCondition)));
}

void PrintBitTest(const ILNode* n, char* p)
{
    Padded(n, p);
    std::printf("( BitTestCondition=%s )\n", IntConditionName(Field(n, FLD_BitTestCondition)));
}

void PrintDeposit(const ILNode* n, char* p)
{
    Padded(n, p);
    // The bit length is read with UField to match %u; the condition stays signed so that the lower
    // bound check in IntConditionName works.
    std::printf("(DepositCondition=%s ,DepositBitLength=%u)\n", IntConditionName(Field(n, FLD_DepositCondition)),
                UField(n, FLD_DepositBitLength));
}

void PrintDivStep(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_DivStepDefinesC_B, "DivStepDefinesC_B"), FLAG(FLD_DivStepUsesC_B, "DivStepUsesC_B")};
    // The Flags item is always present here and reads "( none )" when neither carry flag is set.
    std::printf(" (DivStepCondition=%s, Flags=%s)\n", IntConditionName(Field(n, FLD_DivStepCondition)), FlagList(f, 2));
}

void PrintExclusiveOr(const ILNode* n, char* p)
{
    Padded(n, p);
    std::printf("( ExclusiveOrCondition=%s )\n", IntConditionName(Field(n, FLD_ExclusiveOrCondition)));
}

void PrintExtract(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_ExtractIsSigned, "ExtractIsSigned")};
    // Needed only to satisfy ClosingList; the list is printed whether or not the flag is set.
    bool any = false;
    std::printf("( ExtractCondition=%s ,ExtractBitLength=%u, Flags=%s\n", IntConditionName(Field(n, FLD_ExtractCondition)),
                UField(n, FLD_ExtractBitLength), ClosingList(f, 1, &any));
}

void PrintFloatComp(const ILNode* n, char* p)
{
    Padded(n, p);
    // Has its own condition codes, unrelated to the integer table: 1 is FLOAT_LT here, while 1 is
    // INT_EQ in IntConditionName.
    static const ValueName conds[] = {{0, "FLOAT_EQ"}, {1, "FLOAT_LT"}, {2, "FLOAT_LE"},
                                      {3, "FLOAT_GT"}, {4, "FLOAT_GE"}, {5, "FLOAT_NE"}};
    const FlagName f[] = {FLAG(FLD_IsOrdered, "IsOrdered")};
    std::printf("( FloatConditon=%s ,Flags=%s )\n", NameOf(conds, 6, Field(n, FLD_FloatCondition)), FlagList(f, 1));
}

void PrintFloatConvert(const ILNode* n, char* p)
{
    Padded(n, p);
    // Pairs are needed because the codes are not contiguous: 7 is F_X_T, and 3 to 6 print as
    // "error".
    static const ValueName formats[] = {{0, "F_F"}, {1, "X_F"}, {2, "F_X"}, {7, "F_X_T"}};
    std::printf("( ConvertFormat=%s )\n", NameOf(formats, 4, Field(n, FLD_ConvertFormat)));
}

void PrintPrefetch(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_PrefetchUsesSR, "PrefetchUsesSR"), FLAG(FLD_PrefetchIsForStore, "PrefetchIsForStore")};
    bool any = false;
    // Size and completer are printed in every case, and so is the flag list, unlike in PrintLoad,
    // which drops an empty one.
    std::printf(" (PrefetchBySize=%u, PrefetchCompleter=%s, Flags=%s)\n", UField(n, FLD_PrefetchBySize),
                CompleterName(Field(n, FLD_PrefetchCompleter)), ClosingList(f, 2, &any));
}

void PrintShiftAdd(const ILNode* n, char* p)
{
    Padded(n, p);
    const FlagName f[] = {FLAG(FLD_ShiftAddDefinesC_B, "ShiftAddDefinesC_B"), FLAG(FLD_ShiftAddUsesC_B, "ShiftAddUsesC_B"),
                          FLAG(FLD_ShiftAddTrapsOverflow, "ShiftAddTrapsOverflow")};
    // ShiftAmount is the raw unsigned field, printed without any scaling.
    std::printf(" (ShiftAddCondition=%s, Flags=%s, ShiftAmount=%u)\n", IntConditionName(Field(n, FLD_ShiftAddCondition)),
                FlagList(f, 3), UField(n, FLD_ShiftAmount));
}

void PrintShiftDouble(const ILNode* n, char* p)
{
    Padded(n, p);
    std::printf(" (ShiftDoubleCondition=%s)\n", IntConditionName(Field(n, FLD_ShiftDoubleCondition)));
}

void PrintBaseAddress(const ILNode* n, char* p)
{
    Padded(n, p);
    // Leaves the parenthesis open; one of the two symbol branches below closes it and ends the
    // line.
    std::printf("( BaseAddressRequiredRegNo =%s ", RegisterName(Field(n, FLD_BaseAddressRequiredRegNo)));
    const DictSymbol* s = Link<DictSymbol>(n, FLD_BaseAddressSymbolLink);
    if (!s)
        std::printf(", BaseAddressSymbolLink : NULL)\n");
    else
        std::printf(", BaseAddressSymbolLink : [0x%08x]) [Name : %-s]\n", Identity(s), MDUMP_SymbolName(s));
}

// From here to PrintMachineCall the padded continuation is not used, so p is passed on for the
// attributes and the details follow directly.
void PrintIntComp(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    const FlagName f[] = {FLAG(FLD_IntCompIsLogical, "IntCompIsLogical")};
    std::printf("( IntCompCondition=%s ,Flags=%s)\n", IntConditionName(Field(n, FLD_IntCompCondition)), FlagList(f, 1));
}

void PrintIntCopy(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    std::printf("( IntCopyCondition=%s )\n", IntConditionName(Field(n, FLD_IntCopyCondition)));
}

void PrintIntAdd(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    const FlagName f[] = {FLAG(FLD_IntAddDefinesC_B, "IntAddDefinesC_B"), FLAG(FLD_IntAddUsesC_B, "IntAddUsesC_B"),
                          FLAG(FLD_IntAddTrapsCondition, "IntAddTrapsCondition"),
                          FLAG(FLD_IntAddTrapsOverflow, "IntAddTrapsOverflow"), FLAG(FLD_IntAddDefinesSO, "IntAddDefinesSO")};
    // Looked up once for both layouts, which differ only in whether the Flags item appears.
    const char* cond = IntConditionName(Field(n, FLD_IntAddCondition));
    if (AnySet(f, 5))
        std::printf("(IntAddCondition=%s, Flags=%s)\n", cond, FlagList(f, 5));
    else
        std::printf("(IntAddCondition=%s)\n", cond);
}

void PrintIntSub(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    const FlagName f[] = {FLAG(FLD_IntSubDefinesC_B, "IntSubDefinesC_B"), FLAG(FLD_IntSubUsesC_B, "IntSubUsesC_B"),
                          FLAG(FLD_IntSubTrapsCondition, "IntSubTrapsCondition"),
                          FLAG(FLD_IntSubTrapsOverflow, "IntSubTrapsOverflow"), FLAG(FLD_IntSubDefinesSO, "IntSubDefinesSO")};
    // Same scheme as the addition, with the subtraction's own fields; the text here starts with a
    // blank, which the addition's does not.
    const char* cond = IntConditionName(Field(n, FLD_IntSubCondition));
    if (AnySet(f, 5))
        std::printf(" (IntSubCondition=%s, Flags=%s)\n", cond, FlagList(f, 5));
    else
        std::printf(" (IntSubCondition=%s)\n", cond);
}

void PrintLoad(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    const FlagName f[] = {FLAG(FLD_LoadUsesSR, "LoadUsesSR"), FLAG(FLD_IsSignExtended, "IsSignExtended")};
    bool any = false;
    // The list is built before the branch because any decides the layout. Nothing on the way to
    // the printf calls ClosingList again, so the text is still intact there.
    const char* list = ClosingList(f, 2, &any);
    if (any)
        std::printf(" (LoadByteSize=%u, LoadCompleter=%s, Flags=%s)\n", UField(n, FLD_LoadByteSize),
                    CompleterName(Field(n, FLD_LoadCompleter)), list);
    else
        std::printf(" (LoadByteSize=%u, LoadCompleter=%s)\n", UField(n, FLD_LoadByteSize),
                    CompleterName(Field(n, FLD_LoadCompleter)));
}

void PrintStore(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    static const ValueName hints[] = {{0, "NO_HINT"}, {1, "BC_HINT"}};
    const FlagName f[] = {FLAG(FLD_StoreUsesSR, "StoreUsesSR")};
    // The cache hint is printed in both layouts, after the flags when there are any; a code other
    // than 0 or 1 shows as "error".
    const char* hint = NameOf(hints, 2, Field(n, FLD_CacheHint));
    if (AnySet(f, 1))
        std::printf(" (StoreByteSize=%u, StoreCompleter=%s, Flags=%s, CacheHint=%s)\n", UField(n, FLD_StoreByteSize),
                    CompleterName(Field(n, FLD_StoreCompleter)), FlagList(f, 1), hint);
    else
        std::printf(" (StoreByteSize=%u, StoreCompleter=%s, CacheHint=%s)\n", UField(n, FLD_StoreByteSize),
                    CompleterName(Field(n, FLD_StoreCompleter)), hint);
}

void PrintMachineCall(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    static const ValueName kinds[] = {{0, "FUNC_MILLI_CODE"}, {1, "FUNC_OTHERS"}};
    static const char* const millicode_names[] = {""};
    const FlagName f[] = {FLAG(FLD_IsNoSideEffect, "IsNoSideEffect")};
    bool any = false;
    const char* list = ClosingList(f, 1, &any);
    const int32_t kind = Field(n, FLD_KindOfFunc);
    const char* kind_name = NameOf(kinds, 2, kind);
    // Only kind 0 has a millicode number to show. All other kinds, including unknown ones named
    // "error", finish here without reading that field.
    if (kind != 0) {
        if (any)
            std::printf(" (KindOfFunc=%s, Flags=%s)\n", kind_name, list);
        else
            std::printf(" (KindOfFunc=%s)\n", kind_name);
        return;
    }
    const int32_t number = Field(n, FLD_MilliCodeNumber);
    // The lower bound guards the array index, and the cast keeps the comparison signed; against a
    // plain size_t the number would be converted to unsigned. Numbers outside the table print as
    // ERROR.
    if (number >= 0 && number < (int32_t)(sizeof millicode_names / sizeof millicode_names[0])) {
        if (any)
            std::printf(" (KindOfFunc=%s, MilliCodeName=%s, Flags=%s)\n", kind_name, millicode_names[number], list);
        else
            std::printf(" (KindOfFunc=%s, MilliCodeName=%s)\n", kind_name, millicode_names[number]);
    } else if (any) {
        std::printf(" (KindOfFunc=%s, MilliCodeName=ERROR, Flags=%s)\n", kind_name, list);
    } else {
        std::printf(" (KindOfFunc=%s, MilliCodeName=ERROR)\n", kind_name);
    }
}

void PrintReg(const ILNode* n, char*)
{
    const int32_t reg = Field(n, FLD_RegNo);
    // The same DR0 to DR14 range that IsPair tests in the operand printers; the two must be kept
    // in step. Register 61 with part 1 prints as "(RegNo=DR2, RegPart=REG_RIGHT)", while register
    // 1 prints only "RegNo=R0".
    if (reg >= 60 && reg <= 67)
        std::printf(" (RegNo=%-s, RegPart=%-s)\n", RegisterName(reg), RegisterPartName(Field(n, FLD_RegPart)));
    else
        std::printf(" (RegNo=%-s)\n", RegisterName(reg));
}

void PrintImmediate(const ILNode* n, char*)
{
    // Indexed by the kind code, so positions matter: the tests further down rely on 7 being
    // EXTERN_AREA, 8 LABEL_NO and 9 FUNCTION_NAME. The limits 23, 10 and 3 in the printf are the
    // lengths of these three tables.
    static const char* const kinds[] = {
        "IMMEDIATE_VALUE",   "DATA_AREA",        "SHORT_DATA_AREA",        "BSS_AREA",
        "SHORT_BSS_AREA",    "LITERAL_AREA",     "LITERAL_DATA_AREA",      "EXTERN_AREA",
        "LABEL_NO",          "FUNCTION_NAME",    "INT_LITERAL_AREA",       "STRING_LITERAL_AREA",
        "AGGREGATE_LITERAL_AREA", "AGGREGATE_LABEL", "FLOAT_LABEL",        "INT_LABEL",
        "LITERAL_LABEL",     "LABEL_RELATIVE",   "AGGREGATE_LABEL_RELATIVE", "FLOAT_LABEL_RELATIVE",
        "INT_LABEL_RELATIVE", "LITERAL_LABEL_RELATIVE", "TOC_SYMBOL_OFFSET",
    };
    static const char* const selectors[] = {"FULL_PART",   "LEFT_PART",    "RIGHT_PART",    "ROUND_LEFT",
                                            "ROUND_RIGHT", "DLT_REL",      "DLT_REL_LEFT",  "DLT_REL_RIGHT",
                                            "PLABEL_LEFT", "PLABEL_RIGHT"};
    static const char* const revises[] = {"NOT_REVISE", "REVISE_MINUS", "REVISE_PLUS"};
    const int32_t kind = Field(n, FLD_KindOfImmediate);
    const int32_t selector = Field(n, FLD_FieldSelector);
    const int32_t revise = Field(n, FLD_NeedRevise);
    const FlagName f[] = {FLAG(FLD_ImmediateIsShifted, "ImmediateIsShifted")};
    bool any = false;
    // Prints the part common to all kinds and leaves the parenthesis open. Each branch that
    // follows must close it and end the line.
    std::printf("( KindOfImmediate=%s ,FieldSelector=%s, NeedRevise=%s, ImmediateValue=%d ,BaseLabelNo=%d, Flags=%s",
                kind >= 0 && kind < 23 ? kinds[kind] : "error", selector >= 0 && selector < 10 ? selectors[selector] : "error",
                revise >= 0 && revise < 3 ? revises[revise] : "error", Field(n, FLD_ImmediateValueLow),
                Field(n, FLD_BaseLabelNo), ClosingList(f, 1, &any));
    // Only external areas and function names refer to a symbol, and only LABEL_NO carries a label
    // number; the remaining kinds have nothing more to add.
    if (kind == 7 || kind == 9) {
        const DictSymbol* s = Link<DictSymbol>(n, FLD_ImmediateSymbolLink);
        if (!s)
            std::printf(", ImmediateSymbolLink : NULL)\n");
        else
            std::printf(", ImmediateSymbolLink : [0x%08x] [Name : %-s])\n", Identity(s), MDUMP_SymbolName(s));
    } else if (kind == 8) {
        std::printf(", ImmediateLabelNo=%d )\n", Field(n, FLD_ImmediateLabelNo));
    } else {
        std::printf(")\n");
    }
}

void PrintDsp(const ILNode* n, char*)
{
    // The header bits are read directly below, without the ownership check that Field makes, so
    // this test makes sure first that the kind carries type bits at all.
    if (!IL_KindTable[IL_Kind(n)].typed)
        FieldError(__LINE__);
    const uint32_t h = IL_Header(n);
    // Bit 25 is tested first, so a node with both bits set shows only "Saturate"; with neither set
    // nothing is printed.
    if ((h >> 25) & 1)
        std::printf(" [%s]", "Saturate");
    else if ((h >> 26) & 1)
        std::printf(" [%s]", "Circular");
    const uint32_t size = UField(n, FLD_DspByteSize);
    // Moving bit 14 up to the sign position and shifting back by 27 leaves the five bits as a
    // signed number. A header with 0x2000 in that field gives 8, and 0x7C00 gives -1.
    const int32_t type_code = (int32_t)(h << 17) >> 27; /* signed bits 10-14 */
    // Size alone does not settle the name for four bytes: type code 8 makes it FIX4, any other
    // ACC4. Sizes other than 2, 4 and 8 give the error text.
    const char* size_name = size == 2   ? "FIX2"
                            : size == 4 ? (type_code == 8 ? "FIX4" : "ACC4")
                            : size == 8 ? "ACC8"
                                        : "DSP SIZE ERROR";
    std::printf(" [%s]", size_name);
    static const char* const codes[] = {"DSP_ADD", "DSP_COMP", "DSP_CONV", "DSP_DIV", "DSP_MINUS", "DSP_MUL", "DSP_SUB"};
    const uint32_t code = UField(n, FLD_DspCode);
    // Codes start at 1, hence the minus one: 1 is DSP_ADD and 7 is DSP_SUB. Zero and anything
    // above 7 take the error text.
    if (code >= 1 && code <= 7)
        std::printf(" (DspCode=%s)", codes[code - 1]);
    else
        Plat_PrintShiftJis(stdout, " (DspCode=%s)", "不正なDSPコード種別");
    // Code 2 is DSP_COMP, the only operation that has a comparison to show; CompCode 3, for
    // instance, prints as EQ.
    if (code == 2) {
        static const char* const comps[] = {"GT", "LT", "NE", "EQ", "GE", "LE"};
        const int32_t comp = Field(n, FLD_CompCode);
        if (comp >= 0 && comp < 6)
            std::printf(" (CompCode=%s)", comps[comp]);
        else
            Plat_PrintShiftJis(stdout, " (CompCode=%s)", "不正なCompCode");
    }
    // The raw size ends the line in every case, so an unexpected size can still be read beside its
    // error text.
    std::printf(" (DspByteSize=%u)\n", size);
}

#undef FLAG

// Decides which printer serves which kind. Each function reads fields of its own kind, so a row
// that pairs it with another kind can end in the internal field error.
const NamedPrinter kPrinters[] = {
    {IL_AND, PrintAnd},
    {IL_OR, PrintOr},
    {IL_AND_CM, PrintAndCm},
    {IL_BIT_TEST, PrintBitTest},
    {IL_DEPOSIT, PrintDeposit},
    {IL_DIV_STEP, PrintDivStep},
    {IL_EXCLUSIVE_OR, PrintExclusiveOr},
    {IL_EXTRACT, PrintExtract},
    {IL_FLOAT_COMP, PrintFloatComp},
    {IL_FLOAT_CONVERT, PrintFloatConvert},
    {IL_PREFETCH, PrintPrefetch},
    {IL_SHIFT_ADD, PrintShiftAdd},
    {IL_SHIFT_DOUBLE, PrintShiftDouble},
    {IL_BASE_ADDRESS, PrintBaseAddress},
    {IL_INT_COMP, PrintIntComp},
    {IL_INT_COPY, PrintIntCopy},
    {IL_INT_ADD, PrintIntAdd},
    {IL_INT_SUB, PrintIntSub},
    {IL_LOAD, PrintLoad},
    {IL_STORE, PrintStore},
    {IL_MACHINE_CALL, PrintMachineCall},
    {IL_REG, PrintReg},
    {IL_IMMEDIATE, PrintImmediate},
    {IL_DSP, PrintDsp},
};

} // namespace

// Gives the caller the static table and its row count; count is written without a test, so it must
// not be null.
const NamedPrinter* LilOperationPrinters(size_t* count)
{
    *count = sizeof kPrinters / sizeof kPrinters[0];
    return kPrinters;
}

} // namespace mdump
