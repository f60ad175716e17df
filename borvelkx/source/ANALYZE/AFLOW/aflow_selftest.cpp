/*
 * Self tests of the array analysis, run by the scope set-ups when their
 * options are on: the subscript forms and vector sets for the loop
 * optimizer, the information for vectorization and for the parallelizer
 * (the edges and vectors of every loop, which loops carry a dependence,
 * and the vectors of the edges), the answers the low-level scheduler's DAG
 * gets, the uniform element query, and the matrix product on a dependence
 * vector.
 */
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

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
#include "BackMain/hash_mgr.h"
#include "ANALYZE/AFLOW/aflow_dag.h"
#include "ANALYZE/LOOP/int_matrix.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {
const char* const kSource = "ANALYZE/AFLOW/aflow_selftest";

// Looked up on every call and not kept, so a change of AFLOW_Dump_Stream takes effect at the next
// write. AFLOW_Dump_DEP_Edge_Vectors depends on this when it points the stream at stdout for a
// while.
FILE* out() { return AFLOW_Dump_Stream ? AFLOW_Dump_Stream : stdout; }

// Null without a current scope, or when the scope has no loop tree; callers test for it before
// they print or start a timer.
Loop* scope_root() { return current_scope ? current_scope->RootLoop : nullptr; }

/* The nest's loop information and subscript forms, made when the loop has
 * none, so that the request below has something to work on. */
void prepare_nest(Loop* loop)
{
    // The top loop's information stands for that of the whole nest: when it is there, nothing
    // below is built again.
    if (Loop_Info_Of(loop))
        return;
    Set_Up_Loop_Info_Of_Nest(loop);
    // The information can still be absent here, because loops nested deeper than AFLOW_MAX_LEVEL
    // get none. The forms are then skipped. The loop is passed twice, as the loop to analyse and
    // as the top of its own nest.
    if (Loop_Info_Of(loop))
        Create_SNF_Vectors_Of_Loop(loop, loop);
}

// Pre-order recursion in which each loop of the nest gets a request of its own, so an inner loop
// is analysed once within its parents and once as the top. Siblings of the first loop are left to
// the caller.
void parallelize_test_of_loop(Loop* loop)
{
    std::fputs("\n *** stand_alone_test_for_Parallelize ***", out());
    Print_Loop_Brief(loop);
    std::fputs("\n", out());
    // The returned set belongs to this function, which needs nothing from it and gives it back at
    // once; null means there is nothing to free.
    if (DEP_Vector_Set* s = Create_All_Array_DEP_Info_In_Loop_For_Parallelize(loop))
        Free_DEP_Vector_Set(s);
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        parallelize_test_of_loop(c);
}

/* The edges this analysis set from the definitions of a loop's own blocks:
 * FLOW, the definition's side of an ANTI, and OUTPUT. */
template <typename F> void for_each_definition_edge(const Loop* loop, F f)
{
    // Covers the blocks in this loop's list and does not descend into child loops; callers reach
    // those through a loop walk.
    for (const BBlockListNode* b = loop->BBlockList; b; b = b->next)
        for (RefBlock* rb = static_cast<RefBlock*>(b->block->Ext->RefBlockChain); rb; rb = rb->NextRefBlockInBB) {
            // An omitted RefBlock is passed over before its reference list is touched.
            if (RB_Is(rb, RBF_RefPointIsOmitted))
                continue;
            for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
                const int32_t kind = RP_Kind(RP(r));
                // References that read, including those that define and use at once, are not
                // starting points here.
                if (kind == REF_USE || kind == REF_DEFINE_AND_USE)
                    continue;
                // Tested before the edge list is read, so such a reference is an internal error
                // even when it has no edge.
                if (Dflow_IsSideEffectRef(r))
                    LogicalError(kSource, __LINE__, 1, "ダミー変数には依存はない", nullptr);
                for (Dependence* d = RP(r)->DependenceList; d; d = d->Next) {
                    const int32_t k = Dep_Kind(d);
                    // Edges that other analyses put on the list lack the flag and are passed over.
                    // The callback can therefore rely on one of three kinds, which
                    // dump_edge_vectors does when it prints OUTPUT as the remaining case.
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
    // Gives 0 when there is no header, no statement, or no positive number. Statement numbers 0,
    // 0, 42 give 42.
    const BBlock* h = loop->LoopHeader;
    if (h && h->Stmt)
        for (ILNode* s : IL_Stmts(h))
            if (const int32_t line = (int32_t)IL_Word32(s, IL_WORD_STMT_NO); line > 0)
                return line;
    return 0;
}

// Filled by mark_carrying and read by report_carrying, which run as separate walks over a nest. It
// is cleared before and after each nest, so no loop pointer outlives the nest it came from.
std::set<const Loop*> carrying;

// Marks the loops named in the vector elements, not the loop whose blocks hold the edge: a
// definition in an inner loop can mark an outer one.
void mark_carrying(Loop* loop)
{
    for_each_definition_edge(loop, [](ILNode*, Dependence* d) {
        // An element of 0:0 means the same iteration and marks nothing. The vector (0:0, 1:3)
        // marks just the second loop, while (1:1, -2:3) marks both, since every level is looked at
        // and not merely the outermost non-zero one.
        if (const DEP_Vector* v = Edge_DEP_Vector_Of(d))
            for (int32_t k = 0; k < v->Dimension; ++k)
                if (v->Element[k].Min_Distance != 0 || v->Element[k].Max_Distance != 0)
                    carrying.insert(v->Element[k].Loop);
    });
}

void report_carrying(Loop* loop)
{
    // Written to stdout directly rather than through out(), so the result does not depend on the
    // dump stream; the caller flushes stdout at the end.
    std::fprintf(stdout, carrying.count(loop) ? "行番号 %dのループ：ループ運搬依存あり\n" : "行番号 %dのループ：ループ運搬依存なし\n",
                 line_of_loop(loop));
}

// Prints one line per edge: the definition, the opposite reference, the kind and the vector. The
// Print functions take no stream argument, so the caller redirects AFLOW_Dump_Stream before the
// walk.
void dump_edge_vectors(Loop* loop)
{
    std::fprintf(out(), "行番号 %d のループ\n", line_of_loop(loop));
    for_each_definition_edge(loop, [](ILNode* r, Dependence* d) {
        Print_Ref_Brief(r);
        std::fputs("\t->\t", out());
        Print_Ref_Brief(d->OppositeSide);
        const int32_t k = Dep_Kind(d);
        std::fputs(k == FLOW_DEPENDENCE ? "\tFLOW    " : k == REVERSE_ANTI_DEPENDENCE ? "\tRVS_ANTI" : "\tOUTPUT  ", out());
        // An edge without a vector still gets its line, which then ends after the kind.
        if (const DEP_Vector* v = Edge_DEP_Vector_Of(d))
            Print_DEP_Vector(v);
        std::fputs("\n", out());
    });
}
/* A self test over the scope's loop tree: its title, the work under its
 * timer; nothing without a loop tree. */
template <typename F> void timed_test(const char* timer, const char* title, F work)
{
    Loop* root = scope_root();
    // Left before the timer starts, so that every start has its stop.
    if (!root)
        return;
    Hopt_Timer_Start(timer);
    std::fprintf(out(), "\n*** %s ***\n", title);
    work(root);
    Hopt_Timer_Stop(timer);
}
} // namespace

void AFLOW_Stand_Alone_Test_For_Parallelize(void)
{
    timed_test("AFLOW_Stand_Alone_Test_For_Parallelize", "AFLOW_Stand_Alone_Test_For_Parallelize", [](Loop* root) {
        // The children of the root are the tops of the nests; the root itself is not analysed. The
        // forms of all nests stay alive until the second pass deletes them.
        for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop) {
            prepare_nest(l);
            parallelize_test_of_loop(l);
        }
        /* every nest made its own forms: each goes again */
        for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop)
            Delete_All_SNF_Vectors_In_Loop(l);
    });
}

void AFLOW_Test_Loop_Carried_Dependence(void)
{
    Loop* root = scope_root();
    if (!root)
        return;
    for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop) {
        prepare_nest(l);
        // The set is freed before the marking pass. That pass reads the vectors through the edges
        // and does not need the set.
        if (DEP_Vector_Set* s = Create_All_Array_DEP_Info_In_Loop_For_Parallelize(l))
            Free_DEP_Vector_Set(s);
        carrying.clear();
        // Marking must be complete for the whole nest before the first report, because an inner
        // loop visited later can still mark an outer one.
        Walk_Loops_Pre_Order(l, mark_carrying);
        Walk_Loops_Pre_Order(l, report_carrying);
        carrying.clear();
        // This drops the loop information too, so prepare_nest would build it afresh if a later
        // test asks for the same nest.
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
        // Text already waiting in the old stream goes out first, which keeps the order right when
        // both streams end in the same place.
        if (saved)
            std::fflush(saved);
        // Redirects out() and the printing helpers together, so the pieces of one line land in the
        // same stream.
        AFLOW_Dump_Stream = stdout;
        Walk_Loops_Pre_Order(l, dump_edge_vectors);
        std::fflush(stdout);
        // Restored even when it was null, which returns out() to its default.
        AFLOW_Dump_Stream = saved;
        Delete_All_SNF_Vectors_In_Loop(l);
    }
}

namespace {
/* A nest that is one chain of loops: at most one innermost loop below it. */
bool single_chain(const Loop* loop)
{
    int32_t innermost = 0;
    std::vector<const Loop*> work { loop };
    // Stops at the second innermost loop, as the answer is settled by then. Three loops nested one
    // in another count 1 and pass; an outer loop around two separate inner loops counts 2 and
    // fails.
    while (!work.empty() && innermost < 2) {
        const Loop* l = work.back();
        work.pop_back();
        if (CflowIsInnerMostLoop(l))
            ++innermost;
        for (const Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
            work.push_back(c);
    }
    return innermost < 2;
}

void hopt_test_of_loop(Loop* loop)
{
    // A nest that branches is not tested as a whole: the recursion goes down until each piece is a
    // chain. With an outer loop around two inner ones, the outer loop is skipped and each inner
    // one is tested by itself.
    if (!single_chain(loop)) {
        for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
            hopt_test_of_loop(c);
        return;
    }
    Create_All_SNF_Vectors_In_Loop_For_HOPT(loop);
    std::fputs("\n*** stand_Alone_Test_For_HOPT ", out());
    Print_Loop_Brief(loop);
    std::fputs("\n", out());
    // The set is fetched from the loop and freed while the loop still has its forms and
    // information; the deletion below comes last.
    if (DEP_Vector_Set* s = DEP_Vector_Set_Of_Loop(loop))
        Free_DEP_Vector_Set(s);
    Delete_All_SNF_Vectors_In_Loop(loop);
}

/* The running totals of the DAG queries of both tests. */
int32_t dag_calls;
// Counts the queries that found at least one kind, so it never exceeds dag_calls. Neither counter
// is set back, and a second test in the same run prints the sum of both.
int32_t dag_answers;

void ask_dag(ILNode* r1, ILNode* r2, bool dump)
{
    int64_t distance = 0;
    // The result is a bit set of kinds, with 0 for no dependence. The distance is only looked at
    // when a kind was found.
    const int kinds = Get_Array_Dependence_For_DAG(r1, r2, &distance);
    ++dag_calls;
    if (!kinds)
        return;
    ++dag_answers;
    // The counters are already updated here, so the totals are the same with the dump on or off.
    if (!dump)
        return;
    /* a distance the analysis cannot tell prints as the unbounded one */
    const int32_t d = distance == AFLOW_DISTANCE_UNKNOWN ? DEP_Distance_Plus_Infinity : (int32_t)distance;
    Print_Ref_Brief(r1);
    std::fputs("\t->\t", out());
    Print_Ref_Brief(r2);
    std::fprintf(out(), "\t: d = %d ", d);
    // Tested bit by bit, since one pair can have several kinds and they share the line.
    if (kinds & AFLOW_DEP_FLOW)
        std::fputs("FLOW  ", out());
    if (kinds & AFLOW_DEP_ANTI)
        std::fputs("ANTI  ", out());
    if (kinds & AFLOW_DEP_OUTPUT)
        std::fputs("OUTPUT", out());
    std::fputs("\n", out());
}

/* The references of a record's RefBlocks; an omitted RefBlock gives those
 * of the RefBlock it stands for when stand_in is set, none otherwise. */
std::vector<ILNode*> references_of(const DEP_Object_Record* record, bool stand_in, bool true_or_partial)
{
    std::vector<ILNode*> refs;
    for (const RefBlock_Cell* c = record->RefBlocks; c; c = c->Next) {
        const RefBlock* rb = c->RefBlock;
        if (rb && RB_Is(rb, RBF_RefPointIsOmitted))
            rb = stand_in ? rb->RefBlockOfDummy : nullptr;
        if (!rb || RB_Is(rb, RBF_RefPointIsOmitted))
            continue;
        for (ILNode* r = rb->FirstRefPoint; r; r = RP(r)->NextRef) {
            const int32_t type = RP_Type(RP(r));
            if (!true_or_partial || type == TRUE_REF || type == PARTIAL_REF)
                refs.push_back(r);
        }
    }
    return refs;
}

void print_dag_counts(void)
{
    std::fprintf(out(), "\ncall_Count_Of_DEP_Kind_Set_Between_RefPoints = %d\n", dag_calls);
    std::fprintf(out(), "\ndep_Count_Of_DEP_Kind_Set_Between_RefPoints  = %d\n", dag_answers);
}

/* Every ordered pair of the references of each Object referenced in the
 * loop (only Objects with subscript forms when asked). */
template <typename F>
void for_each_reference_pair(Loop* loop, bool stand_in, bool true_or_partial, bool with_forms_only, F f)
{
    DEP_Object_Record* records = Collect_Referenced_Objects_In_Loop(loop);
    for (const DEP_Object_Record* o = records; o; o = o->Next) {
        // The form test looks at the flag of the whole Object, so single references with unknown
        // forms still take part.
        if (with_forms_only && (!o->Object || !Obj_Is(o->Object, OF_HasSNFVector)))
            continue;
        const std::vector<ILNode*> refs = references_of(o, stand_in, true_or_partial);
        // Ordered pairs, including each reference with itself: 3 references give 9 calls. Both
        // directions are needed because the callbacks print and count a pair from its first
        // reference to its second.
        for (ILNode* r1 : refs)
            for (ILNode* r2 : refs)
                f(r1, r2);
    }
    // The records are needed until the last pair has been handed out; the references themselves
    // are not owned by them.
    Free_Object_Records(records);
}

void lopt_dag_test_of_loop(Loop* loop)
{
    std::fputs("\n*** test_LOPT_DAG_Analysis ", out());
    Print_Loop_Brief(loop);
    std::fputs("\n", out());
    // Omitted RefBlocks are replaced by the ones they stand for, and Objects without forms are
    // asked about too. The option controls printing alone.
    for_each_reference_pair(loop, true, false, false,
                            [](ILNode* r1, ILNode* r2) { ask_dag(r1, r2, opt_aflow_dump_lopt_dag_analysis != 0); });
}

void array_element_test_of_loop(Loop* loop)
{
    std::fputs("\n*** test_Array_Element_Elm ", out());
    Print_Loop_Brief(loop);
    std::fputs("\n", out());
    for_each_reference_pair(loop, false, false, true, [](ILNode* r1, ILNode* r2) {
        int32_t d = 0;
        // Pairs without a uniform distance leave no line, so silence in the listing means no
        // answer for that pair.
        if (!Get_Uniform_Element_Distance_Of_Refs(r1, r2, &d))
            return;
        Print_Ref_Brief(r1);
        std::fputs("\t->\t", out());
        Print_Ref_Brief(r2);
        std::fprintf(out(), "\t: TRUE  d = %d\n", d);
    });
}

// Takes the line as an argument so that the report names the place of the call and not this
// helper.
void matrix_error(int line, const char* text) { LogicalError(kSource, line, 1, text, nullptr); }
} // namespace

void AFLOW_Stand_Alone_Test_For_HOPT(void)
{
    timed_test("AFLOW_Stand_Alone_Test_For_HOP", "AFLOW_Stand_Alone_Test_For_HOPT", [](Loop* root) {
        for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop)
            hopt_test_of_loop(l);
    });
}

void AFLOW_Stand_Alone_Test_For_Vectorize(void)
{
    timed_test("AFLOW_Stand_Alone_Test_For_Vectorize", "AFLOW_Stand_Alone_Test_For_Vectorize", [](Loop* root) {
        for (Loop* l = root->FirstChildLoop; l; l = l->NextLoop) {
            Create_All_Array_DEP_Info_In_Loop_For_Vectorize(l);
            Delete_All_SNF_Vectors_In_Loop(l);
        }
    });
}

void AFLOW_Test_LOPT_DAG_Analysis(void)
{
    timed_test("AFLOW_Test_LOPT_DAG_Analysis", "AFLOW_Test_LOPT_DAG_Analysis", [](Loop* root) {
        // Inner loops come before the loops around them and the root is included. The totals are
        // printed once, after the walk.
        Walk_Loops_Post_Order(root, lopt_dag_test_of_loop);
        print_dag_counts();
    });
}

void AFLOW_Test_Array_Element_Elm(void)
{
    Loop* root = scope_root();
    if (!root)
        return;
    std::fputs("\n*** AFLOW_Test_Array_Element_Elm ***\n", out());
    Walk_Innermost_Loops(root, array_element_test_of_loop);
}

void AFLOW_List_TRIPLET_Dummy_Loops(void)
{
    // The title is printed even when there is no table, which shows that the listing ran and had
    // nothing to list.
    std::fputs("\n*** AFLOW TRIPLET Dummy Loop ***\n\n", out());
    HashTable* t = AFLOW_Hash_Table;
    if (!t)
        return;
    // Reads the table that triplet_enf fills: the key is the address of the reference node, the
    // value the head of its chain of dummy loops.
    for (uint32_t b = 0; b < t->bucket_count; ++b)
        for (auto* e = static_cast<HashEntry*>(t->buckets[b]); e; e = e->next) {
            std::fputs("● TRIPLET 参照点 << ", out());
            Print_Ref_Brief(reinterpret_cast<const ILNode*>(e->key));
            std::fputs(" >> に対するダミーループ\n\n", out());
            // Restarts for each reference. triplet_enf appends at the end of the chain, so #1 is
            // the dummy loop of the first section subscript handled.
            int32_t n = 0;
            for (auto* c = reinterpret_cast<Triplet_Cell*>(e->value); c; c = c->Next) {
                std::fprintf(out(), "[ダミーループ #%d]", ++n);
                Dump_Loop_Info_Of_Aflow_Of_Loop(c->Dummy_Loop);
            }
        }
}

void AFLOW_Test_TRIPLET_Analysis(void)
{
    timed_test("AFLOW_Test_TRIPLET_Analysis", "AFLOW_Test_TRIPLET_Analysis", [](Loop* root) {
        // Works on the root as one loop and not nest by nest. Omitted RefBlocks give nothing, and
        // only true or partial references of Objects with forms are paired.
        for_each_reference_pair(root, false, true, true,
                                [](ILNode* r1, ILNode* r2) { ask_dag(r1, r2, Aflow_DumpTripletAnalysis()); });
        print_dag_counts();
    });
}

void AFLOW_Test_Multiply_Matrix_On_DEP_Vector(void)
{
    const char* name = std::getenv("AFLOW_MATRIX_DATA_FILE_NAME");
    FILE* in = stdin;
    // Without the variable the cases come from stdin and prompts are shown. The prompts go to
    // stderr, which keeps them out of the results.
    if (name) {
        in = std::fopen(name, "r");
        if (!in)
            matrix_error(__LINE__, "テスト用行列データファイルがオープンできない");
    }
    const bool prompt = !name;
    FILE* const o = out();
    std::fputs("\n\n***** Multiply_Matrix_On_DEP_Vectorのテスト *****\n\n", o);
    std::fprintf(o, "NEGATIVE_INFINITY_DISTANCE = %d\n", DEP_Distance_Minus_Infinity);
    std::fprintf(o, "POSITIVE_INFINITY_DISTANCE = %d\n", DEP_Distance_Plus_Infinity);
    // The two extreme values are reserved for the infinities, so the finite distances start one
    // inside each end.
    std::fprintf(o, "MIN_DISTANCE = %d\n", DEP_Distance_Minus_Infinity + 1);
    std::fprintf(o, "MAX_DISTANCE = %d\n", DEP_Distance_Plus_Infinity - 1);
    std::fputs("\n", o);
    for (;;) {
        if (prompt)
            std::fputs("Enter The Dim Of DEP_Vector: ", stderr);
        int n = 0;
        // End of input, text that is not a number, and a dimension below 1 all end the test
        // normally.
        if (std::fscanf(in, "%d", &n) != 1 || n < 1)
            break;
        /* a vector has a level per loop of a nest */
        if (n > AFLOW_MAX_LEVEL)
            matrix_error(__LINE__, "次元が不正");
        DEP_Vector* v = Create_DEP_Vector(n);
        if (prompt)
            std::fputs("Enter DEP_Vector (e.g. 1:10 -2:3 ) : ", stderr);
        bool complete = true;
        for (int k = 1; k <= n && complete; ++k) {
            int lo = 0, hi = 0;
            // Each level is read as low:high, such as -2:3, and both numbers must be there.
            if (std::fscanf(in, "%d:%d", &lo, &hi) != 2) {
                complete = false;
                break;
            }
            Set_DEP_Vector_Element(v, k, lo, hi);
        }
        // Made only after a complete vector. A null matrix also keeps the row loop below from
        // running.
        IntMatrix* m = complete ? Hopt_NewMatrix(n, n) : nullptr;
        if (m && prompt)
            std::fprintf(stderr, "Enter %d x %d matrix\n", n, n);
        for (int r = 1; m && r <= n && complete; ++r) {
            if (prompt)
                std::fprintf(stderr, "Enter Row %d of matrix :\n", r);
            for (int c = 1; c <= n && complete; ++c)
                complete = std::fscanf(in, "%d", &Hopt_MatrixAt(m, r, c)) == 1;
        }
        if (!complete) {
            /* input that ends inside a case ends the test */
            if (m)
                Hopt_FreeMatrix(m);
            Free_DEP_Vector(v);
            break;
        }
        Print_DEP_Vector(v);
        std::fputs("\n     ＊\n\n", o);
        Hopt_PrintMatrix(o, m);
        std::fputs("\n     ＝\n\n", o);
        // Changes the vector in place, so the operand had to be printed before and the same vector
        // is printed again as the product.
        Multiply_Matrix_On_DEP_Vector(m, v);
        Print_DEP_Vector(v);
        std::fputs("\n\n\n\n", o);
        Hopt_FreeMatrix(m);
        DEP_Vector_Set* s = Create_DEP_Vector_Set();
        Add_DEP_Vector_To_Set(v, s);
        Add_DEP_Vector_To_Set(Copy_DEP_Vector(v), s);
        // The vector is taken out of the set before it is freed by itself; the set is then freed
        // with what it still holds.
        Remove_DEP_Vector_From_Set(v, s);
        Free_DEP_Vector(v);
        Free_DEP_Vector_Set(s);
    }
    std::fflush(o);
    if (in != stdin)
        std::fclose(in);
}
