/*
 * Node-dump printers of the MIL operand, list and temporary kinds: the
 * identifiers and constants with their dictionary entries, the address
 * operands with their offsets, parameters, information lists, the statement
 * and label lists with their blocks, and the temporaries.
 */
#include <cstdio>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "Dict/dict_mgr.h"
#include "MDUMP/mdump.h"
#include "MDUMP/mdump_kinds.h"

namespace mdump {
namespace {

// Writes the details of one MIL operand, list or temporary node behind the kind name that the
// dispatcher has already printed. Typed kinds start with their type attributes, then add offsets
// and flags from the node, or follow a link to a symbol, constant, block or reference point and
// print what it holds. Links are tested before they are followed, and a missing one shows as NULL,
// as -1 or as nothing extra. The printers keep no state between calls and reach the dispatcher
// through the table at the end.
void Attrs(const ILNode* n, char* prefix) { MDUMP_PrintTypeAttributes(n, prefix); }
// MDUMP_PrintHexWord wants an address, while the callers pass the result of UField, which has
// none; the by-value parameter supplies it.
void Hex(uint32_t w) { MDUMP_PrintHexWord(&w); }

// The codes agree with the type codes that MDUMP_PrintTypeAttributes switches on: 5 is floating
// point, 8 FIX and 9 ACC. Code 6 covers two sorts of literal, so only there the symbol's kind
// decides between the tags. Codes without a case, such as 4, give the error tag.
const char* ConstKindTag(const Csym* c)
{
    switch (Csym_Type(c)) {
    case 1: return "[INT]";
    case 5: return "[FLT]";
    case 6: return Csym_Kind(c) == CSYM_AGGREGATE_LITERAL ? "[AGGREGATE]" : "[STRING]";
    case 7: return "[COM]";
    case 8: return "[FIX]";
    case 9: return "[ACC]";
    default: return "[Error!!]";
    }
}

/* The section of a constant symbol: a signed 5-bit field of its flags. */
int32_t ConstSection(const Csym* c) { return (int32_t)(c->CsymFlags << 27) >> 27; }

void PrintId(const ILNode* n, char* p)
{
    Attrs(n, p);
    const DictSymbol* s = Link<DictSymbol>(n, FLD_IdSymbolLink);
    if (!s)
        std::printf(" (IdSymbolLink : NULL)\n");
    else
        MDUMP_PrintSymbolSummary(s);
}

void PrintConst(const ILNode* n, char* p)
{
    Attrs(n, p);
    const Csym* c = Link<Csym>(n, FLD_ConstLink);
    // Everything below reads through c, so a missing constant has to end the line and leave here.
    if (!c) {
        std::printf(" (ConstLink : NULL)\n");
        return;
    }
    std::printf(" [value : ");
    MDUMP_PrintConstValue(c);
    // The section can be negative: low flag bits 0x0F give 15, while 0x1F gives -1.
    std::printf("]%s[loc:%d][sec:%d]\n", ConstKindTag(c), c->Location, ConstSection(c));
}

// The line is put together from several calls because Hex prints its word directly instead of
// returning text. The bit offset is decimal and signed, the byte offset a hex word.
void PrintElement(const ILNode* n, char* p)
{
    Attrs(n, p);
    PrintPad(p);
    std::printf(" (ElementBitOffset=%d, ", Field(n, FLD_ElementBitOffset));
    std::printf("ElementByteOffset=");
    Hex(UField(n, FLD_ElementByteOffset));
    std::printf(")\n");
}

void PrintSubstr(const ILNode* n, char* p)
{
    Attrs(n, p);
    std::printf(" (SubstrBitOffset=%d, SubstrByteOffset=", Field(n, FLD_SubstrBitOffset));
    Hex(UField(n, FLD_SubstrByteOffset));
    std::printf(")\n");
}

void PrintBitIndex(const ILNode* n, char* p)
{
    Attrs(n, p);
    std::printf(" (BitIndexBitOffset=%d, BitIndexByteOffset=", Field(n, FLD_BitIndexBitOffset));
    Hex(UField(n, FLD_BitIndexByteOffset));
    std::printf(")\n");
}

void PrintIndirect(const ILNode* n, char* p)
{
    Attrs(n, p);
    // TRUE carries a trailing blank to be as wide as FALSE, which keeps the text after it in the
    // same column.
    std::printf(" (IndirectBitOffset=%d, IsAlignedDouble=%-s, ", Field(n, FLD_IndirectBitOffset),
                Field(n, FLD_IsAlignedDouble) ? "TRUE " : "FALSE");
    std::printf("indirectByteOffset=");
    Hex(UField(n, FLD_indirectByteOffset));
    std::printf(" IndirectBoundary=%d", Field(n, FLD_IndirectBoundary));
    std::printf(")\n");
}

// Shows its byte offset in signed decimal, unlike the hex offsets of the neighbouring address
// kinds, so an offset of -8 reads as -8.
void PrintByteIndex(const ILNode* n, char* p)
{
    Attrs(n, p);
    std::printf(" (ByteIndexByteOffset=");
    std::printf("%d", Field(n, FLD_ByteIndexByteOffset));
    std::printf(" ,ByteIndexBoundary=%d)\n", Field(n, FLD_ByteIndexBoundary));
    // Comes after the closing line end, so the note stands on a line of its own, without the tree
    // prefix.
    if (Field(n, FLD_ByteIndexIsCoalesced))
        std::printf("(ByteIndexIsCoalesced)\n");
}

// Kinds 1 and 2, LOOPNDEF and NOFVAL, report both the symbol and the strings, with a separate
// format for each combination of present and missing links. The other kinds report only the
// strings; a symbol linked there is not shown. Where strings exist, the closing bracket is printed
// separately, because MDUMP_PrintConstValue writes the value itself.
void PrintInfoList(const ILNode* n, char*)
{
    const FlagName flags[] = {{Field(n, FLD_IsVectorOption) != 0, "IsVectorOption"},
                              {Field(n, FLD_InfoHasDoLabel) != 0, "InfoHasDoLabel"}};
    static const ValueName kinds[] = {{0, "OTHER"},     {1, "LOOPNDEF"},  {2, "NOFVAL"},
                                      {3, "PREFETCH"},  {4, "PREDICATE"}, {5, "DEAD_SYMBOL"}};
    const char* f = FlagList(flags, 2);
    const int32_t kind = Field(n, FLD_InfoKind);
    const char* k = NameOf(kinds, 6, kind);
    const Csym* strings = Link<Csym>(n, FLD_OptionStrings);
    const DictSymbol* symbol = Link<DictSymbol>(n, FLD_OptionSymbol);
    if (kind == 1 || kind == 2) {
        if (symbol && strings) {
            std::printf(" (Flags=%s, InfoKind=%s, OptionSymbol : [0x%08x] [Name : %-s], OptionStrings : [0x%08x] "
                        "ConstValue : ",
                        f, k, Identity(symbol), MDUMP_SymbolName(symbol), Identity(strings));
            MDUMP_PrintConstValue(strings);
            std::printf(")\n");
        } else if (strings) {
            std::printf(" (Flags=%s, InfoKind=%s, OptionSymbol : NULL, OptionStrings : [0x%08x] ConstValue : ", f, k,
                        Identity(strings));
            MDUMP_PrintConstValue(strings);
            std::printf(")\n");
        } else if (symbol) {
            std::printf(" (Flags=%s, InfoKind=%s, OptionSymbol : [0x%08x] [Name : %-s] OptionStrings : NULL)\n", f, k,
                        Identity(symbol), MDUMP_SymbolName(symbol));
        } else {
            std::printf(" (Flags=%s, InfoKind=%s, OptionSymbol : NULL, OptionStrings : NULL)\n", f, k);
        }
        return;
    }
    if (strings) {
        std::printf(" (Flags=%s, InfoKind=%s, OptionStrings : [0x%08x] ConstValue : ", f, k, Identity(strings));
        MDUMP_PrintConstValue(strings);
        std::printf(")\n");
    } else {
        std::printf(" (Flags=%s, InfoKind=%s, OptionStrings : NULL)\n", f, k);
    }
}

void PrintRange(const ILNode* n, char*) { std::printf(" (RangeLabelNo=%d)\n", Field(n, FLD_RangeLabelNo)); }

void PrintParamList(const ILNode* n, char*)
{
    static const ValueName kinds[] = {
        {0, "PARAM_LIST"}, {1, "INPLIED_DO"}, {2, "INCREMENT_LIST"}, {3, "NAME_LIST"}, {4, "NAME_ELM"}};
    std::printf(" (Kind=%s)\n", NameOf(kinds, 5, Field(n, FLD_ParamListKind)));
}

// Attributes, flags and argument type share the line with the structure symbol, whose two branches
// both end it. An ArgType of 1, for example, prints COMPLEX.
void PrintParam(const ILNode* n, char* p)
{
    Attrs(n, p);
    PrintPad(p);
    const FlagName flags[] = {{Field(n, FLD_ParamIsPassedByRef) != 0, "ParamIsPassedByRef"},
                              {Field(n, FLD_ParamIsUsed) != 0, "ParamIsUsed"},
                              {Field(n, FLD_ParamIsDefd) != 0, "ParamIsDefd"},
                              {Field(n, FLD_NoExtentedPrecisionForIO) != 0, "NoExtentedPrecisionForIO"}};
    static const ValueName types[] = {{0, "OTHER"}, {1, "COMPLEX"}, {2, "LOGICAL"}, {3, "NCHARACTER"}};
    std::printf(" (Flags=%s, ArgType=%s) ", FlagList(flags, 4), NameOf(types, 4, Field(n, FLD_ArgType)));
    const DictSymbol* s = Link<DictSymbol>(n, FLD_StructSymbolLink);
    if (!s)
        std::printf(" (StructSymbolLink : NULL)\n");
    else
        std::printf(" (StructSymbolLink : [0x%08x]) [Name : %-s]\n", Identity(s), MDUMP_SymbolName(s));
}

void PrintLabelDefList(const ILNode* n, char*)
{
    const BBlock* b = Link<BBlock>(n, FLD_LabelDefListBBlink);
    // A node without a block shows -1, since the number can only be read through the link.
    std::printf("   (LabelDefListBBlink : [0x%08x] : %d)\n", Identity(b), b ? b->Number : -1);
}

void PrintStmtList(const ILNode* n, char*)
{
    const BBlock* b = Link<BBlock>(n, FLD_StmtListBBLink);
    std::printf(" (StmtListBBLink ");
    std::printf(": %d)\n", b ? b->Number : -1);
}

// Has no details to show, but the dispatcher left the line open after the kind name, so it still
// has to be ended.
void PrintStmtHead(const ILNode*, char*) { std::printf("\n"); }

void PrintSwitch(const ILNode* n, char*)
{
    const FlagName flags[] = {{Field(n, FLD_RequiresRangeCheck) != 0, "RequiresRangeCheck"}};
    std::printf(" (Flags=%s)\n", FlagList(flags, 1));
}

void PrintScaleIndex(const ILNode* n, char* p)
{
    Attrs(n, p);
    PrintPad(p);
    std::printf(" (ScaleIndexByteOffset=");
    Hex(UField(n, FLD_ScaleIndexByteOffset));
    std::printf(", ShiftSize=%u)\n", UField(n, FLD_ShiftSize));
}

// Shows the same symbol details as PrintId, but reaches the symbol through the reference point.
// Without a reference point only the attributes remain and the line is ended at once.
void PrintOptId(const ILNode* n, char* p)
{
    Attrs(n, p);
    const RefPoint* r = Link<RefPoint>(n, FLD_ExtRefPoint);
    if (!r) {
        std::printf("\n");
        return;
    }
    // For this kind SymbolWord holds the address of a dictionary symbol, not a number, and it may
    // be zero; hence the second null test.
    const auto* s = reinterpret_cast<const DictSymbol*>(r->SymbolWord);
    if (!s)
        std::printf(" (IdSymbolLink : NULL)\n");
    else
        MDUMP_PrintSymbolSummary(s);
}

void PrintTemp(const ILNode* n, char* p)
{
    Attrs(n, p);
    std::printf(" (TempNo=%d)", Field(n, FLD_TempNo));
    if (Field(n, FLD_TempIsForCallNest))
        std::printf("(TempIsForCallNest)");
    std::printf("\n");
}

// Takes the temporary's number from the reference point, where PrintTemp reads it from the node.
// Without a reference point the number is left out and only the attributes and the line end are
// printed.
void PrintOptTemp(const ILNode* n, char* p)
{
    Attrs(n, p);
    if (const RefPoint* r = Link<RefPoint>(n, FLD_ExtRefPoint)) {
        std::printf(" (TempNo : %u )", (uint32_t)r->SymbolWord);
        // Only the value 1 in the low 32 bits counts as the mark; other non-zero values print
        // nothing.
        if ((uint32_t)r->LilSymbol == 1)
            std::printf(" (IsUsedInVP)\n");
    }
    std::printf("\n");
    if (Field(n, FLD_OptTempIsForCallNest))
        std::printf("(OptTempIsForCallNest \n");
}

void PrintBitNot(const ILNode* n, char* p)
{
    Attrs(n, p);
    const FlagName flags[] = {{Field(n, FLD_IsLogical) != 0, "IsLogical"}};
    std::printf(" (Flags=%s)\n", FlagList(flags, 1));
}

// This group is the first the dispatcher copies, so a kind that also appeared in a later group
// would get the later printer.
const NamedPrinter kPrinters[] = {
    {IL_ID, PrintId},
    {IL_CONST, PrintConst},
    {IL_ELEMENT, PrintElement},
    {IL_SUBSTR, PrintSubstr},
    {IL_BIT_INDEX, PrintBitIndex},
    {IL_INDIRECT, PrintIndirect},
    {IL_BYTE_INDEX, PrintByteIndex},
    {IL_INFO_LIST, PrintInfoList},
    {IL_RANGE, PrintRange},
    {IL_PARAM_LIST, PrintParamList},
    {IL_PARAM, PrintParam},
    {IL_LABEL_DEF_LIST, PrintLabelDefList},
    {IL_STMT_LIST, PrintStmtList},
    {IL_STMT_HEAD, PrintStmtHead},
    {IL_SWITCH, PrintSwitch},
    {IL_SCALE_INDEX, PrintScaleIndex},
    {IL_OPT_ID, PrintOptId},
    {IL_TEMP, PrintTemp},
    {IL_OPT_TEMP, PrintOptTemp},
    {IL_BIT_NOT, PrintBitNot},
};

} // namespace

// Writes the row count through count, which must not be null, and returns the static table, which
// stays valid for the whole run.
const NamedPrinter* MilOperandPrinters(size_t* count)
{
    *count = sizeof kPrinters / sizeof kPrinters[0];
    return kPrinters;
}

} // namespace mdump
