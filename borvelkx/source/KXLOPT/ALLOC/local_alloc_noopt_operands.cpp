/*
 * Register allocation without optimization: the operand forms the code
 * selectors take (copies, narrowing, constants in registers and in the
 * frame, displacements, stored values, immediates, constants loaded again
 * before their uses, operands fixed to R0).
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
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"
#include "Storage/location.h"

namespace noopt {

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
    if (!n)
        return;
    /* only an operation's operands: a list's elements are left as they are */
    IL_ForEachChildAt(n, [&](ILNode* c, int i) {
        if (i == 0)
            return;
        if (i == 2 && plain_immediate(c) && IL_KindTable[IL_Kind(n)].typed &&
            !immediate_fits(n, (int64_t)(int32_t)Lil_ImmediateValue(c), target)) {
            load_into_temp(b, s, c, n);
            return;
        }
        if (!c || IL_Kind(c) != IL_LIL_CONST) {
            load_operand_constants(b, s, c, nullptr);
            return;
        }
        if (!takes_constant(n, i, c))
            load_into_temp(b, s, c, c);
    });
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
    if (!MD_CpuHasFpu() && copy && IL_Kind(copy) == IL_FLOAT_COPY && IL_Op(copy, 1)) {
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
    return MD_CpuHasFpu() && (attr == ATTR_FLOAT_4 || (attr == ATTR_FLOAT_8 && MD_CpuHasDoubleFpu()));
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


/* --- Constants loaded once -------------------------------------------------------- */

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
    IL_ForEachChild(n, [&](ILNode* op) { collect_r0_operands(op, out, count); });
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


} // namespace noopt
