/*
 * The node dump: one IL tree printed as an indented tree, one line per node
 * ("+ " and the kind name under a prefix of "| " per level), the details that
 * the node's kind carries on the same line, then its operands depth first.
 * Which printer a kind gets is a table keyed by the kind's name; the printers
 * of the statement, argument, array, initialiser and comparison kinds are
 * here; the other groups have a file each.
 */
#include <cstdio>
#include <cstring>

#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "MDUMP/mdump.h"
#include "MDUMP/mdump_kinds.h"
#include "platform/mbcs.h"

// Walks an IL tree from MDUMP_DumpNode: DumpAt checks a node, prints prefix and kind name, calls
// the printer that PrinterTable holds for the kind, then calls itself for the operands with a
// longer prefix. A printer finds the line open and has to end it. One path array, shared by the
// whole recursion, stops cycles, and the printer table is built on first use and kept. Type
// attributes and 64-bit formatting are offered to other callers too. DumpError reports a node
// whose kind does not fit; as a macro, it passes the line where it is used.
#define DumpError() LogicalError("MDUMP/MIL", __LINE__, 1, "ノード中に指定されたノード情報はない", nullptr)

namespace {

// Limits the depth of the dump: each level adds the two characters "| ", and kMaxDepth is worked
// out from this size.
constexpr size_t kPrefixBytes = 512;

using Printer = void (*)(const ILNode* node, char* child_prefix);

/* Payload word k (1 is the first word after the header). */
uint32_t W(const ILNode* n, int k) { return (uint32_t)IL_Word32(n, k + 1); }
// The signed view of the words W reads. In typed kinds word 1 holds the type attributes, so their
// own data starts at word 2; untyped kinds such as CASE_LABEL start at word 1.
int32_t S(const ILNode* n, int k) { return IL_Word32(n, k + 1); }
bool HeaderBit(const ILNode* n, int bit) { return (IL_Header(n) >> bit) & 1u; }
// The width must stay below 32, because shifting 1u by 32 is undefined.
uint32_t HeaderBits(const ILNode* n, int from, int width) { return (IL_Header(n) >> from) & ((1u << width) - 1); }
// Sign-extends the low width bits of v: they are moved to the top, which drops anything above
// them, and shifted back with the sign. Signed(0xFE, 8) gives -2 and Signed(0x05, 8) gives 5. The
// width has to be 1 to 32, since 0 would shift by the full word.
int32_t Signed(uint32_t v, int width) { return (int32_t)(v << (32 - width)) >> (32 - width); }

// Guards against a printer being entered under the wrong kind, whose payload words would mean
// something else. It compares names, the same key that kOwnPrinters uses.
void Expect(const ILNode* n, const char* kind)
{
    if (std::strcmp(IL_KindName(IL_Kind(n)), kind) != 0)
        DumpError();
}

using mdump::PrintPad;

void PrintHex(uint32_t word) { MDUMP_PrintHexWord(&word); }

const char* ConditionName(int32_t c)
{
    static const char* const names[] = {"GT", "LT", "NE", "EQ", "GE", "LE"};
    // The range test comes first because callers pass sign-extended fields: a four-bit 0xF arrives
    // as -1 and must not index the array.
    return c >= 0 && c < 6 ? names[c] : "error";
}

/* --- printers of the statement, argument, array, initialiser and comparison kinds */

void PrintLabelDef(const ILNode* n, char*)
{
    Expect(n, "LABEL_DEF");
    std::printf(" (Flags=%s, DefLabelNo=%d)\n", "( none )", S(n, 1));
}

// The two case bounds are 64-bit values split over two words each, low word first: 4 and 5 for the
// maximum, 6 and 7 for the minimum. Words 0xFFFFFFFE and 0xFFFFFFFF for the minimum join to -2,
// printed as 0xFFFFFFFFFFFFFFFE.
void PrintCaseList(const ILNode* n, char*)
{
    Expect(n, "CASE_LIST");
    // The high word is widened before the shift; shifting a 32-bit value by 32 would be undefined.
    const int64_t max = (int64_t)(((uint64_t)W(n, 5) << 32) | W(n, 4));
    const int64_t min = (int64_t)(((uint64_t)W(n, 7) << 32) | W(n, 6));
    std::printf(" (NumOfLabels=%u, DefaultLabelNo=%d, MaxValue=", W(n, 1), S(n, 2));
    std::printf("0x%s", int64toString(max, "X"));
    std::printf(", MinValue=");
    std::printf("0x%s", int64toString(min, "X"));
    std::printf(")\n");
}

void PrintCaseLabel(const ILNode* n, char*)
{
    Expect(n, "CASE_LABEL");
    std::printf(" (CaseLabelNo=%d)\n", S(n, 1));
}

void PrintArg(const ILNode* n, char* child_prefix)
{
    Expect(n, "ARG");
    MDUMP_PrintTypeAttributes(n, child_prefix);
    static const char* const flags[] = {"IsPassedByRef ", "IsUsed ", "IsDefd ", "IsAssumedShapeArray ",
                                        "NextArgIsStringLength ", "IsOnlyElementRefs "};
    // Bit i of word 2 belongs to flags[i], so the order of the names is fixed by the node layout.
    // A value of 0x05 prints "( IsPassedByRef IsDefd )".
    const uint32_t f = W(n, 2);
    if (f & 0x3F) {
        // All six names with the brackets take 91 characters, so 160 bytes are enough; a longer
        // list of names needs this checked again.
        char text[160] = "( ";
        for (int i = 0; i < 6; ++i)
            if (f & (1u << i))
                std::strcat(text, flags[i]);
        std::strcat(text, ")");
        std::printf(" (Flags=%s)", text);
    }
    std::printf("(Location=%d)", S(n, 3));
    std::printf("(ArgRegNo=%d)", S(n, 4));
    std::printf("\n");
}

void PrintArgList(const ILNode* n, char*)
{
    Expect(n, "ARG_LIST");
    // An untyped kind can use header bit 10 as a flag; in typed kinds, bits 10 to 14 hold the type
    // code.
    if (HeaderBit(n, 10))
        std::printf(" (Flags=%s) ", "( HasReturnType )");
    std::printf("(ArgListStackSize=%d)\n", S(n, 1));
}

void PrintArrayBase(const ILNode* n, char* child_prefix)
{
    Expect(n, "ARRAY_BASE");
    MDUMP_PrintTypeAttributes(n, child_prefix);
    const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
    if (!s)
        std::printf(" (SymbolLink : NULL)\n");
    else
        std::printf(" (SymbolLink : [0x%08x])  [Name : %-s]\n", mdump::Identity(s), MDUMP_SymbolName(s));
}

void PrintArrayCast(const ILNode* n, char* child_prefix)
{
    Expect(n, "ARRAY_CAST");
    MDUMP_PrintTypeAttributes(n, child_prefix);
    // Word 2 packs the alignment flag in bit 0 and the bit offset in bits 1 to 3: 0x0B gives
    // offset 5 and TRUE.
    std::printf(" (ArrayCastBitOffset=%d, IsArrayCastAlignedDouble=%-s, ArrayCastByteOffset=",
                (int32_t)((W(n, 2) >> 1) & 7), (W(n, 2) & 1) ? "TRUE " : "FALSE");
    PrintHex(W(n, 3));
    std::printf(")\n");
}

void PrintArrayInit(const ILNode* n, char*)
{
    Expect(n, "ARRAY_INIT");
    std::printf(" (ArrayInitFieldLength=");
    PrintHex(W(n, 1));
    std::printf(", ArrayInitByteOffset=");
    PrintHex(W(n, 2));
    std::printf(", ArrayInitNumber=");
    PrintHex(W(n, 3));
    std::printf(")\n");
}

void PrintInit(const ILNode* n, char* child_prefix)
{
    Expect(n, "INIT");
    // Length and offset are neighbouring eight-bit header fields, but only the offset is signed:
    // 0xFF reads as length 255 or as offset -1.
    std::printf(" (InitBitLength=%u, InitBitOffset=%d, InitByteOffset=", HeaderBits(n, 10, 8),
                Signed(HeaderBits(n, 18, 8), 8));
    PrintHex(W(n, 1));
    std::printf(", InitMemberOffset=");
    // The words are not printed in storage order: the member offset is word 3, while the field
    // length printed after it is word 2.
    PrintHex(W(n, 3));
    std::printf(", InitFieldLength=");
    PrintHex(W(n, 2));
    std::printf(")\n");
    // The first line is already ended, so the number goes on a continuation line under the child
    // prefix.
    PrintPad(child_prefix);
    std::printf("(InitNumber=%d", S(n, 4));
    std::printf(")\n");
}

void PrintInitRepeat(const ILNode* n, char* child_prefix)
{
    Expect(n, "INIT_REPEAT");
    std::printf(" (RepeatCount=");
    PrintHex(W(n, 1));
    std::printf(", Multiplier=");
    PrintHex(W(n, 2));
    std::printf(")\n");
    PrintPad(child_prefix);
    std::printf("(InitRepeatNumber=%d", S(n, 3));
    std::printf(")\n");
}

// Uses the header layout of PrintInit for length and offset, plus a four-bit padding index in bits
// 26 to 29. There is no member offset, so the number is word 3 here and not word 4.
void PrintStrInit(const ILNode* n, char* child_prefix)
{
    Expect(n, "STR_INIT");
    std::printf(" (StrInitBitLength=%u, StrInitBitOffset=%d, StrInitPaddingCharIndex=%u, StrInitByteOffset=",
                HeaderBits(n, 10, 8), Signed(HeaderBits(n, 18, 8), 8), HeaderBits(n, 26, 4));
    PrintHex(W(n, 1));
    std::printf(" ,FieldLength=");
    PrintHex(W(n, 2));
    std::printf(")\n");
    PrintPad(child_prefix);
    std::printf("(StrInitNumber=%d", S(n, 3));
    std::printf(")\n");
}

void PrintLabelRef(const ILNode* n, char* child_prefix)
{
    Expect(n, "LABEL_REF");
    MDUMP_PrintTypeAttributes(n, child_prefix);
    PrintPad(child_prefix);
    std::printf(" (RefLabelNo=%d)\n", S(n, 2));
}

void PrintLibCall(const ILNode* n, char* child_prefix)
{
    Expect(n, "LIB_CALL");
    MDUMP_PrintTypeAttributes(n, child_prefix);
    PrintPad(child_prefix);
    char text[64] = "( ";
    const uint32_t f = W(n, 2);
    if (f & 1)
        std::strcat(text, "IsReducible )");
    if (f & 2)
        std::strcat(text, "ReturnValueIsLogical )");
    if (!(f & 3))
        std::strcat(text, "none )");
    std::printf(" (Lib_flags=%s\n", text);
}

void PrintComp(const ILNode* n, char* child_prefix)
{
    Expect(n, "COMP");
    MDUMP_PrintTypeAttributes(n, child_prefix);
    std::printf(" (Condition=%s)\n", ConditionName(Signed(W(n, 2) & 0xF, 4)));
}

// Word 2 holds three fields: the collating flag in bit 0, the condition in bits 1 to 4 and the
// padding index in bits 5 to 8. For 0x47 that is flag set, condition 3, which is EQ, and index 2.
void PrintStrComp(const ILNode* n, char* child_prefix)
{
    Expect(n, "STR_COMP");
    MDUMP_PrintTypeAttributes(n, child_prefix);
    const uint32_t w = W(n, 2);
    std::printf(" (StrCondition=%s, flag=%s, StrCompPaddingCharIndex=%u)\n", ConditionName(Signed((w >> 1) & 0xF, 4)),
                (w & 1) ? "( HasUserDefdCollatingSeq )" : "( none )", (w >> 5) & 0xF);
}

void PrintBitComp(const ILNode* n, char* child_prefix)
{
    Expect(n, "BIT_COMP");
    MDUMP_PrintTypeAttributes(n, child_prefix);
    // This two-bit code has its own numbering, 0 for NE and 1 for EQ, so ConditionName cannot be
    // used. The codes 2 and 3 sign-extend to -2 and -1 and print "error".
    const int32_t c = Signed(W(n, 2) & 3, 2);
    std::printf(" (BitCondition=%s)\n", c == 0 ? "NE" : c == 1 ? "EQ" : "error");
}

void PrintSizeCheck(const ILNode* n, char* child_prefix)
{
    Expect(n, "SIZE_CHECK");
    MDUMP_PrintTypeAttributes(n, child_prefix);
    PrintPad(child_prefix);
    std::printf(" (Precision=%u)\n", (uint32_t)Signed(W(n, 2) & 0xFF, 8));
}

void PrintStrAssign(const ILNode* n, char*)
{
    Expect(n, "STR_ASSIGN");
    // The flag and the padding index come from the header, in bit 10 and bits 11 to 14; only the
    // boundary is in the payload, as the low byte of word 1.
    std::printf(" (%sStrAssignPaddingCharIndex=%u,", HeaderBit(n, 10) ? "Flags=( IsLeftJustified ), " : "",
                HeaderBits(n, 11, 4));
    std::printf(" StrAssignBoundary=%u)\n", W(n, 1) & 0xFF);
}

/* --- the dispatch ------------------------------------------------------------- */

void PrintTypeThenEnd(const ILNode* n, char* child_prefix)
{
    MDUMP_PrintTypeAttributes(n, child_prefix);
    std::printf("\n");
}
// Fits MDUMP_PrintLineEnd, which takes no prefix, to the Printer signature.
void PrintLineEndOnly(const ILNode* n, char*) { MDUMP_PrintLineEnd(n); }
// The message says that this node is not supported at present. It brings its own line end, as a
// printer must.
void PrintUnsupported(const ILNode*, char*) { Plat_PrintShiftJis(stdout, "このノードは、只今サポートされておりません!!\n"); }

// Keyed by the kind's name, whereas the mdump::NamedPrinter rows of the other groups carry the
// numeric kind.
struct NamedPrinter {
    const char* kind;
    Printer printer;
};

// Each name has to equal both an entry of IL_KindTable and the name its printer gives to Expect. A
// name that matches no table entry is passed over silently, and the kind keeps the unsupported
// message.
const NamedPrinter kOwnPrinters[] = {
    {"LABEL_DEF", PrintLabelDef},     {"CASE_LIST", PrintCaseList},   {"CASE_LABEL", PrintCaseLabel},
    {"ARG", PrintArg},                {"ARG_LIST", PrintArgList},     {"ARRAY_BASE", PrintArrayBase},
    {"ARRAY_CAST", PrintArrayCast},   {"ARRAY_INIT", PrintArrayInit}, {"INIT", PrintInit},
    {"INIT_REPEAT", PrintInitRepeat}, {"STR_INIT", PrintStrInit},     {"LABEL_REF", PrintLabelRef},
    {"LIB_CALL", PrintLibCall},       {"COMP", PrintComp},            {"STR_COMP", PrintStrComp},
    {"BIT_COMP", PrintBitComp},       {"SIZE_CHECK", PrintSizeCheck}, {"STR_ASSIGN", PrintStrAssign},
};

// Kinds listed here must be marked typed in IL_KindTable, otherwise MDUMP_PrintTypeAttributes
// reports an error when one is dumped.
const char* const kTypeOnlyKinds[] = {
    "ABS", "ADD", "ADDRESS", "ARRAY_BASE_MEMBER", "ARRAY_CONSTRUCT", "BITFIELD", "BIT_AND", "BIT_CONV", "BIT_OR",
    "BIT_XOR", "COMPRESS", "CONV", "DIV", "ELEMENT_INCREMENT", "ELEMENT_NO", "ELEMENT_SUM", "EXPAND", "FIND_MAX",
    "FIND_MIN", "FIRST_ORDER_ITERATION", "ISHIFT", "LSHIFT", "MAX", "MEMBER", "MERGE", "MIN", "MINUS", "MOD", "MUL",
    "POW", "ROUND", "RSHIFT", "SQUARE_ROOT", "STRUCT_CONSTRUCT", "SUB", "SUBSCRIPT_INDEX", "TYPE_CAST", "TYPE_CHECK",
    "LOAD_CONSTANT", "FLOAT_ADD", "FLOAT_SUB", "FLOAT_MPY", "FIXED_MPY", "FLOAT_DIV", "FLOAT_COPY", "FLOAT_ROUND",
    "FLOAT_SQRT", "FLOAT_MPY_ACC", "FLOAT_NEG", "FLOAT_SELECT", "LEFT_SHIFT", "NOT", "SPECIAL_COPY", "LEADING_ZEROS",
};

// Kinds that show nothing beyond their name; INIT_LIST is the exception, since MDUMP_PrintLineEnd
// may add its number.
const char* const kLineEndKinds[] = {
    "ASSIGN", "ASSIGNED_GOTO", "BIT_ASSIGN", "DO_HEAD", "DO_PARAM", "ELEMENT_SIZE", "EXEC_VP", "IMPLIED_DO",
    "INIT_LIST", "ITEM_LIST", "LINK_VARIABLE_CHILD", "MIL_PAIR", "RETURN", "SUBSCRIPT_LIST", "TRIPLET", "WHERE",
    "LOAD_SPACE_ID", "MOVE_TO_SR", "MOVE_FROM_SR", "MOVE_TO_CR", "MOVE_FROM_CR", "ARG_REG_LIST", "ENTRY_INFO", "PAIR",
    "LIL_ASSIGNED_GOTO", "LIL_ASSIGN", "NATIVE", "LIL_RETURN", "BRANCH_TABLE", "ADD_IM_LEFT", "LOAD_IM_LEFT",
    "LOAD_ADDRESS", "FLOAT_TEST", "GOTO",
};

const char* const kUnsupportedKinds[] = {
    "BARRIER", "FORK", "MIL_PREFETCH", "SECTION_LABEL", "SECTION_LIST", "MAX_MIL_PRINCIPLE_CODE", "DECIMAL",
};

constexpr int32_t kFirstUnsupportedLil = 204; /* PRED_INT_SELECT to CLIP */

// Fills the table on the first call and returns the same array afterwards, which keeps the string
// comparisons to one pass. Later steps overwrite earlier ones: first the unsupported default, then
// the lists by name, last the groups by number. Moving the default further down would wipe out
// printers already assigned.
const Printer* PrinterTable()
{
    // Entry 0 is never filled and stays null, so a caller has to reject kinds below 1 first, as
    // DumpAt does.
    static Printer table[IL_KIND_COUNT];
    static bool built = false;
    if (built)
        return table;
    // Does not stop at the first match, so kinds that share a name all receive the printer.
    auto assign = [](const char* name, Printer p) {
        for (int32_t k = 1; k < IL_KIND_COUNT; ++k)
            if (std::strcmp(IL_KindTable[k].name, name) == 0)
                table[k] = p;
    };
    for (int32_t k = 1; k < IL_KIND_COUNT; ++k)
        table[k] = PrintUnsupported; /* every kind below is given its printer */
    for (const char* name : kTypeOnlyKinds)
        assign(name, PrintTypeThenEnd);
    for (const char* name : kLineEndKinds)
        assign(name, PrintLineEndOnly);
    for (const char* name : kUnsupportedKinds)
        assign(name, PrintUnsupported);
    for (const NamedPrinter& p : kOwnPrinters)
        assign(p.kind, p.printer);
    // The group rows index the table directly, without a name lookup or a range test, and replace
    // whatever the lists by name stored for that kind.
    for (auto group : {mdump::MilOperandPrinters, mdump::LilOperandPrinters, mdump::LilOperationPrinters, mdump::LilOperationPrinters2, mdump::CallAndPragmaPrinters}) {
        size_t count = 0;
        const mdump::NamedPrinter* printers = group(&count);
        for (size_t i = 0; i < count; ++i)
            table[printers[i].kind] = printers[i].printer;
    }
    built = true;
    return table;
}

// Adds one level to the prefix: an empty string becomes "| ", and that becomes "| | ". The child
// buffer must have kPrefixBytes bytes.
void BuildChildPrefix(char* child, const char* line_prefix)
{
    /* a prefix deeper than the buffer holds is cut (the value is used, so
     * that GCC's Release build does not take the cut for a fault) */
    if (std::snprintf(child, kPrefixBytes, "%s| ", line_prefix) >= static_cast<int>(kPrefixBytes))
        child[kPrefixBytes - 1] = '\0';
}

} // namespace

// Formats into one of 16 static buffers in turn, so the caller frees nothing and can hold several
// results at once. A result is overwritten by the sixteenth call after it. An unknown or null
// conversion returns an error text, not null.
const char* int64toString(int64_t value, const char* conversion)
{
    static char ring[16][65];
    static int index = 0;
    index = (index + 1) % 16;
    char* out = ring[index];
    const char* formats[][2] = {{"d", "%lld"}, {"u", "%llu"}, {"i", "%lli"}, {"o", "%llo"}, {"x", "%llx"}, {"X", "%llX"}};
    for (const auto& f : formats)
        if (conversion && std::strcmp(conversion, f[0]) == 0) {
            // The signed conversions need a signed argument and the others an unsigned one, so
            // that argument and format agree; -1 gives "-1" with d and sixteen F digits with X.
            if (f[0][0] == 'd' || f[0][0] == 'i')
                std::snprintf(out, 65, f[1], (long long)value);
            else
                std::snprintf(out, 65, f[1], (unsigned long long)value);
            return out;
        }
    std::snprintf(out, 65, "%s", "error in MDUMP/MIL/int64toString()");
    return out;
}

// Prints the attributes behind the kind name without ending the line, so the caller has to. The
// type code in header bits 10 to 14 decides how word 1 is read: as packed digits and size, a bit
// count, a precision code or a string length. The prefix parameter is not used.
void MDUMP_PrintTypeAttributes(const ILNode* n, char*)
{
    if (!IL_KindTable[IL_Kind(n)].typed)
        DumpError();
    const uint32_t h = IL_Header(n);
    // Sign extension turns a field of 0x1F into -1, which matches no case and prints nothing for
    // the type.
    const int32_t t = Signed(HeaderBits(n, 10, 5), 5);
    const uint32_t a = W(n, 1);
    auto bit = [h](int b) { return ((h >> b) & 1u) != 0; };
    switch (t) {
    case 1:
    case 2:
    case 3:
    case 8:
    case 9: {
        char q[64] = "[";
        // The texts appear in table order, not in bit order: bits 15 and 19 together print
        // "[VolPtr]", and bit 18 would come between them.
        const struct {
            int bit;
            const char* text;
        } qualifiers[] = {{15, "Vol"},   {16, "Const"},  {25, "Saturate"}, {26, "Circular"},
                          {18, "Array"}, {21, "Struct"}, {19, "Ptr"}};
        for (const auto& qb : qualifiers)
            if (bit(qb.bit))
                std::strcat(q, qb.text);
        // The text starts with its bracket, so a second character shows that at least one
        // qualifier was added. The two buffers below use the same test.
        if (q[1])
            std::printf("%s]", q);
        // A structure gets no sign and size tag. For other integers word 1 carries the sign in bit
        // 1 and the byte size in bits 20 to 27, so 0x00400002 prints "[S4]".
        if (!bit(21)) {
            std::printf("[%s", t == 8 ? "FIX" : t == 9 ? "ACC" : (a & 2) ? "S" : "U");
            const uint32_t size = (a >> 20) & 0xFF;
            std::printf("%s", size == 1 ? "1" : size == 2 ? "2" : size == 4 ? "4" : size == 8 ? "8" : "ERROR");
            // Closes the open bracket and starts the next one, which the final "]" then ends:
            // "[FIX2][IsX]".
            if (bit(23))
                std::printf("][IsX");
            if (bit(24))
                std::printf("][IsY");
            std::printf("]");
        }
        // FIX and ACC are complete here; the digit counts and cast flags below are printed only
        // for types 1 to 3.
        if (t == 8 || t == 9)
            return;
        char d[96] = "(";
        if (a & 1)
            std::strcat(d, "IsSizedAndScaled ");
        if (a & 4)
            std::strcat(d, "HasLeftSign ");
        if (a & 8)
            std::strcat(d, "HasSeparateSign ");
        if (d[1])
            std::printf("%s)", d);
        // Digit counts are printed only when bit 0 marks the type as scaled. With 0x00402093, bits
        // 4 to 11 give 9 digits and bits 12 to 19 give 2 fraction digits; the latter are signed,
        // so 0xFE would give -2.
        if (a & 1)
            std::printf(" (NumOfDigits=%u, NumOfFractionDigits=%d)", (a >> 4) & 0xFF, Signed((a >> 12) & 0xFF, 8));
        char c[64] = "(";
        if (bit(17))
            std::strcat(c, "CastIsDelete ");
        if (bit(20))
            std::strcat(c, "IsParenthesized ");
        if (c[1])
            std::printf("(Flags=%s))", c);
        break;
    }
    case 4: std::printf(" (BitSize=%u)", a); break;
    case 5: {
        const int32_t p = Signed(a & 7, 3);
        std::printf("[%s%s%s]", bit(15) ? "Vol" : "", bit(16) ? "Const" : "",
                    p == 0 ? "F4" : p == 1 ? "F8" : p == 2 ? "F16" : "ERROR");
        break;
    }
    case 6:
        // The lengths -1 and -2 are markers for strings without a fixed size and have to be caught
        // before the number is printed.
        if ((int32_t)a == -1)
            std::printf(" (StringByteSize=%-s)", "ADJUSTABLE_SIZE");
        else if ((int32_t)a == -2)
            std::printf(" (StringByteSize=%-s)", "VARIABLE_SIZE");
        else
            std::printf(" (StringByteSize=%d)", (int32_t)a);
        break;
    case 7: {
        const int32_t p = Signed(a & 7, 3);
        std::printf(" (ComplexByteSize=%s)", p == 0 ? "FLOAT" : p == 1 ? "DOUBLE" : p == 2 ? "LONG_DOUBLE" : "error");
        break;
    }
    default: break;
    }
    // A bit field keeps its region data in word 2, with the flag in bit 0 and the size in bits 1
    // to 4: 0x11 prints size 8. FIX and ACC types have returned before this point.
    if (std::strcmp(IL_KindName(IL_Kind(n)), "BITFIELD") == 0 && (W(n, 2) & 1))
        std::printf(" (BitfieldIsRegion : BitfieldRegionSize=%d)", (int32_t)((W(n, 2) >> 1) & 0xF));
}

void MDUMP_PrintLineEnd(const ILNode* n)
{
    if (std::strcmp(IL_KindName(IL_Kind(n)), "INIT_LIST") == 0 && W(n, 1) == 1)
        std::printf(" (InitListNumber=%u)", 1u);
    std::printf("\n");
}

namespace {

/* A child prefix plus the padding of a continuation line has to fit its
 * buffer: nodes below this depth are summed up in one line instead. */
constexpr int32_t kMaxDepth = (int32_t)(kPrefixBytes - 1 - 15) / 2 - 1;

/* The nodes on the way from the root to the node being printed: a tree that
 * leads back to one of them is cyclic and is not followed a second time. */
using Path = const ILNode* [kMaxDepth + 1];

// Looks only at the entries above depth, as the others may be left over from a branch already
// finished. A node shared by two branches is no ancestor of itself and is printed in both.
bool OnPath(const Path& path, const ILNode* node, int32_t depth)
{
    for (int32_t i = 0; i < depth; ++i)
        if (path[i] == node)
            return true;
    return false;
}

bool ValidKind(const ILNode* n) { return IL_Kind(n) >= 1 && IL_Kind(n) < IL_KIND_COUNT; }

// The order of the checks matters: null before the node is read, the kind before it indexes the
// name and printer tables, and the depth before path is written. Each failed check prints one line
// and returns, so the rest of the tree is still dumped.
void DumpAt(Path& path, const ILNode* node, const char* line_prefix, int32_t depth)
{
    if (!node) {
        std::printf("%s+ NULL\n", line_prefix);
        return;
    }
    const int32_t kind = IL_Kind(node);
    if (kind < 1 || kind >= IL_KIND_COUNT) {
        Plat_PrintShiftJis(stdout, "ノードコードが不正である\n");
        return;
    }
    // Depth 247 is the last one printed in full; path has 248 entries, so anything deeper would
    // also write past its end.
    if (depth > kMaxDepth) {
        std::printf("%s+ %s ... (deeper levels are not printed)\n", line_prefix, IL_KindName(kind));
        return;
    }
    if (OnPath(path, node, depth)) {
        std::printf("%s+ %s ... (cycle: the node is its own ancestor)\n", line_prefix, IL_KindName(kind));
        return;
    }
    // Entered before the operands are visited, so that they can recognise this node. No removal is
    // needed: the next node at the same depth overwrites the entry.
    path[depth] = node;
    std::printf("%s+ %s", line_prefix, IL_KindName(kind));
    char child[kPrefixBytes];
    BuildChildPrefix(child, line_prefix);
    // The kind was checked above, so the entry is never the null one at index 0. The printer gets
    // child as a writable buffer and may extend it.
    PrinterTable()[kind](node, child);
    BuildChildPrefix(child, line_prefix); /* drop any padding the printer added */
    /* a list that runs in a circle is caught, and an element of no kind ends it */
    if (!IL_IsList(node)) {
        IL_ForEachChild(node, [&](const ILNode* op) { DumpAt(path, op, child, depth + 1); });
    } else if (!IL_ForEachElementGuarded(node, [&](const ILNode* e) {
                   DumpAt(path, e, child, depth + 1);
                   // DumpAt has already printed the message for an invalid kind by the time this
                   // result ends the walk.
                   return ValidKind(e);
               })) {
        // OnPath cannot find such a circle, because elements of one list are siblings and take the
        // same path entry in turn.
        std::printf("%s+ ... (cycle: the list leads back to an element already printed)\n", child);
    }
}

} // namespace

// Entry point of the dump. A null prefix counts as empty and a null node prints "+ NULL". The path
// lives on this call's stack, so separate dumps do not share it.
void MDUMP_DumpNode(const ILNode* node, const char* line_prefix)
{
    Path path{};
    DumpAt(path, node, line_prefix ? line_prefix : "", 0);
}
