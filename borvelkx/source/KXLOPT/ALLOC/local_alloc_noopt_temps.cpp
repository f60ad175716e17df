/*
 * Register allocation without optimization: the temporaries that cross a
 * block or a call, handed over in frame slots, and the temporaries that
 * stand for the stack pointer.
 */
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/local_alloc_noopt.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/register_table.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "Storage/location.h"
#include "KXLOPT/ALLOC/local_alloc_noopt_parts.h"

namespace noopt {

/* --- Temporaries across blocks ------------------------------------------------------- */

GlobalTemp* find_temp(int32_t number)
{
    const auto at = temp_index.find(number);
    return at == temp_index.end() ? nullptr : &temps[(size_t)at->second];
}

/* A leaf that the statement defines: the target of an assignment, or an
 * element of a target pair. */
bool is_definition(const ILNode* leaf)
{
    const ILNode* node = leaf;
    const ILNode* p = IL_ParentThroughLinks(leaf);
    if (p && IL_Kind(p) == IL_PAIR) {
        node = p;
        p = IL_ParentThroughLinks(p);
    }
    return p && IL_Kind(p) == IL_LIL_ASSIGN && IL_Op(p, 1) == node;
}

bool is_special_register(const ILNode* leaf)
{
    const int32_t code = lilGetNodeRegister(leaf);
    return code == KXREG_SR || code == KXREG_SR_T || code == KXREG_MACH || code == KXREG_MACL ||
           code == KXREG_FPUL || code == KXREG_FPSCR || code == KXREG_PR || code == KXREG_DSR || code == KXREG_MOD;
}

/* A value in a special register is used where it is made (a condition, a
 * product), except the sum of a multiply-and-accumulate loop, which MACH and
 * MACL carry from block to block: it is handed over in the frame as well. */
bool stays_in_special_register(const ILNode* leaf)
{
    const int32_t code = lilGetNodeRegister(leaf);
    /* GBR holds the base of the GBR-relative variables for the whole
     * program, TBR the function table that calls go through: the function
     * reads them where they stand and never writes them */
    if (code != 0 && (code == lilConventionRegister(CONV_GBR) || code == lilConventionRegister(CONV_TBR)))
        return true;
    return is_special_register(leaf) && code != KXREG_MACH && code != KXREG_MACL;
}

/* The statements are numbered as they are visited; the calls of the block
 * being visited keep their numbers, as a called function keeps none of the
 * registers the block-local allocator hands out. */
int32_t position;
BBlock* position_block;
std::vector<int32_t> call_positions; /* ascending, as the statements are visited */

bool is_call_statement(const ILNode* s)
{
    return s && (IL_Kind(s) == IL_MACHINE_CALL ||
                 (IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_MACHINE_CALL));
}

bool call_between(int32_t first, int32_t last)
{
    const auto next = std::upper_bound(call_positions.begin(), call_positions.end(), first);
    return next != call_positions.end() && *next < last;
}

void note_temps(BBlock* b, ILNode* s)
{
    ++position;
    if (b != position_block) {
        position_block = b;
        call_positions.clear();
    }
    if (is_call_statement(s))
        call_positions.push_back(position);
    /* the statement's uses first: t = t + 1 reads the value before it
     * writes a new one */
    for (const bool defs : {false, true}) {
        auto visit = [b, defs](ILNode* leaf) {
            if (IL_Kind(leaf) != IL_LIL_TEMP || is_definition(leaf) != defs)
                return;
            if (lilGetNodeRegister(leaf) == KXREG_R15 || stays_in_special_register(leaf))
                return;
            GlobalTemp* g = find_temp(lilTempNumber(leaf));
            if (!g) {
                temp_index.emplace(lilTempNumber(leaf), (int32_t)temps.size());
                temps.push_back(
                    GlobalTemp{lilTempNumber(leaf), nullptr, false, -1, lilGetNodeAttr(leaf), position});
                g = &temps.back();
            }
            if (!defs && (g->block != b || call_between(g->last, position)))
                g->crosses = true;
            g->block = b;
            g->last = position;
        };
        laForEachLeaf(s, visit);
    }
}

/* --- Temporaries handed over in memory ------------------------------------------------ */

/* The classic way without optimization: a value that crosses a block boundary
 * or a call lives in a slot of the frame, as a variable lives in its home.
 * The block-local allocator then never keeps a register past a block or a
 * call, and the function needs no preserved register. */
void give_frame_slots(void)
{
    for (GlobalTemp& g : temps) {
        if (!g.crosses)
            continue;
        if (lilGetTypeSize(g.attr) == 8 && !is_register_double(g.attr))
            fail(__LINE__, "allocation without optimization does not handle a value of 8 bytes other than a double "
                           "that lives across blocks or calls");
        /* an accumulator keeps its memory form, guard bits included, in a
         * slot of its own size, reached by the DSP transfers */
        if (g.attr == ATTR_SIGNED_ACCUM_4 || g.attr == ATTR_SIGNED_ACCUM_8) {
            g.slot = Loc_AllocStack(lilGetTypeSize(g.attr), 4);
            continue;
        }
        if (g.attr == ATTR_SIGNED_FIXED_2 || g.attr == ATTR_SIGNED_FIXED_4) {
            g.slot = new_frame_slot(ATTR_SIGNED_INT_4);
            continue;
        }
        g.slot = new_frame_slot(g.attr);
    }
}

/* The access of an accumulator's slot: its address summed into a general
 * register, since the DSP transfers take no displacement.  The address
 * statements go right before s for a load; for a store they follow s, the
 * last of them given back for the store to follow. */
ILNode* accum_slot_access(BBlock* b, ILNode* s, int32_t slot, int32_t attr, bool load, ILNode** last)
{
    ILNode* address = new_temp_like(ATTR_SIGNED_INT_4);
    ILNode* copy = IL_NewNode(IL_INT_COPY);
    lilSetNodeAttr(copy, ATTR_SIGNED_INT_4);
    ILNode* sp = reg_leaf(KXREG_R15);
    IL_SetOp(copy, 1, sp);
    IL_SetParent(sp, copy);
    ILNode* a = IL_CopyNode(address);
    ILNode* offset = immediate(slot);
    Lil_SetField(offset, LF_ImmediateIsOffsetFromSP, 1);
    ILNode* sum = add_node(ATTR_SIGNED_INT_4, a, offset);
    ILNode* first = assign(IL_CopyNode(address), copy);
    ILNode* second = assign(IL_CopyNode(address), sum);
    if (load) {
        BBlock_InsertStmt(s, first, b, 1);
        BBlock_InsertStmt(s, second, b, 1);
    } else {
        BBlock_InsertStmt(s, second, b, 0);
        BBlock_InsertStmt(s, first, b, 0);
    }
    *last = second;
    ILNode* access = IL_NewNode(load ? IL_LOAD : IL_STORE);
    IL_SetOp(access, 1, address);
    IL_SetParent(address, access);
    ILNode* zero = immediate(0);
    IL_SetOp(access, 2, zero);
    IL_SetParent(zero, access);
    lilSetNodeAttr(access, attr);
    Lil_SetField(access, load ? LF_LoadByteSize : LF_StoreByteSize, lilGetTypeSize(attr));
    if (load)
        Lil_SetField(access, LF_IsSignExtended, 1);
    return access;
}

/* Within one statement the references of one temporary that name the same
 * register share a new temporary: loaded before the statement when the
 * statement reads it, stored after it when the statement writes it, so
 * t = t + x keeps its two-address form. */
void temps_to_frame(BBlock* b, ILNode* s)
{
    struct Share {
        const GlobalTemp* temp;
        const ILNode* like; /* the first reference, for its register and type */
        ILNode* temp_leaf;
        bool use, def;
    };
    std::vector<Share> shares;
    struct Reference {
        ILNode* leaf;
        size_t share;
    };
    std::vector<Reference> references;
    auto visit = [&](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP || lilGetNodeRegister(leaf) == KXREG_R15)
            return;
        const GlobalTemp* g = find_temp(lilTempNumber(leaf));
        if (!g || g->slot == -1 || stays_in_special_register(leaf))
            return;
        size_t k = 0;
        while (k < shares.size() &&
               !(shares[k].temp == g && lilGetNodeRegister(shares[k].like) == lilGetNodeRegister(leaf) &&
                 lilGetNodeRegisterPart(shares[k].like) == lilGetNodeRegisterPart(leaf)))
            ++k;
        if (k == shares.size())
            shares.push_back(Share{g, leaf, nullptr, false, false});
        (is_definition(leaf) ? shares[k].def : shares[k].use) = true;
        references.push_back(Reference{leaf, k});
    };
    laForEachLeaf(s, visit);
    if (shares.empty())
        return;
    if (IL_Kind(s) == IL_CONDITIONAL)
        for (const Share& sh : shares)
            if (sh.def)
                fail(__LINE__, "allocation without optimization does not handle a conditional statement that sets a "
                               "value living across blocks or calls");
    for (Share& sh : shares) {
        const int32_t attr = lilGetNodeAttr(sh.like);
        sh.temp_leaf = new_temp_like(attr);
        if (lilGetNodeRegister(sh.like) != 0)
            lilCopyNodeRegister(sh.temp_leaf, sh.like);
        if (attr == ATTR_SIGNED_ACCUM_4 || attr == ATTR_SIGNED_ACCUM_8) {
            ILNode* last = nullptr;
            if (sh.use) {
                ILNode* load = accum_slot_access(b, s, sh.temp->slot, attr, true, &last);
                BBlock_InsertStmt(s, assign(IL_CopyNode(sh.temp_leaf), load), b, 1);
            }
            if (sh.def) {
                ILNode* store = accum_slot_access(b, s, sh.temp->slot, attr, false, &last);
                BBlock_InsertStmt(last, assign(store, IL_CopyNode(sh.temp_leaf)), b, 0);
            }
            continue;
        }
        /* MACH, MACL and the DSP registers of fixed-point values reach the
         * frame through a general register: their word is stored */
        const bool fixed = attr == ATTR_SIGNED_FIXED_2 || attr == ATTR_SIGNED_FIXED_4;
        const int32_t word_type = fixed ? ATTR_SIGNED_INT_4 : attr;
        ILNode* word = sh.temp_leaf;
        if (is_special_register(sh.like) || fixed)
            word = new_temp_like(word_type);
        if (sh.use) {
            load_before(b, s, word, from_sp(frame_load(sh.temp->slot, word_type)), word_type);
            if (word != sh.temp_leaf)
                BBlock_InsertStmt(s, assign(IL_CopyNode(sh.temp_leaf), copy_of(IL_CopyNode(word), attr)), b, 1);
        }
        if (sh.def) {
            BBlock_InsertStmt(s, assign(from_sp(frame_store(sh.temp->slot, word_type)), IL_CopyNode(word)), b, 0);
            if (word != sh.temp_leaf)
                BBlock_InsertStmt(s, assign(IL_CopyNode(word), copy_of(IL_CopyNode(sh.temp_leaf), word_type)), b, 0);
        }
        if (word != sh.temp_leaf)
            IL_FreeNode(word);
    }
    for (const Reference& r : references)
        laReplaceLeaf(r.leaf, IL_CopyNode(shares[r.share].temp_leaf));
    for (const Share& sh : shares)
        IL_FreeNode(sh.temp_leaf);
}



/* LIL generation names the address of the frame (of an automatic structure
 * at offset 0, say) by a temporary that it never writes and binds to the
 * stack pointer where an access takes it as a base: that temporary is the
 * stack pointer, and where it is bound to another register (an argument
 * register of a call) the stack pointer is copied there first. */
std::unordered_map<int32_t, bool> frame_temps; /* temporary -> bound to the stack pointer somewhere */
std::unordered_map<int32_t, bool> written_temps;

void note_frame_temps(BBlock*, ILNode* s)
{
    auto visit = [](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP)
            return;
        if (is_definition(leaf))
            written_temps[lilTempNumber(leaf)] = true;
        else if (lilGetNodeRegister(leaf) == KXREG_R15)
            frame_temps[lilTempNumber(leaf)] = true;
    };
    laForEachLeaf(s, visit);
}

void replace_frame_temps(BBlock* b, ILNode* s)
{
    auto visit = [&](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP || !frame_temps.count(lilTempNumber(leaf)) ||
            written_temps.count(lilTempNumber(leaf)))
            return;
        const int32_t code = lilGetNodeRegister(leaf);
        if (code != 0 && code != KXREG_R15)
            BBlock_InsertStmt(s, laMakeCopy(reg_leaf(code), reg_leaf(KXREG_R15), leaf), b, 1);
        laReplaceLeaf(leaf, reg_leaf(code != 0 ? code : KXREG_R15));
    };
    laForEachLeaf(s, visit);
}

} // namespace noopt
