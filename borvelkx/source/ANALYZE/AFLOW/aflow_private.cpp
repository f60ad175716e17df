/*
 * Privatization of an array in a loop.  The level of the region analysis
 * chooses between the section regions and the inequality regions.
 */
#include "ANALYZE/AFLOW/aflow_private.h"

#include <cstdio>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_dep.h"
#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/AFLOW/aflow_snf.h"
#include "ANALYZE/AFLOW/aflow_util.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_private";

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
    /* the loops around it too: their indices are symbols of its regions */
    for (const Loop* l = loop->ParentLoop; l && CflowNestLevelInScope(l) > 0; l = l->ParentLoop)
        if (!Loop_Info_Of(l))
            return false;
    return true;
}

FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }
} // namespace

bool Privatization_Analysis(Loop* loop, Object* object, int* needs_initial)
{
    const Timer timer("Privatization_Analysis");
    *needs_initial = 0;
    if (!Loop_Info_Of(loop)) {
        Set_Up_Loop_Info_Of_Nest(loop);
        if (Loop_Info_Of(loop))
            Create_SNF_Vectors_Of_Loop(loop, loop);
    }
    TR_Begin_Privatization(loop, object);
    const bool ok = TR_Compute_MOD_USE();
    int decided = 0, copy_in = 0;
    if (TR_Check_Dependences(loop, &decided, &copy_in)) {
        if (decided) {
            /* what each read finds unwritten before it in its iteration: a
             * read before the loop's writes still needs the array's value */
            Triplet_Region* d = TR_EMPTY;
            while (ILNode* r = TR_Pop_Use_Reference()) {
                d = TR_Union(d, TR_Difference(TR_Region_Of_Reference(r), TR_KILL_Before_Reference(r)));
                if (d == TR_UNKNOWN)
                    break;
            }
            if (d == TR_EMPTY)
                *needs_initial = 0;
            else {
                *needs_initial = 1;
                TR_Add_To_EUSE(d);
                TR_Finish_EUSE();
            }
        }
        TR_End_Privatization();
        return decided != 0;
    }
    if (!ok) {
        TR_End_Privatization();
        return false;
    }
    Triplet_Region* m = TR_Shifted_MOD_Region();
    if (m == TR_EMPTY) {
        TR_End_Privatization();
        return false;
    }
    const bool dump = opt_aflow_dump_region_analysis != 0;
    if (dump) {
        std::fputs("\nMODリージョン\n", out());
        TR_Print_Region(m);
        std::fputs("\n\n", out());
    }
    const Loop_Info_Of_AFLOW* info = Loop_Info_Of(loop);
    const int32_t depth = CflowNestLevelInScope(loop);
    const int32_t step = info && info->Increment && info->Increment != ENF_Unknown && ENF_Is_Constant(info->Increment)
                             ? info->Increment->Constant
                             : 0;
    bool privatizable = true;
    int copy = 0;
    /* the exposed reads join the loop's exposed region only once the array
     * is found private: a region left half-made by a "not private" answer
     * would later be read as all the array exposes */
    Triplet_Region* exposed = TR_EMPTY;
    while (ILNode* r = TR_Pop_Use_Reference()) {
        Triplet_Region* u = TR_Region_Of_Reference(r);
        Triplet_Region* k = TR_KILL_Before_Reference(r);
        Triplet_Region* d = TR_Difference(u, k);
        if (dump) {
            std::fputs("EUSEリージョン\n", out());
            TR_Print_Region(u);
            std::fputs(" － ", out());
            TR_Print_Region(k);
            std::fputs(" ＝ ", out());
            TR_Print_Region(d);
            std::fputs("\n\n", out());
        }
        if (d == TR_UNKNOWN) {
            privatizable = false;
            break;
        }
        if (d == TR_EMPTY)
            continue;
        /* a kill equal to the previous iteration's writes covers them,
         * unless neither is known */
        if ((k == TR_UNKNOWN || !TR_Regions_Equal(k, m)) && TR_Intersection(m, d) != TR_EMPTY) {
            /* a value the previous iteration wrote may be read */
            privatizable = false;
            break;
        }
        /* nor may any earlier iteration have written it */
        if (TR_Earlier_Writes_Meet(TR_MOD_Region(), d, depth, step)) {
            privatizable = false;
            break;
        }
        exposed = TR_Union(exposed, d);
        copy = 1;
    }
    if (privatizable) {
        *needs_initial = copy;
        if (copy)
            TR_Add_To_EUSE(exposed);
        TR_Finish_EUSE();
    }
    TR_End_Privatization();
    return privatizable;
}

bool Privatization_Analysis_Inequality(Loop* loop, Object* object, int* needs_initial)
{
    const Timer timer("Privatization_Analysis");
    *needs_initial = 0;
    /* a reference whose region is not known may read any element */
    if (!Compute_Loop_Regions(loop, object))
        return false;
    TR_Set_Loop_And_Object(loop, object);
    int decided = 0, copy_in = 0;
    if (TR_Check_Dependences(loop, &decided, &copy_in)) {
        if (!decided)
            return false;
        /* what each read finds unwritten before it in its iteration */
        ArrayRegion* exposed = AR_EMPTY;
        Collect_Use_References_Of_Object(loop, object);
        while (ILNode* r = Pop_Use_Reference()) {
            ArrayRegion* d = Subtract_Regions(Region_Of_Reference_In_Loop(loop, r), Kill_Region_Before_Use(loop, r));
            exposed = Union_Regions_And_Free(exposed, d, 1, 1);
            if (exposed == AR_UNKNOWN)
                break;
        }
        *needs_initial = exposed != AR_EMPTY;
        Cache_EUSE_Region(exposed, loop, object);
        return true;
    }
    ArrayRegion* m = Get_Earlier_MOD_Region(loop, object);
    if (m == AR_EMPTY || m == AR_UNKNOWN)
        return false;
    const bool dump = opt_aflow_dump_region_analysis != 0 && Aflow_Dump_On();
    if (dump) {
        std::fputs("\nMODリージョン\n", out());
        Print_Region_List(out(), m);
        std::fputs("\n", out());
    }
    ArrayRegion* euse = AR_EMPTY;
    Collect_Use_References_Of_Object(loop, object);
    while (ILNode* r = Pop_Use_Reference()) {
        ArrayRegion* u = Region_Of_Reference_In_Loop(loop, r);
        ArrayRegion* k = Kill_Region_Before_Use(loop, r);
        ArrayRegion* d = Subtract_Regions(u, k);
        if (dump) {
            std::fputs("EUSEリージョン\n", out());
            Print_Region_List(out(), u);
            std::fputs(" － ", out());
            Print_Region_List(out(), k);
            std::fputs(" ＝ ", out());
            Print_Region_List(out(), d);
            std::fputs("\n", out());
        }
        if (d == AR_UNKNOWN)
            return false;
        if (d == AR_EMPTY)
            continue;
        /* a value an earlier iteration wrote may be read */
        ArrayRegion* meet = Intersect_Regions(m, d);
        if (meet != AR_EMPTY)
            return false;
        euse = Union_Regions_And_Free(euse, d, 1, 1);
    }
    *needs_initial = euse != AR_EMPTY;
    Cache_EUSE_Region(euse, loop, object);
    return true;
}

bool Privatization_Query(Loop* loop, Object* object, int* needs_initial)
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

int Aflow_Has_Exposed_Use_In_Loop(Loop* loop, Object* object, int* answer)
{
    int exposed = 0;
    const bool known = Privatization_Query(loop, object, &exposed);
    *answer = known ? (exposed != 0) : 0;
    return known ? 1 : 0;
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
            const bool privatizable = Privatization_Query(first_outer, o, &needs_initial);
            std::fprintf(out(), "%s : ", Dflow_Name_Of_Object(o));
            if (!privatizable) {
                std::fputs("プライベート化不可\n初期値保証不要\n", out());
                continue;
            }
            std::fputs("プライベート化可能\n", out());
            std::fputs("定義される可能性のあるリージョン\t", out());
            Triplet_Array* mod = Get_MOD_Triplets_Of_Loop(first_outer, o);
            Print_Triplet_Arrays(out(), mod);
            Free_Triplet_Arrays(mod);
            if (!needs_initial) {
                std::fputs("初期値保証不要\n", out());
                continue;
            }
            std::fputs("初期値保証要\n", out());
            std::fputs("初期値保証必要リージョン\t", out());
            Triplet_Array* euse = Get_EUSE_Triplets_Of_Loop(first_outer, o);
            Print_Triplet_Arrays(out(), euse);
            Free_Triplet_Arrays(euse);
            std::fputs("\n", out());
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
    /* the root has no loop information of its own: each nest gets its
     * information, subscript forms and dependences */
    for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop) {
        if (!Loop_Info_Of(l)) {
            Set_Up_Loop_Info_Of_Nest(l);
            if (Loop_Info_Of(l))
                Create_SNF_Vectors_Of_Loop(l, l);
        }
        if (DEP_Vector_Set* s = Create_All_Array_DEP_Info_In_Loop_For_Parallelize(l))
            Free_DEP_Vector_Set(s);
    }
    Walk_Loops_Pre_Order(root, privatization_test_of_loop);
    for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop)
        Delete_All_SNF_Vectors_In_Loop(l);
    Delete_All_SNF_Vectors_In_Loop(root);
    HashDestroy(reported);
    reported = nullptr;
    DeleteMemSection(work);
}
