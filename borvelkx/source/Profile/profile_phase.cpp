/*
 * The profile phase: its option checks and set-up, the reading of each
 * function's record into the trip-count table, and the phase that runs on a
 * function's MIL (level 0, once per unit after MIL generation) or its LIL
 * (level 1, after LIL generation): dumps, then either the counters of the
 * counting mode or, in the feedback mode, the table's counts and
 * probabilities put on the blocks and edges.
 */
#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "Profile/profile.h"

int32_t Profile_UnitStartFlag;

namespace {

/* Both modes asked for at once: neither runs for the rest of the run. */
bool modes_refused;
bool started;
const char default_filename[] = "profile";
const char default_phase[] = "lil_gen";


bool scope_exit(const BBlock* b) { return b->Ext && (b->Ext->BlockFlags & EXT_BB_SCOPE_EXIT); }

/* Step 1 of applying a table to a block: its trip count, when measured. */
double apply_trip_count(BBlock* b)
{
    const double t = Profile_GetTripCount(b->Number, tripCountTable);
    if (t != -1.0) b->TripCount = (float)t;
    return t;
}

/* The feedback of the phase: measured trip counts and branch probabilities. */
void apply_table_to_function(FunctionRecord* f)
{
    for (BBlock* b : IL_SequenceBlocks(f)) {
        const double t = apply_trip_count(b);
        if (scope_exit(b)) continue;
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            const double p = Profile_GetBranchProb(b->Number, e->BBlock_->Number, tripCountTable);
            if (p != -1.0 && (float)t != 0.0f) e->BranchProb = (float)p;
        }
    }
}

bool found_call;
void look_for_call(ILNode* n)
{
    if (IL_Kind(n) == IL_CALL || IL_Kind(n) == IL_LIB_CALL) found_call = true;
}

/* Unlinks one edge record from a list by hand. */
void unlink_edge(BBlockEdge** head, BBlockEdge** tail, BBlockEdge* e)
{
    if (e->Prev)
        e->Prev->Next = e->Next;
    else
        *head = e->Next;
    if (e->Next)
        e->Next->Prev = e->Prev;
    else
        *tail = e->Prev;
    e->Next = e->Prev = nullptr; /* the block module's edge lookups check their hints */
    BBlock_NoteGraphChange();
}

/* A two-way branch of the MIL whose both edges lead to one block is no branch:
 * the IF goes (its condition stays when it calls something) and one edge
 * remains. */
void merge_two_way_branches(FunctionRecord* f)
{
    for (BBlock* b = f->FirstBBlock; b; b = b->Sequence) {
        if (!b->Stmt) continue;
        ILNode* last = BBlock_GetEndStmt(b, 0);
        ILNode* expression = last ? IL_Op(last, 1) : nullptr;
        if (expression && IL_Kind(expression) == IL_IF && b->HeadSuccList && b->TailSuccList
            && b->HeadSuccList != b->TailSuccList && b->HeadSuccList->BBlock_ == b->TailSuccList->BBlock_) {
            BBlock* target = b->HeadSuccList->BBlock_;
            BBlock_DeleteEdge(b, target);
            BBlock_DeleteEdge(b, target);
            BBlock_Connect(b, target, EDGE_OTHER);
            ILNode* condition = IL_Op(expression, 1);
            found_call = false;
            if (condition) IL_WalkTreePostOrder(condition, look_for_call);
            if (found_call) {
                IL_DetachNode(condition);
                IL_DetachNode(expression);
                IL_FreeNode(expression);
                IL_SetOp(last, 1, condition);
                IL_SetParent(condition, last);
            } else {
                ILNode* list = b->Stmt;
                IL_FreeTree(BBLOCK_NODE_EXTRACT(last));
                if (b->Stmt == list && list && !IL_ListFirst(list)) {
                    IL_DetachNode(list);
                    IL_FreeNode(list);
                    b->Stmt = nullptr;
                }
            }
        }
        /* one edge per successor block is left, in both lists */
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            for (BBlockEdge* o = e->Next; o;) {
                BBlockEdge* next = o->Next;
                if (o->BBlock_ == e->BBlock_) unlink_edge(&b->HeadSuccList, &b->TailSuccList, o);
                o = next;
            }
            BBlock* s = e->BBlock_;
            bool first = true;
            for (BBlockEdge* p = s->HeadPredList; p;) {
                BBlockEdge* next = p->Next;
                if (p->BBlock_ == b) {
                    if (!first) unlink_edge(&s->HeadPredList, &s->TailPredList, p);
                    first = false;
                }
                p = next;
            }
        }
    }
}

} // namespace

bool Profile_Counting(void) { return !modes_refused && opt_profile_count_map_for_branch == 1; }
bool Profile_SetsProbability(void) { return !modes_refused && opt_profile_set_probability; }
const char* Profile_FileName(void)
{
    return opt_profile_filename || !started || modes_refused ? opt_profile_filename : default_filename;
}
const char* Profile_PhaseName(void)
{
    return opt_profile_phase || !started || modes_refused ? opt_profile_phase : default_phase;
}

void Profile_CheckOptions(void)
{
    started = true;
    modes_refused = opt_profile_count_map_for_branch == 1 && opt_profile_set_probability;
    if (modes_refused) Back_PrintSjis(stderr, "カウンタコードの挿入とプロファイルの読み込みは同時にできない\n");
}

void Profile_InitUnit(void)
{
    Profile_ResetCounters();
    tripCountTable = nullptr;
    if (!tripCountMemSection) CreateMemSection(&tripCountMemSection, "&tripCountMemSection");
    Profile_UnitStartFlag = 1;
}

void Profile_ReadForFunction(void)
{
    if (!Profile_SetsProbability()) return;
    CreateMemSection(&ProfileMemSection, "&ProfileMemSection");
    int32_t count = 0;
    CountPoint* points = Profile_ReadFile(&count);
    const int32_t read = count;
    if (points)
        Profile_BuildTable(points, read);
    else
        tripCountTable = nullptr;
    DeleteMemSection(ProfileMemSection);
    ProfileMemSection = nullptr;
}

void Profile_RunPhase(int32_t level)
{
    if (opt_profile_verbose) std::fputs("**** start profile phase ****\n", stderr);
    if (opt_profile_predump) Profile_DumpIL("dumpProfile_PreDump", level);
    Profile_DumpStatic("ProfileStaticDump");
    if (level == 0) merge_two_way_branches(current_function);
    if (Profile_Counting()) {
        if (level == 0)
            Profile_InsertCountersMil(current_function, level);
        else
            Profile_InsertCountersLil(current_function, level);
    } else if (Profile_SetsProbability() && tripCountTable) {
        apply_table_to_function(current_function);
        if (opt_profile_call_profile) Profile_WriteCallProfile(level);
    }
    Profile_DumpDynamic("ProfileDynamicDump");
    if (opt_profile_postdump) Profile_DumpIL("dumpProfile_PostDump", level);
    if (opt_profile_verbose) std::fputs("**** end profile phase ****\n", stderr);
}

namespace {

/* Every function of the unit with a body, the nested ones after their parent. */
void apply_to_functions(FunctionRecord* first)
{
    for (FunctionRecord* f = first; f; f = f->NextDecl) {
        apply_to_functions(f->FirstNested);
        if (!f->Symbol || !f->FirstBBlock || (f->Flags3 & FR3_NO_PROFILE_DUMP)) continue;
        current_function = f;
        current_function_name = Function_Name(f);
        Profile_ReadForFunction();
        if (tripCountTable) {
            for (BBlock* b : IL_SequenceBlocks(f)) {
                const double t = apply_trip_count(b);
                if (scope_exit(b)) continue;
                for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
                    const double p = Profile_GetBranchProb(b->Number, e->BBlock_->Number, tripCountTable);
                    if (p == -1.0 || (float)t == 0.0f)
                        b->TripCount = (float)opt_profile_min_trip_count;
                    else
                        e->BranchProb = (float)p;
                }
            }
            HashDestroy(tripCountTable);
            tripCountTable = nullptr;
        } else if (opt_profile_set_zero_to_no_exec_func) {
            for (BBlock* b : IL_SequenceBlocks(f)) b->TripCount = (float)opt_profile_min_trip_count;
        }
    }
}

} // namespace

void Profile_Apply_To_Unit(void) { apply_to_functions(unit_root ? unit_root->NextDecl : nullptr); }
