/*
 * The CIL optimizer: its entry with the guard that undoes a failed body, the
 * walk over statements and expressions, the predicates the rules share and
 * the debug dumps ("<source>.copt<n>").
 */
#include "MilGen/bitfold.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "BackMain/logical_error.h"
#include "MilGen/bitfold_bits.h"
#include "MilGen/mil_walk.h"
#include "Option/kx_option.h"
#include "cmn/cif_format.h"

bool cu_ErrorFlag = false;
int64_t cu_VolatileAdjust = 0;

namespace {

FILE* dump_files[10];

const char* const kAttrNames[ATTR_CODE_COUNT] = {
    "VOID",  "SI1",     "UI1",      "SI2",       "UI2",      "SI4",     "UI4",       "POINTER",
    "SI8",   "FLOAT4",  "FLOAT8",   "FLOAT16",   "COMPLEX8", "COMPLEX16", "COMPLEX32", "STRING",
    "STRUCTURE", "SI16", "UI8",     "FIX2",      "FIX4",     "ACC4",    "ACC8",      "OTHER"};

const char* const kCompOps[6] = {">", "<", "!=", "==", ">=", "<="};

const char* attr_name(int32_t code)
{
    return code >= 0 && code < ATTR_CODE_COUNT ? kAttrNames[code] : "OTHER";
}

FILE* dump_file(int n)
{
    if (n < 0 || n > 9)
        n = 9;
    if (!dump_files[n]) {
        char name[1024];
        std::snprintf(name, sizeof name, "%s.copt%d", UnitSourceName, n);
        dump_files[n] = std::fopen(name, "w");
        if (!dump_files[n])
            LogicalError("MilGen/bitfold", 16881, 1, "cannot create debug dump file", name);
    }
    return dump_files[n];
}

bool dump_on(int level)
{
    return opt_mil_gen_cilopt_dump != 0 && level <= opt_mil_gen_cilopt_dump;
}

bool is_list_code(int32_t code)
{
    return code >= 0 && code < CIL_CODE_COUNT && CIL_ArityTable[code] == CIL_LIST;
}

void dump_const(FILE* f, const CILNode* n)
{
    const Csym* c = CConst(n);
    if (!c) {
        std::fputs("[no csymbol]", f);
        return;
    }
    const int32_t code = Csym_AttrCode(c);
    std::fprintf(f, "(%s:", attr_name(code));
    const uint32_t lo = Csym_Low(c);
    const uint64_t wide = ((uint64_t)Csym_High(c) << 32) | lo;
    switch (code) {
    case ATTR_SIGNED_INT_1: std::fprintf(f, "%d:0x%02x", (int)(int8_t)lo, (unsigned)(lo & 0xFF)); break;
    case ATTR_UNSIGNED_INT_1: std::fprintf(f, "%u:0x%02x", (unsigned)(lo & 0xFF), (unsigned)(lo & 0xFF)); break;
    case ATTR_SIGNED_INT_2: std::fprintf(f, "%d:0x%04x", (int)(int16_t)lo, (unsigned)(lo & 0xFFFF)); break;
    case ATTR_UNSIGNED_INT_2: std::fprintf(f, "%u:0x%04x", (unsigned)(lo & 0xFFFF), (unsigned)(lo & 0xFFFF)); break;
    case ATTR_SIGNED_INT_4: std::fprintf(f, "%d:0x%08x", (int)(int32_t)lo, (unsigned)lo); break;
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER: std::fprintf(f, "%u:0x%08x", (unsigned)lo, (unsigned)lo); break;
    case ATTR_SIGNED_INT_8: std::fprintf(f, "%" PRId64 ":0x%016" PRIx64, (int64_t)wide, wide); break;
    case ATTR_UNSIGNED_INT_8: std::fprintf(f, "%" PRIu64 ":0x%016" PRIx64, wide, wide); break;
    case ATTR_SIGNED_INT_16: std::fputs("16byte int value", f); break;
    default: std::fputs("not int value", f); break;
    }
    std::fputs(")", f);
}

void dump_symbol(FILE* f, const CILNode* n)
{
    const DictSymbol* s = CSym(n);
    if (!s) {
        std::fputs(":no symbol", f);
        return;
    }
    TypePair t = Dict_GetSymbolType(&s->Attribute);
    std::fprintf(f, ":symbol[%s", attr_name(Attr_CodeOfType(t)));
    if (!s->Ident)
        std::fputs("no ident", f);
    else if (s->Parent && s->Parent->Ident && Sym_Is(s, TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER))
        std::fprintf(f, ":%s.%s", s->Parent->Ident->text, s->Ident->text);
    else
        std::fprintf(f, ":%s", s->Ident->text);
    if (Sym_Is(s, TI_IS_BIT_FIELD))
        std::fprintf(f, ":bitfield offset(%d) size(%d) declared_offset(%d) nestlevel(%d)", (int)s->FixedBitPosition,
                     (int)s->ByteOrBitSize, (int)s->Location, (int)s->StructNestLevel);
    std::fputs("]", f);
}

void dump_tree(FILE* f, const CILNode* n, int depth)
{
    for (int i = 0; i < depth; ++i)
        std::fputs("  ", f);
    if (!n) {
        std::fputs("null\n", f);
        return;
    }
    const int32_t code = CIL_Code(n);
    if (code < 0 || code >= CIL_CODE_COUNT)
        LogicalError("MilGen/bitfold", 16782, 1, "ノードコード不正", nullptr);
    std::fprintf(f, "%s[%s", Cif_NodeName[code], attr_name(cu_AttributeCodeOfCILNode(n)));
    if (CHeaderBit(n, 13))
        std::fputs(":volatile", f);
    if (CHeaderBit(n, 15))
        std::fputs(":cast_deleted", f);
    switch (code) {
    case CIL_STMTH: std::fprintf(f, ":stmt_no(%d)", (int)Cw(n, 1)); break;
    case CIL_COMP: {
        const uint32_t op = (Cw(n, 1) >> 20) & 0xF;
        std::fprintf(f, ":comp_op(%s)", op < 6 ? kCompOps[op] : "?");
        break;
    }
    case CIL_ID:
        dump_symbol(f, n);
        if ((Cw(n, 1) >> 20) & 1)
            std::fprintf(f, ":bit_region size(%d)", (int)((Cw(n, 1) >> 21) & 0xF));
        break;
    case CIL_CNST: dump_const(f, n); break;
    default: break;
    }
    std::fputs("]\n", f);
    const int32_t arity = CIL_Arity(n);
    if (arity == CIL_LIST) {
        for (CILNode* e = CIL_ListFirst(n); e; e = CIL_Next(e))
            dump_tree(f, e, depth + 1);
    } else {
        for (int i = 1; i < arity; ++i)
            dump_tree(f, CIL_Op(n, i), depth + 1);
    }
}

/* The elements of two statement lists that differ, pair by pair. */
void dump_diff(FILE* f, const CILNode* old_list, const CILNode* new_list)
{
    const CILNode* a = old_list ? CIL_ListFirst(old_list) : nullptr;
    const CILNode* b = new_list ? CIL_ListFirst(new_list) : nullptr;
    while (a || b) {
        if (!a || !b || !cu_IsSameTree(a, b)) {
            std::fputs("<<\n", f);
            dump_tree(f, a, 0);
            std::fputs(">>\n", f);
            dump_tree(f, b, 0);
        }
        a = a ? CIL_Next(a) : nullptr;
        b = b ? CIL_Next(b) : nullptr;
    }
}

void trace_walk(const char* name, bool start)
{
    CilOpt_DumpPrintf(0, 3, "%s(): %s", name, start ? "開始" : "終了");
}

bool is_expression_code(int32_t code)
{
    switch (code) {
    case CIL_EXPLST: case CIL_FUNC: case CIL_COND: case CIL_ASGN: case CIL_AADD: case CIL_ASUB: case CIL_AMUL:
    case CIL_ADIV: case CIL_AMOD: case CIL_ABOR: case CIL_ABAND: case CIL_ABXOR: case CIL_ASFTL: case CIL_ASFTR:
    case CIL_BNOT: case CIL_MINUS: case CIL_CONV: case CIL_ADD: case CIL_SUB: case CIL_MUL: case CIL_DIV:
    case CIL_MOD: case CIL_SFTL: case CIL_SFTR: case CIL_BAND: case CIL_BOR: case CIL_BXOR: case CIL_ID:
    case CIL_TEMP: case CIL_DOT: case CIL_HINDX: case CIL_PPNT: case CIL_CNST: case CIL_COMP: case CIL_SCAND:
    case CIL_SCOR:
        return true;
    default:
        return false;
    }
}

const CuWalkTable* walk_table;

CILNode* walk_stmt(CILNode* n);
CILNode* walk_list(CILNode* n);

CILNode* walk_expression(CILNode* n)
{
    trace_walk("cu_WalkEXPClass", true);
    if (n && is_expression_code(CIL_Code(n)) && walk_table->expression)
        n = walk_table->expression(n);
    trace_walk("cu_WalkEXPClass", false);
    return n;
}

CILNode* walk_condition(CILNode* n)
{
    trace_walk("cu_WalkREXPClass", true);
    if (n && (CIL_Code(n) == CIL_COMP || CIL_Code(n) == CIL_SCAND || CIL_Code(n) == CIL_SCOR) &&
        walk_table->condition)
        n = walk_table->condition(n);
    trace_walk("cu_WalkREXPClass", false);
    return n;
}

void walk_if(CILNode* n)
{
    trace_walk("cu_WalkIF", true);
    walk_condition(CIL_Op(n, 1));
    for (int i = 2; i <= 3; ++i)
        if (CILNode* part = CIL_Op(n, i))
            walk_list(part);
    trace_walk("cu_WalkIF", false);
}

void walk_loop(CILNode* n)
{
    trace_walk("cu_WalkLOOP", true);
    CILNode* head = CIL_Op(n, 1);
    if (head && CIL_Code(head) == CIL_LOOPH && CIL_Op(head, 1) && CIL_Code(CIL_Op(head, 1)) == CIL_OPLST)
        walk_list(CIL_Op(head, 1));
    CILNode* body = CIL_Op(n, 2);
    if (body && CIL_Code(body) == CIL_OPLST)
        walk_list(body);
    CILNode* end = CIL_Op(n, 3);
    if (end && CIL_Code(end) == CIL_LOOPE && CIL_Op(end, 1) && CIL_Code(CIL_Op(end, 1)) == CIL_OPLST)
        walk_list(CIL_Op(end, 1));
    trace_walk("cu_WalkLOOP", false);
}

CILNode* walk_stmt(CILNode* n)
{
    const int32_t code = CIL_Code(n);
    const bool stmt_class = code == CIL_IF || code == CIL_LOOP || code == CIL_SWITCH || code == CIL_RETURN ||
                            code == CIL_OPLST || code == CIL_STMTH || is_expression_code(code);
    if (!stmt_class)
        return n;
    CilOpt_DumpPrintf(0, 3, "cu_WalkSTMClass(): 開始(%d)", (int)cu_StatementNumber(n));
    if (walk_table->beforeStmt)
        n = walk_table->beforeStmt(n);
    if (n) {
        switch (CIL_Code(n)) {
        case CIL_IF: walk_if(n); break;
        case CIL_LOOP: walk_loop(n); break;
        case CIL_SWITCH:
            trace_walk("cu_WalkSWITCH", true);
            walk_expression(CIL_Op(n, 1));
            if (CIL_Op(n, 3))
                walk_list(CIL_Op(n, 3));
            CilOpt_DumpPrintf(0, 3, "cu_WalkSWITCH): 終了");
            break;
        case CIL_RETURN:
            trace_walk("cu_WalkRETURN", true);
            walk_expression(CIL_Op(n, 1));
            trace_walk("cu_WalkRETURN", false);
            break;
        case CIL_OPLST:
        case CIL_STMTH: walk_list(n); break;
        default:
            if (is_expression_code(CIL_Code(n)))
                walk_expression(n);
            break;
        }
        if (n && walk_table->afterStmt)
            n = walk_table->afterStmt(n);
    }
    trace_walk("cu_WalkSTMClass", false);
    return n;
}

CILNode* walk_list(CILNode* n)
{
    trace_walk("cu_WalkOPLSTClass", true);
    const bool oplst = CIL_Code(n) == CIL_OPLST;
    if (oplst && walk_table->beforeList)
        n = walk_table->beforeList(n);
    if (n && is_list_code(CIL_Code(n))) {
        for (CILNode* e = CIL_ListFirst(n); e;) {
            CILNode* next = CIL_Next(e);
            walk_stmt(e);
            e = next;
        }
    }
    if (n && oplst && walk_table->afterList)
        n = walk_table->afterList(n);
    trace_walk("cu_WalkOPLSTClass", false);
    return n;
}

/* --- the passes ------------------------------------------------------------ */

/* Bottom-up visit of every expression below n, each COND's condition going
 * through the condition pipeline (the pattern-match pass with optimize_cond). */
void optimize_cond_conditions(CILNode* n)
{
    if (!n)
        return;
    const int32_t arity = CIL_Arity(n);
    if (arity == CIL_LIST) {
        for (CILNode* e = CIL_ListFirst(n); e;) {
            CILNode* next = CIL_Next(e);
            optimize_cond_conditions(e);
            e = next;
        }
    } else {
        for (int i = 1; i < arity; ++i)
            optimize_cond_conditions(CIL_Op(n, i));
    }
    if (CIL_Code(n) == CIL_COND && CIL_Op(n, 1)) {
        const int32_t c = CIL_Code(CIL_Op(n, 1));
        if (c == CIL_COMP || c == CIL_SCAND || c == CIL_SCOR)
            cu_OptimizeCondition(CIL_Op(n, 1));
    }
}

void dump_start_cil(const CILNode* n)
{
    if (dump_on(3)) {
        CilOpt_DumpPrintf(0, 3, "開始時のCIL");
        CilOpt_DumpTree(0, 3, n);
    }
}

bool is_condition_code(int32_t c)
{
    return c == CIL_COMP || c == CIL_SCAND || c == CIL_SCOR;
}

CILNode* pre_transform_statement(CILNode* n)
{
    dump_start_cil(n);
    if (CIL_Code(n) == CIL_IF && CIL_Op(n, 1) && is_condition_code(CIL_Code(CIL_Op(n, 1))))
        cu_PreTransformCondition(CIL_Op(n, 1));
    return n;
}

CILNode* pre_transform_expression(CILNode* n)
{
    if (opt_mil_gen_cilopt_optimize_cond > 0) {
        dump_start_cil(n);
        n = cu_PreTransformCondition(n);
    }
    return n;
}

bool is_assignment_code(int32_t c)
{
    return c == CIL_ASGN || (c >= CIL_AADD && c <= CIL_ASFTR);
}

CILNode* optimize_statement(CILNode* n)
{
    dump_start_cil(n);
    if (is_assignment_code(CIL_Code(n)) && CIL_Parent(n) && CIL_Code(CIL_Parent(n)) == CIL_STMTH)
        n = cu_TransformBitfieldAssignment(n);
    if (CIL_Code(n) == CIL_IF && CIL_Op(n, 1)) {
        const int32_t c = CIL_Code(CIL_Op(n, 1));
        if (c == CIL_COMP || c == CIL_SCAND || c == CIL_SCOR)
            cu_OptimizeCondition(CIL_Op(n, 1));
    }
    return n;
}

CILNode* optimize_statement_block(CILNode* n)
{
    return cu_TransformStatementRuns(n);
}

CILNode* optimize_expression(CILNode* n)
{
    if (opt_mil_gen_cilopt_optimize_cond > 0) {
        CILNode* parent = CIL_Parent(n);
        int slot = 0;
        if (parent && CIL_Arity(parent) != CIL_LIST)
            for (int i = 1; i < CIL_Arity(parent); ++i)
                if (CIL_Op(parent, i) == n)
                    slot = i;
        optimize_cond_conditions(n);
        if (slot)
            n = CIL_Op(parent, slot);
    }
    return n;
}

bool check_list(CILNode* list, const char* pass)
{
    CilOpt_DumpPrintf(0, 0, "%s(): 開始", pass);
    return list && CIL_Code(list) == CIL_OPLST;
}

} // namespace

/* --- dumps ------------------------------------------------------------------ */

void CilOpt_DumpPrintf(int file, int level, const char* format, ...)
{
    if (!dump_on(level))
        return;
    FILE* f = dump_file(file);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(f, format, ap);
    va_end(ap);
    std::fputs("\n", f);
    std::fflush(f);
}

void CilOpt_DumpTree(int file, int level, const CILNode* node)
{
    if (!dump_on(level))
        return;
    FILE* f = dump_file(file);
    dump_tree(f, node, 0);
    std::fflush(f);
}

void CilOpt_CloseDumps(void)
{
    for (FILE*& f : dump_files)
        if (f) {
            std::fclose(f);
            f = nullptr;
        }
}

/* --- predicates ------------------------------------------------------------- */

int32_t cu_AttributeCodeOfCILNode(const CILNode* node)
{
    if (!node)
        return ATTR_OTHER;
    return Attr_CodeOfType(CType(node));
}

bool cu_IsIntegerCode(int32_t code)
{
    return code >= ATTR_SIGNED_INT_1 && code <= ATTR_UNSIGNED_INT_4;
}

int32_t cu_IntCodeSize(int32_t code)
{
    static const int32_t sizes[] = {0, 1, 1, 2, 2, 4, 4};
    return cu_IsIntegerCode(code) ? sizes[code] : 0;
}

bool cu_IntCodeSigned(int32_t code)
{
    return code == ATTR_SIGNED_INT_1 || code == ATTR_SIGNED_INT_2 || code == ATTR_SIGNED_INT_4;
}

bool cu_Fits(int32_t a, int32_t b)
{
    const int32_t sa = cu_IntCodeSize(a), sb = cu_IntCodeSize(b);
    return sa < sb || (sa == sb && (cu_IntCodeSigned(a) || a == b));
}

void cu_SetAttributeCodeOfCILNode(CILNode* node, int32_t code)
{
    if (!node) {
        CilOpt_DumpPrintf(0, 0, "WARNING:cu_SetAttributeCodeOfCILNodeの引数nodeがNULLのため最適化をキャンセル");
        cu_ErrorFlag = true;
        return;
    }
    if (!cu_IsIntegerCode(code)) {
        CilOpt_DumpPrintf(0, 0, "WARNING:cu_SetAttributeCodeOfCILNodeの引数attribute_code不正のため最適化をキャンセル");
        cu_ErrorFlag = true;
        return;
    }
    TypePair t = CType(node);
    t.TypeCode = (t.TypeCode & ~(uint32_t)TYPECODE_KIND_MASK) | ATTR_KIND_INTEGER;
    Attr_FromAttrCode(&t.Attribute, code);
    CIL_SetNodeType(node, t);
}

int32_t cu_StatementNumber(const CILNode* node)
{
    for (const CILNode* n = node; n; n = CIL_Parent(n))
        if (CIL_Code(n) == CIL_STMTH)
            return (int32_t)Cw(n, 1);
    return -1;
}

bool cu_IsSameTree(const CILNode* a, const CILNode* b)
{
    if (!a || !b)
        return a == b;
    const int32_t code = CIL_Code(a);
    if (code != CIL_Code(b))
        return false;
    const int32_t words = CIL_PayloadSizeTable[code] / 4;
    for (int k = 0; k < words; ++k)
        if (Cw(a, k) != Cw(b, k))
            return false;
    const int32_t arity = CIL_Arity(a);
    if (arity == CIL_LIST) {
        const CILNode* x = CIL_ListFirst(a);
        const CILNode* y = CIL_ListFirst(b);
        for (; x && y; x = CIL_Next(x), y = CIL_Next(y))
            if (!cu_IsSameTree(x, y))
                return false;
        return !x && !y;
    }
    for (int i = 1; i < arity; ++i)
        if (!cu_IsSameTree(CIL_Op(a, i), CIL_Op(b, i)))
            return false;
    return true;
}

int32_t cu_ReverseLogicalOp(int32_t op)
{
    if (op < 0 || op > 5) {
        CilOpt_DumpPrintf(0, 0, "WARNING:cu_ReverseLogicalOpの引数c_opが異常のため最適化をキャンセル");
        cu_ErrorFlag = true;
        return op;
    }
    return 5 - op;
}

CILNode* cu_CreateConstNode(int64_t value, int32_t code)
{
    if (!cu_IsIntegerCode(code)) {
        CilOpt_DumpPrintf(0, 0, "WARNING:cu_CreateConstNodeの引数attribute_codeが整数型でないため最適化をキャンセル");
        cu_ErrorFlag = true;
        return nullptr;
    }
    const int bits = 8 * cu_IntCodeSize(code);
    uint64_t v = (uint64_t)value;
    if (bits < 64) {
        v &= (UINT64_C(1) << bits) - 1;
        if (cu_IntCodeSigned(code) && ((v >> (bits - 1)) & 1))
            v |= ~((UINT64_C(1) << bits) - 1);
    }
    Csym* c = Dict_LookupIntConst(code, (uint32_t)v, cu_IntCodeSize(code) > 4 ? (uint32_t)(v >> 32) : 0u);
    if (!c)
        LogicalError("MilGen/bitfold", 15648, 1, "新しいCsymbolDictの作成に失敗した", nullptr);
    CILNode* n = CIL_NewNode(CIL_CNST);
    if (!n)
        LogicalError("MilGen/bitfold", 15651, 1, "新しいCNSTノードの作成に失敗した", nullptr);
    CIL_SetWord(n, 4, reinterpret_cast<uintptr_t>(c));
    cu_SetAttributeCodeOfCILNode(n, code);
    if (cu_ErrorFlag && cu_AttributeCodeOfCILNode(n) != code)
        LogicalError("MilGen/bitfold", 15655, 1, "新しいCNSTノードの属性設定に失敗した", nullptr);
    return n;
}

bool cu_IsExcludedSymbol(const DictSymbol* symbol)
{
    for (const DictSymbol* s = symbol; s; s = s->Parent) {
        if (Sym_Is(s, TI_IS_VOLATILE_QUALIFIED))
            return true;
        if (opt_mil_gen_unoptimize_global_var && Sym_Class(s) != 4 && Sym_Class(s) != 5)
            return true;
    }
    return false;
}

int64_t cu_CountVolatileNodes(const CILNode* tree)
{
    if (!tree)
        return 0;
    int64_t count = CHeaderBit(tree, 13) ? 1 : 0;
    if (opt_mil_gen_unoptimize_global_var && CIL_Code(tree) == CIL_ID && CSym(tree) && cu_IsExcludedSymbol(CSym(tree)))
        ++count;
    const int32_t arity = CIL_Arity(tree);
    if (arity == CIL_LIST) {
        for (const CILNode* e = CIL_ListFirst(tree); e; e = CIL_Next(e))
            count += cu_CountVolatileNodes(e);
    } else {
        for (int i = 1; i < arity; ++i)
            count += cu_CountVolatileNodes(CIL_Op(tree, i));
    }
    return count;
}

/* --- walk and passes -------------------------------------------------------- */

CILNode* cu_WalkCIL(CILNode* list, const CuWalkTable* table)
{
    trace_walk("cu_WalkCIL", true);
    const CuWalkTable* saved = walk_table;
    walk_table = table;
    if (list && is_list_code(CIL_Code(list)))
        list = walk_list(list);
    walk_table = saved;
    trace_walk("cu_WalkCIL", false);
    return list;
}

CILNode* cu_PreTransform(CILNode* list)
{
    if (!check_list(list, "cu_PreTransform"))
        return list;
    static const CuWalkTable table = {nullptr, nullptr, pre_transform_statement, nullptr,
                                      pre_transform_expression, nullptr};
    list = cu_WalkCIL(list, &table);
    CilOpt_DumpPrintf(0, 0, "cu_PreTransform(): 終了");
    return list;
}

CILNode* cu_PatternMatchOptimization(CILNode* list)
{
    if (!check_list(list, "cu_PatternMatchOptimization"))
        return list;
    static const CuWalkTable table = {nullptr, optimize_statement_block, optimize_statement, nullptr,
                                      optimize_expression, nullptr};
    list = cu_WalkCIL(list, &table);
    CilOpt_DumpPrintf(0, 0, "cu_PatternMatchOptimization(): 終了");
    return list;
}

CILNode* cu_OptimizeCIL(CILNode* list)
{
    if (!opt_mil_gen_cilopt_exec)
        return list;
    const char* fname = MilGen_W.curFunc ? Function_Name(MilGen_W.curFunc) : "";
    if (opt_mil_gen_cilopt_dump > 0) {
        CilOpt_DumpPrintf(0, 0, "\nFunction: %s", fname);
        CilOpt_DumpPrintf(0, 0, "cu_OptimizeCIL(): 開始");
        FILE* f = dump_file(1);
        std::fprintf(f, "Function: %s\n>>> CIL PreDump\n", fname);
        dump_tree(f, list, 0);
        std::fflush(f);
    }
    if (!list || CIL_Code(list) != CIL_OPLST)
        return list;
    CILNode* saved = CIL_CopyTree(list);
    if (!saved) {
        CilOpt_DumpPrintf(0, 0, "WARNING: cu_OptimizeCIL(): オリジナルILが保存できなかった");
        return list;
    }
    cu_ErrorFlag = false;
    cu_VolatileAdjust = 0;
    const int64_t before = cu_CountVolatileNodes(list);
    if (opt_mil_gen_cilopt_pattern_match > 0) {
        list = cu_PreTransform(list);
        list = cu_PatternMatchOptimization(list);
    }
    if (opt_mil_gen_cilopt_data_shrink > 0)
        list = cu_DataShrink(list);
    const int64_t after = cu_CountVolatileNodes(list);
    if (after < before + cu_VolatileAdjust) {
        CilOpt_DumpPrintf(0, 0, "WARNING: cu_OptimizeCIL(): volatile属性ノードの数が減った");
        cu_ErrorFlag = true;
    }
    CILNode* result = list;
    if (cu_ErrorFlag) {
        CilOpt_DumpPrintf(0, 0, "WARNING: cu_OptimizeCIL(): エラー発生のため最適化をキャンセルした");
        if (opt_mil_gen_execute_assertion > 0)
            LogicalError("MilGen/bitfold", 743, 1, "最適化をキャンセルした", nullptr);
        CIL_SwapNodes(list, saved);
        CIL_SetParent(list, nullptr);
        MilGen_FreeTree(list);
        result = saved;
        saved = nullptr;
    }
    if (opt_mil_gen_cilopt_dump > 0) {
        CilOpt_DumpPrintf(0, 0, "cu_OptimizeCIL() 終了");
        FILE* f = dump_file(1);
        std::fputs("\n>>> CIL PostDump\n", f);
        dump_tree(f, result, 0);
        std::fputs("\n\n", f);
        if (saved && !cu_IsSameTree(saved, result)) {
            std::fputs("\n>>> Diff Exist\n", f);
            dump_diff(f, saved, result);
        }
        std::fprintf(f, "\n>>> Statistics\nvolatile node num: before:%" PRId64 " after:%" PRId64 "\n", before, after);
        std::fflush(f);
    }
    return result;
}

int32_t cu_CompareOp(const CILNode* node)
{
    return (int32_t)((Cw(node, 1) >> 20) & 0xF);
}

void cu_SetCompareOp(CILNode* node, int32_t op)
{
    CwSet(node, 1, (Cw(node, 1) & ~(0xFu << 20)) | ((uint32_t)op & 0xF) << 20);
}

void cu_TraceRewrite(const CILNode* node, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    char line[512];
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    CilOpt_DumpPrintf(0, 1, "%s", line);
    CilOpt_DumpTree(0, 2, node);
}

void cu_ReplaceAndFree(CILNode* old, CILNode* repl)
{
    MilGen_Replace(old, repl);
    MilGen_FreeTree(old);
}
