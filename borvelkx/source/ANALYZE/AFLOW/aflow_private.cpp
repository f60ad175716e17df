/*
 * Privatization of an array in a loop.  The level of the region analysis
 * chooses between the section regions and the inequality regions; neither
 * computes regions, so the answer is "not private", which keeps every
 * dependence through the array.
 */
#include "ANALYZE/AFLOW/aflow_private.h"

#include <cstdio>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "hopt/hopt_services.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_private";

struct Region_Pair {
    Loop* loop;
    Object* object;
} current_pair;

struct Timer {
    explicit Timer(const char* n) : name(n) { Hopt_Timer_Start(name); }
    ~Timer() { Hopt_Timer_Stop(name); }
    const char* name;
};

bool nest_has_loop_info(const Loop* loop)
{
    for (const Loop* l = loop; l; l = l->FirstChildLoop)
        if (!Loop_Info_Of(l))
            return false;
    return true;
}

FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }
} // namespace

void Triplet_Set_Region_Loop(Loop* loop, Object* object)
{
    if (current_pair.loop != loop || current_pair.object != object)
        Triplet_Release_Regions();
    current_pair = { loop, object };
}

bool Triplet_Compute_Regions(void) { return false; }

int Triplet_Precheck(Loop*, int* answer, int* flag)
{
    *answer = 0;
    *flag = 0;
    return 0;
}

void Triplet_Release_Regions(void) { current_pair = { nullptr, nullptr }; }

bool Privatization_Analysis(Loop* loop, Object* object, int* needs_initial)
{
    const Timer timer("Privatization_Analysis");
    *needs_initial = 0;
    if (!Loop_Info_Of(loop)) {
        Set_Up_Loop_Info_Of_Nest(loop);
        if (Loop_Info_Of(loop))
            Create_SNF_Vectors_Of_Loop(loop, loop);
    }
    Triplet_Set_Region_Loop(loop, object);
    const bool computed = Triplet_Compute_Regions();
    int answer = 0, flag = 0;
    bool result = false;
    if (Triplet_Precheck(loop, &answer, &flag)) {
        /* the pre-check's regions are not computed: a positive answer
         * could not tell whether written elements remain */
        result = false;
    } else if (computed) {
        /* regions computed: the exposed uses would be weighed here */
        result = false;
    }
    Triplet_Release_Regions();
    return result;
}

bool Privatization_Analysis_Inequality(Loop* loop, Object* object, int* needs_initial)
{
    const Timer timer("Privatization_Analysis");
    (void)loop;
    (void)object;
    /* without the loop's regions the answer is no */
    *needs_initial = 0;
    return false;
}

bool Analyze_Array_Privatization(Loop* loop, Object* object, int* needs_initial)
{
    *needs_initial = 0;
    if (!loop || CflowContainsNonreducibleLoop(loop) || !nest_has_loop_info(loop))
        return false;
    switch (opt_aflow_region_analysis_level) {
    case 1: return Privatization_Analysis(loop, object, needs_initial);
    case 2: return Privatization_Analysis_Inequality(loop, object, needs_initial);
    default: LogicalError(kSource, __LINE__, 1, "配列リージョン解析の設定が不正", nullptr);
    }
    return false;
}

namespace {
HashTable* reported;
Loop* first_outer;

void privatization_test_of_loop(Loop* loop)
{
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next) {
        if (!b->block || !b->block->Ext)
            continue;
        for (RefBlock* rb = static_cast<RefBlock*>(b->block->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            const int32_t kind = RB_Kind(rb);
            Object* o = rb->Object;
            if (!o || o->Kind != OBJ_ARRAY ||
                (kind != DEF_ONLY && kind != USE_ONLY && kind != DEF_THEN_USE && kind != USE_THEN_DEF) ||
                HashLookup(reported, reinterpret_cast<HashWord>(o)))
                continue;
            HashInsert(reported, reinterpret_cast<HashWord>(o), 1);
            int needs_initial = 0;
            const bool privatizable = Analyze_Array_Privatization(first_outer, o, &needs_initial);
            std::fprintf(out(), "%s : ", Dflow_Name_Of_Object(o));
            if (!privatizable) {
                std::fputs("プライベート化不可\n初期値保証不要\n", out());
                continue;
            }
            /* a positive answer needs the published regions, which the
             * section analysis does not make */
            std::fputs("プライベート化可能\n", out());
            std::fputs(needs_initial ? "初期値保証要\n" : "初期値保証不要\n", out());
        }
    }
}
} // namespace

void AFLOW_Stand_Alone_Test_For_Privatization(void)
{
    Loop* root = current_scope ? current_scope->RootLoop : nullptr;
    if (!root)
        return;
    const Timer timer("AFLOW_Stand_Alone_Test_For_Privatization");
    MemSection* work = nullptr;
    CreateMemSection(&work, "&work_mem");
    reported = HashCreate(11, work);
    first_outer = root->FirstChildLoop;
    std::fputs("\n*** AFLOW_Stand_Alone_Test_For_Privatization ***\n", out());
    if (DEP_Vector_Set* s = Create_All_Array_DEP_Info_In_Loop_For_Parallelize(root))
        Free_DEP_Vector_Set(s);
    Walk_Loops_Pre_Order(root, privatization_test_of_loop);
    Delete_All_SNF_Vectors_In_Loop(root);
    HashDestroy(reported);
    reported = nullptr;
    DeleteMemSection(work);
}
