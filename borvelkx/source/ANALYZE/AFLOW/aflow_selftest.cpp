/*
 * Self tests of the dependence information for the parallelizer, run by the
 * set-up before the middle-level optimizer when their options are on: the
 * edges and vectors of every loop, which loops carry a dependence, and the
 * vectors of the edges.
 */
#include <cstdio>
#include <set>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_entry.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "hopt/hopt_services.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_selftest";

FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }

Loop* scope_root() { return current_scope ? current_scope->RootLoop : nullptr; }

/* The nest's loop information and subscript forms, made when the loop has
 * none, so that the request below has something to work on. */
void prepare_nest(Loop* loop)
{
    if (Loop_Info_Of(loop))
        return;
    Set_Up_Loop_Info_Of_Nest(loop);
    if (Loop_Info_Of(loop))
        Create_SNF_Vectors_Of_Loop(loop, loop);
}

void parallelize_test_of_loop(Loop* loop)
{
    std::fputs("\n *** stand_alone_test_for_Parallelize ***", out());
    Print_Loop_Brief(loop);
    std::fputs("\n", out());
    if (DEP_Vector_Set* s = Create_All_Array_DEP_Info_In_Loop_For_Parallelize(loop))
        Free_DEP_Vector_Set(s);
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        parallelize_test_of_loop(c);
}

/* The edges this analysis set from the definitions of a loop's own blocks:
 * FLOW, the definition's side of an ANTI, and OUTPUT. */
template <typename F> void for_each_definition_edge(const Loop* loop, F f)
{
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        for (RefBlock* rb = static_cast<RefBlock*>(b->block->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                continue;
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                const int32_t kind = RP_Kind(RP(r));
                if (kind == REF_USE || kind == REF_DEFINE_AND_USE)
                    continue;
                if (Dflow_IsSideEffectRef(r))
                    LogicalError(kSource, __LINE__, 1, "ダミー変数には依存はない", nullptr);
                for (Dependence* d = RP(r)->DependenceList; d; d = d->Next) {
                    const int32_t k = Dep_Kind(d);
                    if ((d->DependFlagWord & DF_IsSetByAflow) &&
                        (k == FLOW_DEPENDENCE || k == REVERSE_ANTI_DEPENDENCE || k == OUTPUT_DEPENDENCE))
                        f(r, d);
                }
            }
        }
}

/* The line of a loop: the first numbered statement of its header. */
int32_t line_of_loop(const Loop* loop)
{
    const BBlock* h = loop->LoopHeader;
    if (h && h->Stmt)
        for (ILNode* s : IL_Stmts(h))
            if (const int32_t line = (int32_t)IL_Word32(s, IL_WORD_STMT_NO); line > 0)
                return line;
    return 0;
}

std::set<const Loop*> carrying;

void mark_carrying(Loop* loop)
{
    for_each_definition_edge(loop, [](ILNode*, Dependence* d) {
        if (const DEP_Vector* v = Edge_DEP_Vector_Of(d))
            for (int32_t k = 0; k < v->Dimension; ++k)
                if (v->Element[k].Min_Distance != 0 || v->Element[k].Max_Distance != 0)
                    carrying.insert(v->Element[k].Loop);
    });
}

void report_carrying(Loop* loop)
{
    std::fprintf(stdout, carrying.count(loop) ? "行番号 %dのループ：ループ運搬依存あり\n" : "行番号 %dのループ：ループ運搬依存なし\n",
                 line_of_loop(loop));
}

void dump_edge_vectors(Loop* loop)
{
    std::fprintf(out(), "行番号 %d のループ\n", line_of_loop(loop));
    for_each_definition_edge(loop, [](ILNode* r, Dependence* d) {
        Print_Ref_Brief(r);
        std::fputs("\t->\t", out());
        Print_Ref_Brief(d->OppositeSide);
        const int32_t k = Dep_Kind(d);
        std::fputs(k == FLOW_DEPENDENCE ? "\tFLOW    " : k == REVERSE_ANTI_DEPENDENCE ? "\tRVS_ANTI" : "\tOUTPUT  ", out());
        if (const DEP_Vector* v = Edge_DEP_Vector_Of(d))
            Print_DEP_Vector(v);
        std::fputs("\n", out());
    });
}
} // namespace

void AFLOW_Stand_Alone_Test_For_Parallelize(void)
{
    Loop* root = scope_root();
    if (!root)
        return;
    Hopt_Timer_Start("AFLOW_Stand_Alone_Test_For_Parallelize");
    std::fputs("\n*** AFLOW_Stand_Alone_Test_For_Parallelize ***\n", out());
    for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop) {
        prepare_nest(l);
        parallelize_test_of_loop(l);
    }
    /* every nest made its own forms: each goes again */
    for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop)
        Delete_All_SNF_Vectors_In_Loop(l);
    Hopt_Timer_Stop("AFLOW_Stand_Alone_Test_For_Parallelize");
}

void AFLOW_Test_Loop_Carried_Dependence(void)
{
    Loop* root = scope_root();
    if (!root)
        return;
    for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop) {
        prepare_nest(l);
        if (DEP_Vector_Set* s = Create_All_Array_DEP_Info_In_Loop_For_Parallelize(l))
            Free_DEP_Vector_Set(s);
        carrying.clear();
        Walk_Loops_Pre_Order(l, mark_carrying);
        Walk_Loops_Pre_Order(l, report_carrying);
        carrying.clear();
        Delete_All_SNF_Vectors_In_Loop(l);
    }
    std::fflush(stdout);
}

void AFLOW_Dump_DEP_Edge_Vectors(void)
{
    Loop* root = scope_root();
    if (!root)
        return;
    for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop) {
        prepare_nest(l);
        if (DEP_Vector_Set* s = Create_All_Array_DEP_Info_In_Loop_For_Parallelize(l))
            Free_DEP_Vector_Set(s);
        FILE* const saved = AFLOW_Dump_Stream;
        if (saved)
            std::fflush(saved);
        AFLOW_Dump_Stream = stdout;
        Walk_Loops_Pre_Order(l, dump_edge_vectors);
        std::fflush(stdout);
        AFLOW_Dump_Stream = saved;
        Delete_All_SNF_Vectors_In_Loop(l);
    }
}
