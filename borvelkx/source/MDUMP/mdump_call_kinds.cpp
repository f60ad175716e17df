/*
 * Node-dump printers of the call, count, vector-unit, signal and pragma kinds
 * and of the LIL conditional branch.
 */
#include <cstdio>

#include "Dict/dict_mgr.h"
#include "MDUMP/mdump.h"
#include "MDUMP/mdump_kinds.h"

namespace mdump {
namespace {

void PrintConditional(const ILNode* n, char*)
{
    // Looked up by value and not by position, because the codes have a gap: 8 has no pair and
    // prints as "error", while 9 gives "SO". The count passed to NameOf must follow the number of
    // pairs.
    static const ValueName conds[] = {{0, "LT"}, {1, "LE"}, {2, "EQ"}, {3, "GE"}, {4, "GT"},  {5, "NL"},
                                      {6, "NE"}, {7, "NG"}, {9, "SO"}, {10, "NS"}, {11, "UN"}, {12, "NU"}};
    static const ValueName counts[] = {{0, "ZERO"}, {1, "NONZERO"}};
    static const ValueName predictions[] = {{0, "DEFAULT"}, {1, "TAKEN"}, {2, "NOT_TAKEN"}};
    std::printf(" ( CompCondition=%s, CountCondition=%s, Prediction=%s )\n", NameOf(conds, 12, Field(n, FLD_CompCondition)),
                NameOf(counts, 2, Field(n, FLD_CountCondition)), NameOf(predictions, 3, Field(n, FLD_Prediction)));
}

void PrintCall(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    // Large enough for the worst case: the five flag texts, the three labels and three numbers of
    // 11 characters come to about 170 bytes, so the size left for each snprintf stays positive.
    char list[512];
    int used = std::snprintf(list, sizeof list, "( ");
    // Remembers the length of the opening "( " so that the end of the function can tell an empty
    // list from a filled one.
    const int start = used;
    const struct {
        ILFieldId id;
        const char* text;
    } flags[] = {{FLD_IsOriginallyComplex, "IsOriginallyComplex "},
                 {FLD_CallIsVariableArg, "CallIsVariableArg "},
                 {FLD_CallIsEllipsisNotation, "CallIsEllipsisNotation "},
                 {FLD_CallIsBuiltinAsm, "CallIsBuiltinAsm "},
                 {FLD_CallIsInline, "CallIsInline "}};
    for (const auto& f : flags)
        if (Field(n, f.id))
            used += std::snprintf(list + used, sizeof list - (size_t)used, "%s", f.text);
    const struct {
        ILFieldId id;
        const char* label;
    } numbers[] = {{FLD_CallArgNumber, "CallArgNumber="}, {FLD_CallAsmSeekOffset, "CallAsmSeekOffset="},
                   {FLD_CallAsmSize, "CallAsmSize="}};
    // A zero value counts as absent and is left out. No blank follows a number, so CallIsInline
    // with CallArgNumber 3 gives "( CallIsInline CallArgNumber=3)".
    for (const auto& v : numbers)
        if (const int32_t value = Field(n, v.id)) {
            // Twelve bytes hold the longest 32-bit value, "-2147483648", with its terminator.
            char number[12];
            std::snprintf(number, sizeof number, "%d", value);
            used += std::snprintf(list + used, sizeof list - (size_t)used, "%s%s", v.label, number);
        }
    // With nothing appended the line is just ended, since the type attributes have already been
    // printed on it; no empty parentheses appear.
    if (used == start) {
        std::printf("\n");
        return;
    }
    std::printf("%s)\n", list);
}

void PrintCount(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    // PrintPad extends the caller's buffer in place, so p must be a writable buffer of
    // kPrefixBytes, and the blanks stay in it after the return.
    PrintPad(p);
    static const ValueName kinds[] = {{0, "LEADING_ZERO"}, {1, "TRAILING_ZERO"}, {2, "ONES"}};
    std::printf(" ( Countkind=%s )\n", NameOf(kinds, 3, Field(n, FLD_Countkind)));
}

void PrintVectorInstruction(const ILNode* n, char*)
{
    // Taken as an untyped pointer because only its identity number is printed; the record behind
    // it is not read.
    const void* link = Link<void>(n, FLD_VectorInstLink);
    if (!link)
        std::printf(" (VectorInstLink : NULL)\n");
    else
        std::printf(" (VectorInstLink : [0x%08x])\n", Identity(link));
}

void PrintInitVpStatus(const ILNode* n, char*)
{
    // Only 0 is told apart; every other value prints as DEF, with no "error" text for unknown
    // codes.
    std::printf(UField(n, FLD_StatusKind) == 0 ? " ( StatusKind=ALL_V_BIT )\n" : " ( StatusKind=DEF )\n");
}

// Shared by the reset, set and wait printers so that all three name a signal alike. Codes 0 to 7
// are single signals, 8 is SIG_ALL, and 9 or a negative code gives "error".
const char* SignalName(int32_t v)
{
    static const ValueName names[] = {{0, "SIG_#0"}, {1, "SIG_#1"}, {2, "SIG_#2"}, {3, "SIG_#3"}, {4, "SIG_#4"},
                                      {5, "SIG_#5"}, {6, "SIG_#6"}, {7, "SIG_#7"}, {8, "SIG_ALL"}};
    return NameOf(names, 9, v);
}

void PrintResetSignal(const ILNode* n, char*) { std::printf(" ( ResetSignalKind=%s )\n", SignalName(Field(n, FLD_ResetSignalKind))); }
void PrintSetSignal(const ILNode* n, char*) { std::printf(" ( SetSignalKind=%s )\n", SignalName(Field(n, FLD_SetSignalKind))); }
void PrintWaitSignal(const ILNode* n, char*) { std::printf(" ( WaitSignalKind=%s )\n", SignalName(Field(n, FLD_WaitSignalKind))); }

void PrintSync(const ILNode* n, char*)
{
    static const ValueName kinds[] = {{0, "VPU_COMPLETE_END_IN_SPU"},
                                      {1, "VPU_EXEC_END_IN_SPU"},
                                      {2, "VPU_FETCH_END_IN_SPU"},
                                      {3, "SPU_STORE_IN_SPU"},
                                      {4, "VPU_STORE_IN_VPU"}};
    std::printf(" ( SyncKind=%s )\n", NameOf(kinds, 5, Field(n, FLD_SyncKind)));
}

void PrintVectorReg(const ILNode* n, char* p)
{
    MDUMP_PrintTypeAttributes(n, p);
    PrintPad(p);
    const int32_t r = Field(n, FLD_VectorRegNo);
    char name[16];
    // One number space covers four register banks, each printed with its own numbering from 0: 1
    // to 32 are SR0 to SR31, 33 to 64 AR0 to AR31, 65 to 96 VR0 to VR31, and 97 to 127 VMR0 to
    // VMR30. So 40 prints as AR7, while 128 and negative numbers print as "error".
    if (r == 0)
        std::snprintf(name, sizeof name, "UNDEFINED_REG");
    else if (r >= 1 && r <= 32)
        std::snprintf(name, sizeof name, "SR%d", r - 1);
    else if (r >= 33 && r <= 64)
        std::snprintf(name, sizeof name, "AR%d", r - 33);
    else if (r >= 65 && r <= 96)
        std::snprintf(name, sizeof name, "VR%d", r - 65);
    else if (r >= 97 && r <= 127)
        std::snprintf(name, sizeof name, "VMR%d", r - 97);
    else
        std::snprintf(name, sizeof name, "error");
    std::printf(" ( VectorRegNo=%s )\n", name);
}

void PrintPragma(const ILNode* n, char*)
{
    const FlagName f[] = {{Field(n, FLD_IsPoption) != 0, "IsPoption"}};
    std::printf(" (Flags=%s)\n", FlagList(f, 1));
    const Csym* c = Link<Csym>(n, FLD_PragmaKindString);
    if (!c) {
        std::printf(" (PragmaKindString : NULL)\n");
        return;
    }
    // Left open on purpose: MDUMP_PrintConstValue writes where the output stands, and the last
    // printf closes the parenthesis and the line.
    std::printf(" (PragmaKindString : [0x%08x]) (PragmaKindString : ", Identity(c));
    MDUMP_PrintConstValue(c);
    std::printf(")\n");
}

void PrintIf(const ILNode* n, char*)
{
    static const ValueName kinds[] = {{0, "OTHER"}, {1, "PREDICATE"}, {2, "NOPREDICATE"}};
    std::printf(" (PredicateKind=%s)\n", NameOf(kinds, 3, Field(n, FLD_PredicateKind)));
}

// Pairs each kind with its printer. A new printer in this group takes effect by a row here; the
// count is worked out from the array.
const NamedPrinter kPrinters[] = {
    {IL_CONDITIONAL, PrintConditional},
    {IL_CALL, PrintCall},
    {IL_COUNT, PrintCount},
    {IL_VECTOR_INSTRUCTION, PrintVectorInstruction},
    {IL_INIT_VP_STATUS, PrintInitVpStatus},
    {IL_RESET_SIGNAL, PrintResetSignal},
    {IL_SET_SIGNAL, PrintSetSignal},
    {IL_WAIT_SIGNAL, PrintWaitSignal},
    {IL_SYNC, PrintSync},
    {IL_VECTOR_REG, PrintVectorReg},
    {IL_PRAGMA, PrintPragma},
    {IL_IF, PrintIf},
};

} // namespace

// Returns the static table itself, which stays valid for the whole run, and stores its row count
// through count, which must not be null.
const NamedPrinter* CallAndPragmaPrinters(size_t* count)
{
    *count = sizeof kPrinters / sizeof kPrinters[0];
    return kPrinters;
}

} // namespace mdump
