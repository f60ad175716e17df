/*
 * Costs of statements and the table of parallel library routines.
 */
#include "Parallelize/par_cost.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IPS_Parallelize/ips_prepara.h"
#include "IPS_Parallelize/ips_queries.h"
#include "Option/kx_option.h"
#include "Parallelize/par_records.h"

// Estimates the work in a statement's tree and records what in it stands against parallel
// execution. Par_StmtCost walks the tree and adds up BaseCost of each node, while kinds, statement
// flags and the loop's reasons gather as side results. A library call is looked up in a sorted
// name table, and a call to another procedure either takes its weight from the interprocedural
// queries or gets a flat cost and blocks. Par_UsesAllProcessors stands apart and judges a trip
// count against the processor number option.
static const char kSource[] = "Parallelize/parallel_test";

/* Sorted by byte value: searched by halves. */
static const char* const kParallelLibs[] = {
    "_tk_abs",    "_tk_acos",   "_tk_acosh",  "_tk_aint",   "_tk_algama", "_tk_alog",   "_tk_alog10", "_tk_alog2",
    "_tk_anint",  "_tk_asin",   "_tk_asinh",  "_tk_atan",   "_tk_atan2",  "_tk_atanh",  "_tk_bool",   "_tk_btest",
    "_tk_cabs",   "_tk_cang",   "_tk_cbrt",   "_tk_ccos",   "_tk_cdabs",  "_tk_cdcos",  "_tk_cdexp",  "_tk_cdlog",
    "_tk_cdsin",  "_tk_cdsqrt", "_tk_ceiling", "_tk_cexp",  "_tk_clog",   "_tk_cmplx",  "_tk_conc",   "_tk_conjg",
    "_tk_cos",    "_tk_cosh",   "_tk_cosqd",  "_tk_cotan",  "_tk_csin",   "_tk_csqrt",  "_tk_ctnqd",  "_tk_dacos",
    "_tk_dacosh", "_tk_dasin",  "_tk_dasinh", "_tk_datan",  "_tk_datan2", "_tk_datanh", "_tk_dcang",  "_tk_dcbrt",
    "_tk_dcos",   "_tk_dcosh",  "_tk_dcosqd", "_tk_dcotan", "_tk_dctnqd", "_tk_derf",   "_tk_derfc",  "_tk_dexp",
    "_tk_dgamma", "_tk_dim",    "_tk_dlgama", "_tk_dlog",   "_tk_dlog10", "_tk_dlog2",  "_tk_dprod",  "_tk_dsin",
    "_tk_dsincos", "_tk_dsinh", "_tk_dsinqd", "_tk_dsqrt",  "_tk_dtan",   "_tk_dtanh",  "_tk_dtanqd", "_tk_erf",
    "_tk_erfc",   "_tk_exp",    "_tk_float",  "_tk_floor",  "_tk_gamma",  "_tk_hfix",   "_tk_iand",   "_tk_ibchng",
    "_tk_ibclr",  "_tk_ibits",  "_tk_ibset",  "_tk_ibtod",  "_tk_idfix",  "_tk_ieor",   "_tk_imag",   "_tk_int",
    "_tk_ior",    "_tk_ishft",  "_tk_ishftc", "_tk_len",    "_tk_lgamma", "_tk_lge",    "_tk_lgt",    "_tk_lle",
    "_tk_llt",    "_tk_log",    "_tk_log10",  "_tk_log2",   "_tk_logical", "_tk_mod",   "_tk_modulo", "_tk_nint",
    "_tk_not",    "_tk_prod",   "_tk_root4",  "_tk_root5",  "_tk_root6",  "_tk_root7",  "_tk_root8",  "_tk_root9",
    "_tk_sign",   "_tk_sin",    "_tk_sincos", "_tk_sinh",   "_tk_sinqd",  "_tk_sint",   "_tk_sqrt",   "_tk_tan",
    "_tk_tanh",   "_tk_tanqd",
};
// A new name has to go in at its sorted place and this count has to rise with it; a name out of
// order can be missed by the search by halves although it is in the table.
static_assert(sizeof(kParallelLibs) / sizeof(kParallelLibs[0]) == 122, "parallel library table");

static bool ByteLess(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

bool Par_IsParallelLibName(const char* name)
{
    if (!name)
        return false;
    const char* const* end = kParallelLibs + sizeof(kParallelLibs) / sizeof(kParallelLibs[0]);
    // The search gives the first entry not below the name, which need not be equal to it:
    // "_tk_atan3" lands on "_tk_atanh". Hence the comparison that follows, and the test against
    // end before the entry is read.
    const char* const* at = std::lower_bound(kParallelLibs, end, name, ByteLess);
    return at != end && std::strcmp(*at, name) == 0;
}

// Operand 2 of the call is the callee. Only a plain identifier with a named symbol can match, so a
// call through any other expression counts as not parallel.
bool Par_IsParallelLibCall(const ILNode* call)
{
    const ILNode* callee = call ? IL_Op(call, 2) : nullptr;
    if (!callee || IL_Kind(callee) != IL_ID)
        return false;
    const DictSymbol* sym = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL);
    if (!sym || !sym->Ident)
        return false;
    // The identifier is held as text and length, so it is copied to get the terminated string that
    // strcmp needs.
    const std::string name(sym->Ident->text, (size_t)sym->Ident->length);
    return Par_IsParallelLibName(name.c_str());
}

// The block size q is n / p rounded up, and n / q rounded up is the number of blocks that get
// work. With p = 4, n = 9 gives q = 3 and 3 blocks, so false; n = 10 gives q = 3 and 4 blocks, so
// true.
bool Par_UsesAllProcessors(int32_t n)
{
    // The sums are done in 64 bits, so n + p - 1 cannot overflow for a large n.
    const int64_t p = opt_par_proc_num;
    if (p <= 0 || n < p)
        return false;
    const int64_t q = ((int64_t)n + p - 1) / p;
    return ((int64_t)n + q - 1) / q >= p;
}

// Without a loop the reason is dropped; the statement flags are still set by the caller.
static void AddReason(Loop* loop, uint32_t reason)
{
    if (loop)
        Par_LoopInfo(loop)->reasons |= reason;
}

// The cost of the node alone, without its children. Constructs that cost 0 here can still block
// the loop through *stmt_flags.
static double BaseCost(const ILNode* node, Loop* loop, uint32_t* kinds, uint32_t* stmt_flags)
{
    const uint32_t blocks = PAR_STMT_BLOCKS | PAR_STMT_BLOCKS_ALL;
    switch (IL_Kind(node)) {
    case IL_ABS: case IL_ADD: case IL_BIT_AND: case IL_BIT_ASSIGN: case IL_BIT_COMP: case IL_BIT_CONV:
    case IL_BIT_NOT: case IL_BIT_OR: case IL_BIT_XOR: case IL_COMP: case IL_CONV: case IL_IF: case IL_LSHIFT:
    case IL_MAX: case IL_MIN: case IL_MINUS: case IL_MUL: case IL_RSHIFT: case IL_SUB: case IL_SUBSCRIPT_INDEX:
    case IL_SWITCH:
        return 1.0;
    case IL_DIV: case IL_ISHIFT: case IL_MOD: case IL_POW: case IL_ROUND: case IL_SQUARE_ROOT: case IL_STR_ASSIGN:
        return 10.0;
    case IL_LIB_CALL:
        *kinds |= PAR_STMT_LIB_CALL;
        if (!Par_IsParallelLibCall(node)) {
            *stmt_flags |= blocks;
            AddReason(loop, IntraParLoopInfo::has_unparallelizable_libcall);
        }
        return 100.0;
    case IL_CALL:
        *kinds |= PAR_STMT_CALL;
        // This path needs a loop, the interprocedural analysis switched on, and a loop not marked
        // as tested locally; any other call costs 100 and blocks all levels.
        if (loop && IPS_IsOn() && !(Par_LoopInfo(loop)->flags & IntraParLoopInfo::tested_locally)) {
            /* across procedures the callee's own weight counts, and the call
             * blocks only what its callee's statements block */
            int no_parallel = 0, all_no_parallel = 0;
            const double weight = IPS_CalleeWeight(node, &no_parallel, &all_no_parallel);
            /* a callee outside the program, or one whose statements cannot
             * run in parallel, blocks as any call does */
            const bool blocked = !Par_LoopInfo(loop)->ips_loop || IPS_CheckCalleeBlocks(node, loop);
            // The two flags are set apart: a callee may hinder only the nearest loop. The reason
            // has_call is recorded only for a blocked call, not for no_parallel alone.
            if (no_parallel || blocked)
                *stmt_flags |= PAR_STMT_BLOCKS;
            if (all_no_parallel || blocked)
                *stmt_flags |= PAR_STMT_BLOCKS_ALL;
            if (blocked)
                AddReason(loop, IntraParLoopInfo::has_call);
            return weight;
        }
        *stmt_flags |= blocks;
        AddReason(loop, IntraParLoopInfo::has_call);
        return 100.0;
    case IL_ARRAY_CONSTRUCT: case IL_STRUCT_CONSTRUCT:
        *stmt_flags |= blocks;
        AddReason(loop, IntraParLoopInfo::has_struct);
        return 0.0;
    case IL_ASSIGNED_GOTO:
        *kinds |= PAR_STMT_ASSIGNED_GOTO;
        *stmt_flags |= blocks;
        AddReason(loop, IntraParLoopInfo::has_assigned_goto);
        return 0.0;
    case IL_LABEL_REF:
        *stmt_flags |= blocks;
        AddReason(loop, IntraParLoopInfo::has_label_ref);
        return 0.0;
    case IL_RETURN:
        *kinds |= PAR_STMT_RETURN;
        *stmt_flags |= blocks;
        AddReason(loop, IntraParLoopInfo::has_return);
        return 0.0;
    default:
        return 0.0;
    }
}

// The results add up over the tree, so kinds and stmt_flags must point to words the caller has
// initialised. An addition inside the argument of a library call gives 100 + 1 = 101, with
// identifiers adding 0.
double Par_StmtCost(const ILNode* node, Loop* loop, uint32_t* kinds, uint32_t* stmt_flags)
{
    if (!node)
        return 0.0;
    // The shape is checked before the node is costed, since both the callee lookup and the descent
    // read its operands.
    if (!IL_HasWalkableShape(node))
        LogicalError(kSource, 1328, 1, "ノードの子供情報がおかしい", nullptr);
    double cost = BaseCost(node, loop, kinds, stmt_flags);
    IL_ForEachChild(node, [&](const ILNode* child) { cost += Par_StmtCost(child, loop, kinds, stmt_flags); });
    return cost;
}
