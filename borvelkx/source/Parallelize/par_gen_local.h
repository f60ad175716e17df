/*
 * What the files of the parallel-function generation share and nobody else
 * needs: the state of the generation of one parallel function, the small
 * builders of typed expressions and statements, the chain of new blocks, and
 * the helpers one part of the generation takes from another.  Private to
 * Parallelize/par_gen*.cpp.
 */
#ifndef PARALLELIZE_PAR_GEN_LOCAL_H
#define PARALLELIZE_PAR_GEN_LOCAL_H

#include "Parallelize/par_gen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "ANALYZE/LOOP/par_const.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "ConstFold/calculate.h"
#include "Dict/dict_bound.h"
#include "Dict/dict_builders.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_FRAME/fw_common.h"
#include "MEM/mem_mgr.h"
#include "MOPT/mopt_utility.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_callee.h"
#include "Parallelize/par_fold.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_section.h"
#include "Parallelize/par_stack.h"
#include "Parallelize/par_transform.h"
#include "Parallelize/par_vars.h"
#include "Storage/toc_support.h"
#include "ANALYZE/LOOP/loop_build.h"
#include "ANALYZE/LOOP/loop_doloop.h"

/* Defined in one file of the generation and used in another; not for the
 * rest of the parallelizer. */
ILNode* Par_LoopCountExp(const Loop* l);

namespace par_gen {

constexpr const char* SOURCE = "Parallelize/parallel_gen";

[[noreturn]] inline void gen_error(int line, const char* text) { LogicalError(SOURCE, line, 1, text, nullptr); }

/* The flags by which the sections of a parallel function share the code
 * around their loops. */
struct Par_SectionGenFlags {
    /* the division of the coming parallel loops is already placed */
    bool region_opened = false;
    /* their pre- and post-loop code is already placed */
    bool loop_opened = false;
    /* the combination of final_loop's reductions follows the FORK */
    bool final_outside = false;
    Loop* final_loop = nullptr;
    /* the serial function tests whether the loop is worth the FORK: the
     * parallel function then needs no guard of its own */
    bool conditional_fork = false;
};

/* The state of the generation of one parallel function. */
struct G_t : Par_SectionGenFlags {
    FunctionRecord* serial = nullptr;
    FunctionRecord* target = nullptr;
    DictSymbol* proc_no = nullptr;
    DictSymbol* total_procs = nullptr;
    Loop* current = nullptr;
    Loop* root = nullptr;
    Par_Stack* loops = nullptr;
    std::unordered_map<const Loop*, ILNode*> loop_temps;
    std::unordered_map<const ParVarInfo*, ILNode*> private_temps;
    /* the COMRT slots of the loop being published: the symbol that gives a
     * slot its shape (a value per processor, 128 bytes apart), the TEMP that
     * holds its address, and the address */
    struct ComrtEntry {
        DictSymbol* symbol;
        ILNode* pointer;
        uint32_t address;
    };
    ComrtEntry comrt[16];
    /* the COMRE slots of the parallel function: the shared variable, its
     * copy in the parallel function (a scalar's value, an array's address),
     * the Object the serial function stores before the FORK, the address */
    struct ComreEntry {
        DictSymbol* symbol;
        DictSymbol* copy;
        Object* object;
        uint32_t address;
    };
    ComreEntry comre[32];
    /* each Object's COMRE entry, -1 when it has none */
    std::unordered_map<const Object*, int32_t> comre_of;
    /* the Objects that the region assigns */
    std::unordered_map<const Object*, bool> region_defs;
    bool region_defs_known = false;
    /* per private array assigned in some elements only: its mask in the
     * parallel function (1 where this processor assigned the element), and
     * the statics of the serial function where each processor leaves the
     * addresses of its copy and its mask */
    std::unordered_map<const DictSymbol*, DictSymbol*> mask_hash;
    std::unordered_map<const DictSymbol*, std::pair<DictSymbol*, DictSymbol*>> pointer_arrays;
    /* the "_P_" copy of each private array, one per parallel function */
    std::unordered_map<const DictSymbol*, DictSymbol*> sym_hash;
    /* per private variable assigned in some iterations only: whether this
     * processor assigned it */
    std::unordered_map<const ParVarInfo*, ILNode*> assigned_flags;
    std::vector<int32_t> label_map;
    ILNode* pending = nullptr;
    BBlock* order_tail = nullptr;
    ParRegion* region = nullptr;
    /* the compiler temporaries and frame scalars of the serial function
     * that the parallel function reaches, each through a static that the
     * serial function sets before the FORK (and, when back is set, reads
     * back after it) */
    struct Carried {
        Object* object;
        DictSymbol* symbol;
        bool back;
    };
    std::vector<Carried> saved_temps;
    /* statements that copies leave out: the update and test of the serial
     * loops being rebuilt around their bodies */
    std::vector<const ILNode*> left_out;
    /* while set, the loop whose control variable every processor keeps in
     * its own index (the entry test of the parallel loop inside a serial
     * one) */
    Loop* index_of = nullptr;
    /* while set, the loop of which processor 0 runs a serial copy */
    Loop* serial_copy = nullptr;
    /* the serial code before a branch that every processor runs itself */
    const ParSection* redundant = nullptr;
    /* a weighted division deals out the compile-time processors' weights:
     * with a run-time count it runs only on exactly that many */
    bool exact_count = false;
    /* the serial function's environment while the target one is built */
    MemSection* saved_il = nullptr;
    MemSection* saved_blocks = nullptr;
    FunctionRecord* saved_function = nullptr;
    int32_t saved_analysis = 0, saved_refs = 0, saved_scope_no = 0;
    Scope* saved_scope = nullptr;
};
extern G_t G;

extern MemSection* parallel_gen_MemSection;

/* The loops that the master's inline share copied into the serial
 * function, from copied header to source loop; made by each inline share
 * and read once the serial function has been re-analysed.  None outside
 * the inline share. */
extern HashTable* inline_loop_map;

/* the link variable, once per back-end run (per dictionary) */
extern DictionaryBound<DictSymbol*> link_var;

inline int32_t index_code() { return Par_IndexAttrCode(); }
inline TypePair index_type() { return Par_TypePairOfAttr(index_code()); }
inline int32_t index_size() { return opt_par_64bit_mode ? 8 : 4; }
inline ILNode* cst(int64_t v) { return Par_MakeIntConstNode(v, index_code()); }
inline ILNode* copy(const ILNode* n) { return n ? IL_CopyTree(n) : nullptr; }

inline bool const_value(const ILNode* n, int64_t* v)
{
    if (!n || IL_Kind(n) != IL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
    if (!c)
        return false;
    const int32_t code = Csym_AttrCode(c);
    if (code == ATTR_SIGNED_INT_8 || code == ATTR_UNSIGNED_INT_8) {
        *v = (int64_t)(((uint64_t)Csym_High(c) << 32) | Csym_Low(c));
        return true;
    }
    if (code == ATTR_SIGNED_INT_4) {
        *v = (int32_t)Csym_Low(c);
        return true;
    }
    if (code == ATTR_UNSIGNED_INT_4) {
        *v = Csym_Low(c);
        return true;
    }
    return false;
}

inline ILNode* bin(int32_t kind, ILNode* a, ILNode* b) { return Par_NewTypedBinaryNode(kind, a, b); }

inline ILNode* fold(ILNode* n) { return Par_FoldExp(n); }

/* An assignment: STR_ASSIGN for a structure or string target, else ASSIGN. */
inline ILNode* assign(ILNode* target, ILNode* value)
{
    const int32_t code = Attr_CodeOfType(IL_GetNodeType(target));
    const int32_t kind = (code == ATTR_STRING || code == ATTR_STRUCTURE) ? IL_STR_ASSIGN : IL_ASSIGN;
    ILNode* a = Par_NewTypedBinaryNode(kind, target, fold(value));
    return a;
}

inline ILNode* if_stmt(ILNode* condition) { return Par_NewUnaryNode(IL_IF, condition); }

inline ILNode* comp(ILNode* a, ILNode* b, int32_t code) { return Par_NewCompNode(fold(a), fold(b), code); }

inline void put_end(BBlock* b, ILNode* stmt) { BBlock_InsertStmt(nullptr, stmt, b, 0); }
inline void put_start(BBlock* b, ILNode* stmt) { BBlock_InsertStmt(nullptr, stmt, b, 1); }

inline ILNode* full_barrier() { return Par_NewBarrierNode(0, true, true); }

inline IntraParLoopInfo* info(const Loop* l) { return Par_LoopInfo(l); }
inline bool is_parallel(const Loop* l) { return l && (info(l)->flags & IntraParLoopInfo::is_parallel); }


/* A range (first, last) of new blocks, appended to a chain. */
struct Chain {
    BBlock* first = nullptr;
    BBlock* last = nullptr;
    void append(BBlock* f, BBlock* l) { Par_AppendBlockRange(&first, &last, f, l); }
    void prepend(BBlock* f, BBlock* l)
    {
        if (!f)
            return;
        if (!first) {
            first = f;
            last = l;
            return;
        }
        BBlock_Connect(l, first, EDGE_UNCOND);
        first = f;
    }
    /* the chain runs when the IF statement holds */
    void guard(ILNode* test)
    {
        BBlock* c = BBlock_New();
        put_end(c, test);
        BBlock* j = BBlock_New();
        if (!first) {
            BBlock_Connect(c, j, EDGE_TAKEN);
            BBlock_Connect(c, j, EDGE_NOT_TAKEN);
        } else {
            BBlock_Connect(c, first, EDGE_TAKEN);
            BBlock_Connect(c, j, EDGE_NOT_TAKEN);
            BBlock_Connect(last, j, EDGE_UNCOND);
        }
        first = c;
        last = j;
    }
};

/* The shared variable of a reduction as the code that combines it names
 * it: the parallel function's (a frame scalar's carrier), or, after the
 * FORK, the serial function's own. */
using SharedRefOf = ILNode* (*)(const ParVarInfo* v, bool written);

bool Par_OpensRegion(const ParSection* s);
bool Par_IsAccessAuxOperand(const ILNode* n);
bool masks_set_in_place();
TypePair object_type(const Object* o);
ILNode* Par_PrivateTemp(const ParVarInfo* v, const ILNode* like);
bool conditional_final(const ParVarInfo* v);
bool conditional_array(const ParVarInfo* v);
bool static_conditional_array(const ParVarInfo* v);
bool published_conditional_array(const ParVarInfo* v);
bool rows_of_processors(const ParVarInfo* v);
ILNode* Par_AssignedFlagTemp(const ParVarInfo* v);
void add_serial_static(DictSymbol* s);
ArrayDict* one_dim_array(int32_t count, int32_t stride);
DictSymbol* new_symbol(const char* name);
bool carried_frame_scalar(const Object* o);
DictSymbol* Par_GetTempSaveSymbol(Object* o, TypePair type);
ILNode* shared_var(Object* o, bool written);
ILNode* address_const(uint32_t address);
ILNode* id_like(const ILNode* like, DictSymbol* symbol);
std::unordered_map<const BBlock*, BBlock*> Par_CopyBlocks(BBlock* first, BBlock* last, const ILNode* left_out1,
                                                          const ILNode* left_out2, const BBlock* skip_to);
BBlock* last_block_in_layout(Loop* l);
Loop* innermost_coalesced(const Loop* l);
void set_symbol_code(DictSymbol* s, int32_t code);
ILNode* element_of(DictSymbol* array, ILNode* index);
bool is_array_reduction(const ParVarInfo* v);
bool is_frame_array_reduction(const ParVarInfo* v);
bool fixed_shape(const DictSymbol* s);
DictSymbol* Par_GetReductionArray(const ParVarInfo* v);
ILNode* array_element(DictSymbol* array, TypePair type, const std::vector<ILNode*>& subscripts);
TypePair element_type(const ParVarInfo* v);
ILNode* Par_SharedElementRef(const ParVarInfo* v, const std::vector<ILNode*>& subscripts);
bool is_private_array(const ParVarInfo* v);
bool is_private_element(const ParVarInfo* v);
DictSymbol* Par_GetPrivateCopy(const ParVarInfo* v);
DictSymbol* own_copy(const ParVarInfo* v);
ILNode* Par_PrivateElementRef(const ParVarInfo* v, const std::vector<ILNode*>& subscripts);
DictSymbol* Par_GetLocalMask(const ParVarInfo* v);
DictSymbol* own_mask(const ParVarInfo* v);
ILNode* element_of_proc(ILNode* pointer, DictSymbol* shape, TypePair type, const std::vector<ILNode*>& subscripts);
bool walkable_region(const void* region, int32_t dims);
ILNode* Par_SharedArrayRef(const ParVarInfo* v, bool written);
const ILNode* last_branch(const BBlock* b);
ILNode* identity(const ParVarInfo* v, TypePair type);
ILNode* Par_CopyRefOfProc(const ParVarInfo* v, ILNode* p, const std::vector<ILNode*>* subscripts);
ILNode* Par_MaskRefOfProc(const ParVarInfo* v, ILNode* p, const std::vector<ILNode*>* subscripts, const Loop* loop);
void Par_GenPublish(Loop* l, BBlock* b);
bool Par_GenPublishCopies(Loop* l, BBlock** first, BBlock** last);
bool Par_GenFinalValues(Loop* l, BBlock** first, BBlock** last);
void combine_scalar(const ParVarInfo* v, SharedRefOf shared, BBlock** first, BBlock** last);
void combine_array(const ParVarInfo* v, BBlock** first, BBlock** last, bool divided = true);
bool combined_reduction(const ParVarInfo* v);
bool Par_CanMoveFinalOut(const Loop* l);
bool needs_control_var_final(const Loop* l);
BBlock* Par_GenControlVarFinal(Loop* l, BBlock* x);
int32_t Par_AllResultsInComrt(const Loop* l);
ILNode* Par_NestForkCondition(const ParSection* s, bool* stop);
int region_ends(const ParRegion* r, BBlock** entry, BBlock** exit_to);
/* The parallel loop sections below s, in the order of the tree. */
void parallel_loop_sections(const ParSection* s, std::vector<const ParSection*>& out);
const ParSection* outermost_loop_section(const ParSection* s);
Chain gen_count_check(void);
void Par_GenComreLoads(BBlock** first, BBlock** last);
ILNode* Par_ForkCondition(const ParRegion* r, bool* loop_decides);
void register_blocks(BBlock* first, BBlock* last);
void Par_ReplaceRegionByFork(ParRegion* r, FunctionRecord* pf, ILNode* condition, BBlock* master_first,
                             BBlock* master_last);

/* Loops over every element of the array (with divided, the elements of the
 * first dimension dealt out in turn to the processors); the body, given the
 * subscripts, fills the innermost block and returns the block the loop
 * continues from. */
template <class Body>
void Par_MakeElementLoops(const ParVarInfo* v, bool divided, Body body, BBlock** first, BBlock** last)
{
    const ArrayDict* a = static_cast<const Object*>(v->object)->Symbol->Array;
    std::vector<ILNode*> subscripts;
    for (int32_t k = 0; k < a->NumOfDims; ++k)
        subscripts.push_back(Par_NewIndexTemp());
    BBlock* inner = BBlock_New();
    BBlock* f = inner;
    BBlock* l = body(inner, subscripts);
    for (int32_t k = a->NumOfDims - 1; k >= 0; --k) {
        const ArrayDimension& d = a->Dims[k];
        ILNode* init = cst((int64_t)d.LowerBound);
        ILNode* step = cst(1);
        if (divided && k == 0) {
            init = bin(IL_ADD, init, Par_ProcNoRef());
            step = Par_NumProcsExp();
        }
        BBlock *lf = nullptr, *lx = nullptr;
        Par_MakeDoLoop(IL_CopyTree(subscripts[(size_t)k]), init, cst((int64_t)d.UpperBound), step, 5, f, l, &lf, &lx);
        f = lf;
        l = lx;
    }
    for (ILNode* e : subscripts)
        IL_FreeTree(e);
    *first = f;
    *last = l;
}


/* Loops over the elements of each section of the region (all elements of
 * the array for the unknown region), chained; the body as for
 * Par_MakeElementLoops. */
template <class Body>
void region_loops(const ParVarInfo* v, const void* region, Body body, BBlock** first, BBlock** last,
                  bool divided = false)
{
    const auto* r = static_cast<const Triplet_Array*>(region);
    if (!r || Par_IsUnknownRegion(r)) {
        Par_MakeElementLoops(v, divided, body, first, last);
        return;
    }
    Chain c;
    for (const Triplet_Array* a = Par_IsEmptyRegion(r) ? nullptr : r; a; a = Par_NextSection(a)) {
        const int32_t dims = Par_SectionDims(a);
        std::vector<ILNode*> subscripts;
        for (int32_t d = 0; d < dims; ++d)
            subscripts.push_back(Par_NewIndexTemp());
        BBlock* inner = BBlock_New();
        BBlock* f = inner;
        BBlock* l = body(inner, subscripts);
        for (int32_t d = dims - 1; d >= 0; --d) {
            const ILNode* t = Par_SectionTriplet(a, d);
            BBlock *lf = nullptr, *lx = nullptr;
            ILNode* init = IL_CopyTree(IL_Op(t, 1));
            ILNode* step = IL_Op(t, 3) ? IL_CopyTree(IL_Op(t, 3)) : cst(1);
            /* the processors deal out the first dimension's elements */
            if (divided && d == 0) {
                init = bin(IL_ADD, init, bin(IL_MUL, Par_ProcNoRef(), IL_CopyTree(step)));
                step = bin(IL_MUL, step, Par_NumProcsExp());
            }
            Par_MakeDoLoop(IL_CopyTree(subscripts[(size_t)d]), init, IL_CopyTree(IL_Op(t, 2)), step, 5, f, l, &lf,
                           &lx);
            f = lf;
            l = lx;
        }
        for (ILNode* e : subscripts)
            IL_FreeTree(e);
        c.append(f, l);
    }
    if (!c.first) {
        BBlock* b = BBlock_New();
        c.append(b, b);
    }
    *first = c.first;
    *last = c.last;
}

/* Every variable reference of the region's blocks (the region's own
 * variable table reduced to what the checks need). */
template <class F> void for_each_region_ref(const ParRegion* r, F f)
{
    for (BBlock* b = r->first_block; b; b = b->Sequence) {
        for (ILNode* h : IL_Stmts(b))
            IL_VisitPostOrder(IL_Op(h, 1), [&](ILNode* n) {
                if (Dflow_IsRefNode(n))
                    f(n);
            });
        if (b == r->last_block)
            break;
    }
}

} // namespace par_gen

#endif
