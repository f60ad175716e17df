/*
 * The allocator's entries into the LIL dumper, and what becomes of the
 * optimizable LIL when global allocation does not run: pair transfers are
 * split and every optimizable variable leaf turns back into its plain leaf,
 * so that pseudo-code generation with its own local allocation can take it.
 */
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "BackMain/phase_services.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/register_table.h"
#include "KXLOPT/MAIN/lopt_main.h"

void LIL_DumpFunction(FILE* file, FunctionRecord* f);

void raDumpLilFunction(FILE* file, FunctionRecord* function) { LIL_DumpFunction(file, function); }

namespace {

int32_t plain_kind(int32_t kind)
{
    switch (kind) {
    case IL_OPT_ID: return IL_ID;
    case IL_OPT_TEMP: return IL_TEMP;
    case IL_LIL_OPT_ID: return IL_LIL_ID;
    case IL_LIL_OPT_TEMP: return IL_LIL_TEMP;
    default: return -1;
    }
}

/* The memory-object operand of a call, load or store keeps its kind: it is
 * the access's data-flow reference, not a value. */
bool is_memory_object(const ILNode* n)
{
    const ILNode* parent = IL_Parent(n);
    if (!parent || IL_IsLink(parent))
        return false;
    const int32_t k = IL_Kind(parent);
    return (k == IL_MACHINE_CALL || k == IL_LOAD || k == IL_STORE) && IL_Shape(parent) == IL_SHAPE_TERNARY &&
           IL_Op(parent, 3) == n;
}

void convert_tree(ILNode* n)
{
    if (!n)
        return;
    const int32_t plain = plain_kind(IL_Kind(n));
    if (plain >= 0 && !is_memory_object(n)) {
        ILNode* fresh = IL_NewNode(plain);
        const TypePair t = IL_GetNodeType(n);
        IL_SetNodeType(fresh, t.Attribute, t.TypeCode);
        Copy_RefPoint_Info_Of_Node(fresh, n);
        IL_MoveOperandsAndReplace(n, fresh);
        n = fresh;
    }
    switch (IL_Shape(n)) {
    case IL_SHAPE_UNARY:
        convert_tree(IL_Op(n, 1));
        break;
    case IL_SHAPE_BINARY:
        convert_tree(IL_Op(n, 1));
        convert_tree(IL_Op(n, 2));
        break;
    case IL_SHAPE_TERNARY:
        for (int i = 1; i <= 3; ++i)
            convert_tree(IL_Op(n, i));
        break;
    case IL_SHAPE_LIST:
        for (ILNode* e = IL_ListFirst(n); e;) {
            ILNode* next = IL_NextElement(e);
            convert_tree(e);
            e = next;
        }
        break;
    default:
        break;
    }
}

template <class F> void for_each_statement(F visit)
{
    for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence) {
        if (!b->Stmt)
            continue;
        for (ILNode* s = IL_ListFirst(b->Stmt); s;) {
            ILNode* next = IL_NextElement(s);
            visit(s);
            s = next;
        }
    }
}

} // namespace

void ConvertOptNodesToNoopt(void)
{
    for_each_statement([](ILNode* s) { convert_tree(IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s); });
}

void ExpandPairLoadStore(void)
{
    CreateMemSection(&RA_MemFunction, "&RA_MemFunction");
    regTableBuild();
    /* LIL generation makes no PAIR transfers yet; one met here would be left
     * unexpanded, so it is refused rather than passed on. */
    for_each_statement([](ILNode* s) {
        const ILNode* stmt = IL_Kind(s) == IL_LIL_STMT_HEAD ? IL_Op(s, 1) : s;
        if (stmt && IL_Kind(stmt) == IL_LIL_ASSIGN &&
            ((IL_Op(stmt, 1) && IL_Kind(IL_Op(stmt, 1)) == IL_PAIR) ||
             (IL_Op(stmt, 2) && IL_Kind(IL_Op(stmt, 2)) == IL_PAIR)))
            LogicalErrorFinal(__FILE__, __LINE__, "the expansion of register-pair transfers is not available");
    });
    DeleteMemSection(RA_MemFunction);
    RA_MemFunction = nullptr;
    regTableForget();
}
