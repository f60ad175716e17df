/*
 * Objects found independent through the periodic model of an outer loop.
 * When an outer loop starts its inner loops at remainders of its own index,
 * the loop optimizer's modulo analysis can unroll it by the period into a
 * model loop whose remainders are constants.  An Object whose references in
 * the model depend only at distance 0 is listed with the outer loop; a pair
 * of its references then has distance 0 at that loop's level.
 */
#include <cstdio>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "ANALYZE/AFLOW/aflow_modulo_hooks.h"
#include "Option/kx_option.h"

Independent_Object_Entry* Independent_Objects;
MemSection* indep_Object_MemSection;

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_indep";

[[noreturn]] void fail(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }

DEP_Test_Context& C = AFLOW_Context;

FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }

bool same_subscripts(const SNF_Vector* a, const SNF_Vector* b)
{
    if (!a || !b || a == SNF_Vector_Unknown || b == SNF_Vector_Unknown || a->Dimension != b->Dimension)
        return false;
    for (int32_t d = 0; d < a->Dimension; ++d) {
        const ENF* x = a->Element[d];
        const ENF* y = b->Element[d];
        if (x == ENF_Unknown || y == ENF_Unknown || !x || !y)
            return false;
        if (x->Constant != y->Constant || !Linear_Parts_Equal(x->Linear_Part, y->Linear_Part, AFLOW_MAX_LEVEL) ||
            !Nonlinear_Parts_Equal(x->Nonlinear_Part, y->Nonlinear_Part, AFLOW_MAX_LEVEL))
            return false;
    }
    return true;
}
} // namespace

void Begin_Independent_Objects(void)
{
    Independent_Objects = nullptr;
    CreateMemSection(&indep_Object_MemSection, "&indep_Object_MemSection");
}

void End_Independent_Objects(void)
{
    Independent_Objects = nullptr;
    if (indep_Object_MemSection) {
        DeleteMemSection(indep_Object_MemSection);
        indep_Object_MemSection = nullptr;
    }
}

void Add_Independent_Object(Object* object, Loop* loop)
{
    if (!indep_Object_MemSection)
        return;
    auto* e = static_cast<Independent_Object_Entry*>(
        AllocSectionMemZero(indep_Object_MemSection, (int32_t)sizeof(Independent_Object_Entry)));
    e->Object = object;
    e->Outer_Loop = loop;
    e->Next = Independent_Objects;
    Independent_Objects = e;
}

void Find_Independent_Objects_Of_Loop(Loop* loop)
{
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        const Loop_Info_Of_AFLOW* li = Loop_Info_Of(c);
        if (li && LI_Is(li, LI_Lower_Bound_Is_INV))
            continue;
        Loop* model = nullptr;
        if (!AFlow_CreateModuloModel(loop, &model) || !model)
            continue;
        Collect_Independent_Objects(model, loop);
        AFlow_DeleteModuloModel(model);
        return;
    }
}

void Collect_Independent_Objects(Loop* model, Loop* loop)
{
    /* the queries below overwrite the context: the pass that asked keeps its own */
    const DEP_Test_Context saved = C;
    const StretchSetting::Hold exact(Aflow_ExactTests);
    Set_Up_Loop_Info_Of_Nest(model);
    Create_SNF_Vectors_Of_Loop(model, model);
    DEP_Object_Record* records = Collect_Referenced_Objects_In_Loop(model);
    Classify_Object_Records(records);
    C.Wanted_Kinds = DEP_FLOW | DEP_ANTI | DEP_OUTPUT;
    for (DEP_Object_Record* r = records; r; r = r->Next) {
        if (r->Flags & ORR_Skip)
            continue;
        bool independent = true;
        for (RefBlock_Cell* c1 = r->RefBlocks; c1 && independent; c1 = c1->Next) {
            if (RB_Is(c1->RefBlock, RBF_RefPointIsOmitted))
                continue;
            for (ILNode* a = c1->RefBlock->FirstRefPoint; a && independent; a = RP(a)->NextRef)
                for (RefBlock_Cell* c2 = r->RefBlocks; c2 && independent; c2 = c2->Next) {
                    if (RB_Is(c2->RefBlock, RBF_RefPointIsOmitted))
                        fail(__LINE__, "参照表が省略されている");
                    for (ILNode* b = c2->RefBlock->FirstRefPoint; b && independent; b = RP(b)->NextRef) {
                        /* two copies of the body are two iterations of the
                         * loop, even within one iteration of the model */
                        int32_t lo = 0, hi = 0;
                        if (Get_DEP_Kinds_And_Distance(a, b, model, &lo, &hi) &&
                            (lo != 0 || hi != 0 ||
                             AFlow_CopyOfModelBlock(model, IL_GetBBlockOfNode(a)) !=
                                 AFlow_CopyOfModelBlock(model, IL_GetBBlockOfNode(b))))
                            independent = false;
                    }
                }
        }
        if (independent)
            Add_Independent_Object(r->Object, loop);
    }
    Free_Object_Records(records);
    Delete_All_SNF_Vectors_In_Loop(model);
    C = saved;
}

bool Narrow_By_Independent_Objects(DEP_Vector* v, const SNF_Vector* snf1, const SNF_Vector* snf2)
{
    if (!v)
        return false;
    const Independent_Object_Entry* e = Independent_Objects;
    while (e && e->Object != C.Pair_Object)
        e = e->Next;
    if (!e)
        return false;
    int32_t k = 1;
    while (k <= v->Dimension && !(v->Element[k - 1].Loop == e->Outer_Loop && (v->Element[k - 1].Flags & Level_Used)))
        ++k;
    if (k > v->Dimension)
        return false;
    DEP_Vector_Element& level = v->Element[k - 1];
    level.Min_Distance = level.Max_Distance = 0;
    level.Flags |= Level_Narrowed;
    bool all_zero = true;
    for (int32_t j = 0; j < v->Dimension; ++j)
        if (v->Element[j].Min_Distance != 0 || v->Element[j].Max_Distance != 0)
            all_zero = false;
    /* the same element in the same iteration: a dependence only when the
     * first reference comes first and both name one element */
    const bool independent = all_zero && (!Ref_Is_Before(C.Ref1, C.Ref2) || !same_subscripts(snf1, snf2));
    if (Aflow_DumpNarrowedDepVector() && Aflow_Dump_On()) {
        std::fputs(" \t Using_Hopt_Narrowd: ", out());
        if (independent)
            std::fputs("φ", out());
        else
            Print_DEP_Vector(v);
        std::fputs("\n", out());
    }
    return independent;
}
