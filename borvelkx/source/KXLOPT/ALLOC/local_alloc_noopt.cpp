/*
 * Register allocation of a function compiled without optimization.  Without
 * the low-level optimizer nothing gives registers to the LIL, yet the code
 * selectors take allocated LIL only; so each function goes through the
 * allocator's own block-local allocation, with the least around it that the
 * LIL of an unoptimized function needs:
 *
 * - variables stay where storage allocation put them: every reference of an
 *   automatic variable or parameter becomes a load from or a store to its
 *   frame home, through a temporary of its own, and each parameter is stored
 *   from its argument register into its home after the entry (a parameter
 *   that storage allocation left in its register gets a home in the frame);
 * - the temporaries that outlive their block or a call (a returned value, the
 *   value of a conditional expression, an operand computed before a call) are
 *   handed over in memory as well: each gets a slot of the frame, every
 *   definition is stored there and every use loads it again, so no register
 *   assignment crosses a block or a call and no register needs saving;
 * - the frame: the stack pointer moves by the automatic area, the new homes
 *   and slots included, after the entry and back before every return, as LIL
 *   generation does when optimizing;
 * - then every block is allocated as after global allocation, and the
 *   function is marked allocated for the pseudo-code generator.
 */
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/local_alloc_noopt.h"
#include "KXLOPT/ALLOC/local_alloc_noopt_parts.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

int32_t RA_FunctionAllocatedWithoutOptimization;

namespace noopt {

std::vector<GlobalTemp> temps;
std::unordered_map<int32_t, int32_t> temp_index;
std::vector<Incoming> incoming;
std::vector<const DictSymbol*> entry_params;

DictSymbol* lil_id_symbol(const ILNode* leaf) { return IL_WordPtr<DictSymbol>(leaf, LIL_WORD_ID_SYMBOL); }

ILNode* reg_leaf(int32_t code)
{
    ILNode* r = IL_NewNode(IL_REG);
    lilSetNodeRegister(r, code);
    return r;
}

/* The register a leaf names, the half of a floating-point pair included. */
ILNode* reg_leaf_of(const ILNode* leaf)
{
    ILNode* r = IL_NewNode(IL_REG);
    lilCopyNodeRegister(r, leaf);
    return r;
}

ILNode* immediate(int32_t value) { return lilMakeImmediate((uint32_t)value, (uint32_t)(value >> 31)); }

ILNode* assign(ILNode* target, ILNode* source)
{
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    IL_SetOp(a, 1, target);
    IL_SetParent(target, a);
    IL_SetOp(a, 2, source);
    IL_SetParent(source, a);
    return a;
}

} // namespace noopt

using namespace noopt;

void localAllocateWithoutOptimization(void)
{
    RA_FunctionAllocatedWithoutOptimization = 0;
    if (!current_function)
        fail(__LINE__, "no current function to allocate");
    for (BBlock* b : IL_SequenceBlocks(current_function))
        if (b->Stmt && IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            return; /* not lowered to LIL: nothing to allocate */
    initializeFunctionAlloc();
    initializeScopeAlloc();
    /* the homes and slots made here extend the automatic area; the offsets
     * of the parameters passed on the stack count from the area as storage
     * allocation left it */
    const int32_t storage_area = current_function->AutoAreaSize;
    Loc_ResetFrame();
    incoming.clear();
    entry_params.clear();
    frame_temps.clear();
    written_temps.clear();
    /* a register-bank call jumps once its new status has switched the bank
     * of R0-R7: its target is taken into a preserved register first */
    for_each_statement([](BBlock*, ILNode* s) {
        ILNode* call = IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 2) : nullptr;
        if (call && IL_Kind(call) == IL_MACHINE_CALL && (IL_Word(call, LIL_WORD_CALL_FLAGS) & 0x40000u))
            RA_LoadCallTarget(call);
    });
    for_each_statement(note_frame_temps);
    for_each_statement(replace_frame_temps);
    for_each_statement(split_nested_copies);
    for_each_statement(extend_narrowing_copies);
    for_each_statement(variables_to_frame);
    rebase_moving_stack_offsets();
    for_each_statement(float_accesses_as_words);
    for_each_statement(constants_to_registers);
    for_each_statement(load_constant_bases);
    for_each_statement(load_constant_operands);
    for_each_statement(split_stored_expressions);
    for_each_statement(load_stored_constants);
    for_each_statement(mark_register_products);
    for_each_statement(load_wide_immediates);
    for_each_statement(load_compare_constants);
    for_each_statement(make_two_address);
    constant_temps.clear();
    constant_index.clear();
    for_each_statement(note_constant_defs);
    for_each_statement(reload_constants);
    for_each_statement(load_float_operands);
    constant_slot = -1;
    for_each_statement(float_constants_through_frame);
    /* the offsets rebased before are unmarked; only the slot's new ones move */
    if (constant_slot != -1)
        rebase_moving_stack_offsets();
    temps.clear();
    temp_index.clear();
    call_positions.clear();
    position = 0;
    position_block = nullptr;
    for_each_statement(note_temps);
    give_frame_slots();
    for_each_statement(temps_to_frame);
    /* the slots of the values handed over move with the stack pointer too */
    rebase_moving_stack_offsets();
    /* a value read and written by one statement under two registers was
     * handed over through two temporaries */
    for_each_statement(make_two_address);
    for_each_statement(index_displacements);
    /* each call's register arguments reach their registers in one parallel
     * move in front of it, or are computed there */
    for (BBlock* b : IL_SequenceBlocks(current_function))
        if (b->Stmt)
            place_call_arguments(b);
    for_each_statement(place_r0_operands);
    /* The stack-pointer updates come last, so that the parameters' stores
     * follow the entry's and the loads of the returned values precede the
     * return's. */
    /* The updates hold the automatic area as storage allocation left it; the
     * function-level work adds the rest of the frame (the homes and slots
     * made here, and what the block-local allocation takes from the frame
     * after this point), and the same growth, with the saves, corrects the
     * offsets of the parameters passed on the stack, which count from that
     * area. */
    const int32_t start = std::max(lilGenFrameStart(), storage_area);
    build_frame(start);
    Loc_AlignFrame4();
    int32_t frame = std::max(lilGenFrameStart(), current_function->AutoAreaSize);
    frame = (frame + 3) & ~3;
    Lopt_FrameLoc = current_function->MaxSP + Loc_GetFrame() - (frame - start);
    Lopt_FrameLocDelta = 0;
    /* the function-level work saves and restores around the entry and the
     * returns it finds on the prolog/epilog list */
    for (BBlock* b : IL_SequenceBlocks(current_function))
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
            if (IL_Op(h, 1) && IL_Kind(IL_Op(h, 1)) == IL_ENTRY_INFO) {
                RA_PrologEpilogList = raNewPrologEpilogRecord(raPrologEpilogHead(), RA_PE_PROLOG, b);
                break;
            }
    if (isAllocPhaseDumped("NOOPT"))
        GRA_DumpLIL("NOOPT");
    /* No global allocation claims the scratch registers here: R3, R1, R7, R2
     * and the argument registers R4-R6, the first seven of the reserved list,
     * all serve the block-local allocation.  A count below the usual three
     * asks for fewer registers on purpose (to exercise borrowing and spill
     * code) and is kept. */
    /* an address computed from a PC base under position-independent code
     * takes R0 as its work register, as after global allocation; marked
     * before the block-local allocation so that the address itself never
     * lands in R0 */
    for_each_statement([](BBlock* b, ILNode* s) {
        if (!raIsPicAddressLoad(s))
            return;
        /* an address wanted in R0 is computed elsewhere and copied there */
        ILNode* d = IL_Op(s, 1);
        if (lilGetNodeRegister(d) == KXREG_R0) {
            ILNode* t = new_temp_like(ATTR_UNSIGNED_INT_4);
            BBlock_InsertStmt(s, laMakeCopy(IL_CopyNode(d), IL_CopyNode(t), d), b, 0);
            laReplaceLeaf(d, t);
        }
        markPicAddressLoad(s);
    });
    const int32_t reserved_gr = opt_lopt_number_of_reserved_GR;
    if (reserved_gr >= NOOPT_USUAL_RESERVED_GR)
        opt_lopt_number_of_reserved_GR = std::max(reserved_gr, (int32_t)NOOPT_SCRATCH_GR);
    localAllocate();
    opt_lopt_number_of_reserved_GR = reserved_gr;
    splitAccumAccessesOfFunction();
    /* the instructions that overwrite their first operand get it copied into
     * the destination where the registers differ, as after global allocation */
    for_each_statement([](BBlock*, ILNode* s) { raFixStatementForPower(s); });
    RA_FunctionAllocatedWithoutOptimization = 1;
    if (opt_lopt_alloc_dump || isAllocPhaseDumped("LOCAL"))
        GRA_DumpLIL("LOCAL");
    raFuncMain();
}
