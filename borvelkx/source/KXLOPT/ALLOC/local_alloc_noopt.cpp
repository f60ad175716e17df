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
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/KX_local_alloc.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/alloc_phases.h"
#include "KXLOPT/ALLOC/local_alloc_noopt.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/register_table.h"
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

enum { NOOPT_SCRATCH_GR = 7, NOOPT_USUAL_RESERVED_GR = 3 };
/* The conditions of INT_COMP that take an immediate. */
enum { CMP_EQUAL = 2, CMP_GREATER_EQUAL = 3, CMP_GREATER = 4, CMP_BIT_TEST = 8 };

/* LIL generation hands the numbers of its block temporaries out again from
 * statement to statement, so one number may stand for many values; it
 * crosses when one of its values does: a use in a block before any
 * definition there, or a use after a call that follows the last reference. */
struct GlobalTemp {
    int32_t number;
    BBlock* block;  /* the block of the last reference */
    bool crosses;
    int32_t slot;   /* the frame offset of its slot; -1 none */
    int32_t attr;   /* the type of its first reference */
    int32_t last;   /* the position of the last reference's statement */
    bool blocks;    /* referenced in more than one block */
    bool other_uses; /* used elsewhere than as a call's argument */
    int32_t defs;    /* its definitions that begin a value (t = t + 1 goes on with one) */
    int32_t used_at; /* the position of the last use */
};
/* A large function holds thousands of them: the table grows with the
 * function and is found by number through the index, never by a search. */
std::vector<GlobalTemp> temps;
std::unordered_map<int32_t, int32_t> temp_index; /* number -> place in temps */

/* Address-taken parameters: LIL generation stores them after the entry. */
struct Incoming {
    const DictSymbol* symbol;
    ILNode* reg; /* the argument register, as the entry names it */
};
std::vector<Incoming> incoming;
/* Parameters that arrive in a register (those the entry names). */
std::vector<const DictSymbol*> entry_params;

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

/* --- The frame ---------------------------------------------------------------------- */

/* x + y of type attr. */
ILNode* add_node(int32_t attr, ILNode* x, ILNode* y)
{
    ILNode* sum = IL_NewNode(IL_INT_ADD);
    lilSetNodeAttr(sum, attr);
    raSetOp(sum, 1, x);
    raSetOp(sum, 2, y);
    return sum;
}

/* The prologue's update (revise kind 1) moves the pointer down by the final
 * frame, an epilogue's (kind 2) back up, whatever the automatic area was. */
ILNode* stack_adjust(int32_t amount, bool prologue)
{
    ILNode* imm = immediate(amount);
    const uint32_t field = prologue ? 1u : 2u;
    IL_SetWord(imm, LIL_WORD_IMM_MARKS, (IL_Word(imm, LIL_WORD_IMM_MARKS) & ~(7u << IMM_STACK_ADJUST_SHIFT)) |
                                            (field << IMM_STACK_ADJUST_SHIFT));
    ILNode* sp = reg_leaf(KXREG_R15);
    ILNode* sum = add_node(ATTR_POINTER, sp, imm);
    return assign(reg_leaf(KXREG_R15), sum);
}

/* The returned values reach their registers before the frame goes: the
 * update of a frame too large for an immediate builds its amount in R3, so
 * no value may wait for the return in a register of the block-local pool. */
void return_in_registers(BBlock* b, ILNode* ret)
{
    for (ILNode* e = IL_ListFirst(ret); e;) {
        ILNode* next = IL_NextElement(e);
        if (IL_Kind(e) == IL_LIL_TEMP && lilGetNodeRegister(e) != 0) {
            BBlock_InsertStmt(ret, laMakeCopy(reg_leaf_of(e), IL_CopyNode(e), e), b, 1);
            laReplaceLeaf(e, reg_leaf_of(e));
        }
        e = next;
    }
}

/* Every function gets its stack-pointer updates, of 0 bytes too: the
 * function-level work finds the prolog and the epilogs by them. */
void build_frame(int32_t frame)
{
    if (frame < 0)
        frame = 0;
    for_each_statement([frame](BBlock* b, ILNode* s) {
        if (IL_Kind(s) == IL_ENTRY_INFO) {
            BBlock_InsertStmt(s, stack_adjust(-frame, true), b, 0);
        } else if (IL_Kind(s) == IL_LIL_RETURN) {
            return_in_registers(b, s);
            BBlock_InsertStmt(s, stack_adjust(frame, false), b, 1);
        }
    });
}

/* --- Variables in their frame homes ------------------------------------------------- */

/* A double is held in a register of its own only where the FPU has double
 * precision; any other value of 8 bytes is no register value. */
bool is_register_double(int32_t attr) { return attr == ATTR_FLOAT_8 && lilCpuHasDoubleFpu(); }

int32_t access_size(int32_t attr)
{
    const int32_t size = lilGetTypeSize(attr);
    if (size != 1 && size != 2 && size != 4 && !(size == 8 && is_register_double(attr)))
        fail(__LINE__, "allocation without optimization does not handle a variable of more than 4 bytes held "
                       "outside memory");
    return size;
}

/* Without an FPU a float is a word in a general register, and its loads and
 * stores are word accesses; the selectors take a floating-point access for an
 * FPU register. */
int32_t word_attr(int32_t attr) { return attr == ATTR_FLOAT_4 && !lilCpuHasFpu() ? ATTR_UNSIGNED_INT_4 : attr; }

/* A home of 1 or 2 bytes is the low end of a word. */
int32_t home_offset(int32_t location, int32_t size)
{
    int32_t offset = location;
    if (lilTargetIsBigEndian() && (size == 1 || size == 2))
        offset += 4 - size;
    return offset;
}

/* A home of a word at least: a parameter's value arrives as a whole register. */
int32_t new_frame_slot(int32_t attr)
{
    const int32_t size = access_size(attr);
    return Loc_AllocStack(size < 4 ? 4 : size, size < 4 ? 4 : size);
}

ILNode* frame_load(int32_t location, int32_t attr)
{
    ILNode* load = IL_NewNode(IL_LOAD);
    ILNode* sp = reg_leaf(KXREG_R15);
    const int32_t size = access_size(attr);
    ILNode* disp = immediate(home_offset(location, size));
    IL_SetOp(load, 1, sp);
    IL_SetParent(sp, load);
    IL_SetOp(load, 2, disp);
    IL_SetParent(disp, load);
    lilSetNodeAttr(load, word_attr(attr));
    Lil_SetField(load, LF_LoadByteSize, size);
    Lil_SetField(load, LF_IsSignExtended, 1);
    return load;
}

/* The byte and halfword loads extend by the sign: an unsigned char or short
 * read from the frame is zero-extended after its load, as LIL generation does
 * for the loads it makes, so that its register never holds the loaded sign. */
bool is_unsigned_narrow(int32_t attr) { return attr == ATTR_UNSIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_2; }

/* The extension of a register to a char or short of the given type: EXTU for
 * an unsigned one, EXTS for a signed one; its operand is the caller's. */
ILNode* extension_to(int32_t attr)
{
    const int32_t size = lilGetTypeSize(attr);
    ILNode* ext = IL_NewNode(is_unsigned_narrow(attr) ? IL_BITFIELD_GET : IL_SIGN_EXTEND);
    if (is_unsigned_narrow(attr)) {
        Lil_SetField(ext, LF_BitfieldGetBitPosition, (4 - size) * 8);
        Lil_SetField(ext, LF_BitfieldGetBitLength, size * 8);
    } else {
        Lil_SetField(ext, LF_SourceByteSize, size);
    }
    lilSetNodeAttr(ext, attr);
    return ext;
}

/* t = the frame load, just before s, the value extended as its type says. */
void load_before(BBlock* b, ILNode* s, ILNode* t, ILNode* load, int32_t attr)
{
    BBlock_InsertStmt(s, assign(IL_CopyNode(t), load), b, 1);
    if (is_unsigned_narrow(attr)) {
        ILNode* ext = extension_to(attr);
        ILNode* value = IL_CopyNode(t);
        IL_SetOp(ext, 1, value);
        IL_SetParent(value, ext);
        BBlock_InsertStmt(s, assign(IL_CopyNode(t), ext), b, 1);
    }
}

ILNode* frame_store(int32_t location, int32_t attr)
{
    ILNode* store = IL_NewNode(IL_STORE);
    ILNode* sp = reg_leaf(KXREG_R15);
    const int32_t size = access_size(attr);
    ILNode* disp = immediate(home_offset(location, size));
    IL_SetOp(store, 1, sp);
    IL_SetParent(sp, store);
    IL_SetOp(store, 2, disp);
    IL_SetParent(disp, store);
    const int32_t stored = attr == ATTR_SIGNED_INT_1 || attr == ATTR_SIGNED_INT_2     ? ATTR_SIGNED_INT_4
                           : attr == ATTR_UNSIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_2 ? ATTR_UNSIGNED_INT_4
                                                                                      : attr;
    lilSetNodeAttr(store, word_attr(opt_lilgen_kxc_exp_attribute ? attr : stored));
    Lil_SetField(store, LF_StoreByteSize, size);
    return store;
}

/* A frame slot of the allocator's own is reached from the stack pointer as
 * the homes are: its offset grows by what is pushed where it stands (the
 * arguments of a call, or the words of a routine's result still to pop). */
ILNode* from_sp(ILNode* access)
{
    Lil_SetField(IL_Op(access, 2), LF_ImmediateIsOffsetFromSP, 1);
    return access;
}

int32_t home_location(const DictSymbol* v);

/* A narrowed copy of a register parameter is placed in no register of its
 * own: its home is the parameter's. */
const DictSymbol* frame_variable(const ILNode* leaf)
{
    const DictSymbol* v = lil_id_symbol(leaf);
    if (!v || Sym_Kind(v) == KIND_FUNCTION)
        return nullptr;
    const int32_t c = Sym_Class(v);
    if (c != CLASS_AUTO && c != CLASS_REGISTER && Sym_Kind(v) != KIND_PARAMETER)
        fail(__LINE__, "allocation without optimization does not handle a variable outside the frame named as a "
                       "register value");
    if (home_location(v) == -1)
        fail(__LINE__, "allocation without optimization does not handle a variable without a frame home");
    return v;
}

/* A temporary of a number of its own: LIL generation's block temporaries
 * share numbers from statement to statement, and a number shared with one
 * that is bound to an argument register would be bound with it. */
/* SPECIAL_COPY (value) of the given ATTR code. */
ILNode* copy_of(ILNode* value, int32_t attr)
{
    ILNode* c = IL_NewNode(IL_SPECIAL_COPY);
    lilSetNodeAttr(c, attr);
    IL_SetOp(c, 1, value);
    IL_SetParent(value, c);
    return c;
}

bool is_definition(const ILNode* leaf);

/* A word shifted by 16: up into the upper half, or (logically) down from it. */
ILNode* shifted(ILNode* value, int32_t kind)
{
    ILNode* n = IL_NewNode(kind);
    lilSetNodeAttr(n, ATTR_SIGNED_INT_4);
    IL_SetOp(n, 1, value);
    IL_SetParent(value, n);
    ILNode* count = immediate(16);
    IL_SetOp(n, 2, count);
    IL_SetParent(count, n);
    if (kind == IL_RIGHT_SHIFT)
        lilSetShiftLogical(n, true);
    return n;
}

ILNode* new_temp_like(int32_t attr)
{
    ILNode* t = lilNewTemp(TEMP_KIND_GLOBAL, attr);
    IL_SetWord(t, LIL_WORD_TEMP_MARKS, IL_Word(t, LIL_WORD_TEMP_MARKS) & ~(TEMP_GLOBAL | TEMP_LAST_USE));
    return t;
}

/* t = LOAD_CONSTANT(value) just before s, the load of the given type, t of
 * the given ATTR code and bound as `bound_like` is (nullptr: unbound); value
 * becomes the load's operand.  The result is t, for the place of the use. */
ILNode* load_constant_before(BBlock* b, ILNode* s, ILNode* value, TypePair type, int32_t attr,
                             const ILNode* bound_like)
{
    ILNode* t = new_temp_like(attr);
    if (bound_like)
        lilCopyNodeRegister(t, bound_like);
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    IL_SetNodeType(load, type.Attribute, type.TypeCode);
    IL_SetOp(load, 1, value);
    IL_SetParent(value, load);
    BBlock_InsertStmt(s, assign(IL_CopyNode(t), load), b, 1);
    return t;
}

bool is_call_target(const ILNode* leaf)
{
    const ILNode* p = IL_Parent(leaf);
    return p && IL_Kind(p) == IL_MACHINE_CALL && IL_Op(p, 2) == leaf;
}

/* A parameter arrives in its register: the entry names that register, and
 * the value goes into the parameter's home right after it, unless LIL
 * generation already stored it there (an address-taken parameter).  A
 * parameter that storage allocation left in its register gets a home in the
 * frame here, so its value survives the calls and blocks of the function. */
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
    return std::find(entry_params.begin(), entry_params.end(), v) == entry_params.end();
}

/* A narrowed copy of a parameter (a char or short parameter that arrives as
 * an int) lives in the parameter's slot. */
const DictSymbol* narrowed_parameter(const DictSymbol* v)
{
    if (Sym_Kind(v) != KIND_DEFINED)
        return nullptr;
    if (v->DefinedSymbol)
        return v->DefinedSymbol;
    /* the unit may leave the copy of a register parameter without its link:
     * the parameter of its name */
    for (int32_t i = 0; current_function && i < current_function->NumOfParams; ++i) {
        const DictSymbol* p = current_function->DefParams ? current_function->DefParams[i] : nullptr;
        if (p && p != v && p->Ident && p->Ident == v->Ident)
            return p;
    }
    return nullptr;
}

int32_t home_location(const DictSymbol* v)
{
    const DictSymbol* p = narrowed_parameter(v);
    return p ? p->Location : v->Location;
}

ILNode* mark_home(ILNode* access, const DictSymbol* v)
{
    ILNode* disp = IL_Op(access, 2);
    /* A home is a word whose low part lies at its end on a big-endian
     * target; a member of an aggregate has its bytes at its own location. */
    const int32_t size = IL_Kind(access) == IL_LOAD ? Lil_GetField(access, LF_LoadByteSize)
                                                    : Lil_GetField(access, LF_StoreByteSize);
    if (lilTargetIsBigEndian() && (size == 1 || size == 2) && v->ByteOrBitSize == size &&
        (Sym_Is(v, TI_IS_STRUCT_MEMBER) || Sym_Is(v, TI_IS_UNION_MEMBER)))
        Lil_SetImmediateValue(disp, v->Location);
    if (passed_on_stack(v))
        Lil_SetField(disp, LF_NeedRevise, 2);
    Lil_SetField(disp, LF_ImmediateIsOffsetFromSP, 1);
    return access;
}

void place_parameters(BBlock* b, ILNode* entry)
{
    ILNode* after = entry;
    for (ILNode* e = IL_ListFirst(entry); e; e = IL_NextElement(e))
        if (IL_Kind(e) == IL_LIL_ID && lil_id_symbol(e))
            entry_params.push_back(lil_id_symbol(e));
    for (ILNode* e = IL_ListFirst(entry); e;) {
        ILNode* next = IL_NextElement(e);
        if (IL_Kind(e) == IL_LIL_ID) {
            DictSymbol* p = lil_id_symbol(e);
            const int32_t attr = lilGetNodeAttr(e);
            if (lilGetNodeRegister(e) == 0 || !p)
                fail(__LINE__, "a parameter of the entry without its register");
            if (Sym_Is(p, TI_ADDRESS_IS_TAKEN)) {
                incoming.push_back(Incoming{p, reg_leaf_of(e)});
            } else {
                if (p->Location == -1)
                    p->Location = new_frame_slot(attr);
                ILNode* s = assign(frame_store(p->Location, attr), reg_leaf_of(e));
                BBlock_InsertStmt(after, s, b, 0);
                after = s;
            }
            laReplaceLeaf(e, reg_leaf_of(e));
        }
        e = next;
    }
}

/* A value of 8 bytes that no register holds (a double without a
 * double-precision FPU) is copied between its home and memory word by word:
 * mem = v becomes w = home(v); mem = w, and w = home(v) + 4; mem + 4 = w;
 * u = v the same between the two homes. */
bool is_word_pair_variable(const ILNode* n)
{
    return n && IL_Kind(n) == IL_LIL_ID && lilGetTypeSize(lilGetNodeAttr(n)) == 8 &&
           !is_register_double(lilGetNodeAttr(n));
}

bool is_stack_pointer(const ILNode* n);

/* w = word i of v's home (0 the word at its location, 1 the next), just before s. */
ILNode* home_word_before(BBlock* b, ILNode* s, const DictSymbol* v, int32_t i)
{
    ILNode* w = new_temp_like(ATTR_UNSIGNED_INT_4);
    BBlock_InsertStmt(
        s, assign(IL_CopyNode(w), mark_home(frame_load(home_location(v) + 4 * i, ATTR_UNSIGNED_INT_4), v)), b, 1);
    return w;
}

/* The two words of a double constant, in the target's order. */
bool constant_words_before(BBlock* b, ILNode* s, const ILNode* c, ILNode* words[2])
{
    const Csym* k = c && IL_Kind(c) == IL_LIL_CONST ? IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM) : nullptr;
    if (!k || k->BaseSymbol)
        return false;
    const uint32_t first = lilTargetIsBigEndian() ? Csym_High(k) : Csym_Low(k);
    const uint32_t second = lilTargetIsBigEndian() ? Csym_Low(k) : Csym_High(k);
    words[0] = load_constant_before(b, s, immediate((int32_t)first), RA_TypeInt32, ATTR_UNSIGNED_INT_4, nullptr);
    words[1] = load_constant_before(b, s, immediate((int32_t)second), RA_TypeInt32, ATTR_UNSIGNED_INT_4, nullptr);
    return true;
}

/* The displacement of word i of a double whose first word lies at x: an
 * immediate grows by 4, a variable's offset from GBR becomes the offset of
 * its second word, with the mark that makes it GBR-relative, and an index
 * gets a temporary of its own holding x + 4. */
ILNode* word_displacement_before(BBlock* b, ILNode* s, const ILNode* x, int32_t i)
{
    if (IL_Kind(x) == IL_IMMEDIATE) {
        /* the word keeps the marks of the double's displacement: one from a
         * stack pointer moved by pushes is rebased as the double's would be */
        ILNode* at = immediate((int32_t)(Lil_ImmediateValue(x) + 4 * i));
        IL_SetWord(at, LIL_WORD_IMM_MARKS, IL_Word(x, LIL_WORD_IMM_MARKS));
        Lil_SetField(at, LF_NeedRevise, Lil_GetField(x, LF_NeedRevise));
        return at;
    }
    if (IL_Kind(x) == IL_LIL_CONST && i == 1) {
        const Csym* c = IL_WordPtr<Csym>(x, LIL_WORD_CONST_CSYM);
        if (!c || !c->BaseSymbol)
            fail(__LINE__, "allocation without optimization does not handle a double at a constant displacement "
                           "that is no variable's address");
        ILNode* at = lilMakeAddressConst(c->BaseSymbol, Csym_Low(c) + 4u, 0);
        Lil_SetField(at, LF_LilConstIsOffsetFromGBR, Lil_GetField(x, LF_LilConstIsOffsetFromGBR));
        return at;
    }
    ILNode* at = IL_CopyNode(x);
    lilClearLastUse(at);
    if (i == 1) {
        ILNode* sum = add_node(ATTR_SIGNED_INT_4, at, immediate(4));
        at = new_temp_like(ATTR_SIGNED_INT_4);
        BBlock_InsertStmt(s, assign(IL_CopyNode(at), sum), b, 1);
    }
    return at;
}

/* A word access (LOAD or STORE) of word i of the double that `memory` names. */
ILNode* word_access_before(BBlock* b, ILNode* s, int32_t kind, const ILNode* memory, int32_t i)
{
    ILNode* at = word_displacement_before(b, s, IL_Op(memory, 2), i);
    ILNode* access = IL_NewNode(kind);
    ILNode* base = IL_CopyNode(IL_Op(memory, 1));
    if (IL_Kind(base) == IL_LIL_TEMP)
        lilClearLastUse(base);
    IL_SetOp(access, 1, base);
    IL_SetParent(base, access);
    IL_SetOp(access, 2, at);
    IL_SetParent(at, access);
    lilSetNodeAttr(access, ATTR_UNSIGNED_INT_4);
    if (kind == IL_LOAD) {
        Lil_SetField(access, LF_LoadByteSize, 4);
        Lil_SetField(access, LF_IsSignExtended, 1);
    } else {
        Lil_SetField(access, LF_StoreByteSize, 4);
    }
    return access;
}

/* The two words of a double in memory at the address a LOAD names: its
 * displacement grows by 4 for the second word, an index temporary too. */
void memory_words_before(BBlock* b, ILNode* s, const ILNode* source, ILNode* words[2])
{
    for (int32_t i = 0; i < 2; ++i) {
        ILNode* load = word_access_before(b, s, IL_LOAD, source, i);
        words[i] = new_temp_like(ATTR_UNSIGNED_INT_4);
        BBlock_InsertStmt(s, assign(IL_CopyNode(words[i]), load), b, 1);
    }
}

/* A double temporary is no register value either: LIL generation loads one
 * from memory just before the statement that copies it into a variable, so
 * that load is done word by word at the copy.  The loading statement, which
 * the walk has passed, goes. */
bool loaded_temp_words_before(BBlock* b, ILNode* s, const ILNode* t, ILNode* words[2])
{
    ILNode* head = IL_Parent(s);
    ILNode* prev_head = head ? IL_PrevElement(head) : nullptr;
    ILNode* prev = prev_head ? IL_Op(prev_head, 1) : nullptr;
    if (!prev || IL_Kind(prev) != IL_LIL_ASSIGN || !IL_Op(prev, 1) || IL_Kind(IL_Op(prev, 1)) != IL_LIL_TEMP ||
        lilTempNumber(IL_Op(prev, 1)) != lilTempNumber(t) || !IL_Op(prev, 2) || IL_Kind(IL_Op(prev, 2)) != IL_LOAD ||
        !IL_Op(IL_Op(prev, 2), 1) || !IL_Op(IL_Op(prev, 2), 2))
        return false;
    memory_words_before(b, s, IL_Op(prev, 2), words);
    BBlock_DeleteStmt(prev, 1);
    return true;
}

/* The words of a double operand: of a variable's home, a constant, or a
 * temporary just loaded from memory; false for any other. */
bool value_words_before(BBlock* b, ILNode* s, const ILNode* n, ILNode* words[2])
{
    if (is_word_pair_variable(n)) {
        const DictSymbol* v = frame_variable(n);
        if (!v)
            return false;
        words[0] = home_word_before(b, s, v, 0);
        words[1] = home_word_before(b, s, v, 1);
        return true;
    }
    if (!n || lilGetNodeAttr(n) != ATTR_FLOAT_8 || is_register_double(ATTR_FLOAT_8))
        return false;
    if (IL_Kind(n) == IL_LIL_CONST)
        return constant_words_before(b, s, n, words);
    if (IL_Kind(n) == IL_LIL_TEMP)
        return loaded_temp_words_before(b, s, n, words);
    return false;
}

/* The push of such a value (a double passed on the stack) is a push of each
 * word, the second word first, so that the pair lies in memory as in its home:
 * w0 = word 0; w1 = word 1; push w1; push w0. */
bool push_in_words(BBlock* b, ILNode* s)
{
    ILNode* adjust = IL_ListFirst(s);
    ILNode* store = adjust ? IL_NextElement(adjust) : nullptr;
    if (!store || IL_NextElement(store) || IL_Kind(adjust) != IL_LIL_ASSIGN || IL_Kind(store) != IL_LIL_ASSIGN ||
        !IL_Op(store, 1) || IL_Kind(IL_Op(store, 1)) != IL_STORE || !IL_Op(store, 2) ||
        lilGetNodeAttr(IL_Op(store, 1)) != ATTR_FLOAT_8 || is_register_double(ATTR_FLOAT_8))
        return false;
    ILNode* sum = IL_Op(adjust, 2);
    ILNode* amount = sum && IL_Kind(sum) == IL_INT_ADD ? IL_Op(sum, 2) : nullptr;
    ILNode* disp = IL_Op(IL_Op(store, 1), 2);
    if (!is_stack_pointer(IL_Op(adjust, 1)) || !amount || IL_Kind(amount) != IL_IMMEDIATE ||
        Lil_ImmediateValue(amount) != -8 || !disp || IL_Kind(disp) != IL_IMMEDIATE || Lil_ImmediateValue(disp) != 0)
        fail(__LINE__, "allocation without optimization does not handle a value of 8 bytes pushed other than by "
                       "8 bytes at the stack pointer");
    ILNode* words[2] = {nullptr, nullptr};
    if (!value_words_before(b, s, IL_Op(store, 2), words))
        return false;
    Lil_SetImmediateValue(amount, -4);
    if (IL_Word32(sum, LIL_WORD_INT_ADD_STACK_SIZE) != 0)
        IL_SetWord32(sum, LIL_WORD_INT_ADD_STACK_SIZE, -4);
    lilSetNodeAttr(IL_Op(store, 1), ATTR_UNSIGNED_INT_4);
    Lil_SetField(IL_Op(store, 1), LF_StoreByteSize, 4);
    ILNode* second = IL_CopyTree(s);
    laReplaceLeaf(IL_Op(store, 2), words[1]);
    ILNode* second_store = IL_NextElement(IL_ListFirst(second));
    laReplaceLeaf(IL_Op(second_store, 2), words[0]);
    BBlock_InsertStmt(s, second, b, 0);
    return true;
}

/* v = a constant, v = memory or v = a double temporary goes word by word
 * into v's home. */
bool fill_in_words(BBlock* b, ILNode* s, const DictSymbol* to, ILNode* source)
{
    ILNode* words[2] = {nullptr, nullptr};
    if (IL_Kind(source) == IL_LOAD_CONSTANT) {
        if (!constant_words_before(b, s, IL_Op(source, 1), words))
            return false;
    } else if (IL_Kind(source) == IL_LOAD && IL_Op(source, 1) && IL_Op(source, 2)) {
        memory_words_before(b, s, source, words);
    } else if ((IL_Kind(source) == IL_FLOAT_COPY || IL_Kind(source) == IL_INT_COPY) && IL_Op(source, 1) &&
               IL_Kind(IL_Op(source, 1)) == IL_LIL_TEMP) {
        if (!value_words_before(b, s, IL_Op(source, 1), words))
            return false;
    } else {
        return false;
    }
    for (int32_t i = 0; i < 2; ++i)
        BBlock_InsertStmt(
            s, assign(mark_home(frame_store(home_location(to) + 4 * i, ATTR_UNSIGNED_INT_4), to), words[i]), b, 1);
    BBlock_DeleteStmt(s, 1);
    return true;
}

bool copy_in_words(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) == IL_COMBINE)
        return push_in_words(b, s);
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2))
        return false;
    ILNode* target = IL_Op(s, 1);
    ILNode* source = IL_Op(s, 2);
    if (is_word_pair_variable(target) && (IL_Kind(source) == IL_LOAD_CONSTANT || IL_Kind(source) == IL_LOAD ||
                                          ((IL_Kind(source) == IL_FLOAT_COPY || IL_Kind(source) == IL_INT_COPY) &&
                                           IL_Op(source, 1) && IL_Kind(IL_Op(source, 1)) == IL_LIL_TEMP))) {
        const DictSymbol* to = frame_variable(target);
        return to && fill_in_words(b, s, to, source);
    }
    if (is_word_pair_variable(target) && (IL_Kind(source) == IL_FLOAT_COPY || IL_Kind(source) == IL_INT_COPY) &&
        is_word_pair_variable(IL_Op(source, 1))) {
        const DictSymbol* to = frame_variable(target);
        const DictSymbol* from = frame_variable(IL_Op(source, 1));
        if (!to || !from)
            return false;
        /* v = v moves nothing */
        if (to != from)
            for (int32_t i = 0; i < 2; ++i) {
                ILNode* w = home_word_before(b, s, from, i);
                BBlock_InsertStmt(
                    s, assign(mark_home(frame_store(home_location(to) + 4 * i, ATTR_UNSIGNED_INT_4), to), w), b, 1);
            }
        BBlock_DeleteStmt(s, 1);
        return true;
    }
    if (IL_Kind(target) != IL_STORE || !is_word_pair_variable(source) || !IL_Op(target, 2) ||
        IL_Kind(IL_Op(target, 2)) != IL_IMMEDIATE)
        return false;
    const DictSymbol* v = frame_variable(source);
    if (!v)
        return false;
    const int32_t disp = (int32_t)Lil_ImmediateValue(IL_Op(target, 2));
    for (int32_t i = 0; i < 2; ++i) {
        ILNode* w = home_word_before(b, s, v, i);
        ILNode* store = IL_NewNode(IL_STORE);
        ILNode* base = IL_CopyNode(IL_Op(target, 1));
        if (IL_Kind(base) == IL_LIL_TEMP)
            lilClearLastUse(base);
        ILNode* at = immediate(disp + 4 * i);
        IL_SetOp(store, 1, base);
        IL_SetParent(base, store);
        IL_SetOp(store, 2, at);
        IL_SetParent(at, store);
        lilSetNodeAttr(store, ATTR_UNSIGNED_INT_4);
        Lil_SetField(store, LF_StoreByteSize, 4);
        BBlock_InsertStmt(s, assign(store, w), b, 1);
    }
    BBlock_DeleteStmt(s, 1);
    return true;
}

void variables_to_frame(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) == IL_ENTRY_INFO) {
        place_parameters(b, s);
        return;
    }
    if (copy_in_words(b, s))
        return;
    /* The incoming value of an address-taken parameter, which LIL generation
     * stores into its home, is still in its argument register. */
    if (IL_Kind(s) == IL_LIL_ASSIGN && IL_Op(s, 1) && IL_Kind(IL_Op(s, 1)) == IL_STORE && IL_Op(s, 2) &&
        IL_Kind(IL_Op(s, 2)) == IL_LIL_ID && (b->Kind == BB_FUNC_PRO || b->Kind == BB_ENTRY_PRO))
        for (Incoming& in : incoming)
            if (in.symbol == lil_id_symbol(IL_Op(s, 2))) {
                laReplaceLeaf(IL_Op(s, 2), IL_CopyNode(in.reg));
                in.symbol = nullptr;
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
        const DictSymbol* v = frame_variable(leaf);
        if (!v)
            return;
        const int32_t attr = lilGetNodeAttr(leaf);
        /* v = v + x keeps its two-address form: the value read and the value
         * written share one temporary, loaded before and stored after. */
        const bool as_target = v == target_symbol && attr == target_attr;
        ILNode* t = as_target ? IL_CopyNode(target_temp) : new_temp_like(attr);
        /* a variable passed in an argument register passes its value there */
        if (!as_target && lilGetNodeRegister(leaf) != 0)
            lilCopyNodeRegister(t, leaf);
        /* a fixed-point home is read and written through a general
         * register: the DSP transfers take no displacement */
        const bool fixed = attr == ATTR_SIGNED_FIXED_2 || attr == ATTR_SIGNED_FIXED_4;
        const int32_t word_type = attr == ATTR_SIGNED_FIXED_2 ? ATTR_SIGNED_INT_2 : ATTR_SIGNED_INT_4;
        /* the value of a DSP operation is paired with DSR */
        const bool paired_target = target && IL_Kind(target) == IL_PAIR && is_definition(leaf);
        if (fixed && (leaf == target || paired_target)) {
            /* home(v) = the upper half of the register word for a __fixed */
            ILNode* w = new_temp_like(ATTR_SIGNED_INT_4);
            BBlock_InsertStmt(s, assign(mark_home(frame_store(home_location(v), word_type), v), IL_CopyNode(w)), b, 0);
            if (attr == ATTR_SIGNED_FIXED_2)
                BBlock_InsertStmt(s, assign(IL_CopyNode(w), shifted(IL_CopyNode(w), IL_RIGHT_SHIFT)), b, 0);
            BBlock_InsertStmt(s, assign(IL_CopyNode(w), copy_of(IL_CopyNode(t), ATTR_SIGNED_INT_4)), b, 0);
            IL_FreeNode(w);
            target_symbol = v;
            target_attr = attr;
            target_temp = t;
            target = nullptr;
        } else if (fixed) {
            ILNode* w = new_temp_like(ATTR_SIGNED_INT_4);
            load_before(b, s, w, mark_home(frame_load(home_location(v), word_type), v), word_type);
            if (attr == ATTR_SIGNED_FIXED_2)
                BBlock_InsertStmt(s, assign(IL_CopyNode(w), shifted(IL_CopyNode(w), IL_LEFT_SHIFT)), b, 1);
            BBlock_InsertStmt(s, assign(IL_CopyNode(t), copy_of(IL_CopyNode(w), attr)), b, 1);
            IL_FreeNode(w);
        } else if (leaf == target) {
            /* v = x  becomes  t = x; home(v) = t */
            ILNode* use = IL_CopyNode(t);
            BBlock_InsertStmt(s, assign(mark_home(frame_store(home_location(v), attr), v), use), b, 0);
            target_symbol = v;
            target_attr = attr;
            target_temp = t;
            target = nullptr;
        } else {
            load_before(b, s, t, mark_home(frame_load(home_location(v), attr), v), attr);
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

/* --- Narrowing copies -------------------------------------------------------------- */

/* Whether a char or short of type attr holds v as it is. */
bool fits_narrow(int32_t attr, int64_t v)
{
    switch (attr) {
    case ATTR_SIGNED_INT_1: return v >= -128 && v <= 127;
    case ATTR_UNSIGNED_INT_1: return v >= 0 && v <= 255;
    case ATTR_SIGNED_INT_2: return v >= -32768 && v <= 32767;
    case ATTR_UNSIGNED_INT_2: return v >= 0 && v <= 65535;
    default: return true;
    }
}

/* LIL generation narrows by a copy to the narrow type (a cast, an assignment,
 * a value returned as a char or short): with optimization the allocator
 * extends the value where it widens again, here nothing does, and a register
 * or a returned value would keep the upper bytes.  So the copy itself clears
 * them for an unsigned type and extends the sign for a signed one.  A signed
 * char made an unsigned short widens and still needs its upper half cleared;
 * a constant loaded as a char or short that its type cannot hold as it is
 * ((unsigned short)-2) is extended after its load. */
void extend_narrowing_copies(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2))
        return;
    ILNode* copy = IL_Op(s, 2);
    const int32_t attr = lilGetNodeAttr(copy);
    const bool narrow = attr == ATTR_SIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_1 || attr == ATTR_SIGNED_INT_2 ||
                        attr == ATTR_UNSIGNED_INT_2;
    if (!narrow)
        return;
    if (IL_Kind(copy) == IL_LOAD_CONSTANT) {
        const ILNode* c = IL_Op(copy, 1);
        if (!c || IL_Kind(c) != IL_IMMEDIATE || Lil_GetField(c, LF_NeedRevise) != 0 ||
            Lil_GetField(c, LF_KindOfImmediate) != 0 || fits_narrow(attr, Lil_ImmediateValue(c)))
            return;
        ILNode* ext = extension_to(attr);
        ILNode* value = IL_CopyNode(IL_Op(s, 1));
        IL_SetOp(ext, 1, value);
        IL_SetParent(value, ext);
        BBlock_InsertStmt(s, assign(IL_CopyNode(IL_Op(s, 1)), ext), b, 0);
        return;
    }
    if (IL_Kind(copy) != IL_INT_COPY)
        return;
    const ILNode* x = IL_Op(copy, 1);
    const int32_t from = x && IL_KindTable[IL_Kind(x)].typed ? lilGetNodeAttr(x) : 0;
    if (!from || from == attr || lilGetTypeCategory(from) != CAT_INT)
        return;
    const bool sign_widened = (from == ATTR_SIGNED_INT_1 || from == ATTR_SIGNED_INT_2) && is_unsigned_narrow(attr);
    if (lilGetTypeSize(from) < lilGetTypeSize(attr) && !sign_widened)
        return;
    IL_MoveOperandsAndReplace(copy, extension_to(attr));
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

/* Whether an operation takes the constant in operand i as it is: the value of
 * a constant load, the displacement of an access, a GBR-relative addend.  The
 * memory-direct operations and the system builtins take registers only (the
 * address of TAS, the index of the GBR byte operations, the value of
 * _builtin_set_gbr). */
bool takes_constant(const ILNode* n, int i, const ILNode* c)
{
    switch (IL_Kind(n)) {
    case IL_LOAD_CONSTANT: case IL_LOAD_ADDRESS: case IL_LIL_DSP:
        return true;
    case IL_LOAD: case IL_STORE: case IL_LIL_MEM:
        return i >= 2;
    case IL_INT_ADD: {
        const Csym* sym = IL_WordPtr<Csym>(c, IL_WORD_SYMBOL);
        return i == 2 && sym && sym->BaseSymbol;
    }
    default:
        return false;
    }
}

/* Whether the instruction of an operation takes the plain immediate v as
 * its second operand: an 8-bit one for the logic operations, the adds, the
 * shifts and the compares fixed to R0, only 0 for the compares with zero,
 * none for products, quotients and XTRCT.  Other operations keep theirs. */
bool immediate_fits(const ILNode* n, int64_t v, const ILNode* target)
{
    const bool s8 = v >= -128 && v <= 127, u8 = v >= 0 && v <= 255;
    switch (IL_Kind(n)) {
    case IL_AND: case IL_OR: case IL_EXCLUSIVE_OR:
        return u8;
    case IL_INT_ADD:
        return s8 || (target && IL_Kind(target) == IL_REG && lilGetNodeRegister(target) == KXREG_R15);
    case IL_LEFT_SHIFT: case IL_RIGHT_SHIFT:
        return s8;
    case IL_INT_MPY: case IL_INT_DIV: case IL_XTRCT:
        return false;
    case IL_INT_COMP:
        switch (Lil_GetField(n, LF_IntCompType)) {
        case 2: return s8;
        case 8: return u8;
        case 3: case 4: return v == 0 && !Lil_GetField(n, LF_IntCompIsLogical);
        default: return true;
        }
    default:
        return true;
    }
}

/* An IMMEDIATE that is a plain number: no offset form, no frame correction. */
bool plain_immediate(const ILNode* n)
{
    return n && IL_Kind(n) == IL_IMMEDIATE && (IL_Header(n) & 0xE0FC00u) == 0 && Lil_GetField(n, LF_NeedRevise) == 0 &&
           (IL_Word(n, LIL_WORD_IMM_MARKS) & (1u | IMM_SP_OFFSET | (7u << IMM_STACK_ADJUST_SHIFT))) == 0;
}

/* The operand c goes into a temporary loaded just before the statement. */
void load_into_temp(BBlock* b, ILNode* s, ILNode* c, const ILNode* typed_like)
{
    const TypePair type = IL_GetNodeType(typed_like);
    ILNode* t = new_temp_like(lilGetNodeAttr(typed_like));
    ILNode* placeholder = IL_CopyNode(t);
    IL_SwapNodes(c, placeholder);
    IL_SetParent(c, nullptr);
    ILNode* load = IL_NewNode(IL_LOAD_CONSTANT);
    IL_SetNodeType(load, type.Attribute, type.TypeCode);
    IL_SetOp(load, 1, c);
    IL_SetParent(c, load);
    BBlock_InsertStmt(s, assign(t, load), b, 1);
}

void load_operand_constants(BBlock* b, ILNode* s, ILNode* n, const ILNode* target)
{
    if (!n || IL_Shape(n) < IL_SHAPE_UNARY || IL_Shape(n) > IL_SHAPE_TERNARY)
        return;
    for (int i = 1; i <= IL_Shape(n) - IL_SHAPE_LEAF; ++i) {
        ILNode* c = IL_Op(n, i);
        if (i == 2 && plain_immediate(c) && IL_KindTable[IL_Kind(n)].typed &&
            !immediate_fits(n, (int64_t)(int32_t)Lil_ImmediateValue(c), target)) {
            load_into_temp(b, s, c, n);
            continue;
        }
        if (!c || IL_Kind(c) != IL_LIL_CONST) {
            load_operand_constants(b, s, c, nullptr);
            continue;
        }
        if (!takes_constant(n, i, c))
            load_into_temp(b, s, c, c);
    }
}

/* After global allocation every constant that an operation takes from a
 * register has one (global allocation gives constants registers as it gives
 * variables); here each such constant, and each immediate that the
 * operation's instruction cannot hold, is loaded into a temporary of its own
 * just before its statement: a compare with a constant, the multiply of a
 * remainder by its divisor, the mask of a bit field. */
void load_constant_operands(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN)
        return;
    load_operand_constants(b, s, IL_Op(s, 2), IL_Op(s, 1));
    load_operand_constants(b, s, IL_Op(s, 1), nullptr);
}


/* --- Constants in registers -------------------------------------------------------- */

/* A constant that the call or the return takes in a register (a float's
 * bits passed to a runtime routine) is loaded into that register first:
 * t<r> = LOAD_CONSTANT(c) before the statement, and t<r> in place of c. */
void constants_to_registers(BBlock* b, ILNode* s)
{
    auto visit = [&](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_CONST || lilGetNodeRegister(leaf) == 0)
            return;
        const ILNode* p = IL_ParentThroughLinks(leaf);
        if (!p || (IL_Kind(p) != IL_ARG_REG && IL_Kind(p) != IL_LIL_RETURN))
            fail(__LINE__, "a constant bound to a register outside an argument or a return");
        ILNode* value = IL_CopyNode(leaf);
        lilSetNodeRegister(value, 0);
        laReplaceLeaf(leaf, load_constant_before(b, s, value, IL_GetNodeType(leaf), lilGetNodeAttr(leaf), leaf));
    };
    laForEachLeaf(s, visit);
}

/* --- Floating-point values in memory ------------------------------------------------ */

/* The floats' accesses that LIL generation made become word accesses
 * where there is no FPU. */
void float_accesses_as_words(BBlock*, ILNode* s)
{
    auto retype = [](ILNode* n) {
        if (n && (IL_Kind(n) == IL_LOAD || IL_Kind(n) == IL_STORE))
            lilSetNodeAttr(n, word_attr(lilGetNodeAttr(n)));
    };
    if (IL_Kind(s) != IL_LIL_ASSIGN)
        return;
    retype(IL_Op(s, 1));
    retype(IL_Op(s, 2));
    /* a float's copy is a copy of a word */
    ILNode* copy = IL_Op(s, 2);
    if (!lilCpuHasFpu() && copy && IL_Kind(copy) == IL_FLOAT_COPY && IL_Op(copy, 1)) {
        ILNode* word = IL_NewNode(IL_INT_COPY);
        IL_SetNodeType(word, IL_GetNodeType(copy).Attribute, IL_GetNodeType(copy).TypeCode);
        ILNode* value = IL_Op(copy, 1);
        ILNode* placeholder = IL_NewNode(IL_IMMEDIATE);
        IL_SwapNodes(value, placeholder);
        IL_SetOp(word, 1, value);
        IL_SetParent(value, word);
        IL_SwapNodes(copy, word);
        IL_SetParent(copy, nullptr);
        IL_FreeNode(placeholder);
        IL_FreeNode(copy);
    }
}

bool is_fpu_access(const ILNode* n)
{
    const int32_t attr = lilGetNodeAttr(n);
    return lilCpuHasFpu() && (attr == ATTR_FLOAT_4 || (attr == ATTR_FLOAT_8 && lilCpuHasDoubleFpu()));
}

/* A floating constant that an operation takes (a compare with 0.0f) goes
 * into a register of its own first. */
void load_float_operands(BBlock* b, ILNode* s)
{
    auto visit = [&](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_CONST || !is_fpu_access(leaf) || lilGetNodeRegister(leaf) != 0)
            return;
        const ILNode* p = IL_ParentThroughLinks(leaf);
        if (!p || IL_Kind(p) == IL_LOAD_CONSTANT)
            return;
        laReplaceLeaf(leaf, load_constant_before(b, s, IL_CopyNode(leaf), IL_GetNodeType(leaf), lilGetNodeAttr(leaf),
                                                 nullptr));
    };
    laForEachLeaf(s, visit);
}

/* An FPU register takes no constant but 0.0 and 1.0 of single precision: a
 * floating constant is written into a slot of the frame word by word and
 * loaded from there. */
int32_t constant_slot;

void float_constants_through_frame(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 2) || IL_Kind(IL_Op(s, 2)) != IL_LOAD_CONSTANT)
        return;
    ILNode* source = IL_Op(s, 2);
    ILNode* c = IL_Op(source, 1);
    const int32_t attr = lilGetNodeAttr(source);
    if (!c || IL_Kind(c) != IL_LIL_CONST || !is_fpu_access(source))
        return;
    const Csym* k = IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM);
    if (!k || k->BaseSymbol)
        return;
    const uint32_t low = Csym_Low(k), high = Csym_High(k);
    if (attr == ATTR_FLOAT_4 && (low == 0 || low == 0x3F800000u))
        return;
    if (constant_slot == -1)
        constant_slot = Loc_AllocStack(8, 8);
    auto store_word = [&](uint32_t word, int32_t offset) {
        ILNode* w = load_constant_before(b, s, immediate((int32_t)word), RA_TypeInt32, ATTR_UNSIGNED_INT_4, nullptr);
        BBlock_InsertStmt(s, assign(from_sp(frame_store(constant_slot + offset, ATTR_UNSIGNED_INT_4)), w), b, 1);
    };
    if (attr == ATTR_FLOAT_4) {
        store_word(low, 0);
    } else {
        store_word(lilTargetIsBigEndian() ? high : low, 0);
        store_word(lilTargetIsBigEndian() ? low : high, 4);
    }
    ILNode* load = from_sp(frame_load(constant_slot, attr));
    IL_SwapNodes(source, load);
    IL_SetParent(source, nullptr);
    IL_FreeNode(c);
    IL_FreeNode(source);
}

/* FMOV has no displacement form: a single at base + d, the base not the
 * stack pointer, takes d as an index in R0; a double, which moves as two
 * singles through its base register, is reached through an address of its
 * own: a = base; a = a + d; then the access at a.  An integer access reaches
 * 15 units of its size past its base; farther, d is an index in R0 too. */
bool is_stack_pointer(const ILNode* n)
{
    return n && (IL_Kind(n) == IL_REG || IL_Kind(n) == IL_LIL_TEMP) && lilGetNodeRegister(n) == KXREG_R15;
}

/* GBR has no indexed form for its moves: its displacement reaches 255 units,
 * and one past that was refused before allocation. */
bool is_gbr_base(const ILNode* n)
{
    const int32_t gbr = lilConventionRegister(CONV_GBR);
    return n && gbr != 0 && (IL_Kind(n) == IL_REG || IL_Kind(n) == IL_LIL_TEMP) && lilGetNodeRegister(n) == gbr;
}

bool is_near_displacement(const ILNode* m, int64_t d)
{
    if (is_fpu_access(m))
        return d == 0;
    const int32_t size = Lil_GetField(m, IL_Kind(m) == IL_LOAD ? LF_LoadByteSize : LF_StoreByteSize);
    if (size != 1 && size != 2 && size != 4)
        return true; /* not a form of this pass */
    if (is_gbr_base(IL_Op(m, 1)))
        return true;
    return d >= 0 && d <= 15 * size && d % size == 0;
}

void index_displacements(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN)
        return;
    for (int i = 1; i <= 2; ++i) {
        ILNode* m = IL_Op(s, i);
        if (!m || (IL_Kind(m) != IL_LOAD && IL_Kind(m) != IL_STORE))
            continue;
        ILNode* base = IL_Op(m, 1);
        ILNode* disp = IL_Op(m, 2);
        /* the DSP transfers take neither a displacement nor an index: base
         * and displacement are summed into an address register, a
         * displacement past the add's 8 bits loaded first */
        const int32_t attr = lilGetNodeAttr(m);
        const bool immediate_disp = disp && IL_Kind(disp) == IL_IMMEDIATE;
        if (base && disp && attr >= ATTR_SIGNED_FIXED_2 && attr <= ATTR_SIGNED_ACCUM_8 &&
            (!immediate_disp || Lil_ImmediateValue(disp) != 0 || is_stack_pointer(base))) {
            ILNode* a = new_temp_like(ATTR_POINTER);
            ILNode* from = IL_CopyNode(base);
            if (IL_Kind(from) == IL_LIL_TEMP)
                lilClearLastUse(from);
            BBlock_InsertStmt(s, laMakeCopy(IL_CopyNode(a), from, a), b, 1);
            ILNode* into = IL_CopyNode(a);
            const int64_t v = immediate_disp ? Lil_ImmediateValue(disp) : 0;
            const bool far = immediate_disp && (v < -128 || v > 127 || Lil_GetField(disp, LF_NeedRevise) != 0);
            ILNode* index = far ? load_constant_before(b, s, IL_CopyNode(disp), RA_TypeInt32, ATTR_SIGNED_INT_4,
                                                       nullptr)
                                : IL_CopyNode(disp);
            ILNode* sum = add_node(ATTR_POINTER, into, index);
            BBlock_InsertStmt(s, assign(IL_CopyNode(a), sum), b, 1);
            laReplaceLeaf(base, IL_CopyNode(a));
            laReplaceLeaf(disp, immediate(0));
            IL_FreeNode(a);
            continue;
        }
        if (!base || !disp || IL_Kind(disp) != IL_IMMEDIATE)
            continue;
        const int64_t d = Lil_ImmediateValue(disp);
        if (lilGetNodeAttr(m) == ATTR_FLOAT_8) {
            if (d == 0 && !is_stack_pointer(base))
                continue;
            ILNode* a = new_temp_like(ATTR_POINTER);
            ILNode* from = IL_CopyNode(base);
            /* the base stays live: it is read again by the access's neighbours */
            if (IL_Kind(from) == IL_LIL_TEMP)
                lilClearLastUse(from);
            /* An offset past the add's 8 bits (a large frame), or one the
             * final frame still moves (a parameter passed on the stack), is
             * loaded whole, its marks kept: a = offset; a = a + base. */
            if (d < -128 || d > 127 || Lil_GetField(disp, LF_NeedRevise) != 0) {
                ILNode* offset =
                    load_constant_before(b, s, IL_CopyNode(disp), RA_TypeInt32, ATTR_SIGNED_INT_4, nullptr);
                ILNode* sum = add_node(ATTR_POINTER, offset, from);
                BBlock_InsertStmt(s, assign(IL_CopyNode(a), sum), b, 1);
                laReplaceLeaf(base, IL_CopyNode(a));
                laReplaceLeaf(disp, immediate(0));
                IL_FreeNode(a);
                continue;
            }
            BBlock_InsertStmt(s, laMakeCopy(IL_CopyNode(a), from, a), b, 1);
            if (d != 0) {
                ILNode* into = IL_CopyNode(a);
                ILNode* step = immediate((int32_t)d);
                ILNode* sum = add_node(ATTR_POINTER, into, step);
                BBlock_InsertStmt(s, assign(IL_CopyNode(a), sum), b, 1);
            }
            laReplaceLeaf(base, IL_CopyNode(a));
            laReplaceLeaf(disp, immediate(0));
            IL_FreeNode(a);
            continue;
        }
        if (is_near_displacement(m, d) || is_stack_pointer(base) || Lil_GetField(disp, LF_NeedRevise) != 0 ||
            Lil_GetField(disp, LF_ImmediateIsOffsetFromSP) != 0)
            continue;
        laReplaceLeaf(disp, load_constant_before(b, s, IL_CopyNode(disp), RA_TypeInt32, ATTR_SIGNED_INT_4, nullptr));
    }
}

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

/* mem = c of a double constant, which no register holds here, is a store of
 * each word: w0 = word 0; mem = w0; w1 = word 1; mem + 4 = w1, where an index
 * displacement grows by 4 in a temporary of its own for the second word and
 * a GBR-relative variable's second word has an offset of its own. */
bool store_constant_in_words(BBlock* b, ILNode* s, ILNode* target, ILNode* c)
{
    const ILNode* x = IL_Op(target, 2);
    const bool gbr_offset = is_gbr_base(IL_Op(target, 1)) && IL_Kind(x) == IL_LIL_CONST;
    if (!gbr_offset && IL_Kind(x) != IL_IMMEDIATE && IL_Kind(x) != IL_LIL_TEMP && IL_Kind(x) != IL_REG)
        return false;
    ILNode* words[2] = {nullptr, nullptr};
    if (!constant_words_before(b, s, c, words))
        return false;
    for (int32_t i = 0; i < 2; ++i)
        BBlock_InsertStmt(s, assign(word_access_before(b, s, IL_STORE, target, i), words[i]), b, 1);
    BBlock_DeleteStmt(s, 1);
    return true;
}

/* A constant is stored from a register too (an address pushed as a call's
 * stack argument among them): mem = c becomes t = c; mem = t, for a store of
 * its own or one of a combination. */
void load_stored_constants(BBlock* b, ILNode* s)
{
    auto visit = [&](ILNode* a) {
        if (!a || IL_Kind(a) != IL_LIL_ASSIGN || !IL_Op(a, 1) || IL_Kind(IL_Op(a, 1)) != IL_STORE || !IL_Op(a, 2))
            return;
        ILNode* c = IL_Op(a, 2);
        if (IL_Kind(c) != IL_LIL_CONST && IL_Kind(c) != IL_IMMEDIATE)
            return;
        if (a == s && IL_Kind(c) == IL_LIL_CONST && lilGetNodeAttr(IL_Op(a, 1)) == ATTR_FLOAT_8 &&
            !is_register_double(ATTR_FLOAT_8) && IL_Op(IL_Op(a, 1), 1) && IL_Op(IL_Op(a, 1), 2) &&
            store_constant_in_words(b, s, IL_Op(a, 1), c))
            return;
        laReplaceLeaf(c, load_constant_before(b, s, IL_CopyNode(c), IL_GetNodeType(IL_Op(a, 1)),
                                              lilGetNodeAttr(IL_Op(a, 1)), nullptr));
    };
    if (IL_Kind(s) == IL_COMBINE)
        for (ILNode* e = IL_ListFirst(s); e; e = IL_NextElement(e))
            visit(e);
    else
        visit(s);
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

/* LIL generation leaves a product of the extended models in a general
 * register (MULR) unless it names MACL as the target; the selectors tell the
 * two forms by a mark that the allocator sets.  A multiply or a divide takes
 * its factors from registers: a constant factor is loaded first. */
void mark_register_products(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2))
        return;
    ILNode* source = IL_Op(s, 2);
    if (IL_Kind(source) != IL_INT_MPY && IL_Kind(source) != IL_INT_DIV)
        return;
    ILNode* factor = IL_Op(source, 2);
    if (factor && (IL_Kind(factor) == IL_LIL_CONST || IL_Kind(factor) == IL_IMMEDIATE)) {
        laReplaceLeaf(factor, load_constant_before(b, s, IL_CopyNode(factor), IL_GetNodeType(source),
                                                   lilGetNodeAttr(source), nullptr));
    }
    const ILNode* d = IL_Op(s, 1);
    if (IL_Kind(source) == IL_INT_MPY && IL_Kind(d) != IL_PAIR && lilGetNodeRegister(d) != KXREG_MACL)
        Lil_SetField(source, LF_IntMpyTargetIsReg, 1);
}

/* An immediate operand is an 8-bit field: unsigned for AND, OR and XOR,
 * signed for ADD; SUB takes none (but 0 - b, a negation).  A larger one, or
 * a LIL constant, is loaded into a register first.  The stack-pointer
 * updates and the offsets the frame corrects stay as they are, and so does a
 * GBR-relative address that an ADD takes: a variable's address added to GBR,
 * marked as an offset or not (every static is reached through GBR under
 * lilgen,kx_gbr_base), is the variable's offset from GBR, which the code
 * selector forms from the add as it stands; loaded into a register, the
 * address itself would be added to GBR. */
bool is_loaded_operand(int32_t k, const ILNode* c, int i)
{
    if (IL_Kind(c) == IL_LIL_CONST) {
        if (k != IL_INT_ADD)
            return true;
        const Csym* n = IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM);
        const bool symbol_address = i == 2 && n && n->BaseSymbol;
        return !(Lil_GetField(c, LF_LilConstIsOffsetFromGBR) || symbol_address);
    }
    if (IL_Kind(c) != IL_IMMEDIATE || Lil_GetField(c, LF_NeedRevise) != 0 ||
        Lil_GetField(c, LF_ImmediateIsOffsetFromSP) != 0 || (IL_Word(c, LIL_WORD_IMMEDIATE_FLAGS) & 1u))
        return false;
    const int64_t v = Lil_ImmediateValue(c);
    if (k == IL_INT_SUB)
        return i == 2 || v != 0;
    if (i == 1)
        return false; /* a constant first operand is loaded with the two-address form */
    if (k == IL_LEFT_SHIFT || k == IL_RIGHT_SHIFT)
        return false; /* LIL generation gives the counts that have instructions */
    return k == IL_INT_ADD ? v < -128 || v > 127 : v < 0 || v > 255;
}

void load_wide_immediates(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN || !IL_Op(s, 1) || !IL_Op(s, 2) || is_stack_pointer(IL_Op(s, 1)))
        return;
    ILNode* source = IL_Op(s, 2);
    const int32_t k = IL_Kind(source);
    if (k != IL_AND && k != IL_OR && k != IL_EXCLUSIVE_OR && k != IL_INT_ADD && k != IL_INT_SUB &&
        k != IL_LEFT_SHIFT && k != IL_RIGHT_SHIFT)
        return;
    for (int i = 1; i <= 2; ++i) {
        ILNode* c = IL_Op(source, i);
        if (!c || !is_loaded_operand(k, c, i))
            continue;
        /* a shift by 1, 2, 8 or 16 has an instruction of its own, which the
         * models without dynamic shifts need; another count comes from a
         * register */
        const Csym* n = IL_Kind(c) == IL_LIL_CONST ? IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM) : nullptr;
        const int32_t count = n && !n->BaseSymbol ? (int32_t)Csym_Low(n) : -1;
        if ((k == IL_LEFT_SHIFT || k == IL_RIGHT_SHIFT) && i == 2 &&
            (count == 1 || count == 2 || count == 8 || count == 16)) {
            laReplaceLeaf(c, immediate(count));
            continue;
        }
        laReplaceLeaf(c, load_constant_before(b, s, IL_CopyNode(c), IL_GetNodeType(source), lilGetNodeAttr(source),
                                              nullptr));
    }
}

/* A compare takes registers, or an immediate in its second operand: for
 * equality (-128 to 127) and a bit test (0 to 255) against R0, and 0 for
 * the signed greater-than forms; any other constant is loaded first. */

bool is_compare_immediate(const ILNode* compare, const ILNode* imm)
{
    if (Lil_GetField(imm, LF_NeedRevise) != 0)
        return true;
    const int64_t v = Lil_ImmediateValue(imm);
    switch (Lil_GetField(compare, LF_IntCompType)) {
    case CMP_EQUAL: return v >= -128 && v <= 127;
    case CMP_BIT_TEST: return v >= 0 && v <= 255;
    case CMP_GREATER_EQUAL: case CMP_GREATER: return v == 0 && !Lil_GetField(compare, LF_IntCompIsLogical);
    default: return false;
    }
}

void load_compare_constants(BBlock* b, ILNode* s)
{
    ILNode* compare = IL_Kind(s) == IL_LIL_ASSIGN ? IL_Op(s, 2) : nullptr;
    if (!compare || IL_Kind(compare) != IL_INT_COMP)
        return;
    for (int i = 1; i <= 2; ++i) {
        ILNode* c = IL_Op(compare, i);
        if (!c)
            continue;
        const Csym* k = IL_Kind(c) == IL_LIL_CONST ? IL_WordPtr<Csym>(c, LIL_WORD_CONST_CSYM) : nullptr;
        const bool load = (IL_Kind(c) == IL_LIL_CONST && k && !k->BaseSymbol) ||
                          (IL_Kind(c) == IL_IMMEDIATE && (i == 1 || !is_compare_immediate(compare, c)));
        if (load)
            laReplaceLeaf(c, load_constant_before(b, s, IL_CopyNode(c), IL_GetNodeType(compare),
                                                  lilGetNodeAttr(compare), nullptr));
    }
}

/* The machine computes into its first operand: t = a + b, with a not t,
 * becomes t = a; t = t + b (an address of the frame, sp + 8, among others).
 * When b is t, a commutative operation takes its operands the other way
 * round, and any other goes through a temporary of its own:
 * u = a; u = u - t; t = u. */
bool is_two_address(int32_t k)
{
    switch (k) {
    case IL_INT_ADD: case IL_INT_SUB: case IL_AND: case IL_OR: case IL_EXCLUSIVE_OR: case IL_LEFT_SHIFT:
    case IL_RIGHT_SHIFT: case IL_FLOAT_ADD: case IL_FLOAT_SUB: case IL_FLOAT_MPY: case IL_FLOAT_DIV:
    case IL_INT_DIV: case IL_INT_MPY:
        return true;
    default:
        return false;
    }
}

bool is_commutative(int32_t k)
{
    return k == IL_INT_ADD || k == IL_AND || k == IL_OR || k == IL_EXCLUSIVE_OR || k == IL_FLOAT_ADD ||
           k == IL_FLOAT_MPY || k == IL_INT_MPY;
}

void make_two_address(BBlock* b, ILNode* s)
{
    if (IL_Kind(s) != IL_LIL_ASSIGN)
        return;
    ILNode* target = IL_Op(s, 1);
    ILNode* source = IL_Op(s, 2);
    /* a shift that also sets T computes into the pair's first register */
    const bool pair = target && IL_Kind(target) == IL_PAIR;
    if (pair)
        target = IL_ListFirst(target);
    if (!target || !source || (IL_Kind(target) != IL_LIL_TEMP && IL_Kind(target) != IL_REG))
        return;
    const int32_t k = IL_Kind(source);
    const bool product = k == IL_INT_MPY && Lil_GetField(source, LF_IntMpyTargetIsReg);
    if (!is_two_address(k) && !product && k != IL_INT_DIV)
        return;
    if (k == IL_INT_MPY && !product)
        return;
    ILNode* first = IL_Op(source, 1);
    ILNode* second = IL_Op(source, 2);
    if (product && same_value(second, target) && !same_value(first, target)) {
        /* t = a * t: the factors change places */
        IL_SwapNodes(first, second);
        std::swap(first, second);
    }
    if (k == IL_INT_DIV && second && same_value(second, target) && !same_value(first, target)) {
        /* t = a / t: the divisor is kept before the quotient takes its place */
        ILNode* u = new_temp_like(lilGetNodeAttr(second));
        ILNode* divisor = IL_CopyNode(u);
        IL_SwapNodes(second, divisor);
        IL_SetParent(second, nullptr);
        BBlock_InsertStmt(s, laMakeCopy(u, second, source), b, 1);
        second = divisor;
    }
    /* 0 - b is a negation, which takes any two registers */
    if (!first || !second || IL_Shape(first) != IL_SHAPE_LEAF || same_value(first, target) ||
        (k == IL_INT_SUB && IL_Kind(first) == IL_IMMEDIATE))
        return;
    if (same_value(second, target)) {
        if (is_commutative(k)) {
            IL_SwapNodes(first, second);
            return;
        }
        if (IL_Kind(target) != IL_LIL_TEMP || pair)
            return;
        ILNode* u = new_temp_like(lilGetNodeAttr(target));
        ILNode* result = IL_CopyNode(target);
        IL_SwapNodes(target, u);
        IL_SetParent(target, nullptr);
        BBlock_InsertStmt(s, laMakeCopy(result, IL_CopyNode(u), source), b, 0);
        IL_FreeNode(target);
        target = u;
    }
    ILNode* into = IL_CopyNode(target);
    ILNode* now = IL_CopyNode(target);
    IL_SwapNodes(first, now);
    IL_SetParent(first, nullptr);
    /* a constant (an address among them) is loaded into a temporary of its
     * own, not copied: the block-local allocator shares the register of a
     * temporary that holds a constant with the others that hold the same */
    if (IL_Kind(first) == IL_LIL_CONST || IL_Kind(first) == IL_IMMEDIATE)
        first = load_constant_before(b, s, first, IL_GetNodeType(source), lilGetNodeAttr(source), nullptr);
    BBlock_InsertStmt(s, laMakeCopy(into, first, source), b, 1);
}

/* --- Constants loaded once -------------------------------------------------------- */

/* LIL generation loads a constant once into a temporary that serves the whole
 * function.  Without global allocation such a temporary would go through a
 * frame slot from block to block and across calls; the constant is loaded
 * again, into a temporary of its own, before each statement that uses it
 * instead. */
struct ConstantTemp {
    int32_t number;
    int32_t defs;
    ILNode* load;  /* the LOAD_CONSTANT of the one definition */
    ILNode* value; /* a copy of its operand, which outlives the definition */
    TypePair type;
};
/* Every temporary a statement defines has its entry, so the table grows with
 * the function; an entry is found by number through the index.  A pointer to
 * an entry holds only until the next one is made. */
std::vector<ConstantTemp> constant_temps;
std::unordered_map<int32_t, int32_t> constant_index; /* number -> place in constant_temps */

ConstantTemp* find_constant(int32_t number)
{
    const auto at = constant_index.find(number);
    return at == constant_index.end() ? nullptr : &constant_temps[(size_t)at->second];
}

ConstantTemp* constant_entry(int32_t number)
{
    if (ConstantTemp* c = find_constant(number))
        return c;
    constant_index.emplace(number, (int32_t)constant_temps.size());
    constant_temps.push_back(ConstantTemp{number, 0, nullptr, nullptr, TypePair{}});
    return &constant_temps.back();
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
    ConstantTemp* c = constant_entry(lilTempNumber(target));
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
    /* every use is reloaded: the one definition is gone */
    std::vector<ILNode*> uses;
    auto visit = [&](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP || leaf == own_target ||
            (own_target && IL_Parent(leaf) == own_target && IL_Kind(own_target) == IL_PAIR))
            return;
        const ConstantTemp* c = find_constant(lilTempNumber(leaf));
        if (c && c->defs == 1 && c->load)
            uses.push_back(leaf);
    };
    laForEachLeaf(s, visit);
    for (ILNode* leaf : uses) {
        const ConstantTemp* c = find_constant(lilTempNumber(leaf));
        ILNode* use = load_constant_before(b, s, IL_CopyNode(c->value), c->type, lilGetNodeAttr(leaf), nullptr);
        lilSetNodeRegister(use, lilGetNodeRegister(leaf));
        laReplaceLeaf(leaf, use);
    }
}

/* --- Operands fixed to R0 ----------------------------------------------------------- */

/* Some instruction forms take an operand in R0 only: the value of a byte or
 * word load or store with a displacement, the index of an indexed access, an
 * AND, OR or XOR with an immediate, a compare for equality or a bit test with
 * an immediate, the address of MOVA, the divisor of DIVS and DIVU, a factor
 * of MULR, the displacement of a logical operation on a byte through GBR.  The block-local allocator does not give R0 away, so such an
 * operand goes through R0 by a copy just before its statement (a use) or just
 * after it (a definition). */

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
    /* a logical operation on a byte through GBR takes its displacement in R0 */
    if (k == IL_MEM_DIRECT && Lil_GetField(n, LF_MemDirectCode) <= 3)
        add(IL_Op(n, 2), false);
    if (k == IL_INT_COMP && IL_Op(n, 2) && IL_Kind(IL_Op(n, 2)) == IL_IMMEDIATE) {
        const int32_t c = Lil_GetField(n, LF_IntCompType);
        if (c == CMP_EQUAL || c == CMP_BIT_TEST)
            add(IL_Op(n, 1), false);
    }
    for (int i = 1; i <= IL_Shape(n) - IL_SHAPE_LEAF; ++i)
        collect_r0_operands(IL_Op(n, i), out, count);
}

/* The GBR-relative moves have R0 as their only data register. */
bool on_gbr(const ILNode* access)
{
    const ILNode* base = IL_Op(access, 1);
    const int32_t gbr = lilConventionRegister(CONV_GBR);
    return base && gbr != 0 && (IL_Kind(base) == IL_REG || IL_Kind(base) == IL_LIL_TEMP) &&
           lilGetNodeRegister(base) == gbr;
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
        if (k == IL_LOAD && IL_Op(source, 2) && on_gbr(source)) {
            add(target, true);
        } else if (k == IL_LOAD && IL_Op(source, 2)) {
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
        } else if (k == IL_INT_DIV || (k == IL_INT_MPY && Lil_GetField(source, LF_IntMpyTargetIsReg))) {
            add(IL_Op(source, 2), false);
        }
        if (IL_Kind(target) == IL_STORE && IL_Op(target, 2) && on_gbr(target)) {
            add(source, false);
        } else if (IL_Kind(target) == IL_STORE && IL_Op(target, 2)) {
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
    /* MOVUA.L loads into R0 only, in its post-increment form (the first
     * assignment of a COMBINE) as well */
    const ILNode* load_stmt = IL_Kind(s) == IL_COMBINE ? IL_ListFirst(s) : s;
    if (load_stmt && IL_Kind(load_stmt) == IL_LIL_ASSIGN && IL_Op(load_stmt, 2) &&
        IL_Kind(IL_Op(load_stmt, 2)) == IL_LOAD && Lil_GetField(IL_Op(load_stmt, 2), LF_LoadIsUnaligned))
        add(IL_Op(load_stmt, 1), true);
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
                temps.push_back(GlobalTemp{lilTempNumber(leaf), nullptr, false, -1, lilGetNodeAttr(leaf), position,
                                           false, false, 0, -1});
                g = &temps.back();
            }
            if (defs && g->used_at != position)
                ++g->defs;
            if (!defs)
                g->used_at = position;
            if (!defs && !(IL_Parent(leaf) && IL_Kind(IL_Parent(leaf)) == IL_ARG_REG))
                g->other_uses = true;
            if (g->block && g->block != b)
                g->blocks = true;
            if (!defs && (g->block != b || call_between(g->last, position)))
                g->crosses = true;
            g->block = b;
            g->last = position;
        };
        laForEachLeaf(s, visit);
    }
}

/* A block temporary that LIL generation bound to an argument register at the
 * call holds that register from its definition on, so the value is computed
 * where the call takes it.  R7 stays out: the block-local allocator hands it
 * out itself. */
/* The same holds for the floating-point argument registers FR4-FR11 (DR4-DR10),
 * of which the block-local pool has too few to hold four doubles at once
 * until the call.  Only a number of one value, or whose values serve as
 * arguments alone, is bound so: LIL generation hands a number out again for
 * other values (a constant that an AND takes, say), which would hold the
 * register while another value is computed into it. */
std::vector<const ILNode*> argument_reg; /* by place in temps */

bool is_float_argument_register(int32_t code) { return code >= KXREG_DR0 + 2 && code <= KXREG_DR0 + 5; }

void note_argument_temps(BBlock*, ILNode* s)
{
    auto visit = [](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP || !IL_Parent(leaf) || IL_Kind(IL_Parent(leaf)) != IL_ARG_REG)
            return;
        const int32_t code = lilGetNodeRegister(leaf);
        GlobalTemp* g = find_temp(lilTempNumber(leaf));
        if (!g || g->crosses || (g->other_uses && (g->defs != 1 || g->blocks)))
            return;
        if ((code >= KXREG_R4 && code <= KXREG_R4 + 2) || (is_float_argument_register(code) && !g->blocks))
            argument_reg[(size_t)(g - temps.data())] = IL_CopyNode(leaf);
    };
    laForEachLeaf(s, visit);
}

void bind_argument_temps(BBlock*, ILNode* s)
{
    auto visit = [](ILNode* leaf) {
        if (IL_Kind(leaf) != IL_LIL_TEMP || lilGetNodeRegister(leaf) != 0)
            return;
        GlobalTemp* g = find_temp(lilTempNumber(leaf));
        if (g && argument_reg[(size_t)(g - temps.data())])
            lilCopyNodeRegister(leaf, argument_reg[(size_t)(g - temps.data())]);
    };
    laForEachLeaf(s, visit);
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

} // namespace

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
    argument_reg.assign(temps.size(), nullptr);
    for_each_statement(note_argument_temps);
    for_each_statement(bind_argument_temps);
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
    for (BBlock* b = current_function->FirstBBlock; b; b = b->Sequence)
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
