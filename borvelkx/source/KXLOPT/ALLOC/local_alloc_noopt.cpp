/*
 * Register allocation of a function compiled without optimization.  Without
 * the low-level optimizer nothing gives registers to the LIL, yet the code
 * selectors take allocated LIL only; so each function goes through the
 * allocator's own block-local allocation, with the least around it that the
 * LIL of an unoptimized function needs:
 *
 * - the frame: the stack pointer moves by the automatic area after the entry
 *   and back before every return, as LIL generation does when optimizing;
 * - variables stay where storage allocation put them: every reference of an
 *   automatic variable or parameter becomes a load from or a store to its
 *   frame home, through a temporary of its own, and each parameter is stored
 *   from its argument register into its home after the entry;
 * - the few temporaries that outlive their block (a returned value, the value
 *   of a conditional expression) each get a preserved register R8-R14 of their
 *   own for the whole function;
 * - then every block is allocated as after global allocation, and the
 *   function is marked allocated for the pseudo-code generator.
 */
#include <algorithm>
#include <cstdio>
#include <unordered_map>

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
#include "KXLOPT/ALLOC/register_table.h"
#include "KXLOPT/MAIN/lopt_main.h"
#include "KXLOPT/MAIN/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

#define NOOPT_SOURCE "KXLOPT/ALLOC/KX_local_alloc"

int32_t RA_FunctionAllocatedWithoutOptimization;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(NOOPT_SOURCE, line, 1, text, nullptr); }

enum { PRESERVED_FIRST = 8, PRESERVED_LAST = 14, MAX_GLOBAL_TEMPS = 64 };

struct GlobalTemp {
    int32_t number;
    BBlock* block;  /* the block of the first reference */
    bool crosses;   /* referenced in a second block, or after a call that follows its first reference */
    int32_t reg_no; /* -1 none */
    int32_t first;  /* the position of the first reference's statement */
    int32_t last;   /* the position of the last one */
    bool other_block; /* referenced in a second block */
};
GlobalTemp temps[MAX_GLOBAL_TEMPS * 16];
int32_t temp_count;
int32_t next_preserved;

/* Address-taken parameters: LIL generation stores them after the entry. */
enum { MAX_INCOMING = 64 };
struct Incoming {
    const DictSymbol* symbol;
    int32_t code;
};
Incoming incoming[MAX_INCOMING];
int32_t incoming_count;
/* Parameters without a frame home and the preserved register each keeps. */
Incoming in_register[MAX_INCOMING];
int32_t in_register_count;
/* Parameters that arrive in a register (those the entry names). */
const DictSymbol* entry_params[MAX_INCOMING];
int32_t entry_param_count;

int32_t take_preserved_register(void)
{
    if (next_preserved > PRESERVED_LAST)
        LogicalError(NOOPT_SOURCE, __LINE__, 1,
                     "code generation without optimization is not available: more parameters and values live "
                     "across blocks than preserved registers exist",
                     nullptr);
    const int32_t reg_no = next_preserved++;
    RegTable[regTableIndex(reg_no, RA_ID_WHOLE)].used = 1;
    return reg_no;
}

template <class F> void for_each_statement(F visit)
{
    for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence) {
        if (!b->Stmt)
            continue;
        for (ILNode* head = IL_ListFirst(b->Stmt); head;) {
            ILNode* next = IL_NextElement(head);
            visit(b, IL_Op(head, 1));
            head = next;
        }
    }
}

const DictSymbol* lil_id_symbol(const ILNode* leaf) { return IL_WordPtr<DictSymbol>(leaf, LIL_WORD_ID_SYMBOL); }

ILNode* reg_leaf(int32_t code)
{
    ILNode* r = IL_NewNode(IL_REG);
    lilSetNodeRegister(r, code);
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

/* --- The frame ---------------------------------------------------------------------- */

/* The prologue's update (revise kind 1) moves the pointer down by the final
 * frame, an epilogue's (kind 2) back up, whatever the automatic area was. */
ILNode* stack_adjust(int32_t amount, bool prologue)
{
    ILNode* imm = immediate(amount);
    const uint32_t field = prologue ? 1u : 2u;
    IL_SetWord(imm, LIL_WORD_IMM_MARKS, (IL_Word(imm, LIL_WORD_IMM_MARKS) & ~(7u << IMM_STACK_ADJUST_SHIFT)) |
                                            (field << IMM_STACK_ADJUST_SHIFT));
    ILNode* sum = IL_NewNode(IL_INT_ADD);
    lilSetNodeAttr(sum, ATTR_POINTER);
    ILNode* sp = reg_leaf(KXREG_R15);
    IL_SetOp(sum, 1, sp);
    IL_SetParent(sp, sum);
    IL_SetOp(sum, 2, imm);
    IL_SetParent(imm, sum);
    return assign(reg_leaf(KXREG_R15), sum);
}

/* Every function gets its stack-pointer updates, of 0 bytes too: the
 * function-level work finds the prolog and the epilogs by them. */
void build_frame(int32_t frame)
{
    if (frame < 0)
        frame = 0;
    for_each_statement([frame](BBlock* b, ILNode* s) {
        if (IL_Kind(s) == IL_ENTRY_INFO)
            BBlock_InsertStmt(s, stack_adjust(-frame, true), b, 0);
        else if (IL_Kind(s) == IL_LIL_RETURN)
            BBlock_InsertStmt(s, stack_adjust(frame, false), b, 1);
    });
}

/* --- Variables in their frame homes ------------------------------------------------- */

int32_t access_size(int32_t attr)
{
    const int32_t size = lilGetTypeSize(attr);
    if (size != 1 && size != 2 && size != 4)
        fail(__LINE__, "code generation without optimization is not available for a variable of more than 4 "
                       "bytes held outside memory");
    return size;
}

int32_t home_offset(const DictSymbol* v, int32_t size)
{
    int32_t offset = v->Location;
    /* the low part of a word in memory lies at its end on a big-endian
     * target; a variable, member or narrowed parameter copy of the access's
     * own size has its bytes at its location */
    if (lilTargetIsBigEndian() && (size == 1 || size == 2) && v->ByteOrBitSize == 4)
        offset += 4 - size;
    return offset;
}

/* A parameter the caller passed on the stack lies beyond the saves and the
 * frame the prologue sets up, which only the function-level work knows: its
 * offset is marked for the final frame size.  Every home is reached from
 * the stack pointer, which the pushes of call arguments move. */
bool passed_on_stack(const DictSymbol* v)
{
    /* a narrowed copy of a parameter lies in the parameter's slot */
    if (Sym_Kind(v) == KIND_DEFINED && v->DefinedSymbol)
        v = v->DefinedSymbol;
    if (Sym_Kind(v) != KIND_PARAMETER)
        return false;
    for (int32_t i = 0; i < entry_param_count; ++i)
        if (entry_params[i] == v)
            return false;
    return true;
}

ILNode* home_displacement(const DictSymbol* v, int32_t size)
{
    ILNode* disp = immediate(home_offset(v, size));
    if (passed_on_stack(v))
        Lil_SetField(disp, LF_NeedRevise, 2);
    Lil_SetField(disp, LF_ImmediateIsOffsetFromSP, 1);
    return disp;
}

ILNode* frame_load(const DictSymbol* v, int32_t attr)
{
    ILNode* load = IL_NewNode(IL_LOAD);
    ILNode* sp = reg_leaf(KXREG_R15);
    const int32_t size = access_size(attr);
    ILNode* disp = home_displacement(v, size);
    IL_SetOp(load, 1, sp);
    IL_SetParent(sp, load);
    IL_SetOp(load, 2, disp);
    IL_SetParent(disp, load);
    lilSetNodeAttr(load, attr);
    Lil_SetField(load, LF_LoadByteSize, size);
    Lil_SetField(load, LF_IsSignExtended, 1);
    return load;
}

ILNode* frame_store(const DictSymbol* v, int32_t attr)
{
    ILNode* store = IL_NewNode(IL_STORE);
    ILNode* sp = reg_leaf(KXREG_R15);
    const int32_t size = access_size(attr);
    ILNode* disp = home_displacement(v, size);
    IL_SetOp(store, 1, sp);
    IL_SetParent(sp, store);
    IL_SetOp(store, 2, disp);
    IL_SetParent(disp, store);
    const int32_t stored = attr == ATTR_SIGNED_INT_1 || attr == ATTR_SIGNED_INT_2     ? ATTR_SIGNED_INT_4
                           : attr == ATTR_UNSIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_2 ? ATTR_UNSIGNED_INT_4
                                                                                      : attr;
    lilSetNodeAttr(store, opt_lilgen_kxc_exp_attribute ? attr : stored);
    Lil_SetField(store, LF_StoreByteSize, size);
    return store;
}

const DictSymbol* frame_variable(const ILNode* leaf)
{
    const DictSymbol* v = lil_id_symbol(leaf);
    if (!v || Sym_Kind(v) == KIND_FUNCTION)
        return nullptr;
    const int32_t c = Sym_Class(v);
    if (c != CLASS_AUTO && c != CLASS_REGISTER && Sym_Kind(v) != KIND_PARAMETER)
        fail(__LINE__, "code generation without optimization is not available: a variable outside the frame is "
                       "named as a register value");
    if (v->Location == -1)
        fail(__LINE__, "code generation without optimization is not available: a variable has no frame home");
    return v;
}

ILNode* new_temp_like(int32_t attr)
{
    ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, attr);
    return t;
}

bool is_call_target(const ILNode* leaf)
{
    const ILNode* p = IL_Parent(leaf);
    return p && IL_Kind(p) == IL_MACHINE_CALL && IL_Op(p, 2) == leaf;
}

/* A parameter arrives in its register: the entry names that register, and
 * the value goes into the parameter's home right after it, unless LIL
 * generation already stored it there (an address-taken parameter). */
void place_parameters(BBlock* b, ILNode* entry)
{
    ILNode* after = entry;
    for (ILNode* e = IL_ListFirst(entry); e; e = IL_NextElement(e))
        if (IL_Kind(e) == IL_LIL_ID && lil_id_symbol(e) && entry_param_count < MAX_INCOMING)
            entry_params[entry_param_count++] = lil_id_symbol(e);
    for (ILNode* e = IL_ListFirst(entry); e;) {
        ILNode* next = IL_NextElement(e);
        if (IL_Kind(e) == IL_LIL_ID) {
            const int32_t code = lilGetNodeRegister(e);
            const DictSymbol* p = lil_id_symbol(e);
            const int32_t attr = lilGetNodeAttr(e);
            if (code == 0 || !p)
                fail(__LINE__, "a parameter of the entry without its register");
            if (Sym_Is(p, TI_ADDRESS_IS_TAKEN) && incoming_count < MAX_INCOMING) {
                incoming[incoming_count++] = Incoming{p, code};
            } else if (p->Location == -1) {
                /* storage allocation left the parameter in its register: it
                 * keeps a preserved one for the function, safe across calls */
                if (in_register_count >= MAX_INCOMING)
                    fail(__LINE__, "code generation without optimization is not available: too many parameters");
                const int32_t reg_no = take_preserved_register();
                in_register[in_register_count++] = Incoming{p, reg_no + 1};
                ILNode* s = laMakeCopy(reg_leaf(reg_no + 1), reg_leaf(code), e);
                BBlock_InsertStmt(after, s, b, 0);
                after = s;
            } else {
                ILNode* s = assign(frame_store(p, attr), reg_leaf(code));
                BBlock_InsertStmt(after, s, b, 0);
                after = s;
            }
            laReplaceLeaf(e, reg_leaf(code));
        }
        e = next;
    }
}

void variables_to_frame(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) == IL_ENTRY_INFO) {
        place_parameters(b, s);
        return;
    }
    /* The incoming value of an address-taken parameter, which LIL generation
     * stores into its home, is still in its argument register. */
    if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 1) && IL_Kind(IL_Op(s, 1)) == IL_STORE && IL_Op(s, 2) &&
        IL_Kind(IL_Op(s, 2)) == IL_LIL_ID && (b->Kind == BB_FUNC_PRO || b->Kind == BB_ENTRY_PRO))
        for (int32_t i = 0; i < incoming_count; ++i)
            if (incoming[i].symbol == lil_id_symbol(IL_Op(s, 2))) {
                laReplaceLeaf(IL_Op(s, 2), reg_leaf(incoming[i].code));
                incoming[i].symbol = nullptr;
                break;
            }
    ILNode* target = IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 1) : nullptr;
    const DictSymbol* target_symbol = nullptr;
    int32_t target_attr = 0;
    ILNode* target_temp = nullptr;
    auto visit = [&](ILNode* leaf) {
        /* a call through a pointer variable calls the value of the variable */
        if (IL_Kind(leaf) != IL_LIL_ID || (is_call_target(leaf) && lil_id_symbol(leaf) &&
                                           Sym_Kind(lil_id_symbol(leaf)) == KIND_FUNCTION))
            return;
        for (int32_t i = 0; i < in_register_count; ++i)
            if (in_register[i].symbol == lil_id_symbol(leaf)) {
                const int32_t code = lilGetNodeRegister(leaf);
                if (leaf != target && code != 0 && lilGetNodeRegisterPart(leaf) == KXREG_PART_WHOLE &&
                    code < KXREG_FR0) {
                    /* passed in an argument register: the value goes there
                     * through a temporary bound to it */
                    ILNode* t = new_temp_like(lilGetNodeAttr(leaf));
                    lilSetNodeRegister(t, code);
                    BBlock_InsertStmt(s, laMakeCopy(IL_CopyNode(t), reg_leaf(in_register[i].code), leaf), b, 1);
                    laReplaceLeaf(leaf, t);
                    return;
                }
                laReplaceLeaf(leaf, reg_leaf(in_register[i].code));
                return;
            }
        const DictSymbol* v = frame_variable(leaf);
        if (!v)
            return;
        const int32_t attr = lilGetNodeAttr(leaf);
        /* v = v + x keeps its two-address form: the value read and the value
         * written share one temporary, loaded before and stored after. */
        const bool as_target = v == target_symbol && attr == target_attr;
        ILNode* t = as_target ? IL_CopyNode(target_temp) : new_temp_like(attr);
        /* a variable passed in an argument register passes its value there */
        if (!as_target && lilGetNodeRegister(leaf) != 0 && lilGetNodeRegisterPart(leaf) == KXREG_PART_WHOLE &&
            lilGetNodeRegister(leaf) < KXREG_FR0)
            lilSetNodeRegister(t, lilGetNodeRegister(leaf));
        if (leaf == target) {
            /* v = x  becomes  t = x; home(v) = t */
            ILNode* use = IL_CopyNode(t);
            BBlock_InsertStmt(s, assign(frame_store(v, attr), use), b, 0);
            target_symbol = v;
            target_attr = attr;
            target_temp = t;
            target = nullptr;
        } else {
            BBlock_InsertStmt(s, assign(IL_CopyNode(t), frame_load(v, attr)), b, 1);
        }
        laReplaceLeaf(leaf, t);
    };
    laForEachLeaf(s, visit);
}

/* --- Copies of copies --------------------------------------------------------------- */

/* LIL generation may hand a copy the result of another copy (an integer taken
 * out of FPUL, say): the allocator and the selectors take a leaf as a copy's
 * operand, so the inner copy goes into a temporary of its own just before. */
void split_nested_copies(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2))
        return;
    ILNode* outer = IL_Op(s, 2);
    auto is_copy = [](const ILNode* n) {
        const int32_t k = IL_Kind(n);
        return k == IL_INT_COPY || k == IL_FLOAT_COPY || k == IL_SPECIAL_COPY;
    };
    ILNode* inner = is_copy(outer) ? IL_Op(outer, 1) : nullptr;
    if (!inner || !is_copy(inner))
        return;
    ILNode* t = new_temp_like(lilGetNodeAttr(inner));
    ILNode* placeholder = IL_CopyNode(t);
    IL_SwapNodes(inner, placeholder);
    IL_SetParent(inner, nullptr);
    BBlock_InsertStmt(s, assign(t, inner), b, 1);
}

/* An address in the frame that LIL generation marked as an offset from a
 * moving stack pointer grows by how far the pushes of call arguments have
 * moved the pointer where it stands (the emitter refuses such marks).  The
 * distance is carried along the blocks in their order to their successors,
 * as the optimizer's stack-change pass does over its scopes. */
void rebase_moving_stack_offsets(void)
{
    std::unordered_map<const BBlock*, int32_t> at_entry;
    for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence) {
        const auto known = at_entry.find(b);
        Lopt_SpChange = known == at_entry.end() ? 0 : known->second;
        if (b->Kind != BB_START && b->Kind != BB_END)
            LOPT_AdjustSpOffsetsInBlock(b);
        else if (Lopt_SpChange != 0)
            fail(__LINE__, "the stack movement size of a block is set wrongly");
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            const auto [it, fresh] = at_entry.emplace(e->BBlock_, Lopt_SpChange);
            if (!fresh && it->second != Lopt_SpChange)
                fail(__LINE__, "the stack movement size differs between the branches into a block");
        }
    }
    Lopt_SpChange = 0;
}

/* Address-constant bases are loaded into block temporaries first. */
void load_constant_bases(BBlock* b, ILNode* s) { raLoadConstantBases(b, s, new_temp_like); }

/* --- Stores of computed values --------------------------------------------------- */

/* A store takes its value from a register: mem = a + b becomes t = a + b;
 * mem = t. */
void split_stored_expressions(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || IL_Kind(IL_Op(s, 1)) != IL_STORE)
        return;
    ILNode* value = IL_Op(s, 2);
    if (!value || IL_Shape(value) == IL_SHAPE_LEAF || !IL_KindTable[IL_Kind(value)].typed)
        return;
    ILNode* t = new_temp_like(lilGetNodeAttr(value));
    ILNode* placeholder = IL_CopyNode(t);
    IL_SwapNodes(value, placeholder);
    IL_SetParent(value, nullptr);
    BBlock_InsertStmt(s, assign(t, value), b, 1);
}

/* --- Two-address arithmetic --------------------------------------------------------- */

bool same_value(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_Kind(b))
        return false;
    if (IL_Kind(a) == IL_LIL_TEMP)
        return lilTempNumber(a) == lilTempNumber(b);
    if (IL_Kind(a) == IL_REG)
        return lilGetNodeRegister(a) == lilGetNodeRegister(b) && lilGetNodeRegister(a) != 0;
    return false;
}

/* --- Products ----------------------------------------------------------------------- */

/* On the KXM models LIL generation leaves a product in a register, for MULR,
 * whose R0 operand only global allocation arranges; without optimization
 * the product goes through MACL as on the other models: t = a * b becomes
 * MACL = a * b; t = MACL (a copy out of the special register). */
void multiply_through_macl(BBlock* b, ILNode* s)
{
    if ((opt_back_kx_cpu != 14 && opt_back_kx_cpu != 15) || IL_Kind(s) != IL_LIL_ASSIGN)
        return;
    ILNode* target = IL_Op(s, 1);
    ILNode* source = IL_Op(s, 2);
    if (!target || !source || IL_Kind(source) != IL_INT_MPY || IL_Kind(target) == IL_PAIR ||
        (IL_Kind(target) == IL_REG && lilGetNodeRegister(target) == KXREG_MACL))
        return;
    ILNode* macl = reg_leaf(KXREG_MACL);
    IL_SetOp(s, 1, macl);
    IL_SetParent(macl, s);
    IL_SetParent(target, nullptr);
    ILNode* copy = IL_NewNode(IL_SPECIAL_COPY);
    lilSetNodeAttr(copy, ATTR_SIGNED_INT_4);
    ILNode* from = reg_leaf(KXREG_MACL);
    IL_SetOp(copy, 1, from);
    IL_SetParent(from, copy);
    BBlock_InsertStmt(s, assign(target, copy), b, 0);
}

/* The machine adds into its first operand: t = a + b, with a not t, becomes
 * t = a; t = t + b (an address of the frame, sp + 8, among others). */
void make_two_address(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN)
        return;
    ILNode* target = IL_Op(s, 1);
    ILNode* source = IL_Op(s, 2);
    if (!target || !source || (IL_Kind(target) != IL_LIL_TEMP && IL_Kind(target) != IL_REG))
        return;
    const int32_t k = IL_Kind(source);
    if (k != IL_INT_ADD && k != IL_FLOAT_ADD && k != IL_FLOAT_SUB && k != IL_FLOAT_MPY && k != IL_FLOAT_DIV)
        return;
    ILNode* first = IL_Op(source, 1);
    ILNode* second = IL_Op(source, 2);
    if (!first || IL_Shape(first) != IL_SHAPE_LEAF || same_value(first, target) || same_value(second, target))
        return;
    ILNode* into = IL_CopyNode(target);
    ILNode* now = IL_CopyNode(target);
    IL_SwapNodes(first, now);
    IL_SetParent(first, nullptr);
    BBlock_InsertStmt(s, laMakeCopy(into, first, source), b, 1);
}

/* --- Constants loaded once -------------------------------------------------------- */

/* LIL generation loads a constant once into a temporary that serves the whole
 * function.  Without global allocation such a temporary would hold a
 * preserved register from block to block and across calls; the constant is
 * loaded again, into a temporary of its own, before each statement that uses
 * it instead. */
struct ConstantTemp {
    int32_t number;
    int32_t defs;
    ILNode* load;  /* the LOAD_CONSTANT of the one definition */
    ILNode* value; /* a copy of its operand, which outlives the definition */
    TypePair type;
};
ConstantTemp constant_temps[MAX_GLOBAL_TEMPS * 16];
int32_t constant_count;

ConstantTemp* find_constant(int32_t number)
{
    for (int32_t i = 0; i < constant_count; ++i)
        if (constant_temps[i].number == number)
            return &constant_temps[i];
    return nullptr;
}

ConstantTemp* constant_entry(int32_t number)
{
    ConstantTemp* c = find_constant(number);
    if (!c && constant_count < (int32_t)(sizeof constant_temps / sizeof constant_temps[0])) {
        c = &constant_temps[constant_count++];
        *c = ConstantTemp{number, 0, nullptr, nullptr, TypePair{}};
    }
    return c;
}

void note_constant_defs(BBlock*, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1))
        return;
    if (IL_Kind(IL_Op(s, 1)) == IL_PAIR) {
        /* a temporary defined as part of a pair is no constant */
        for (ILNode* e = IL_ListFirst(IL_Op(s, 1)); e; e = IL_NextElement(e))
            if (IL_Kind(e) == IL_LIL_TEMP)
                if (ConstantTemp* c = constant_entry(lilTempNumber(e))) {
                    c->defs += 2;
                    c->load = nullptr;
                }
        return;
    }
    if (IL_Kind(IL_Op(s, 1)) != IL_LIL_TEMP)
        return;
    ILNode* target = IL_Op(s, 1);
    ConstantTemp* c = find_constant(lilTempNumber(target));
    if (!c) {
        if (constant_count >= (int32_t)(sizeof constant_temps / sizeof constant_temps[0]))
            return;
        c = &constant_temps[constant_count++];
        *c = ConstantTemp{lilTempNumber(target), 0, nullptr, nullptr, TypePair{}};
    }
    ++c->defs;
    ILNode* source = IL_Op(s, 2);
    const bool plain = source && IL_Kind(source) == IL_LOAD_CONSTANT && IL_Op(source, 1) &&
                       (IL_Kind(IL_Op(source, 1)) == IL_IMMEDIATE || IL_Kind(IL_Op(source, 1)) == IL_LIL_CONST) &&
                       lilGetNodeRegister(target) == 0 && laRegisterClassOf(target) == 0;
    c->load = plain && c->defs == 1 ? source : nullptr;
    if (c->load) {
        c->value = IL_CopyNode(IL_Op(source, 1));
        c->type = IL_GetNodeType(source);
    }
}

void reload_constants(BBlock* b, ILNode* s)
{
    ILNode* own_target = IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 1) : nullptr;
    if (own_target && IL_Kind(own_target) == IL_LIL_TEMP) {
        /* the one definition: every use loads the constant itself */
        const ConstantTemp* c = find_constant(lilTempNumber(own_target));
        if (c && c->defs == 1 && c->load == IL_Op(s, 2)) {
            BBlock_DeleteStmt(s, 1);
            return;
        }
    }
    ILNode* uses[32];
    int32_t count = 0;
    auto visit = [&](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP || leaf == own_target || count >= 32 ||
            (own_target && IL_Parent(leaf) == own_target && IL_Kind(own_target) == IL_PAIR))
            return;
        const ConstantTemp* c = find_constant(lilTempNumber(leaf));
        if (c && c->defs == 1 && c->load)
            uses[count++] = leaf;
    };
    laForEachLeaf(s, visit);
    for (int32_t i = 0; i < count; ++i) {
        ILNode* leaf = uses[i];
        const ConstantTemp* c = find_constant(lilTempNumber(leaf));
        ILNode* t = new_temp_like(lilGetNodeAttr(leaf));
        ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
        IL_SetNodeType(load, c->type.Attribute, c->type.TypeCode);
        ILNode* value = IL_CopyNode(c->value);
        IL_SetOp(load, 1, value);
        IL_SetParent(value, load);
        BBlock_InsertStmt(s, assign(t, load), b, 1);
        ILNode* use = IL_CopyNode(t);
        lilSetNodeRegister(use, lilGetNodeRegister(leaf));
        laReplaceLeaf(leaf, use);
    }
}

/* --- Operands fixed to R0 ----------------------------------------------------------- */

/* Some instruction forms take an operand in R0 only: the value of a byte or
 * word load or store with a displacement, the index of an indexed access, an
 * AND, OR or XOR with an immediate, a compare for equality or a bit test with
 * an immediate, the address of MOVA.  The block-local allocator does not give
 * R0 away, so such an operand goes through R0 by a copy just before its
 * statement (a use) or just after it (a definition). */
enum { CMP_EQUAL = 2, CMP_BIT_TEST = 8 };

struct R0Operand {
    ILNode* leaf;
    bool def;
};

bool is_register_value(const ILNode* n)
{
    return n && (IL_Kind(n) == IL_LIL_TEMP || IL_Kind(n) == IL_REG) && laRegisterClassOf(n) == 0;
}

bool is_r0(const ILNode* n) { return n && IL_Kind(n) == IL_REG && lilGetNodeRegister(n) == KXREG_R0; }

/* A displacement the final frame size still corrects makes a frame-local
 * access, whose expansion moves a byte or word through R0 itself: the value
 * must not sit in R0, which may have to hold the offset. */
bool nonzero_immediate(const ILNode* n)
{
    return n && IL_Kind(n) == IL_IMMEDIATE && Lil_ImmediateValue(n) != 0 && !Lil_GetField(n, LF_NeedRevise);
}

void collect_r0_operands(ILNode* n, R0Operand* out, int32_t* count)
{
    if (!n || IL_Shape(n) == IL_SHAPE_LEAF || IL_Shape(n) > IL_SHAPE_TERNARY)
        return;
    auto add = [&](ILNode* leaf, bool def) {
        if (is_register_value(leaf) && !is_r0(leaf) && *count < 8)
            out[(*count)++] = R0Operand{leaf, def};
    };
    const int32_t k = IL_Kind(n);
    if (k == IL_INT_COMP && IL_Op(n, 2) && IL_Kind(IL_Op(n, 2)) == IL_IMMEDIATE) {
        const int32_t c = Lil_GetField(n, LF_IntCompType);
        if (c == CMP_EQUAL || c == CMP_BIT_TEST)
            add(IL_Op(n, 1), false);
    }
    for (int i = 1; i <= IL_Shape(n) - IL_SHAPE_LEAF; ++i)
        collect_r0_operands(IL_Op(n, i), out, count);
}

void place_r0_operands(BBlock* b, ILNode* s)
{
    R0Operand ops[8];
    int32_t count = 0;
    auto add = [&](ILNode* leaf, bool def) {
        if (is_register_value(leaf) && !is_r0(leaf) && count < 8)
            ops[count++] = R0Operand{leaf, def};
    };
    if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 1) && IL_Op(s, 2)) {
        ILNode* target = IL_Op(s, 1);
        ILNode* source = IL_Op(s, 2);
        const int32_t k = IL_Kind(source);
        if (k == IL_LOAD && IL_Op(source, 2)) {
            const int32_t size = Lil_GetField(source, LF_LoadByteSize);
            if (IL_Kind(IL_Op(source, 2)) != IL_IMMEDIATE)
                add(IL_Op(source, 2), false);
            else if ((size == 1 || size == 2) && nonzero_immediate(IL_Op(source, 2)))
                add(target, true);
        } else if ((k == IL_AND || k == IL_OR || k == IL_EXCLUSIVE_OR) && IL_Op(source, 2) &&
                   IL_Kind(IL_Op(source, 2)) == IL_IMMEDIATE) {
            add(IL_Op(source, 1), false);
            add(target, true);
        } else if (k == IL_LOAD_ADDRESS) {
            add(target, true);
        }
        if (IL_Kind(target) == IL_STORE && IL_Op(target, 2)) {
            const int32_t size = Lil_GetField(target, LF_StoreByteSize);
            /* a byte or word store into the frame beyond the short
             * displacements is a frame-local access, whose expansion moves
             * the value through R0 itself and may need R0 for the offset */
            const int64_t d = nonzero_immediate(IL_Op(target, 2)) ? Lil_ImmediateValue(IL_Op(target, 2)) : 0;
            const bool frame = IL_Op(target, 1) && lilGetNodeRegister(IL_Op(target, 1)) == KXREG_R15 &&
                               (d < 0 || d >= 16 * size);
            if (IL_Kind(IL_Op(target, 2)) != IL_IMMEDIATE)
                add(IL_Op(target, 2), false);
            else if ((size == 1 || size == 2) && nonzero_immediate(IL_Op(target, 2)) && !frame)
                add(source, false);
        }
    }
    collect_r0_operands(IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 2) : s, ops, &count);
    if (IL_Kind(s) == IL_CONDITIONAL)
        for (int i = 1; i <= 2; ++i)
            collect_r0_operands(IL_Op(s, i), ops, &count);
    for (int32_t i = 0; i < count; ++i) {
        ILNode* leaf = ops[i].leaf;
        ILNode* value = IL_CopyNode(leaf);
        if (ops[i].def)
            BBlock_InsertStmt(s, laMakeCopy(value, reg_leaf(KXREG_R0), leaf), b, 0);
        else
            BBlock_InsertStmt(s, laMakeCopy(reg_leaf(KXREG_R0), value, leaf), b, 1);
    }
    for (int32_t i = 0; i < count; ++i)
        laReplaceLeaf(ops[i].leaf, reg_leaf(KXREG_R0));
}

/* --- Temporaries across blocks ------------------------------------------------------- */

GlobalTemp* find_temp(int32_t number)
{
    for (int32_t i = 0; i < temp_count; ++i)
        if (temps[i].number == number)
            return &temps[i];
    return nullptr;
}

/* The statements are numbered as they are visited; the calls of the block
 * being visited keep their numbers, as a called function keeps none of the
 * registers the block-local allocator hands out. */
int32_t position;
BBlock* position_block;
int32_t call_positions[256];
int32_t call_count;

bool is_call_statement(const ILNode* s)
{
    return s && (IL_Kind(s) == IL_MACHINE_CALL ||
                 (IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 2) && IL_Kind(IL_Op(s, 2)) == IL_MACHINE_CALL));
}

bool call_between(int32_t first, int32_t last)
{
    for (int32_t i = 0; i < call_count; ++i)
        if (call_positions[i] > first && call_positions[i] < last)
            return true;
    return false;
}

void note_temps(BBlock* b, ILNode* s)
{
    ++position;
    if (b != position_block) {
        position_block = b;
        call_count = 0;
    }
    if (is_call_statement(s) && call_count < (int32_t)(sizeof call_positions / sizeof call_positions[0]))
        call_positions[call_count++] = position;
    else if (is_call_statement(s))
        fail(__LINE__, "code generation without optimization is not available: too many calls in one block");
    auto visit = [b](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP)
            return;
        const int32_t code = lilGetNodeRegister(leaf);
        if (code == KXREG_R15)
            return;
        GlobalTemp* g = find_temp(lilTempNumber(leaf));
        if (!g) {
            if (temp_count >= (int32_t)(sizeof temps / sizeof temps[0]))
                fail(__LINE__, "code generation without optimization is not available: too many temporaries");
            temps[temp_count] = GlobalTemp{lilTempNumber(leaf), b, false, -1, position, position, false};
            ++temp_count;
            return;
        }
        g->last = position;
        if (g->block != b)
            g->other_block = g->crosses = true;
        else if (call_between(g->first, position))
            g->crosses = true;
    };
    laForEachLeaf(s, visit);
}

/* A block temporary that LIL generation bound to an argument register at the
 * call holds that register from its definition on, so the value is computed
 * where the call takes it.  R7 stays out: the block-local allocator hands it
 * out itself. */
int32_t argument_reg[sizeof temps / sizeof temps[0]];

void note_argument_temps(BBlock*, ILNode* s)
{
    auto visit = [](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP || !IL_Parent(leaf) || IL_Kind(IL_Parent(leaf)) != IL_ARG_REG)
            return;
        const int32_t code = lilGetNodeRegister(leaf);
        GlobalTemp* g = find_temp(lilTempNumber(leaf));
        if (!g || g->crosses || code < KXREG_R4 || code > KXREG_R4 + 2)
            return;
        argument_reg[g - temps] = code;
    };
    laForEachLeaf(s, visit);
}

void bind_argument_temps(BBlock*, ILNode* s)
{
    auto visit = [](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP || lilGetNodeRegister(leaf) != 0)
            return;
        GlobalTemp* g = find_temp(lilTempNumber(leaf));
        if (g && argument_reg[g - temps] != 0)
            lilSetNodeRegister(leaf, argument_reg[g - temps]);
    };
    laForEachLeaf(s, visit);
}

/* The values that cross blocks keep their preserved register for the whole
 * function; those that live in one block across a call share the rest, each
 * from its first reference to its last. */
void give_preserved_registers(void)
{
    for (int32_t i = 0; i < temp_count; ++i)
        if (temps[i].other_block)
            temps[i].reg_no = take_preserved_register();
    int32_t busy_until[PRESERVED_LAST + 1];
    std::fill(busy_until, busy_until + PRESERVED_LAST + 1, -1);
    for (int32_t i = 0; i < temp_count; ++i) {
        GlobalTemp& g = temps[i];
        if (!g.crosses || g.other_block)
            continue;
        for (int32_t r = next_preserved; r <= PRESERVED_LAST && g.reg_no == -1; ++r)
            if (busy_until[r] < g.first) {
                busy_until[r] = g.last;
                g.reg_no = r;
                RegTable[regTableIndex(r, RA_ID_WHOLE)].used = 1;
            }
        if (g.reg_no == -1)
            fail(__LINE__, "code generation without optimization is not available: more values live across calls "
                           "than preserved registers exist");
    }
}

void bind_crossing_temps(BBlock*, ILNode* s)
{
    auto visit = [](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP)
            return;
        GlobalTemp* g = find_temp(lilTempNumber(leaf));
        if (!g || !g->crosses || lilGetNodeRegister(leaf) == KXREG_R15)
            return;
        if (laRegisterClassOf(leaf) != 0)
            fail(__LINE__, "code generation without optimization is not available: a floating or DSP value "
                           "lives across blocks or calls");
        if (g->reg_no == -1)
            g->reg_no = take_preserved_register();
        const int32_t fixed = lilGetNodeRegister(leaf);
        ILNode* reg = laMakeRegisterLeaf(g->reg_no, RA_ID_WHOLE, leaf);
        if (fixed == 0) {
            laReplaceLeaf(leaf, reg);
            return;
        }
        /* bound to a register at this reference: the value crosses by a copy */
        ILNode* stmt = IL_GetStmtHead(leaf) ? IL_Op(IL_GetStmtHead(leaf), 1) : nullptr;
        BBlock* block = IL_GetBBlockOfNode(stmt);
        ILNode* fixed_leaf = reg_leaf(fixed);
        const bool is_def = IL_Parent(leaf) && IL_Kind(IL_Parent(leaf)) == IL_LIL_ASSIGN && IL_Op(IL_Parent(leaf), 1) == leaf;
        ILNode* copy = is_def ? laMakeCopy(reg, IL_CopyNode(fixed_leaf), leaf) : laMakeCopy(IL_CopyNode(fixed_leaf), reg, leaf);
        BBlock_InsertStmt(stmt, copy, block, is_def ? 0 : 1);
        laReplaceLeaf(leaf, fixed_leaf);
    };
    laForEachLeaf(s, visit);
}

} // namespace

void localAllocateWithoutOptimization(void)
{
    RA_FunctionAllocatedWithoutOptimization = 0;
    if (!current_function)
        fail(__LINE__, "no current function to allocate");
    for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence)
        if (b->Stmt && IL_Kind(b->Stmt) != IL_LIL_STMT_LIST)
            return; /* not lowered to LIL: nothing to allocate */
    initializeFunctionAlloc();
    initializeScopeAlloc();
    build_frame(lilGenFrameStart());
    /* the function-level work saves and restores around the entry and the
     * returns it finds on the prolog/epilog list */
    for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence)
        for (ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
            if (IL_Op(h, 1) && IL_Kind(IL_Op(h, 1)) == IL_ENTRY_INFO) {
                RA_PrologEpilogList = raNewPrologEpilogRecord(raPrologEpilogHead(), RA_PE_PROLOG, b);
                break;
            }
    incoming_count = in_register_count = entry_param_count = 0;
    next_preserved = PRESERVED_FIRST;
    /* the frame as storage allocation left it: what the function-level work
     * measures the frame's growth against */
    Loc_ResetFrame();
    Lopt_FrameLoc = current_function->AutoAreaSize;
    Lopt_FrameLocDelta = Lopt_FrameLoc - current_function->FrameBaseOffset;
    for_each_statement(split_nested_copies);
    for_each_statement(variables_to_frame);
    rebase_moving_stack_offsets();
    for_each_statement(load_constant_bases);
    for_each_statement(split_stored_expressions);
    for_each_statement(multiply_through_macl);
    for_each_statement(make_two_address);
    constant_count = 0;
    for_each_statement(note_constant_defs);
    for_each_statement(reload_constants);
    temp_count = 0;
    position = call_count = 0;
    position_block = nullptr;
    for_each_statement(note_temps);
    give_preserved_registers();
    for_each_statement(bind_crossing_temps);
    std::fill(argument_reg, argument_reg + temp_count, 0);
    for_each_statement(note_argument_temps);
    for_each_statement(bind_argument_temps);
    for_each_statement(place_r0_operands);
    localAllocate();
    RA_FunctionAllocatedWithoutOptimization = 1;
    if (opt_lopt_alloc_dump || isAllocPhaseDumped("LOCAL"))
        GRA_DumpLIL("LOCAL");
    raFuncMain();
}
