/*
 * The prologue and epilogue code of a function once its save list is fixed:
 * one pre-decrement push per saved register after the entry, the pops in the
 * reverse order before every return, or the multi-register forms of the KXM
 * models; the detours of the DSP registers, which have no push of their own;
 * the switch to an interrupt function's own stack; the set-up of the base
 * register; the register-bank exit and restore of interrupt functions.
 *
 * Also here: the placement of the code that allocation put on the wrong side
 * of a prolog's or epilog's stack-pointer update, so that the frame code keeps
 * the shape the later phases expect.
 */
#include <initializer_list>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/KXC_map.h"
#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_spill.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_reg_query.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// Builds save and restore statements as LIL trees and inserts them into the blocks on the
// raPrologEpilogHead list. raInsertSaveRestoreCode walks that list; a prolog reads RA_SaveList
// from first to last and an epilog from last to first, so both sides must treat an entry alike or
// the stack goes out of balance. Small builders make the register leaves, R15 updates and 4-byte
// accesses that the larger forms combine. raMarkEpilogStmts and placePrologEpilogCode work on the
// same list but go by its markers: one flags statements around an epilog's marker, the other
// carries stray statements across it.
#define RA_FUNC_SOURCE "KXLOPT/ALLOC/func_main"

namespace {

// Must not return: callers go on without a fallback value, for example raMultiSaveRestoreOfEntry,
// which has no return after its default case.
[[noreturn]] void pe_error(int line, const char* text) { LogicalError(RA_FUNC_SOURCE, line, 1, text, nullptr); }

bool has_attr(uint32_t bit) { return current_function && (current_function->RegAttrFlags & bit); }
bool is_endless(void) { return current_function && (current_function->RegWorkFlags & FRW_ENDLESS); }

// Links child and parent in both directions. A node has one parent, so a leaf already used in one
// tree must not be put into another; that is why the builders below make a new register leaf for
// each use.
void set_op(ILNode* n, int i, ILNode* child)
{
    IL_SetOp(n, i, child);
    if (child)
        IL_SetParent(child, n);
}

// Operand 1 is the destination and operand 2 the source; the tests further down (raIsSpUpdate,
// is_float_store_assign) rely on this order.
ILNode* assign(ILNode* dest, ILNode* src)
{
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    set_op(a, 1, dest);
    set_op(a, 2, src);
    return a;
}

void type_of(ILNode* n, const TypePair& t) { IL_SetNodeType(n, t.Attribute, t.TypeCode); }

ILNode* immediate(int64_t v)
{
    ILNode* n = IL_NewNode(IL_IMMEDIATE);
    Lil_SetImmediateValue(n, v);
    return n;
}

/* A constant operand: an immediate when it fits the move, else a 32-bit constant. */
ILNode* constant_operand(int32_t v)
{
    // 127 and -128 still become immediates, 128 does not.
    if (v >= -128 && v <= 127)
        return immediate(v);
    // The second argument is the upper word, filled with the sign: -200 gives 0xFFFFFF38 with an
    // upper word of all ones, 200 gives 0xC8 with an upper word of 0.
    return lilMakeLilConst((uint32_t)v, (uint32_t)(v < 0 ? -1 : 0), ATTR_SIGNED_INT_4);
}

ILNode* load_constant(ILNode* value)
{
    ILNode* n = IL_NewNode(IL_LOAD_CONSTANT);
    type_of(n, RA_TypeInt32);
    set_op(n, 1, value);
    return n;
}

/* R15 = R15 + delta; the add's constant field carries the stack change. */
ILNode* sp_update(int32_t delta, bool record_change)
{
    ILNode* add = IL_NewNode(IL_INT_ADD);
    type_of(add, RA_TypeInt32);
    set_op(add, 1, raFuncRegLeaf(RA_NO_R15, RA_ID_WHOLE));
    set_op(add, 2, immediate(delta));
    // Without this field the add still changes R15 but does not state its stack change;
    // raSingleSaveRestore leaves it out when R15 itself is popped.
    if (record_change)
        IL_SetWord32(add, LIL_WORD_INT_ADD_STACK_SIZE, delta);
    return assign(raFuncRegLeaf(RA_NO_R15, RA_ID_WHOLE), add);
}

// The type depends on the register number alone, so the save and the restore of a register access
// its stack word with the same type.
const TypePair& save_type(int32_t n)
{
    if (n >= RA_NO_DR0 && n <= RA_NO_DR14)
        return RA_TypeFloat;
    if ((n >= RA_NO_X0 && n <= RA_NO_Y1) || n == RA_NO_M0 || n == RA_NO_M1)
        return RA_TypeFixed32;
    if (n == RA_NO_A0 || n == RA_NO_A1)
        return RA_TypeAccum32;
    return RA_TypeInt32;
}

/* A 4-byte access at offset 0 of the base register, with its stack-object
 * reference when the data flow is set up. */
ILNode* stack_access(int32_t kind, int32_t base_no, int32_t reg_no)
{
    ILNode* n = IL_NewNode(kind);
    set_op(n, 1, raFuncRegLeaf(base_no, RA_ID_WHOLE));
    set_op(n, 2, immediate(0));
    const TypePair& t = save_type(reg_no);
    type_of(n, t);
    // The size is 4 for every register, matching the 4 bytes by which a single push or pop moves
    // R15. Loads and stores keep their size in different fields.
    Lil_SetField(n, kind == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize, 4);
    if (Analyze_RefPointsActive)
        set_op(n, 3, Make_Ref_Node_Of_Stack_Object(kind == IL_LOAD, 0, 0, t));
    return n;
}

// Groups the R15 update and the memory access into one statement, so that a push or pop is
// inserted and moved as a unit. The members stay in the order given.
ILNode* combine(std::initializer_list<ILNode*> members)
{
    ILNode* c = IL_NewNode(IL_COMBINE);
    Lil_SetField(c, LF_CombineType, 7);
    Lil_SetField(c, LF_IsRegSaveRestoreCode, 1);
    for (ILNode* m : members)
        IL_ListAppend(c, m);
    return c;
}

// Drops the identifier that raRegNoOfCode also delivers, so it suits callers that need the
// register number alone.
int32_t code_reg_no(int32_t code)
{
    int32_t id = 0;
    return raRegNoOfCode(code, &id);
}

/* Statement insertion: after the prolog's running point, before the return. */
struct Inserter {
    BBlock* block;
    // In a prolog this moves on to the statement last added; in an epilog it stays on the return.
    // Either way the statements end up in the order of the add calls.
    ILNode* anchor;
    bool before;
    void add(ILNode* stmt)
    {
        BBlock_InsertStmt(anchor, stmt, block, before ? 1 : 0);
        if (!before)
            anchor = stmt;
    }
};

// The destination comes first, as in an assignment: copy_reg(RA_NO_R15, ..., RA_NO_R0, ...) writes
// R15 from R0.
ILNode* copy_reg(int32_t to, int32_t to_id, int32_t from, int32_t from_id, int32_t kind = IL_SPECIAL_COPY)
{
    ILNode* c = IL_NewNode(kind);
    type_of(c, kind == IL_INT_COPY ? RA_TypeInt32 : RA_TypeFixed32);
    set_op(c, 1, raFuncRegLeaf(from, from_id));
    return assign(raFuncRegLeaf(to, to_id), c);
}

// Saves the RA_ID_DSP_CLASS0 part of an accumulator in a stack word of its own; the caller pushes
// the rest afterwards. With R15 at 100 the part goes to 96 and the following push uses 92. R3
// carries the address and loses its value, so a save entry for R3 has to come earlier in the list.
void save_accumulator_part(Inserter& in, int32_t n)
{
    // The word is reserved before it is written, so the store does not go below the stack pointer.
    in.add(sp_update(-4, true));
    in.add(assign(raFuncRegLeaf(RA_NO_R3, RA_ID_WHOLE), [] {
        ILNode* c = IL_NewNode(IL_INT_COPY);
        type_of(c, RA_TypeInt32);
        set_op(c, 1, raFuncRegLeaf(RA_NO_R15, RA_ID_WHOLE));
        return c;
    }()));
    ILNode* store = stack_access(IL_STORE, RA_NO_R3, n);
    IL_SetWord(store, 3, IL_Word(store, 3) | (1u << 14));
    in.add(assign(store, raFuncRegLeaf(n, RA_ID_DSP_CLASS0)));
}

// Counterpart of save_accumulator_part, run after the rest of the accumulator has been popped.
// With R15 back at 96 it loads the part from there through R3 and then sets R15 to 100. R3 is
// overwritten, so its own pop must come later, which the reversed list gives when R3 was saved
// earlier.
void restore_accumulator_part(Inserter& in, int32_t n)
{
    in.add(assign(raFuncRegLeaf(RA_NO_R3, RA_ID_WHOLE), [] {
        ILNode* c = IL_NewNode(IL_INT_COPY);
        type_of(c, RA_TypeInt32);
        set_op(c, 1, raFuncRegLeaf(RA_NO_R15, RA_ID_WHOLE));
        return c;
    }()));
    ILNode* load = stack_access(IL_LOAD, RA_NO_R3, n);
    IL_SetWord(load, 3, IL_Word(load, 3) | (1u << 17));
    in.add(assign(raFuncRegLeaf(n, RA_ID_DSP_CLASS0), load));
    // The word is released after the load, since until then it must stay at or above the stack
    // pointer.
    in.add(sp_update(4, true));
}

// R0 to R14 and PR can take part in a multi-register move; R15 and the remaining registers go
// through the single forms. Prolog and epilog both ask this function, which keeps their choice the
// same for an entry.
bool multi_forms(int32_t n)
{
    return MD_CpuIsKxm() && opt_lopt_generate_multi_save_restore && (n <= RA_NO_R14 || n == RA_NO_PR);
}

void insert_prolog(RA_PrologEpilog* r, const RA_FuncFrameInfo* frame)
{
    FunctionRecord* f = current_function;
    ILNode* entry = r->entry_or_return;
    if (!entry)
        pe_error(__LINE__, "the prolog block has no entry statement");
    Inserter in{r->block, entry, false};
    // The switch comes before the register saves, so those land on the new stack. The epilog
    // undoes this in reverse: saved registers first, then R15, then R0.
    if (RA_InterruptStackSwitch) {
        // R0 is about to hold the new stack address, so its old value is pushed while R15 still
        // points to the interrupted stack. The epilog tests the same bit and pops R0 after R15 has
        // been restored.
        if (frame->callKinds & 8)
            in.add(raSingleSaveRestore(RA_NO_R0, RA_ID_WHOLE, 0));
        // A three-bit field: 1 takes the stack address from a symbol plus offset, 2 takes it as a
        // constant, and other values end in the error below.
        const int32_t kind = (int32_t)((f->RegAttrFlags >> FRA_INT_STACK_KIND_SHIFT) & 7u);
        ILNode* value = nullptr;
        bool through_pointer = false;
        if (kind == 1) {
            DictSymbol* s = f->IntStackSymbol;
            if (!s)
                pe_error(__LINE__, "no interrupt-stack symbol");
            s->Attribute &= ~(1u << 7);
            /* lopt,set_const_value_for_pragma_address: a stack of #pragma
             * address by its address as a plain constant */
            if (opt_lopt_set_const_value_for_pragma_address && raSymbolAtFixedAddress(s))
                value = lilMakeLilConst(raFixedAddressOf(s) + (uint32_t)f->IntStackValue, 0, ATTR_POINTER);
            else
                value = lilMakeAddressConst(s, (uint32_t)f->IntStackValue, 0);
            // When the symbol's value is a pointer, the constant is the address of that pointer,
            // and one more load below fetches the stack address it holds.
            through_pointer = lilSymbolValueAttr(s) == ATTR_POINTER;
        } else if (kind == 2) {
            value = constant_operand(f->IntStackValue);
        } else {
            pe_error(__LINE__, "interrupt stack kind attribute is wrong");
        }
        in.add(assign(raFuncRegLeaf(RA_NO_R0, RA_ID_WHOLE), load_constant(value)));
        if (through_pointer) {
            ILNode* load = IL_NewNode(IL_LOAD);
            type_of(load, RA_TypeInt32);
            set_op(load, 1, raFuncRegLeaf(RA_NO_R0, RA_ID_WHOLE));
            set_op(load, 2, immediate(0));
            Lil_SetField(load, LF_LoadByteSize, 4);
            in.add(assign(raFuncRegLeaf(RA_NO_R0, RA_ID_WHOLE), load));
        }
        /* push the old stack pointer onto the new stack */
        ILNode* dec = IL_NewNode(IL_INT_ADD);
        type_of(dec, RA_TypeInt32);
        set_op(dec, 1, raFuncRegLeaf(RA_NO_R0, RA_ID_WHOLE));
        set_op(dec, 2, immediate(-4));
        ILNode* store = stack_access(IL_STORE, RA_NO_R0, RA_NO_R15);
        // With R0 at 0x1000 the old R15 is stored at 0xFFC, and R0 and then R15 become 0xFFC. The
        // epilog finds the old pointer there once its other pops have brought R15 back to that
        // address.
        in.add(combine({assign(raFuncRegLeaf(RA_NO_R0, RA_ID_WHOLE), dec),
                        assign(store, raFuncRegLeaf(RA_NO_R15, RA_ID_WHOLE))}));
        in.add(copy_reg(RA_NO_R15, RA_ID_WHOLE, RA_NO_R0, RA_ID_WHOLE, IL_INT_COPY));
    }
    // An endless function gets no pushes; insert_epilog leaves out the pops under the same test,
    // so the two stay matched.
    if (!is_endless()) {
        for (int32_t i = 0; i < RA_SaveCount; ++i) {
            const RA_SaveEntry& e = RA_SaveList[i];
            const int32_t n = e.reg_no;
            // An accumulator takes two stack words: the part saved here and then a 32-bit word. A1
            // sends that second word through X0, while A0 is pushed directly.
            if (n == RA_NO_A0 || n == RA_NO_A1) {
                save_accumulator_part(in, n);
                if (n == RA_NO_A1) {
                    // X0 is only a carrier here and loses its old value. If X0 is to be saved too,
                    // its entry must stand before those of A1, M0 and M1, so that it is pushed
                    // first and popped last.
                    in.add(copy_reg(RA_NO_X0, RA_ID_DSP32, n, RA_ID_DSP32, IL_LIL_DSP));
                    in.add(raSingleSaveRestore(RA_NO_X0, RA_ID_DSP32, 0));
                } else {
                    in.add(raSingleSaveRestore(n, e.identifier, 0));
                }
            } else if (n == RA_NO_M0 || n == RA_NO_M1) {
                in.add(copy_reg(RA_NO_X0, RA_ID_DSP32, n, RA_ID_DSP32, IL_LIL_DSP));
                in.add(raSingleSaveRestore(RA_NO_X0, RA_ID_DSP32, 0));
            } else if (multi_forms(n)) {
                // No statement comes back for a mode 3 entry, and nothing is inserted for it; the
                // epilog skips the same entry.
                if (ILNode* s = raMultiSaveRestoreOfEntry(&e, 0))
                    in.add(s);
            } else {
                in.add(raSingleSaveRestore(n, e.identifier, 0));
            }
        }
    }
    const int32_t gbr = code_reg_no(RA_CODE_GBR);
    // Without a KX_Cominf record GBR counts as free for automatic use.
    const bool gbr_auto = !KX_Cominf || KX_Cominf->gbr == 0;
    /* The accesses LIL generation made through a GBR base that the address
     * map chose take their displacements from that base: it is loaded here,
     * or GBR holds whatever the caller left in it. */
    DictSymbol* map_symbol = nullptr;
    int32_t map_offset = 0;
    const bool map_base = Map_GetBaseAddress(&map_symbol, &map_offset) != 0;
    // The load follows the pushes, so a GBR entry in the save list stores the caller's value
    // before it is replaced here.
    if (opt_lopt_use_autogbr && (f->BaseRelativeCount > 1 || map_base) && gbr_auto &&
        (raRegUsed(gbr, RA_ID_WHOLE) || RA_GbrReplacement >= 0)) {
        // A base from the address map wins over the function's own BaseAddressValue. A map base
        // without a symbol is an absolute address, held entirely in map_offset.
        ILNode* value = !map_base    ? lilMakeLilConst(f->BaseAddressValue, 0, ATTR_UNSIGNED_INT_4)
                        : map_symbol ? lilMakeAddressConst(map_symbol, (uint32_t)map_offset, 0)
                                     : lilMakeLilConst((uint32_t)map_offset, 0, ATTR_POINTER);
        // A replacement register receives the base directly and GBR stays untouched. Otherwise the
        // constant goes to R0 first and is copied to GBR, which overwrites R0 at the end of the
        // prolog.
        const int32_t target = RA_GbrReplacement >= 0 ? RA_GbrReplacement : RA_NO_R0;
        in.add(assign(raFuncRegLeaf(target, RA_ID_WHOLE), load_constant(value)));
        if (RA_GbrReplacement < 0)
            in.add(copy_reg(gbr, RA_ID_WHOLE, RA_NO_R0, RA_ID_WHOLE));
    }
}

void insert_epilog(RA_PrologEpilog* r, const RA_FuncFrameInfo* frame)
{
    ILNode* ret = r->entry_or_return;
    if (!ret)
        pe_error(__LINE__, "the epilog block has no return statement");
    Inserter in{r->block, ret, true};
    const bool bank_exit = has_attr(FRA_SR_BANK_EXIT);
    // raInsertSaveRestoreCode has already stopped with an error if a bank exit has fewer than two
    // entries or if one of these two lies above R14.
    const int32_t first = bank_exit ? RA_SaveList[0].reg_no : -1;
    const int32_t second = bank_exit ? RA_SaveList[1].reg_no : -1;
    if (!is_endless()) {
        // Pops run against the order of the pushes: entries 0, 1, 2 are restored as 2, 1, 0.
        for (int32_t i = RA_SaveCount - 1; i >= 0; --i) {
            const RA_SaveEntry& e = RA_SaveList[i];
            const int32_t n = e.reg_no;
            if (n == RA_NO_A1 || n == RA_NO_M0 || n == RA_NO_M1) {
                ILNode* c = raSingleSaveRestore(RA_NO_X0, RA_ID_DSP32, 1);
                // The word popped here belongs to register n and merely passes through X0, so the
                // mark that combine sets for save and restore code is cleared again.
                Lil_SetField(c, LF_IsRegSaveRestoreCode, 0);
                in.add(c);
                in.add(copy_reg(n, RA_ID_DSP32, RA_NO_X0, RA_ID_DSP32, IL_LIL_DSP));
            } else if (multi_forms(n)) {
                if (ILNode* s = raMultiSaveRestoreOfEntry(&e, 1))
                    in.add(s);
            } else {
                // The two registers of the bank exit serve as scratch just before their own pops.
                // Before entry 1 is popped, mode 1 builds the new SR value in the first register
                // with the second as helper; before entry 0 is popped, mode 0 writes it to SR.
                // Moving a pop ahead of its step would destroy the restored value.
                if (bank_exit && i == 1)
                    raSrBankExit(r->block, ret, first, second, 1);
                if (bank_exit && i == 0)
                    raSrBankExit(r->block, ret, first, second, 0);
                ILNode* c = raSingleSaveRestore(n, e.identifier, 1);
                if (bank_exit && i == 0 && n <= RA_NO_R7) {
                    // The pop is a combine whose first member is the assignment from memory, so
                    // operand 2 of that member is the load to be marked.
                    ILNode* load = IL_Op(IL_ListFirst(c), 2);
                    IL_SetWord(load, 3, IL_Word(load, 3) | (1u << 18));
                }
                in.add(c);
            }
            // The prolog saved this part before the accumulator's other word, so it comes off the
            // stack after it.
            if (n == RA_NO_A0 || n == RA_NO_A1)
                restore_accumulator_part(in, n);
        }
    }
    if (RA_InterruptStackSwitch) {
        // All other words on the interrupt stack are gone by now, so R15 points to the saved old
        // pointer. After this pop the following R0 pop reads from the old stack.
        in.add(raSingleSaveRestore(RA_NO_R15, RA_ID_WHOLE, 1));
        if (frame->callKinds & 8)
            in.add(raSingleSaveRestore(RA_NO_R0, RA_ID_WHOLE, 1));
    }
    if (has_attr(FRA_RESBANK) && !has_attr(FRA_VECT))
        in.add(raMakeResbankRestore());
    // Without pops there is no loop step to hang the bank exit on, so both halves go directly
    // before the return, building the value first and writing SR second.
    if (is_endless() && bank_exit) {
        raSrBankExit(r->block, ret, first, second, 1);
        raSrBankExit(r->block, ret, first, second, 0);
    }
}

// Recorded statements are those the placement code must leave on their side of the marker.
bool in_recorded(const RA_PrologEpilog* r, const ILNode* s)
{
    for (const RA_StmtListCell* c = r->recorded; c; c = c->next)
        if (c->stmt == s)
            return true;
    return false;
}

// The elements of a block's list are heads; the statement itself is operand 1.
ILNode* stmt_of(ILNode* head) { return head ? IL_Op(head, 1) : nullptr; }

// Compares by value, so two separately built leaves of one register match, even when one is IL_REG
// and the other IL_OPT_REG. Kinds not handled here compare as different unless both pointers are
// the same node.
bool same_leaf(const ILNode* a, const ILNode* b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    int32_t na, ia, nb, ib;
    if (raFuncRegOfLeaf(a, &na, &ia) && raFuncRegOfLeaf(b, &nb, &ib))
        return na == nb && ia == ib;
    if (IL_Kind(a) != IL_Kind(b))
        return false;
    switch (IL_Kind(a)) {
    case IL_LIL_TEMP:
        return lilTempNumber(a) == lilTempNumber(b);
    case IL_LIL_OPT_TEMP:
    case IL_LIL_OPT_ID:
        return Lil_OptObject(a) && Lil_OptObject(a) == Lil_OptObject(b);
    default:
        return false;
    }
}

bool is_kind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }
int32_t type_kind(const ILNode* n) { return Lil_TypeKind(n); }

bool is_float_store_assign(const ILNode* s)
{
    return is_kind(s, IL_LIL_ASSIGN) && is_kind(IL_Op(s, 1), IL_STORE) && type_kind(IL_Op(s, 1)) == ATTR_KIND_FLOAT;
}

// The new operand is registered with the data flow when that is set up, since its references are
// new nodes unknown to the analysis.
void replace_operand(ILNode* old_node, ILNode* replacement)
{
    IL_MoveOperandsAndReplace(old_node, replacement);
    if (Analyze_RefPointsActive)
        Register_RefPoints_Of_Tree(replacement);
}

// Moves unrecorded statements from before the marker to directly after it. The walk goes
// backwards, which keeps their order: for A, B, marker, B moves first and A is then put between
// the marker and B. Whatever still stands between the current element and the marker has been
// visited already, so it is recorded code that stays.
void place_prolog(RA_PrologEpilog* r)
{
    BBlock* b = r->block;
    bool marker_seen = false;
    for (ILNode* h = IL_ListLast(b->Stmt); h;) {
        // Fetched before the statement is deleted or moved, as the element can no longer lead back
        // afterwards.
        ILNode* prev = IL_PrevElement(h);
        ILNode* s = stmt_of(h);
        if (s == r->marker) {
            marker_seen = true;
        } else if (marker_seen && s && !in_recorded(r, s)) {
            ILNode* src = is_kind(s, IL_LIL_ASSIGN) ? IL_Op(s, 2) : nullptr;
            // An assignment from an integer load is dropped here, not carried over the marker.
            if (is_kind(src, IL_LOAD) && type_kind(src) == ATTR_KIND_INTEGER) {
                BBlock_DeleteStmt(s, 1);
                h = prev;
                continue;
            }
            // Once the copy moves behind the marker, a store that stays before it would read the
            // copy's destination too early. For d = copy(a) and a later store of d, the store is
            // changed to use a itself; the search ends at the first match.
            if (is_kind(src, IL_FLOAT_COPY)) {
                for (ILNode* n = IL_NextElement(h); n && stmt_of(n) != r->marker; n = IL_NextElement(n)) {
                    ILNode* x = stmt_of(n);
                    if (is_float_store_assign(x) && same_leaf(IL_Op(x, 2), IL_Op(s, 1))) {
                        replace_operand(IL_Op(x, 2), IL_CopyNode(IL_Op(src, 1)));
                        break;
                    }
                }
            } else if (is_float_store_assign(s)) {
                ILNode* d2 = IL_Op(IL_Op(s, 1), 2);
                for (ILNode* n = IL_NextElement(h); n && stmt_of(n) != r->marker; n = IL_NextElement(n)) {
                    ILNode* x = stmt_of(n);
                    if (!is_float_store_assign(x))
                        continue;
                    ILNode* d1 = IL_Op(IL_Op(x, 1), 2);
                    // Both offsets must be plain immediates, and the moving store's offset must
                    // carry the revise mark 2, before the two can be compared.
                    if (!is_kind(d1, IL_IMMEDIATE) || !is_kind(d2, IL_IMMEDIATE) ||
                        Lil_GetField(d1, LF_KindOfImmediate) || Lil_GetField(d2, LF_KindOfImmediate) ||
                        Lil_GetField(d2, LF_NeedRevise) != 2)
                        continue;
                    // The offsets are compared across the frame shift: with Lopt_FrameLocDelta 16,
                    // a moving store at offset 20 matches a staying one at offset 4. The staying
                    // store then gets a copy of the moving store's value.
                    if (Lil_ImmediateValue(d1) == Lil_ImmediateValue(d2) - Lopt_FrameLocDelta) {
                        replace_operand(IL_Op(x, 2), IL_CopyTree(IL_Op(s, 2)));
                        break;
                    }
                }
            }
            ILNode* moved = BBLOCK_NODE_EXTRACT(s);
            BBlock_InsertStmt(r->marker, moved, b, 0);
        }
        h = prev;
    }
}

// Mirror of place_prolog: unrecorded statements after the marker go before it. Here the walk runs
// forwards and inserts directly before the marker, so marker, A, B becomes A, B, marker with the
// order kept.
void place_epilog(RA_PrologEpilog* r)
{
    BBlock* b = r->block;
    bool to_preds = opt_lopt_move_arg_code_to_preds && (r->flags & 1u);
    for (BBlockEdge* e = b->HeadPredList; to_preds && e; e = e->Next) {
        BBlock* p = e->BBlock_;
        const bool scope_entry = p->Ext && (p->Ext->BlockFlags & EXT_BB_SCOPE_ENTRY);
        // A predecessor with a second successor would run the moved code on a path that does not
        // lead to this epilog. One unsuitable predecessor is enough to keep the code in this
        // block.
        if (p->Kind == BB_FUNC_PRO || scope_entry || BBlock_NumSucc(p) != 1)
            to_preds = false;
    }
    bool marker_seen = false;
    for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
        ILNode* next = IL_NextElement(h);
        ILNode* s = stmt_of(h);
        if (s == r->marker) {
            marker_seen = true;
        } else if (marker_seen && s && !in_recorded(r, s)) {
            if (to_preds) {
                // Each predecessor needs a tree of its own, so copies are inserted and the
                // original is deleted.
                for (BBlockEdge* e = b->HeadPredList; e; e = e->Next)
                    BBlock_InsertStmt(nullptr, IL_CopyTree(s), e->BBlock_, 0);
                BBlock_DeleteStmt(s, 1);
            } else {
                ILNode* moved = BBLOCK_NODE_EXTRACT(s);
                BBlock_InsertStmt(r->marker, moved, b, 1);
            }
        }
        h = next;
    }
}

} // namespace

// Builds a new leaf on each call. For DR0 to DR14 the register code comes from the row of the
// whole double, while the part field tells which half is meant; for other registers the code comes
// from the row of the given identifier.
ILNode* raFuncRegLeaf(int32_t reg_no, int32_t identifier)
{
    const int32_t row = regTableIndex(reg_no, identifier);
    const bool half = reg_no >= RA_NO_DR0 && reg_no <= RA_NO_DR14;
    const RegTableEntry& e = RegTable[half ? regTableIndex(reg_no, RA_ID_DOUBLE) : row];
    ILNode* n = IL_NewNode(IL_REG);
    Lil_SetField(n, LF_RegNo, e.code);
    const uint16_t attr = RegTable[row].attribute;
    const bool classed = (attr & (MD_ATTR_SINGLE | MD_ATTR_DOUBLE | MD_ATTR_DSP_DATA | MD_ATTR_DSP_ACCUM)) || half;
    /* SR's part 0 is its T bit in LIL: the status register as a whole needs
     * its whole part, or a copy of SR is read as a copy of T */
    const bool status = e.code == RA_CODE_SR;
    Lil_SetField(n, LF_RegPart, classed || status ? regTableCheckId(identifier) : 0);
    return n;
}

// Inverse of raFuncRegLeaf, yielding register number and identifier. The outputs are written only
// when the result is true, so callers must test it first; a leaf that is no register, or whose
// code lies outside 1 to 101, gives false.
bool raFuncRegOfLeaf(const ILNode* leaf, int32_t* reg_no, int32_t* identifier)
{
    if (!leaf || (IL_Kind(leaf) != IL_REG && IL_Kind(leaf) != IL_OPT_REG))
        return false;
    const int32_t code = lilGetNodeRegister(leaf);
    if (code <= 0 || code > 101)
        return false;
    int32_t id = 0;
    const int32_t n = regTableRegNoOfCode(code, &id);
    const int32_t cls = IL_Kind(leaf) == IL_REG ? Lil_GetField(leaf, LF_RegPart) : lilGetNodeRegisterPart(leaf);
    // The code of a double names the pair, so the part decides: 0 is the even half, 1 the odd
    // half, anything else the whole double.
    if (n >= RA_NO_DR0 && n <= RA_NO_DR14 && code >= RA_CODE_DR0 && code <= RA_CODE_DR14)
        id = cls == 0 ? RA_ID_EVEN : cls == 1 ? RA_ID_ODD : RA_ID_DOUBLE;
    /* the LIL names the T bit as part 0 of SR, the register table as SR_T */
    if (code == RA_CODE_SR && cls == 0)
        regTableRegNoOfCode(RA_CODE_SR_T, &id);
    *reg_no = n;
    *identifier = id;
    return true;
}

// Accepts R15 = R15 + x whatever x is. An add that puts R15 plus something into another register
// fails, as both the destination and the first addend must be the stack pointer.
bool raIsSpUpdate(const ILNode* s)
{
    if (!is_kind(s, IL_LIL_ASSIGN))
        return false;
    const ILNode* d = IL_Op(s, 1);
    const ILNode* add = IL_Op(s, 2);
    if (!d || !is_kind(add, IL_INT_ADD) || !IL_Op(add, 1))
        return false;
    auto is_sp = [](const ILNode* n) {
        const int32_t k = IL_Kind(n);
        return (k == IL_REG || k == IL_OPT_REG || k == IL_LIL_TEMP || k == IL_LIL_OPT_TEMP) &&
               isStackPointerReg(lilGetNodeRegister(n));
    };
    return is_sp(d) && is_sp(IL_Op(add, 1));
}

// Null also covers an R15 update whose addend is not an immediate, so a null result does not prove
// that R15 is unchanged.
ILNode* raSpUpdateImmediate(const ILNode* s)
{
    if (!raIsSpUpdate(s))
        return nullptr;
    ILNode* k = IL_Op(IL_Op(s, 2), 2);
    return is_kind(k, IL_IMMEDIATE) ? k : nullptr;
}

ILNode* raFirstSpUpdate(BBlock* b)
{
    if (!b || !b->Stmt)
        return nullptr;
    for (ILNode* h : IL_Stmts(b))
        if (raIsSpUpdate(stmt_of(h)))
            return stmt_of(h);
    return nullptr;
}

// One push or pop of 4 bytes. The push lists the R15 update before the store, the pop lists the
// load before the update, so both access the word at offset 0 of the lowered R15.
ILNode* raSingleSaveRestore(int32_t n, int32_t identifier, int32_t restore)
{
    ILNode* reg = raFuncRegLeaf(n, identifier);
    if (!restore) {
        ILNode* store = stack_access(IL_STORE, RA_NO_R15, n);
        return combine({sp_update(-4, true), assign(store, reg)});
    }
    ILNode* load = stack_access(IL_LOAD, RA_NO_R15, n);
    Lil_SetField(load, LF_LoadIsRegSaveRestoreCode, 1);
    // When R15 is the register popped, the loaded value replaces the stack pointer, and the add
    // does not record a stack change.
    return combine({assign(reg, load), sp_update(4, n != RA_NO_R15)});
}

// May return null, for mode 3, so callers test the result before inserting it.
ILNode* raMultiSaveRestoreOfEntry(const RA_SaveEntry* e, int32_t restore)
{
    switch (e->mode) {
    case 0:
        return raSingleSaveRestore(e->reg_no, e->identifier, restore);
    case 1:
    case 2:
        return raMultiSaveRestore(e, restore);
    case 3:
        return nullptr;
    default:
        pe_error(__LINE__, "instruction generation kind is strange");
    }
}

ILNode* raMultiSaveRestore(const RA_SaveEntry* e, int32_t restore)
{
    const int32_t r = e->reg_no;
    int32_t count = 0;
    if (r == RA_NO_PR) {
        if (e->mode != 1)
            pe_error(__LINE__, "instruction generation kind is strange");
        // R0 to R14 are 15 registers, and PR makes 16.
        count = 16;
    } else if (r < 0 || r > RA_NO_R14) {
        pe_error(__LINE__, "register number is strange");
    } else {
        // Mode 1 covers R0 up to r, which is r + 1 registers. Mode 2 covers r up to R14 plus PR:
        // for R8 that is 7 + 1 = 8 = 16 - 8, a stack change of 32 bytes.
        count = e->mode == 1 ? r + 1 : 16 - r;
    }
    ILNode* pair = IL_NewNode(IL_PAIR);
    const bool with_pr = e->mode == 2 || r == RA_NO_PR;
    const int32_t low = e->mode == 1 ? 0 : r;
    const int32_t high = e->mode == 1 ? (r == RA_NO_PR ? RA_NO_R14 : r) : RA_NO_R14;
    // The restore list is the exact reverse of the save list: a save in mode 2 from R13 lists PR,
    // R14, R13, and its restore lists R13, R14, PR. The two loops must be changed together.
    if (!restore) {
        if (with_pr)
            IL_ListAppend(pair, raFuncRegLeaf(RA_NO_PR, RA_ID_WHOLE));
        for (int32_t n = high; n >= low; --n)
            IL_ListAppend(pair, raFuncRegLeaf(n, RA_ID_WHOLE));
    } else {
        for (int32_t n = low; n <= high; ++n)
            IL_ListAppend(pair, raFuncRegLeaf(n, RA_ID_WHOLE));
        if (with_pr)
            IL_ListAppend(pair, raFuncRegLeaf(RA_NO_PR, RA_ID_WHOLE));
    }
    ILNode* multiple = IL_NewNode(IL_MULTIPLE);
    set_op(multiple, 1, stack_access(restore ? IL_LOAD : IL_STORE, RA_NO_R15, RA_NO_R0));
    set_op(multiple, 2, immediate(count));
    ILNode* access = restore ? assign(pair, multiple) : assign(multiple, pair);
    return combine({sp_update(restore ? 4 * count : -4 * count, true), access});
}

// Has to be called with mode 1 before mode 0, and first must keep its value in between: mode 1
// leaves SR with the added bits in first, mode 0 copies first to SR. The register second is free
// again after mode 1. All statements go directly before the anchor, in call order.
void raSrBankExit(BBlock* block, ILNode* anchor, int32_t first, int32_t second, int32_t mode)
{
    const int32_t sr = code_reg_no(RA_CODE_SR);
    if (mode == 1) {
        BBlock_InsertStmt(anchor, copy_reg(first, RA_ID_WHOLE, sr, RA_ID_WHOLE), block, 1);
        // The constant is far outside the range of a move immediate, so constant_operand makes it
        // a 32-bit constant, and it needs a register of its own before the OR.
        BBlock_InsertStmt(anchor, assign(raFuncRegLeaf(second, RA_ID_WHOLE), load_constant(constant_operand(0x30000000))),
                          block, 1);
        ILNode* orr = IL_NewNode(IL_OR);
        type_of(orr, RA_TypeInt32);
        set_op(orr, 1, raFuncRegLeaf(first, RA_ID_WHOLE));
        set_op(orr, 2, raFuncRegLeaf(second, RA_ID_WHOLE));
        BBlock_InsertStmt(anchor, assign(raFuncRegLeaf(first, RA_ID_WHOLE), orr), block, 1);
    } else if (mode == 0) {
        BBlock_InsertStmt(anchor, copy_reg(sr, RA_ID_WHOLE, first, RA_ID_WHOLE), block, 1);
    } else {
        pe_error(__LINE__, "the bank-exit mode is wrong");
    }
}

// A single assignment with 20 destinations: R0 to R15, then GBR, MACH, MACL and PR. Listing them
// all shows that the one machine instruction writes each of them.
ILNode* raMakeResbankRestore(void)
{
    ILNode* pair = IL_NewNode(IL_PAIR);
    for (int32_t n = 0; n <= RA_NO_R15; ++n)
        IL_ListAppend(pair, raFuncRegLeaf(n, RA_ID_WHOLE));
    for (int32_t n : {code_reg_no(RA_CODE_GBR), (int32_t)RA_NO_MACH, (int32_t)RA_NO_MACL, (int32_t)RA_NO_PR})
        IL_ListAppend(pair, raFuncRegLeaf(n, RA_ID_WHOLE));
    ILNode* code = IL_NewNode(IL_MACHINE_CODE);
    type_of(code, RA_TypeInt32);
    Lil_SetField(code, LF_MachineCodeOpCode, 10);
    IL_ListAppend(code, raFuncRegLeaf(RA_NO_R15, RA_ID_WHOLE));
    return assign(pair, code);
}

void raInsertSaveRestoreCode(RA_FuncFrameInfo* frame)
{
    // Set when pushes and pops will really be generated, as they move R15; an endless function
    // gets none.
    if (RA_SaveCount > 0 && !is_endless())
        RA_KeepSpUpdates = 1;
    if (has_attr(FRA_SR_BANK_EXIT)) {
        // insert_epilog reads the first two save entries without a test of its own, so these
        // checks have to run before the loop.
        if (RA_SaveCount < 2)
            pe_error(__LINE__, "save registers are insufficient");
        if (RA_SaveList[0].reg_no > RA_NO_R14 || RA_SaveList[1].reg_no > RA_NO_R14)
            pe_error(__LINE__, "general register save setting is not done");
    }
    for (RA_PrologEpilog* r = raPrologEpilogHead(); r; r = r->next) {
        if (!r->block)
            continue;
        if (r->kind == RA_PE_PROLOG)
            insert_prolog(r, frame);
        else
            insert_epilog(r, frame);
    }
}

void raMarkEpilogStmts(void)
{
    for (RA_PrologEpilog* r = raPrologEpilogHead(); r; r = r->next) {
        if (r->kind != RA_PE_EPILOG || !r->block)
            continue;
        // Without a marker statement the recorded marker head is used instead.
        ILNode* head = r->marker ? IL_GetStmtHead(r->marker) : r->marker_head;
        if (!head)
            continue;
        IL_SetWord(head, LIL_WORD_STMT_FLAGS, IL_Word(head, LIL_WORD_STMT_FLAGS) | 4u);
        if (!opt_lopt_set_flag_for_epilog_stmt_without_line_no)
            continue;
        // Looks backwards for a statement with number -1 before the nearest one with a positive
        // number. Going back over 0, 0, -1 marks the third one and also the block's last
        // statement; going back over 0, 12 stops at 12 and marks nothing. Other values are passed
        // over.
        for (ILNode* h = IL_PrevElement(head); h; h = IL_PrevElement(h)) {
            const int32_t line = IL_Word32(h, LIL_WORD_STMT_NO);
            if (line == -1) {
                IL_SetWord(h, LIL_WORD_STMT_FLAGS, IL_Word(h, LIL_WORD_STMT_FLAGS) | 8u);
                ILNode* last = IL_ListLast(r->block->Stmt);
                IL_SetWord(last, LIL_WORD_STMT_FLAGS, IL_Word(last, LIL_WORD_STMT_FLAGS) | 16u);
                break;
            }
            if (line > 0)
                break;
        }
    }
}

void placePrologEpilogCode(void)
{
    for (RA_PrologEpilog* r = raPrologEpilogHead(); r; r = r->next) {
        if (!r->block || !r->marker || !r->block->Stmt)
            continue;
        // With a current scope set, blocks outside it are left alone; without one, all listed
        // blocks are handled.
        if (current_scope && !Cflow_InScope(r->block, current_scope))
            continue;
        if (r->kind == RA_PE_PROLOG)
            place_prolog(r);
        else
            place_epilog(r);
    }
}
