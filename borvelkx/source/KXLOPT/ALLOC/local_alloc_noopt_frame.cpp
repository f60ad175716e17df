/*
 * Register allocation without optimization: the frame (the stack-pointer
 * updates of the entry and the returns) and the variables in their frame
 * homes, the words of doubles that no register holds included.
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
#include "KXLOPT/ALLOC/local_alloc_noopt_parts.h"
#include "KXLOPT/ALLOC/ra_func.h"
#include "KXLOPT/ALLOC/ra_rewrite.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "Storage/allocate_parameter.h"
#include "Storage/location.h"

namespace noopt {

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
bool is_register_double(int32_t attr) { return attr == ATTR_FLOAT_8 && MD_CpuHasDoubleFpu(); }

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
int32_t word_attr(int32_t attr) { return attr == ATTR_FLOAT_4 && !MD_CpuHasFpu() ? ATTR_UNSIGNED_INT_4 : attr; }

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
            /* one that must live in memory (addressed or volatile) has its
             * home from storage allocation, and LIL generation stores it */
            if (p->Location != LOC_IN_REGISTER && Param_NeedsFrameHome(current_function, p)) {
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
        fail(__LINE__, "allocation without optimization does not handle a value of 8 bytes pushed other than by 8 "
                       "bytes at the stack pointer");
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

/* A variable that #pragma global_register binds has no home: it is written
 * in its register, and read from it through a temporary that takes the
 * argument or result register the leaf asks for and the extension of a
 * narrow type (only the variable's own bytes of the register count). */
bool global_register_variable(BBlock* b, ILNode* s, ILNode* leaf, const ILNode* target)
{
    const int32_t code = lilGlobalRegisterCode(lil_id_symbol(leaf));
    if (!code)
        return false;
    if (leaf == target || is_definition(leaf)) {
        laReplaceLeaf(leaf, reg_leaf(code));
        return true;
    }
    const int32_t attr = lilGetNodeAttr(leaf);
    ILNode* t = new_temp_like(attr);
    if (lilGetNodeRegister(leaf) != 0)
        lilCopyNodeRegister(t, leaf);
    ILNode* value = reg_leaf(code);
    ILNode* read = nullptr;
    if (attr == ATTR_SIGNED_INT_1 || attr == ATTR_UNSIGNED_INT_1 || attr == ATTR_SIGNED_INT_2 ||
        attr == ATTR_UNSIGNED_INT_2) {
        read = extension_to(attr);
    } else {
        read = IL_NewNode(lilGetTypeCategory(attr) == CAT_FLOAT ? IL_FLOAT_COPY : IL_INT_COPY);
        lilSetNodeAttr(read, attr);
    }
    IL_SetOp(read, 1, value);
    IL_SetParent(value, read);
    BBlock_InsertStmt(s, assign(IL_CopyNode(t), read), b, 1);
    laReplaceLeaf(leaf, t);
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
    /* The incoming value of a parameter with a home, which LIL generation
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
        if (global_register_variable(b, s, leaf, target))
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


} // namespace noopt
