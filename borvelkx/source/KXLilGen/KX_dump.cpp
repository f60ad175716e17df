/*
 * The LIL dump as C-like text.  A statement prints as one line ("dest =
 * op[attrs](operands);"), an operation as its name, its type attributes and
 * flags in brackets and its operands in parentheses, a leaf as its kind and
 * what it names.  The operations are one table: name, operand count and the
 * flags to show, each flag a field of the node and whether it is shown only
 * with the type attributes.  A value that no table names prints as an error
 * text in the line and the dump goes on: a dump never ends a compilation.
 */
#include "KXLilGen/KX_dump.h"

#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/bit_set.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/attr_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MDUMP/mdump_kinds.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_edges.h"
#include "platform/mbcs.h"

namespace {

int32_t g_combine_depth = 0;  /* nesting of combined instructions */
// The figure adds up over successive statements, so it depends on the order in which they are
// dumped.
int32_t g_stack_figure = 0;   /* the running stack figure of SP assignments */

/* An impossible value in the IL: its text in the line, and the dump goes on. */
void Fault(FILE* f, const char* text) { Plat_PrintShiftJis(f, "<%s>", text); }

int32_t Get(const ILNode* n, LilField field) { return Lil_GetField(n, field); }
bool DumpAttr() { return opt_lilgen_dump_attr != 0; }

void Leaf(FILE* f, const ILNode* n) { LIL_DumpLeaf(f, n); }

void Operands(FILE* f, const ILNode* n, int count)
{
    std::fputc('(', f);
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            std::fputs(", ", f);
        // For these kinds the third operand is not a leaf but the reference points of the memory
        // access, which have a printer of their own.
        if (i == 3 && count == 3 && (IL_Kind(n) == IL_LOAD || IL_Kind(n) == IL_STORE || IL_Kind(n) == IL_PREFETCH ||
                                     IL_Kind(n) == IL_MEM_DIRECT || IL_Kind(n) == IL_LIL_MAC ||
                                     IL_Kind(n) == IL_SYS_CODE || IL_Kind(n) == IL_LIL_MEM))
            LIL_DumpRefPoints(f, IL_Op(n, 3));
        else
            Leaf(f, IL_Op(n, i));
    }
    std::fputc(')', f);
}

/* The elements of a list node, in order; the walk stops at the last one, at
 * a missing link, or after as many elements as a list can sensibly hold. */
template <class Fn> void ForElements(const ILNode* list, Fn fn)
{
    // Null and nodes that are not lists count as empty, so callers need no test of their own.
    if (!list || IL_Shape(list) != IL_SHAPE_LIST)
        return;
    const ILNode* last = IL_ListLast(list);
    // The counter serves two purposes: it bounds the walk on a list whose links run in a circle,
    // and its zero value tells FN that this is the first element, which callers use to place
    // separators.
    int32_t guard = 0;
    for (const ILNode* e = IL_ListFirst(list); e && guard < 1000000; ++guard) {
        // FN runs before the comparison with the last element, so the last one is visited too.
        fn(e, guard == 0);
        if (e == last)
            break;
        e = IL_NextElement(e);
    }
}

/* The elements of a list kind (return, entry information, pair, combined
 * and machine-code lists): in this IL the node is the list itself. */
const ILNode* ElementsOf(const ILNode* n)
{
    // When the node is not itself a list, its second operand is taken; ForElements then checks
    // whether that is one.
    return IL_IsList(n) ? n : IL_Op(n, 2);
}

uint32_t SymbolIdentity(const void* p) { return mdump::Identity(p); }

void SymbolName(FILE* f, const DictSymbol* s)
{
    // A symbol without an identifier still prints as a number, so that two nameless symbols can be
    // told apart.
    if (!s || !s->Ident) {
        std::fprintf(f, "id(%x)", SymbolIdentity(s));
        return;
    }
    std::fputc('\'', f);
    // The text is written by its length. A negative length is taken as zero, because converted to
    // size_t it would become a huge count.
    std::fwrite(s->Ident->text, 1, s->Ident->length > 0 ? (size_t)s->Ident->length : 0, f);
    std::fputc('\'', f);
}

/* ---- the operation table ---------------------------------------------------- */

struct OpFlag {
    LilField field;
    int32_t equals; /* the flag is set when the field holds this (1 for a bit) */
    const char* text;
    bool always;    /* shown without the type attributes too */
};

// Describes operations that print in the regular shape of name, attributes, flags and operands.
// The flags must be filled from the front, because a null text ends the list.
struct OpForm {
    int32_t kind;
    const char* name;
    int8_t operands;
    bool attrs;
    // Eight is the limit for one operation; load uses seven of them. Unused entries are zero,
    // which gives the null text that ends the walk.
    OpFlag flags[8];
};

constexpr LilField kNone{3, 0, 0, 0};
/* positions the generator writes */
constexpr LilField W3(int shift, int width = 1) { return LilField{3, (int8_t)shift, (int8_t)width, 0}; }

// Entries may stand in any order because the lookup compares kinds, but flags print in the order
// given here. LIL_DumpOperation looks here before its own switch, so adding a kind to this table
// makes a case for it there unreachable.
const OpForm kOps[] = {
    {IL_LOAD_CONSTANT, "load_constant", 1, true, {}},
    {IL_LOAD, "load", 3, true,
     {{W3(4), 1, "[SignExtend]", false}, {W3(4), 0, "[ZeroExtend]", false}, {LF_LoadIsDisp12, 1, "[Disp12]", false},
      {LF_LoadIsRegSaveRestoreCode, 1, "[SaveRest]", false}, {LF_LoadIsNoException, 1, "[NoException]", false},
      {LF_LoadIsUnaligned, 1, "[UA]", false}, {LF_LoadIsPreload, 1, "[Preload]", true}}},
    {IL_AND, "and", 2, true, {{W3(6), 1, "[InvertsResult]", false}, {W3(7), 1, "[Inverts2ndOperand]", false}}},
    {IL_OR, "or", 2, true, {{W3(6), 1, "[InvertsResult]", false}, {W3(7), 1, "[Inverts2ndOperand]", false}}},
    {IL_EXCLUSIVE_OR, "exclusive_or", 2, true, {}},
    {IL_INT_COPY, "int_copy", 1, true, {}},
    {IL_INT_SUB, "int_sub", 3, true,
     {{W3(6), 1, "[DefinesC_B]", false}, {W3(7), 1, "[UsesC_B]", false}, {W3(10), 1, "[DefinesSO]", false}}},
    {IL_FLOAT_ADD, "float_add", 2, true, {}},
    {IL_FLOAT_SUB, "float_sub", 2, true, {}},
    {IL_FLOAT_MPY, "float_mpy", 2, true, {}},
    {IL_FLOAT_DIV, "float_div", 2, true, {}},
    {IL_FLOAT_ABS, "float_abs", 1, true, {{W3(0), 1, "[NegatesResult]", false}}},
    {IL_FLOAT_COPY, "float_copy", 1, true, {}},
    {IL_FLOAT_SQRT, "float_sqrt", 1, true, {}},
    {IL_FLOAT_NEG, "float_neg", 1, true, {}},
    {IL_NOT, "not", 1, true, {}},
    {IL_LEADING_ZEROS, "leading_zeros", 1, true, {}},
    {IL_SWAP, "swap", 1, true, {}},
    {IL_FLOAT_RECIPROCAL, "float_reciprocal", 1, true, {{W3(0), 1, "[SquareRooted]", false}}},
    {IL_FLOAT_SELECT, "float_select", 3, true, {}},
    {IL_PRED_INT_SELECT, "pred_int_select", 3, true, {}},
    {IL_PRED_FLOAT_SELECT, "pred_float_select", 3, true, {{W3(0), 1, "[IsNegated]", true}}},
    {IL_FLOAT_MPY_ADDSUB, "float_mpy_addsub", 3, true,
     {{W3(0), 1, "[IsSub]", false}, {W3(1), 1, "[NegatesResult]", false}}},
    {IL_LEFT_SHIFT, "left_shift", 2, true, {{LF_LeftShiftIsLogical, 1, "[Logical]", false}}},
    {IL_RIGHT_SHIFT, "right_shift", 2, true,
     {{LF_RightShiftIsLogical, 1, "[Logical]", false}, {W3(1), 1, "[DefinesC_B]", false}}},
    {IL_LEFT_ROTATE, "left_rotate", 3, true, {}},
    {IL_RIGHT_ROTATE, "right_rotate", 3, true, {}},
    {IL_INT_MPY, "int_mpy", 2, true, {{W3(1), 1, "[ResultIsHigherPart]", false}, {W3(2), 1, "[MULR]", true}}},
    {IL_INT_DIV, "int_div", 2, true, {{LF_IntDivIsLogical, 1, "[Logical]", true}}},
    {IL_LIL_MAC, "lil_mac", 3, true, {}},
    {IL_XTRCT, "xtrct", 2, true, {}},
    {IL_LIL_MEM, "lil_mem", 3, true, {}},
};

// A linear search that returns null for a kind with irregular output, which the caller then
// handles itself.
const OpForm* FormOf(int32_t kind)
{
    for (const OpForm& f : kOps)
        if (f.kind == kind)
            return &f;
    return nullptr;
}

// Prints one operation from its table entry. With the attribute option off, what remains is the
// name, the flags marked as always shown and the operands.
void DumpForm(FILE* f, const ILNode* n, const OpForm& form)
{
    std::fputs(form.name, f);
    if (form.attrs && DumpAttr())
        LIL_DumpTypeAttributes(f, n);
    // The byte size of a load is a number rather than a flag, so the table cannot express it and
    // it is added here, ahead of the flags.
    if (form.kind == IL_LOAD && DumpAttr())
        std::fprintf(f, "[%d]", Get(n, LF_LoadByteSize));
    for (const OpFlag& flag : form.flags) {
        // The first entry without a text marks the end of the flags in use.
        if (!flag.text)
            break;
        if (!flag.always && !DumpAttr())
            continue;
        // A field of width zero describes nothing and is passed over; otherwise the value in the
        // node has to match the one in the table.
        if (flag.field.width > 0 && Get(n, flag.field) == flag.equals)
            std::fputs(flag.text, f);
    }
    Operands(f, n, form.operands);
}

// Appends the running stack figure to an assignment that changes R15. It has to follow the dump of
// the operation, because LIL_DumpLastValue takes no node and can only refer to what was dumped
// before. Starting from zero, an int_sub of 16 shows -16, and an int_add of 16 after it shows 0.
void DumpStackRule(FILE* f, const ILNode* dest, const ILNode* source)
{
    if (!opt_lilgen_kxc_dynamic_stack || !dest || !source)
        return;
    // Real registers, temporaries bound to a register and optimizer registers store the number in
    // different places. Other destinations leave 0 and end at the comparison with R15.
    int32_t reg = 0;
    switch (IL_Kind(dest)) {
    case IL_REG: reg = Get(dest, LF_RegNo); break;
    case IL_LIL_TEMP: reg = Get(dest, LF_LilTempRequiredRegNo); break;
    case IL_LIL_OPT_TEMP:
    case IL_OPT_REG: reg = Lil_OptRegNo(dest); break;
    default: break;
    }
    if (reg != KXREG_R15)
        return;
    // Other operations that set R15, such as a copy, leave the figure as it is and print nothing.
    if (IL_Kind(source) == IL_INT_ADD)
        g_stack_figure += LIL_DumpLastValue();
    else if (IL_Kind(source) == IL_INT_SUB)
        g_stack_figure -= LIL_DumpLastValue();
    else
        return;
    std::fprintf(f, " <Dynamic_Stack : %d>", g_stack_figure);
}

// The codes run from 7 to 11. Null tells the caller that the node holds something else, which it
// prints as an error text.
const char* CombineKindText(int32_t kind)
{
    switch (kind) {
    case 7: return "update";
    case 8: return "decrement";
    case 9: return "set-condition";
    case 10: return "clrmac";
    case 11: return "dsp-parallel";
    default: return nullptr;
    }
}

// Prints the parts of a combined instruction between a start and an end line. A part may itself be
// a combined instruction, in which case LIL_DumpNode leads back here one level deeper.
void DumpCombine(FILE* f, const ILNode* n)
{
    const char* text = CombineKindText(Get(n, LF_CombineType));
    if (!text) {
        Fault(f, "COMBINEノードの複合命令種別がおかしい");
        return;
    }
    // Bounds the recursion, so that nodes nested in a circle or very deeply cannot exhaust the
    // stack.
    if (g_combine_depth > 64) {
        std::fputs("/* combined instructions nested too deep */", f);
        return;
    }
    // The depth is raised before the parts are printed and lowered before the end line. Parts at
    // the outermost level therefore get one indentation mark, and the end line lies one step
    // further out.
    ++g_combine_depth;
    std::fprintf(f, "/* [%s] combine_start */\n", text);
    ForElements(ElementsOf(n), [&](const ILNode* e, bool) {
        for (int32_t i = 0; i < g_combine_depth; ++i)
            std::fputs("    |    ", f);
        // LIL statements do not end their own line, so the line break is added here after each
        // part.
        LIL_DumpNode(f, e);
        std::fputc('\n', f);
    });
    --g_combine_depth;
    for (int32_t i = 0; i < g_combine_depth; ++i)
        std::fputs("    |", f);
    std::fprintf(f, "    /* [%s] combine_end */", text);
    if (Get(n, LF_IsRegSaveRestoreCode))
        std::fputs(" [SaveRest]", f);
}

// Prints a conditional branch. The condition in brackets belongs to operand 1 and the zero or
// nonzero test to operand 2, and each appears only if its operand is present.
void DumpConditional(FILE* f, const ILNode* n)
{
    std::fputs("conditional", f);
    if (IL_Op(n, 1))
        LIL_DumpCondition(f, Get(n, LilField{1, 10, 6, 1}));
    if (IL_Op(n, 2)) {
        const int32_t c = Get(n, LilField{1, 16, 2, 1});
        // Values other than 0 and 1 print nothing, and the same holds for unexpected predictions
        // and delay codes further down.
        std::fputs(c == 0 ? "[zero]" : c == 1 ? "[nonzero]" : "", f);
    }
    if (DumpAttr()) {
        const int32_t p = Get(n, LF_Prediction);
        std::fputs(p == 0 ? "[default]" : p == 1 ? "[taken]" : p == 2 ? "[not-taken]" : "", f);
        std::fputs(Get(n, LF_IsBranchFalse) ? "[BF]" : "[BT]", f);
    }
    const int32_t delayed = Get(n, LilField{1, 23, 3, 0});
    std::fputs(delayed == 1 ? "[DCT]" : delayed == 2 ? "[DCF]" : "", f);
    std::fputc('(', f);
    Leaf(f, IL_Op(n, 1));
    std::fputs(", ", f);
    Leaf(f, IL_Op(n, 2));
    std::fputs(", ", f);
    // The third operand is a complete statement and is dumped as one inside the parentheses,
    // including its own semicolon where it has one.
    if (IL_Op(n, 3))
        LIL_DumpNode(f, IL_Op(n, 3));
    std::fputs(");", f);
}

void DumpMemDirect(FILE* f, const ILNode* n)
{
    std::fputs("mem_direct", f);
    if (DumpAttr()) {
        LIL_DumpTypeAttributes(f, n);
        static const char* const codes[] = {"[AND]", "[OR]", "[XOR]", "[TST]", "[TAS]", "[SLEEP_I]"};
        const int32_t code = Get(n, LF_MemDirectCode);
        // The range is tested before the table is indexed; an unknown code prints [ERR] and the
        // line goes on.
        std::fputs(code >= 0 && code < 6 ? codes[code] : "[ERR]", f);
    }
    const int32_t value = Get(n, LF_MemDirectValue);
    // The value is shown as signed decimal and as its bit pattern, so -1 appears as
    // [-1(0xffffffff)].
    std::fprintf(f, "[%d(0x%x)]", value, (uint32_t)value);
    Operands(f, n, 3);
}

void DumpSysCode(FILE* f, const ILNode* n)
{
    std::fputs("sys_code", f);
    if (DumpAttr())
        LIL_DumpTypeAttributes(f, n);
    // The symbol is optional, and without one the brackets are left out altogether.
    if (const auto* s = IL_WordPtr<DictSymbol>(n, LIL_WORD_SYS_CODE_SYMBOL)) {
        std::fputc('[', f);
        SymbolName(f, s);
        std::fputc(']', f);
    }
    Operands(f, n, 3);
}

void DumpDspRepeat(FILE* f, const ILNode* n)
{
    std::fputs("dsp_repeat", f);
    // Either block may be absent and is then left out, while the start and end labels are printed
    // in any case.
    if (const auto* b = IL_WordPtr<BBlock>(n, 2))
        std::fprintf(f, "[BB%d]", b->Number);
    std::fprintf(f, "[L%d:]", Get(n, LF_DspRepeatStartLabelNo));
    if (const auto* b = IL_WordPtr<BBlock>(n, 3))
        std::fprintf(f, "-[BB%d]", b->Number);
    std::fprintf(f, "-[L%d:]", Get(n, LF_DspRepeatEndLabelNo));
    std::fputs("( )", f);
}

} // namespace

/* ---- statements ----------------------------------------------------------------- */

void LIL_DumpNode(FILE* f, const ILNode* n)
{
    if (!n)
        return;
    const int32_t kind = IL_Kind(n);
    // A kind outside the known range is caught first, since the rest of the function chooses its
    // printer by that number.
    if (kind < 1 || kind >= IL_KIND_COUNT) {
        Fault(f, "ノードコードが不正である");
        return;
    }
    if (kind <= IL_MAX_MIL_PRINCIPLE_CODE) {
        Hopt_DumpStmt(f, n);
        std::fputc('\n', f);
        return;
    }
    switch (kind) {
    case IL_LIL_ASSIGN:
        LIL_DumpDestination(f, IL_Op(n, 1));
        std::fputs(" = ", f);
        LIL_DumpOperation(f, IL_Op(n, 2));
        std::fputc(';', f);
        // This comes last because it uses the value that the dump of the operation leaves behind.
        DumpStackRule(f, IL_Op(n, 1), IL_Op(n, 2));
        return;
    case IL_LIL_RETURN:
        std::fputs("return (", f);
        ForElements(ElementsOf(n), [&](const ILNode* e, bool) {
            Leaf(f, e);
            std::fputs(", ", f);
        });
        std::fputs(");", f);
        return;
    // The target depends on a run-time value, so the operand is printed and no block.
    case IL_LIL_ASSIGNED_GOTO:
        std::fputs("assigned_goto(", f);
        Leaf(f, IL_Op(n, 1));
        std::fputs(");", f);
        return;
    case IL_ENTRY_INFO:
        std::fputs("entry_info(", f);
        ForElements(ElementsOf(n), [&](const ILNode* e, bool first) {
            if (!first)
                std::fputs(", ", f);
            Leaf(f, e);
        });
        std::fputs(");", f);
        return;
    case IL_GOTO: {
        const BBlock* b = IL_GetBBlockOfNode(n);
        const BBlock* to = nullptr;
        // The node does not name its target. It is taken from the first unconditional edge leaving
        // the block that contains the node, and BB? stands for a node without a block or a block
        // without such an edge.
        for (const BBlockEdge* e = b ? b->HeadSuccList : nullptr; e && !to; e = e->Next)
            if (e->Kind == EDGE_UNCOND)
                to = e->BBlock_;
        if (to)
            std::fprintf(f, "goto BB%d;", to->Number);
        else
            std::fputs("goto BB?;", f);
        return;
    }
    case IL_BRANCH_TABLE:
        std::fputs("switch (", f);
        Leaf(f, IL_Op(n, 1));
        std::fputs(") {\n", f);
        // The entries write a line each, which is why the closing brace follows with an
        // indentation of its own.
        LIL_DumpBranchEntryList(f, IL_Op(n, 2));
        std::fputs("    }", f);
        return;
    case IL_COMBINE: DumpCombine(f, n); return;
    case IL_CONDITIONAL: DumpConditional(f, n); return;
    case IL_PREFETCH:
        std::fputs("prefetch", f);
        if (DumpAttr())
            LIL_DumpTypeAttributes(f, n);
        if (Get(n, LF_PrefetchIsForInstruction))
            std::fputs("[Inst]", f);
        Operands(f, n, 3);
        std::fputc(';', f);
        return;
    case IL_SET_BARRIER:
    case IL_WAIT_BARRIER: {
        const int32_t k = Get(n, LilField{1, 10, 3, 0});
        std::fputs(kind == IL_SET_BARRIER ? "set_barrier" : "wait_barrier", f);
        // The two barrier kinds give different meanings to the same field from value 2 on, and the
        // wait form knows one value more. Values beyond the table of the kind print no bracket.
        static const char* const set[] = {"[fork]", "[join]", "[barrier]"};
        static const char* const wait[] = {"[fork]", "[join]", "[sync_complete]", "[sync_comr]"};
        if (kind == IL_SET_BARRIER && k < 3)
            std::fputs(set[k], f);
        if (kind == IL_WAIT_BARRIER && k < 4)
            std::fputs(wait[k], f);
        std::fputc('(', f);
        LIL_DumpRefPoints(f, IL_Op(n, 1));
        std::fputs(");", f);
        return;
    }
    case IL_MACHINE_CODE:
        LIL_DumpMachineCode(f, n);
        std::fputc(';', f);
        return;
    case IL_MEM_DIRECT:
        DumpMemDirect(f, n);
        std::fputs(");", f);
        return;
    case IL_SYS_CODE:
        DumpSysCode(f, n);
        std::fputs(");", f);
        return;
    case IL_DSP_REPEAT: DumpDspRepeat(f, n); return;
    // What is left is taken to be a call. LIL_DumpCall checks the kind itself and prints an error
    // text for a node that is none.
    default:
        LIL_DumpCall(f, n);
        std::fputc(';', f);
        return;
    }
}

// Prints the right-hand side of an assignment, or an operation standing alone. Kinds with a
// regular shape come from the table; the switch handles those whose output needs values decoded
// from several words, and what remains is printed as a leaf.
void LIL_DumpOperation(FILE* f, const ILNode* n)
{
    if (!n)
        return;
    const int32_t kind = IL_Kind(n);
    if (const OpForm* form = FormOf(kind)) {
        DumpForm(f, n, *form);
        return;
    }
    switch (kind) {
    case IL_NATIVE:
    case IL_LOAD_ADDRESS:
        std::fputs(kind == IL_NATIVE ? "native(" : "load_address(", f);
        Leaf(f, IL_Op(n, 1));
        std::fputc(')', f);
        return;
    case IL_INT_ADD: {
        std::fputs("int_add", f);
        if (DumpAttr()) {
            LIL_DumpTypeAttributes(f, n);
            if (Get(n, W3(6)))
                std::fputs("[DefinesC_B]", f);
            if (Get(n, W3(7)))
                std::fputs("[UsesC_B]", f);
            if (Get(n, W3(10)))
                std::fputs("[DefinesSO]", f);
            // The stack size belonging to this addition is shown only when it is not zero. A
            // negative number brings its own sign, so 8 prints as [SP+8] and -8 as [SP-8].
            const int32_t sp = (int32_t)IL_Word32(n, LIL_WORD_INT_ADD_STACK_SIZE);
            if (sp > 0)
                std::fprintf(f, "[SP+%d]", sp);
            else if (sp < 0)
                std::fprintf(f, "[SP%d]", sp);
        }
        Operands(f, n, 3);
        return;
    }
    case IL_INT_COMP:
    case IL_FLOAT_COMP:
        std::fputs(kind == IL_INT_COMP ? "int_comp" : "float_comp", f);
        // Integer and floating comparisons keep their condition in different fields but share the
        // same texts. The condition is shown even without the attributes, as the line would mean
        // nothing without it.
        LIL_DumpCondition(f, Get(n, kind == IL_INT_COMP ? LF_IntCompType : LF_FloatCompType));
        if (DumpAttr()) {
            LIL_DumpTypeAttributes(f, n);
            if (kind == IL_INT_COMP && Get(n, LF_IntCompIsLogical))
                std::fputs("[Logical]", f);
        }
        Operands(f, n, 2);
        return;
    case IL_FLOAT_CONVERT:
        std::fputs("float_convert", f);
        if (DumpAttr()) {
            LIL_DumpTypeAttributes(f, n);
            LIL_DumpConvertKind(f, Get(n, LF_ConvertFormat));
        }
        Operands(f, n, 1);
        return;
    case IL_SIGN_EXTEND:
        std::fputs("sign_extend", f);
        if (DumpAttr()) {
            LIL_DumpTypeAttributes(f, n);
            // The number is the byte size of the value before the extension, which lilGenDivConst
            // for example sets to 1 or 2.
            std::fprintf(f, "[%d]", Get(n, LF_SourceByteSize));
        }
        Operands(f, n, 1);
        return;
    case IL_SPECIAL_COPY: {
        std::fputs("special_copy", f);
        if (DumpAttr())
            LIL_DumpTypeAttributes(f, n);
        if (Get(n, LF_SpecialCopyInvertsResult))
            std::fputs("[Not]", f);
        // The low 16 bits of word 4 mean a bit position, a field position or a mask, depending on
        // the size code read next. For the copies between CR and GR they are not printed.
        const uint32_t extra = (uint32_t)IL_Word32(n, 4) & 0xFFFFu;
        switch (Get(n, LilField{3, 0, 4, 1})) {
        case 1: std::fputs("[SpecialCopySize=CR2CR]", f); break;
        case 2: std::fputs("[SpecialCopySize=CR2GR]", f); break;
        case 3: std::fputs("[SpecialCopySize=GR2CR]", f); break;
        case 4: std::fprintf(f, "[SpecialCopySize=BIT][SpecialCopyBitPosition=%u]", extra); break;
        case 5: std::fprintf(f, "[SpecialCopySize=FIELD][SpecialCopyFieldPosition=%u]", extra); break;
        case 6: std::fprintf(f, "[SpecialCopySize=FIELD_MASK][SpecialCopyFieldMask=%u]", extra); break;
        default: break;
        }
        Operands(f, n, 1);
        return;
    }
    case IL_BITFIELD_GET:
    case IL_BITFIELD_PUT:
        std::fputs(kind == IL_BITFIELD_GET ? "bitfield_get" : "bitfield_put", f);
        if (DumpAttr()) {
            LIL_DumpTypeAttributes(f, n);
            // The fields named for bitfield_get are read for bitfield_put too, so both kinds have
            // to keep position and length in the same place.
            std::fprintf(f, "[pos=%d][len=%d]", Get(n, LF_BitfieldGetBitPosition), Get(n, LF_BitfieldGetBitLength));
            if (Get(n, LF_BitfieldGetLeftAligned))
                std::fputs(kind == IL_BITFIELD_GET ? "[LeftJustified]" : "[UsesLeftJustified]", f);
        }
        // A put has a second operand and a get has just one.
        Operands(f, n, kind == IL_BITFIELD_GET ? 1 : 2);
        return;
    case IL_INC_SWBASE:
        std::fputs("inc_swbase(", f);
        Leaf(f, IL_Op(n, 1));
        // The increment is optional; without it just the base is printed between the parentheses.
        if (IL_Op(n, 2)) {
            std::fputs(" + ", f);
            Leaf(f, IL_Op(n, 2));
        }
        std::fputc(')', f);
        return;
    case IL_EXCLUSIVE_OR_BIT:
    case IL_OR_BIT: {
        std::fputs(kind == IL_OR_BIT ? "or_bit" : "exclusive_or_bit", f);
        if (DumpAttr())
            LIL_DumpTypeAttributes(f, n);
        // Three 16-bit positions are packed into two words: the target in the low half of word 3,
        // source A in its high half and source B in the low half of word 4. A word 3 of 0x00050003
        // prints targetPos=3 and sourcePosA=5. The casts keep the sign, so 0xFFFF prints as -1.
        const uint32_t w = (uint32_t)IL_Word32(n, 3), w2 = (uint32_t)IL_Word32(n, 4);
        std::fprintf(f, "[targetPos=%d][sourcePosA=%d][sourcePosB=%d]", (int16_t)(w & 0xFFFF), (int16_t)(w >> 16),
                     (int16_t)(w2 & 0xFFFF));
        Operands(f, n, 2);
        return;
    }
    case IL_STACK_LOAD:
    case IL_STACK_STORE: {
        std::fputs(kind == IL_STACK_LOAD ? "stack_load" : "stack_store", f);
        if (DumpAttr()) {
            LIL_DumpTypeAttributes(f, n);
            std::fprintf(f, "[%d]", Get(n, W3(0, 4)));
            if (kind == IL_STACK_LOAD && Get(n, W3(4)))
                std::fputs("[SignExtended]", f);
            // A stack load keeps its sign-extension bit in bit 4, so its extra offset starts one
            // bit higher than that of a stack store. An offset of zero is not printed.
            const int32_t extra = Get(n, W3(kind == IL_STACK_LOAD ? 5 : 4, 4));
            if (extra)
                std::fprintf(f, "[ExtraOffset=%d]", extra);
        }
        Operands(f, n, 1);
        return;
    }
    case IL_MEM_DIRECT: DumpMemDirect(f, n); return;
    case IL_SYS_CODE: DumpSysCode(f, n); return;
    case IL_LIL_DSP: {
        std::fputs("lil_dsp", f);
        if (DumpAttr())
            LIL_DumpTypeAttributes(f, n);
        // Indexed by the operation code, so the order is fixed. The entry at 0 shows that no
        // operation was set.
        static const char* const ops[] = {"!!ERROR!!", "PABS", "PADD", "PAND", "PCLR",  "PCMP", "PCOPY",
                                          "PDEC",      "PDMSB", "PINC", "PMULS", "PNEG", "POR",  "PRND",
                                          "PSHA",      "PSHL", "PSUB", "PXOR", "SETRC", "LDRC", "SPECIAL_COPY"};
        // As an unsigned number a negative code becomes very large, so the single comparison with
        // 20 catches it as well; the last branch prints it as signed again.
        const uint32_t code = (uint32_t)Get(n, LF_LilDspCode);
        if (code <= 20)
            std::fprintf(f, "[%s]", ops[code]);
        else
            std::fprintf(f, "[code=%d]", (int32_t)code);
        std::fprintf(f, "[%d]", Get(n, LilField{4, 0, 4, 0}));
        if (Get(n, LilField{4, 4, 1, 0}))
            std::fputs("[SaveRest]", f);
        Operands(f, n, 3);
        return;
    }
    case IL_BIT_OP: {
        std::fputs("bit_op", f);
        if (DumpAttr())
            LIL_DumpTypeAttributes(f, n);
        // Indexed by the code of the bit operation, 0 to 10, with 0 standing for none set. A code
        // outside the table prints as a number.
        static const char* const ops[] = {"!!ERROR!!", "BAND", "BOR", "BXOR", "BCLR", "BSET",
                                          "BST",       "BLD",  "BANDNOT", "BORNOT", "BLDNOT"};
        const int32_t code = Get(n, LF_BitOpCode);
        if (code >= 0 && code <= 10)
            std::fprintf(f, "[%s]", ops[code]);
        else
            std::fprintf(f, "[code=%d]", code);
        Operands(f, n, 3);
        return;
    }
    case IL_CLIP:
        std::fputs("clip", f);
        if (DumpAttr())
            LIL_DumpTypeAttributes(f, n);
        std::fprintf(f, "[%d]", Get(n, LF_ClipByteSize));
        if (Get(n, LF_ClipIsLogical))
            std::fputs("[Logical]", f);
        Operands(f, n, 1);
        return;
    case IL_DSP_REPEAT: DumpDspRepeat(f, n); return;
    // Calls, machine code and pairs also occur below other nodes, so they are passed to the same
    // printers that serve them as statements or destinations.
    case IL_MACHINE_CALL: LIL_DumpCall(f, n); return;
    case IL_MACHINE_CODE: LIL_DumpMachineCode(f, n); return;
    case IL_PAIR: LIL_DumpDestination(f, n); return;
    // A plain value as the source of an assignment has no operation of its own and prints as a
    // leaf.
    default: LIL_DumpLeaf(f, n); return;
    }
}

// Prints the left-hand side of an assignment. An assignment to memory has a store node there and
// one with a double result has a pair; anything else is a single leaf.
void LIL_DumpDestination(FILE* f, const ILNode* n)
{
    if (!n)
        return;
    if (IL_Kind(n) == IL_STORE) {
        std::fputs("store", f);
        if (DumpAttr()) {
            LIL_DumpTypeAttributes(f, n);
            std::fprintf(f, "[%d]", Get(n, LF_StoreByteSize));
        }
        // The flags of a store from here on appear without the attribute option too, unlike the
        // corresponding ones of a load except for the preload mark.
        if (Get(n, LF_StoreIsDisp12))
            std::fputs("[Disp12]", f);
        if (Get(n, LF_StoreIsRegSaveRestoreCode))
            std::fputs("[SaveRest]", f);
        if (Get(n, LF_IsPoststore))
            std::fputs("[Poststore]", f);
        Operands(f, n, 3);
        return;
    }
    if (IL_Kind(n) == IL_PAIR) {
        std::fputs("pair(", f);
        // The separator is written ahead of each element but the first, so none is left over at
        // the end.
        ForElements(ElementsOf(n), [&](const ILNode* e, bool first) {
            if (!first)
                std::fputs(", ", f);
            Leaf(f, e);
        });
        std::fputc(')', f);
        return;
    }
    LIL_DumpLeaf(f, n);
}

// Prints a call as its attributes, argument list, callee, reference points and, on request, the
// live registers. The statement printer adds the semicolon, so the function can also be used
// inside an operation.
void LIL_DumpCall(FILE* f, const ILNode* n)
{
    if (!n)
        return;
    std::fputs("call", f);
    // The word "call" is already in the line at this point, so a wrong node shows as "call"
    // followed by the error text.
    if (IL_Kind(n) != IL_MACHINE_CALL) {
        Fault(f, "MACHINE_CALL以外のノードが指定された");
        return;
    }
    if (DumpAttr()) {
        LIL_DumpTypeAttributes(f, n);
        if (Get(n, LF_IsBuiltinAsm))
            std::fputs("[BuiltinAsm]", f);
        if (Get(n, LF_IsInline))
            std::fputs("[MachineInline]", f);
        // In this and the following tests zero means that the property is not set, and nothing is
        // printed for it.
        if (const int32_t trap = IL_Word32(n, LIL_WORD_CALL_TRAP_NUMBER))
            std::fprintf(f, "[TrapNo:%d]", trap);
        if (Get(n, LF_IsTailCall))
            std::fputs("[TailCall]", f);
        if (const int32_t seek = IL_Word32(n, LIL_WORD_CALL_ASM_SEEK_OFFSET))
            std::fprintf(f, "[AsmSeekOffset:%d]", seek);
        if (const int32_t size = IL_Word32(n, LIL_WORD_CALL_ASM_SIZE))
            std::fprintf(f, "[AsmSize:%d]", size);
        if (const auto* s = IL_WordPtr<DictSymbol>(n, LIL_WORD_CALL_SYMBOL)) {
            std::fputc('[', f);
            SymbolName(f, s);
            std::fputc(']', f);
        }
        if (Get(n, LF_IsSrJsr))
            std::fputs("[IsSrJsr]", f);
    }
    std::fputs("(arg_list", f);
    if (const ILNode* args = IL_Op(n, 1)) {
        // The number in brackets comes from the argument list node and not from the call.
        std::fprintf(f, "[%d]", IL_Word32(args, LIL_WORD_ARG_LIST_PUSHED));
        std::fputc('(', f);
        LIL_DumpArgList(f, args);
        std::fputs("), ", f);
    } else {
        std::fputs("(), ", f);
    }
    if (const ILNode* callee = IL_Op(n, 2)) {
        // The switch is off while the callee is printed and is turned on again right after it. It
        // is set to true rather than to its former state, and leaving it off would affect the
        // leaves dumped afterwards.
        LIL_DumpSetCalleeSwitch(false);
        LIL_DumpLeaf(f, callee);
        LIL_DumpSetCalleeSwitch(true);
    } else {
        // A call without a callee operand prints this fixed name, which keeps the number of
        // printed parts the same.
        std::fputs("NoNameFunc", f);
    }
    std::fputs(", ", f);
    LIL_DumpRefPoints(f, IL_Op(n, 3));
    /* the registers live across the call, a bit set by LIL register number;
     * the T and S bits are no registers of their own here */
    if (opt_lilgen_kxc_dump_reg_live_range)
        if (const auto* live = IL_WordPtr<const BitSet>(n, LIL_WORD_CALL_LIVE_REGISTERS)) {
            std::fputs("[LiveReg: ", f);
            // The loop ends at the last register number or at the size of the set, whichever comes
            // first, so a shorter set is not read beyond its end.
            for (uint32_t reg = 0; reg <= 101 && reg < BitSet_Size(live); ++reg)
                if (reg != 17 && reg != 98 && BitSet_Contains(live, reg)) {
                    LIL_DumpRegister(f, (int32_t)reg, 4);
                    std::fputs(", ", f);
                }
            std::fputc(']', f);
        }
    std::fputc(')', f);
}

void LIL_DumpArgList(FILE* f, const ILNode* list)
{
    // Takes the list node itself, unlike the printers that go through ElementsOf; null or a node
    // that is no list prints nothing.
    ForElements(list, [&](const ILNode* e, bool first) {
        if (!first)
            std::fputs(", ", f);
        LIL_DumpArgReg(f, e);
    });
}

void LIL_DumpArgReg(FILE* f, const ILNode* n)
{
    if (!n)
        return;
    // An argument that is not wrapped in an ARG_REG node has no type of its own to show and prints
    // as a plain leaf.
    if (IL_Kind(n) != IL_ARG_REG) {
        LIL_DumpLeaf(f, n);
        return;
    }
    std::fputs("arg_reg[", f);
    // The type is the one recorded for passing the argument; the value itself is operand 1 of the
    // node.
    LIL_DumpTypeName(f, IL_Word32(n, LIL_WORD_ARG_REG_ATTR));
    std::fputs("]:", f);
    LIL_DumpLeaf(f, IL_Op(n, 1));
}

void LIL_DumpMachineCode(FILE* f, const ILNode* n)
{
    // Indexed by the operation code from 0 to 16, so a new name belongs at the end and the
    // comparison below has to grow with it.
    static const char* const codes[] = {"sleep", "trap",    "nop",     "ocbi",    "ocbp",  "ocbwb",
                                        "div1",  "div0s",   "div0u",   "movt",    "resbank", "fpchg_s",
                                        "fpchg_d", "frchg", "fschg",   "ldtlb",   "trace"};
    const uint32_t code = (uint32_t)Get(n, LF_MachineCodeOpCode);
    std::fputs("machine_code[", f);
    // The code was read as unsigned, so one comparison excludes negative values too.
    if (code <= 16)
        std::fputs(codes[code], f);
    else
        std::fprintf(f, "code=%d", (int32_t)code);
    std::fputc(']', f);
    if (IL_Word32(n, 4) & 1)
        std::fputs("[IsDummy]", f);
    std::fputc('(', f);
    ForElements(ElementsOf(n), [&](const ILNode* e, bool first) {
        if (!first)
            std::fputs(", ", f);
        // The operands are printed as operations rather than leaves, so an operand that is itself
        // an operation appears in full.
        LIL_DumpOperation(f, e);
    });
    std::fputc(')', f);
}

void LIL_DumpBranchEntryList(FILE* f, const ILNode* list)
{
    // Each entry gets an indented line of its own, so the switch statement reads like C source.
    ForElements(list, [&](const ILNode* e, bool) {
        std::fputs("    ", f);
        LIL_DumpBranchEntry(f, e);
        std::fputc('\n', f);
    });
}

// An entry covers either one value or a range with both ends shown. A range from 3 to 7 leading to
// label 12 prints as "case 3~7: goto L12; break;". Null and other kinds of node print the error
// text instead.
void LIL_DumpBranchEntry(FILE* f, const ILNode* n)
{
    if (n && IL_Kind(n) == IL_BRANCH_ENTRY)
        std::fprintf(f, "case %d: goto L%d; break;", IL_Word32(n, LIL_WORD_BRANCH_ENTRY_VALUE),
                     IL_Word32(n, LIL_WORD_BRANCH_ENTRY_LABEL));
    else if (n && IL_Kind(n) == IL_ENTRY_RANGE)
        std::fprintf(f, "case %d~%d: goto L%d; break;", IL_Word32(n, LIL_WORD_ENTRY_RANGE_LOW),
                     IL_Word32(n, LIL_WORD_ENTRY_RANGE_HIGH), IL_Word32(n, 2));
    else
        Fault(f, "<BRANCH_ENTRY>クラスのノードでない");
}

// Prints the condition for branches and for integer and floating comparisons. The texts are
// indexed by the condition code, 0 to 12, so their order must follow the codes: COND_GT, for
// example, needs its text at the place of its own number.
void LIL_DumpCondition(FILE* f, int32_t code)
{
    static const char* const texts[] = {"<", "<=", "==", ">=", ">", "!<", "!=", "!>", "TST", "SO", "NS", "UN", "NU"};
    std::fputc('[', f);
    if (code >= 0 && code <= 12)
        std::fputs(texts[code], f);
    else
        Plat_PrintShiftJis(f, "%s", "整数型命令の条件ではない");
    std::fputc(']', f);
}

// Names the source and target format of a floating conversion. The texts bring their own brackets
// and are indexed by the format code from 0 to 10; a code outside that range prints an error text.
void LIL_DumpConvertKind(FILE* f, int32_t kind)
{
    static const char* const texts[] = {"[d->f]",        "[i4->d]", "[d->i4]", "[i4->f]", "[f->i4]",    "[f->d]",
                                        "[i4->sin,cos]", "[d->i4(tr)]", "[i8->d]", "[d->i8]", "[d->i8(tr)]"};
    if (kind >= 0 && kind <= 10)
        std::fputs(texts[kind], f);
    else
        Fault(f, "浮動小数点変換形式ではない");
}
