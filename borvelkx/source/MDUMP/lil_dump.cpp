/*
 * The LIL dump of a function: every block with its kind and edges, then its
 * statements as indented trees, one node a line, with what the low-level
 * phases care about: temporary numbers, symbols, values, bound registers and
 * the statement numbers and marks of the statement heads.
 */
#include <cinttypes>
#include <cstdio>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MDUMP/mdump.h"
#include "MilInline/inline_dump.h"

static const char* const kBlockKinds[] = {"OTHER", "START", "END", "FUNC-PRO", "FUNC-EPI", "ENTRY-PRO",
                                          "ENTRY-EPI", "LOOP_HEAD", "ENTRY", "LOOP_TAIL", "OTHER"};
static const char* const kEdgeKinds[] = {"OTHER", "TAKEN", "NOT_TAKEN", "SWITCH", "UNCOND"};

static const char* const kConditions[] = {"<", "<=", "==", ">=", ">", "!<", "!=", "!>", "TST", "SO", "NS", "UN", "NU"};

static void print_condition(FILE* f, int32_t code)
{
    if (code >= 0 && code <= 12)
        std::fprintf(f, " \"%s\"", kConditions[code]);
    else
        std::fprintf(f, " [cond %d]", code);
}

static void print_register(FILE* f, const ILNode* n)
{
    const int32_t reg = lilGetNodeRegister(n);
    if (!reg)
        return;
    const int32_t part = lilGetNodeRegisterPart(n);
    if (reg >= 1 && reg <= 16)
        std::fprintf(f, " <R%d>", reg - 1);
    else if (reg >= 60 && reg <= 67)
        std::fprintf(f, " <DR%d:%d>", (reg - 60) * 2, part);
    else if (reg == 18)
        std::fprintf(f, " <SR:%d>", part);
    else
        std::fprintf(f, " <reg %d>", reg);
}

static void dump_node(FILE* f, const ILNode* n, int indent)
{
    if (!n)
        return;
    std::fprintf(f, "%*s%s", indent, "", IL_KindName(IL_Kind(n)));
    if (IL_KindTable[IL_Kind(n)].typed && lilGetNodeAttr(n) != 0)
        std::fprintf(f, " %s", Attr_CodeName(lilGetNodeAttr(n)));
    switch (IL_Kind(n)) {
    case IL_LIL_TEMP: {
        const uint32_t marks = (uint32_t)IL_Word(n, LIL_WORD_TEMP_MARKS);
        std::fprintf(f, " #%d%s%s", lilTempNumber(n), (marks & TEMP_GLOBAL) ? " [Global]" : "",
                     (marks & TEMP_LAST_USE) ? " [LastUse]" : "");
        print_register(f, n);
        break;
    }
    case IL_LIL_ID:
        std::fprintf(f, " %s", MDUMP_SymbolName(IL_WordPtr<DictSymbol>(n, LIL_WORD_ID_SYMBOL)));
        print_register(f, n);
        break;
    case IL_LIL_CONST: {
        const Csym* c = IL_WordPtr<Csym>(n, LIL_WORD_CONST_CSYM);
        int32_t value = 0;
        if (c && c->BaseSymbol)
            std::fprintf(f, " &%s", MDUMP_SymbolName(c->BaseSymbol));
        else if (lilIsPlainIntConst(n) && lilGetIntConstValue(n, &value))
            std::fprintf(f, " %d", value);
        print_register(f, n);
        break;
    }
    case IL_LIL_OPT_ID:
    case IL_LIL_OPT_TEMP:
    case IL_REG:
    case IL_OPT_REG: print_register(f, n); break;
    case IL_IMMEDIATE: {
        std::fprintf(f, " %" PRId64, (int64_t)IL_Word(n, 2));
        const uint32_t adjust = ((uint32_t)IL_Word(n, LIL_WORD_IMM_MARKS) >> IMM_STACK_ADJUST_SHIFT) & 7u;
        if (adjust)
            std::fprintf(f, " [StackAdjust %u]", adjust);
        break;
    }
    case IL_MACHINE_CALL: {
        const DictSymbol* s = IL_WordPtr<DictSymbol>(n, LIL_WORD_CALL_SYMBOL);
        if (s)
            std::fprintf(f, " %s", MDUMP_SymbolName(s));
        break;
    }
    case IL_LOAD:
        if ((IL_Word(n, 3) >> 12) & 1u)
            std::fputs(" UA", f);
        break;
    case IL_ARG_REG: std::fprintf(f, " %s", Attr_CodeName(IL_Word32(n, LIL_WORD_ARG_REG_ATTR))); break;
    case IL_INT_COMP:
    case IL_FLOAT_COMP:
        print_condition(f, Lil_GetField(n, LF_IntCompType));
        if (Lil_GetField(n, LF_IntCompIsLogical))
            std::fputs(" [Logical]", f);
        break;
    case IL_CONDITIONAL:
        print_condition(f, Lil_GetField(n, LF_CompCondition));
        if (Lil_GetField(n, LF_IsBranchFalse))
            std::fputs(" [BranchFalse]", f);
        break;
    case IL_BITFIELD_GET:
        std::fprintf(f, " [pos=%d][len=%d]", Lil_GetField(n, LF_BitfieldGetBitPosition),
                     Lil_GetField(n, LF_BitfieldGetBitLength));
        break;
    case IL_SIGN_EXTEND: std::fprintf(f, " [size=%d]", Lil_GetField(n, LF_SourceByteSize)); break;
    case IL_MEM_DIRECT: {
        static const char* const kNames[] = {"[AND]", "[OR]", "[XOR]", "[TST]", "[TAS]"};
        const int32_t code = Lil_GetField(n, LF_MemDirectCode);
        std::fprintf(f, " %s #%d", code >= 0 && code <= 4 ? kNames[code] : "[invalid]",
                     Lil_GetField(n, LF_MemDirectValue) & 0xFF);
        break;
    }
    case IL_BIT_OP: {
        static const char* const kNames[] = {"invalid", "BAND", "BOR",  "BXOR",    "BCLR",   "BSET",
                                             "BST",     "BLD",  "BANDNOT", "BORNOT", "BLDNOT"};
        const int32_t code = Lil_GetField(n, LF_BitOpCode);
        std::fprintf(f, " %s", code >= 0 && code <= 10 ? kNames[code] : "invalid");
        break;
    }
    case IL_LIL_DSP: {
        static const char* const kNames[] = {"invalid", "PABS", "PADD", "PAND", "PCLR", "PCMP", "PCOPY",
                                             "PDEC", "PDMSB", "PINC", "PMULS", "PNEG", "POR", "PRND",
                                             "PSHA", "PSHL", "PSUB", "PXOR", "SETRC", "LDRC", "SPECIAL_COPY"};
        const int32_t code = Lil_GetField(n, LF_LilDspCode);
        std::fprintf(f, " [%s]", code >= 0 && code <= 20 ? kNames[code] : "invalid");
        if ((IL_GetNodeType(n).TypeCode & TYPECODE_IS_SATURATE) != 0)
            std::fputs(" [sat]", f);
        break;
    }
    case IL_FLOAT_CONVERT: std::fprintf(f, " [format=%d]", Lil_GetField(n, LF_ConvertFormat)); break;
    case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT:
        if (IL_Word(n, 3) & 1u)
            std::fputs(" [Logical]", f);
        break;
    case IL_SPECIAL_COPY:
        if (Lil_GetField(n, LF_SpecialCopyInvertsResult))
            std::fputs(" [Invert]", f);
        break;
    case IL_BRANCH_ENTRY:
        std::fprintf(f, " L%d %d", IL_Word32(n, LIL_WORD_BRANCH_ENTRY_LABEL), IL_Word32(n, LIL_WORD_BRANCH_ENTRY_VALUE));
        break;
    case IL_BRANCH_ENTRY_LIST: std::fprintf(f, " [break L%d]", IL_Word32(n, LIL_WORD_BREAK_LABEL)); break;
    default: break;
    }
    std::fputc('\n', f);
    switch (IL_Shape(n)) {
    case IL_SHAPE_UNARY: dump_node(f, IL_Op(n, 1), indent + 2); break;
    case IL_SHAPE_BINARY:
        dump_node(f, IL_Op(n, 1), indent + 2);
        dump_node(f, IL_Op(n, 2), indent + 2);
        break;
    case IL_SHAPE_TERNARY:
        for (int i = 1; i <= 3; i++)
            dump_node(f, IL_Op(n, i), indent + 2);
        break;
    case IL_SHAPE_LIST:
        for (ILNode* l = IL_ListFirst(n); l; l = IL_NextElement(l))
            dump_node(f, l, indent + 2);
        break;
    default: break;
    }
}

void MDUMP_LilTreeDump(FILE* f, FunctionRecord* fn)
{
    std::fprintf(f, "Function %s\n", Function_Name(fn));
    for (BBlock* b = fn->FirstBBlock; b; b = b->Sequence) {
        const int32_t kind = b->Kind >= 0 && b->Kind <= 10 ? b->Kind : 0;
        std::fprintf(f, "BB %d %s succ:", b->Number, kBlockKinds[kind]);
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            std::fprintf(f, " %d(%s)", e->BBlock_ ? e->BBlock_->Number : -1,
                         kEdgeKinds[e->Kind >= 0 && e->Kind <= 4 ? e->Kind : 0]);
        std::fputc('\n', f);
        if (b->Label && IL_Kind(b->Label) == IL_LIL_LABEL_DEF_LIST)
            for (ILNode* l = IL_ListFirst(b->Label); l; l = IL_NextElement(l))
                std::fprintf(f, "  L%d:\n", IL_Word32(l, IL_WORD_LABEL_NO));
        if (!b->Stmt)
            continue;
        for (ILNode* l = IL_ListFirst(b->Stmt); l; l = IL_NextElement(l)) {
            const ILNode* head = l;
            if (IL_Kind(head) != IL_LIL_STMT_HEAD) {
                dump_node(f, head, 2);
                continue;
            }
            const uint32_t flags = (uint32_t)IL_Word(head, LIL_WORD_STMT_FLAGS);
            std::fprintf(f, "  [%d]%s\n", IL_Word32(head, LIL_WORD_STMT_NO),
                         (flags & STMT_EPILOG_START) ? " [EpilogStart]" : "");
            dump_node(f, IL_Op(head, 1), 4);
        }
    }
}

/* One tree on its own lines (the phase dumps that show single statements). */
void LIL_DumpTree(FILE* f, const ILNode* node, int indent)
{
    std::fputc('\n', f);
    dump_node(f, node, indent);
}

void DictSymbolDump(FILE* stream, const DictSymbol* symbol)
{
    if (stream && symbol)
        Inline_DumpSymbol(stream, symbol, 0);
}
