/*
 * Node-dump printers of the LIL structure kinds (statement lists and heads,
 * labels, branch tables, argument registers) and of the LIL leaves, whose
 * required registers print by name; a register part matters only for the
 * double-precision pairs and is shown only for them.
 */
#include <cstdio>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "Dict/dict_mgr.h"
#include "MDUMP/mdump.h"
#include "MDUMP/mdump_kinds.h"

namespace mdump {
namespace {

// Prints the details of the LIL structure nodes and of the LIL leaves: labels, branch tables,
// statement lists, identifiers, constants and temporaries. Leaves print their type attributes
// first, then a padded continuation with the required register by name and the linked record as an
// identity number. The two "Opt" leaves take register, flags and symbol from a RefPoint record
// instead of from the node's own fields. Identity numbers are given out on first sight, so the
// order in which links are printed decides the numbers in the dump.
void Hex(uint32_t w) { MDUMP_PrintHexWord(&w); }
// The range is that of DR0 to DR14 in the RegisterName table: 60 is DR0, 62 is DR4, 67 is DR14. It
// must move with that table if names are inserted before them.
bool IsPair(int32_t reg_no) { return reg_no >= 60 && reg_no <= 67; }

void PrintLabelDef(const ILNode* n, char*)
{
    const FlagName flags[] = {{Field(n, FLD_AddressIsTaken) != 0, "AddressIsTaken"}};
    std::printf(" (Flags=%s, LilDefLabelNo=%d)\n", FlagList(flags, 1), Field(n, FLD_LilDefLabelNo));
}

void PrintBranchEntryList(const ILNode* n, char*) { std::printf(" (BreakLabelNo=%d)\n", Field(n, FLD_BreakLabelNo)); }

void PrintBranchEntry(const ILNode* n, char*)
{
    std::printf(" (BranchEntryLabelNo=%d, BranchEntryValue =", Field(n, FLD_BranchEntryLabelNo));
    // The bytes come out in storage order, so on a little-endian host the value 1 prints as
    // 0x01000000. Hex writes straight to the output, which is why the line is built from three
    // calls in sequence.
    Hex(UField(n, FLD_BranchEntryValue));
    std::printf(")\n");
}

void PrintArgReg(const ILNode* n, char*)
{
    const FlagName flags[] = {{Field(n, FLD_ArgRegIsUsed) != 0, "ArgRegIsUsed"},
                              {Field(n, FLD_ArgRegIsDefd) != 0, "ArgRegIsDefd"}};
    std::printf(" (Flags=%s)\n", FlagList(flags, 2));
}

void PrintLilId(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    PrintPad(p);
    const int32_t reg = Field(n, FLD_LilIdRequiredRegNo);
    // The part is read and printed only for a pair. Both branches leave the parenthesis open for
    // the symbol text that follows.
    if (IsPair(reg))
        std::printf("(LilIdRequiredRegNo =%s ,LilIdRequiredRegPart =%s", RegisterName(reg),
                    RegisterPartName(Field(n, FLD_LilIdRequiredRegPart)));
    else
        std::printf("(LilIdRequiredRegNo =%s ", RegisterName(reg));
    const DictSymbol* s = Link<DictSymbol>(n, FLD_LilIdSymbolLink);
    if (!s)
        std::printf(", LilIdSymbolLink : NULL)\n");
    else
        std::printf(", LilIdSymbolLink : [0x%08x]) [Name : %-s]\n", Identity(s), MDUMP_SymbolName(s));
}

void PrintLilOptId(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    PrintPad(p);
    const RefPoint* r = Link<RefPoint>(n, FLD_ExtRefPoint);
    if (!r) {
        std::printf(" (ExtRefPoint : NULL)");
    } else {
        std::printf(" (ExtRefPoint : [0x%08x])", Identity(r));
        // The register number is the low 10 bits of the word, sign-extended: shifting left by 22
        // drops the upper bits and the signed shift back restores the sign. A word of 0x401 gives
        // 1, which is R0, and 0x3FF gives -1, which prints as "error". The left shift is done
        // unsigned so that it cannot overflow a signed value.
        const int32_t reg = (int32_t)((uint32_t)r->SymbolWord << 22) >> 22;
        // For this kind LilSymbol holds the address of a dictionary symbol; PrintLilOptTemp reads
        // the same field as a plain temporary number.
        const auto* s = reinterpret_cast<const DictSymbol*>(r->LilSymbol);
        if (!s)
            std::printf(" (LilIdRequiredRegNo=%-s)(LilIdSymbolLink : NULL)\n", RegisterName(reg));
        else
            std::printf(" (LilIdRequiredRegNo=%-s)(LilIdSymbolLink : [0x%08x]) [Name : %-s]\n", RegisterName(reg),
                        Identity(s), MDUMP_SymbolName(s));
    }
    // The prefix already ends in the 15 blanks, so PrintPad only prints it again. Without a
    // RefPoint this finishes the open line; otherwise it makes a line holding the prefix alone.
    PrintPad(p);
    std::printf("\n");
}

void PrintLilConst(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    PrintPad(p);
    std::printf("(LilConstRequiredRegNo =%s", RegisterName(Field(n, FLD_LilConstRequiredRegNo)));
    const Csym* c = Link<Csym>(n, FLD_LilConstLink);
    // A missing constant closes the line here, before anything tries to print its value.
    if (!c) {
        std::printf(", LilConstLink : NULL)\n");
        return;
    }
    std::printf(", LilConstLink : [0x%08x]) (ConstValue : ", Identity(c));
    MDUMP_PrintConstValue(c);
    std::printf(")\n");
}

void PrintEntryRange(const ILNode* n, char*)
{
    // The label comes first, then the upper bound before the lower one, both as storage-order
    // bytes.
    std::printf(" (EntryRangeLabelNo=%d, UpperValue=", Field(n, FLD_EntryRangeLabelNo));
    Hex(UField(n, FLD_UpperValue));
    std::printf(", LowerValue=");
    Hex(UField(n, FLD_LowerValue));
    std::printf(")\n");
}

void PrintLilLabelDefList(const ILNode* n, char*)
{
    const BBlock* b = Link<BBlock>(n, FLD_LilLabelDefListBBlink);
    // No separate text for a missing block: Identity gives 0 for null and the number falls back to
    // -1, so the line shows "[0x00000000] : -1".
    std::printf("   (LilLabelDefListBBlink : [0x%08x] : %d)\n", Identity(b), b ? b->Number : -1);
}

void PrintLilStmtList(const ILNode* n, char*)
{
    const BBlock* b = Link<BBlock>(n, FLD_LilStmtListBBLink);
    std::printf(" (LilStmtListBBLink : [0x%08x] : %d)\n", Identity(b), b ? b->Number : -1);
}

void PrintLilStmtHead(const ILNode* n, char*)
{
    const FlagName flags[] = {{Field(n, FLD_IsNullified) != 0, "IsNullified"},
                              {Field(n, FLD_IsCandidateDelaySlot) != 0, "IsCandidateDelaySlot"}};
    // Only the identity of this link is printed, so its type does not matter here.
    const void* link = Link<void>(n, FLD_LilOptLink);
    if (link)
        std::printf(" (LilStmtNo=%d, LilOptLink : [0x%08x] : Flags=%-s)\n", Field(n, FLD_LilStmtNo), Identity(link),
                    FlagList(flags, 2));
    else
        std::printf(" (LilStmtNo=%d, LilOptLink : NULL : Flags=%-s)\n", Field(n, FLD_LilStmtNo), FlagList(flags, 2));
}

void PrintLilTemp(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    PrintPad(p);
    const FlagName flags[] = {{Field(n, FLD_IsGlobalTmp) != 0, "IsGlobalTmp"},
                              {Field(n, FLD_IsLastRef) != 0, "IsLastRef"}};
    // Read once, as it decides the layout: a pair such as 60 also shows its part, while any other
    // register leaves that item out.
    const int32_t reg = Field(n, FLD_LilTempRequiredRegNo);
    if (IsPair(reg))
        std::printf(" (LilTempRequiredRegNo =%s, LilTempRequiredRegPart =%s, Flags=%s, LilTempNo=%d)\n",
                    RegisterName(reg), RegisterPartName(Field(n, FLD_LilTempRequiredRegPart)), FlagList(flags, 2),
                    Field(n, FLD_LilTempNo));
    else
        std::printf(" (LilTempRequiredRegNo =%s, Flags=%s, LilTempNo=%d)\n", RegisterName(reg), FlagList(flags, 2),
                    Field(n, FLD_LilTempNo));
}

void PrintLilOptTemp(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    PrintPad(p);
    const RefPoint* r = Link<RefPoint>(n, FLD_ExtRefPoint);
    if (!r) {
        std::printf(" (ExtRefPoint : NULL)");
    } else {
        std::printf(" (ExtRefPoint : [0x%08x])", Identity(r));
        const uint32_t w = (uint32_t)r->SymbolWord;
        // Bits 10 and 11 lie just above the 10-bit register number. With w = 0xC05 both flags are
        // set and the low bits give 5, which is R4.
        const FlagName flags[] = {{((w >> 10) & 1) != 0, "IsGlobalTmp"}, {((w >> 11) & 1) != 0, "IsLastRef"}};
        std::printf(" (Flags : %-s)(LilTempRequiredRegNo=%-s)(LilTempNo=%u)\n", FlagList(flags, 2),
                    RegisterName((int32_t)(w << 22) >> 22), (uint32_t)r->LilSymbol);
    }
    PrintPad(p);
    std::printf("\n");
}

// Links each kind to its printer; both "Opt" kinds need their own rows because they read the
// RefPoint differently.
const NamedPrinter kPrinters[] = {
    {IL_LIL_LABEL_DEF, PrintLabelDef},
    {IL_BRANCH_ENTRY_LIST, PrintBranchEntryList},
    {IL_BRANCH_ENTRY, PrintBranchEntry},
    {IL_ARG_REG, PrintArgReg},
    {IL_LIL_ID, PrintLilId},
    {IL_LIL_OPT_ID, PrintLilOptId},
    {IL_LIL_CONST, PrintLilConst},
    {IL_ENTRY_RANGE, PrintEntryRange},
    {IL_LIL_LABEL_DEF_LIST, PrintLilLabelDefList},
    {IL_LIL_STMT_LIST, PrintLilStmtList},
    {IL_LIL_STMT_HEAD, PrintLilStmtHead},
    {IL_LIL_TEMP, PrintLilTemp},
    {IL_LIL_OPT_TEMP, PrintLilOptTemp},
};

} // namespace

// Gives out the static table and stores its length through count, which must point to a valid
// size_t.
const NamedPrinter* LilOperandPrinters(size_t* count)
{
    *count = sizeof kPrinters / sizeof kPrinters[0];
    return kPrinters;
}

} // namespace mdump
