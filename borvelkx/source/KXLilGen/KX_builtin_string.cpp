/*
 * The string builtins: strcpy of a short literal copied in line, otherwise
 * strcpy and strcmp as calls of the runtime routines.
 */
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/mil_fields.h"
#include "KXLilGen/KX_builtin_family.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace kxbuiltin {

// Lowers the string builtins in one of two ways. str_builtin first asks the operand tests whether
// the source is a known constant and how both operands are aligned, then either expands a short
// strcpy in line or calls one of the four routines numbered here. The in-line copy is done by
// words, by displaced loads or by bytes, and the three variants share the small load, store and
// advance helpers. Both pointers must be lowered into fresh temporaries beforehand, because the
// copy moves them.
enum { ROUTINE_QUICK_STRCPY = 29, ROUTINE_SLOW_STRCPY = 30, ROUTINE_QUICK_STRCMP = 31, ROUTINE_SLOW_STRCMP = 32 };

/* --- String copy and compare ---------------------------------------------------------- */

/* A character constant that the back end keeps: the bytes up to its first NUL
 * and the NUL itself count, never more than the constant holds. */
bool string_literal_length(const ILNode* node, int32_t* length)
{
    if (!node || IL_Kind(node) != IL_CONST || !Dict_CurrentUnit)
        return false;
    const Csym* c = IL_WordPtr<Csym>(node, IL_WORD_SYMBOL);
    bool found = false;
    // The constant is recognised by identity in the chain of the current unit; another constant
    // with equal bytes does not count.
    for (const Csym* s = Dict_CurrentUnit->string_csym_chain; s && !found; s = s->Next)
        found = s == c;
    if (!found)
        return false;
    // Without a NUL the whole size counts. A constant of the bytes a, NUL, b, NUL has ByteSize 4
    // but gives length 2, and one holding abc and its NUL gives 4.
    int32_t n = c->ByteSize;
    for (int32_t i = 0; i < c->ByteSize; i++)
        if (c->ConstValue[i] == 0) {
            n = i + 1;
            break;
        }
    if (length)
        *length = n;
    return true;
}

// The null and kind tests come first so that the later ones can read the node. The last test
// assures callers that operand 1 exists, and they use it unchecked.
bool is_address_of_integer(const ILNode* arg)
{
    return arg && IL_Kind(arg) == IL_ADDRESS && lilGetTypeCategory(lilGetExprAttrCode(arg)) == CAT_INT && IL_Op(arg, 1);
}

bool is_member(const DictSymbol* s) { return Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER); }

/* Both operands 4-byte aligned: an array variable on a word boundary, or a
 * character constant. */
bool is_quick_string_operand(const ILNode* arg, int32_t* length)
{
    if (!is_address_of_integer(arg))
        return false;
    const ILNode* x = IL_Op(arg, 1);
    // An array variable leaves *length untouched. In str_builtin the length then stays 0, which
    // rules out the in-line copy for a source that is not a constant.
    if (IL_Kind(x) == IL_OPT_ID) {
        const DictSymbol* s = lilGetSymbolOfIdNode(x);
        if (!s || !Sym_Is(s, TI_IS_ARRAY))
            return false;
        const int32_t cls = Sym_Class(s);
        // The range test relies on the order of the class enumerators between CLASS_EXTERN_DEF and
        // CLASS_STATIC.
        if (cls >= CLASS_EXTERN_DEF && cls <= CLASS_STATIC)
            return s->Boundary % 4 == 0;
        // An automatic array passes unless it is a member of an aggregate; a member needs a
        // Location divisible by 4, so 8 passes and 6 fails.
        if (cls == CLASS_AUTO)
            return !is_member(s) || s->Location % 4 == 0;
        return false;
    }
    return string_literal_length(x, length);
}

// Wider than is_quick_string_operand: the destination need not be an array, and it may be reached
// through an indirection. A true result lets str_builtin copy by words up to 128 bytes.
bool is_word_aligned_dest(const ILNode* arg)
{
    if (!is_address_of_integer(arg))
        return false;
    const ILNode* x = IL_Op(arg, 1);
    if (IL_Kind(x) == IL_INDIRECT) {
        // For an indirection, the byte offset and the alignment of a named member must both be
        // multiples of 4. The base below it then goes through the same tests as a directly named
        // object.
        if (IL_Word32(x, IL_WORD_BYTE) % 4 != 0)
            return false;
        const ILNode* member = IL_Op(x, 2);
        if (member && (IL_Kind(member) == IL_ID || IL_Kind(member) == IL_OPT_ID)) {
            const DictSymbol* m = lilGetSymbolOfIdNode(member);
            if (m && m->Boundary % 4 != 0)
                return false;
        }
        x = IL_Op(x, 1);
        if (!x)
            return false;
    }
    if (IL_Kind(x) == IL_OPT_ID) {
        const DictSymbol* s = lilGetSymbolOfIdNode(x);
        if (!s)
            return false;
        const int32_t cls = Sym_Class(s);
        if (cls == CLASS_EXTERN_DEF || cls == CLASS_FORMAL_EXTERN || cls == CLASS_STATIC) {
            if (!is_member(s))
                return s->Boundary % 4 == 0;
            // The Location of a member says nothing about where the aggregate starts, so the walk
            // goes up to the outermost symbol, and both its Boundary and the member's Location are
            // tested.
            const DictSymbol* outer = s;
            while (outer->Parent)
                outer = outer->Parent;
            return outer->Boundary == 4 && s->Location % 4 == 0;
        }
        if (cls == CLASS_AUTO)
            return !is_member(s) || s->Location % 4 == 0;
        return false;
    }
    return string_literal_length(x, nullptr);
}

/* target := load through the pointer, and the pointer advanced past it, as
 * one instruction; or the load alone. */
void load_post_increment(ILNode* pointer, ILNode* target, ILNode* leaf, int32_t attr, bool post)
{
    const int32_t size = lilGetTypeSize(attr);
    ILNode* load = lilGenLoad(memory_at(lilCopyOperandUnmarked(pointer), 0, leaf, size), attr,
                              CONTEXT_NOT_REQUIRES_LEAF).part[0];
    ILNode* assign = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, target, load, ATTR_VOID, &assign, CONTEXT_NOT_REQUIRES_LEAF);
    // The last load of a copy needs no advance, as the pointer is not read again.
    if (!post) {
        lilAppendStmt(assign);
        return;
    }
    ILNode* add = make(IL_INT_ADD, lilCopyOperandUnmarked(pointer), lilMakeImmediate((uint32_t)size, 0),
                       lilGetNodeAttr(pointer), CONTEXT_NOT_REQUIRES_LEAF);
    ILNode* advance = nullptr;
    lilMakeNode(IL_LIL_ASSIGN, lilCopyOperandUnmarked(pointer), add, ATTR_VOID, &advance, CONTEXT_NOT_REQUIRES_LEAF);
    lilAppendCombine(assign, advance, COMBINE_POST_INCREMENT);
}

// The base is copied here, so callers can pass the same d for store after store.
void store_at(ILNode* base, int32_t displacement, ILNode* value, int32_t attr, ILNode* leaf)
{
    lilGenStore(memory_at(lilCopyOperandUnmarked(base), displacement, leaf, lilGetTypeSize(attr)),
                lilResultOf(value), attr);
}

// The pointer is changed in place through the first-operand target, which is why the result of
// make is dropped and callers go on using the same node.
void advance(ILNode* pointer, int32_t bytes, int32_t attr)
{
    make(IL_INT_ADD, lilCopyOperandUnmarked(pointer), lilMakeImmediate((uint32_t)bytes, 0), attr,
         CONTEXT_TARGET_1ST_OPERAND);
}

/* Word loads through the source with post-increment, word stores at growing
 * displacements from the destination (moved on by 64 bytes when the
 * displacement runs out); the tail in a halfword and the terminator from the
 * constant 0. */
void strcpy_words(ILNode* ref, ILNode* d, ILNode* s, int32_t length)
{
    ILNode* t0 = lilNewTemp(TEMP_KIND_LOCAL, lilWordAttr());
    const int32_t chunks = length / 8;
    ILNode* t1 = chunks > 0 ? lilNewTemp(TEMP_KIND_LOCAL, lilWordAttr()) : nullptr;
    // The tail is read from the bits of the length: 15 is one chunk of 8, then a word, a halfword
    // and the terminator byte.
    const bool has4 = length & 4, has2 = length & 2, has1 = length & 1;
    int32_t k = 0;
    bool post = true;
    for (int32_t i = 0; i < chunks; i++) {
        // The second load of the final chunk skips its increment when no word or halfword follows.
        // An odd byte does not matter here, because the terminator is not loaded from the source.
        const bool last = i == chunks - 1 && !has4 && !has2;
        load_post_increment(s, lilCopyOperandUnmarked(t0), reference_copy(ref), ATTR_SIGNED_INT_4, post);
        if (last)
            post = false;
        load_post_increment(s, lilCopyOperandUnmarked(t1), reference_copy(ref), ATTR_SIGNED_INT_4, post);
        for (ILNode* t : {t0, t1}) {
            // While k is below 64 the destination stays put and k itself is the displacement. From
            // 64 on, stores go to displacement 0 and the pointer follows word by word.
            store_at(d, k < 64 ? k : 0, lilCopyOperandUnmarked(t), ATTR_SIGNED_INT_4, reference_copy(ref));
            if (k >= 64 && !(t == t1 && last && !has1))
                advance(d, 4, ATTR_SIGNED_INT_4);
            k += 4;
        }
        // At length 72, eight chunks bring k to 64 and d moves on by 64; the ninth stores at 0,
        // moves by 4 and stores at 0 again. At length 64 nothing follows, so the move is left out.
        if (k == 64 && !(last && !has1))
            advance(d, 64, ATTR_SIGNED_INT_4);
    }
    if (has4) {
        if (!has2)
            post = false;
        load_post_increment(s, lilCopyOperandUnmarked(t0), reference_copy(ref), ATTR_SIGNED_INT_4, post);
        store_at(d, k < 64 ? k : 0, lilCopyOperandUnmarked(t0), ATTR_SIGNED_INT_4, reference_copy(ref));
        // Below 64 the pointer has not moved yet and must catch up with everything stored. For
        // length 15, k is 8 here: the word goes to 8, d moves by 12, and the halfword and the byte
        // land at 12 and 14.
        const int32_t step = k < 64 ? k + 4 : 4;
        k += 4;
        if (!has2 && !has1)
            goto done;
        advance(d, step, ATTR_SIGNED_INT_4);
    } else if (chunks > 0) {
        if (!has2 && !has1)
            goto done;
        // Past the first 64 bytes the loop has already moved d, so the catch-up applies just to
        // shorter copies: for length 10, d moves by 8 before the halfword.
        if (k < 64)
            advance(d, k, ATTR_SIGNED_INT_4);
    }
    if (has2) {
        load_post_increment(s, lilCopyOperandUnmarked(t0), reference_copy(ref), ATTR_SIGNED_INT_2, false);
        store_at(d, 0, lilCopyOperandUnmarked(t0), ATTR_SIGNED_INT_2, reference_copy(ref));
        k += 2;
        if (!has1)
            goto done;
        advance(d, 2, ATTR_SIGNED_INT_4);
    }
    if (has1) {
        emit_assign(lilCopyOperandUnmarked(t0), make(IL_LOAD_CONSTANT, lilMakeLilConst(0, 0, ATTR_SIGNED_INT_4),
                                                     nullptr, ATTR_SIGNED_INT_4, CONTEXT_NOT_REQUIRES_LEAF));
        store_at(d, 0, lilCopyOperandUnmarked(t0), ATTR_SIGNED_INT_1, reference_copy(ref));
        k += 1;
    }
done:
    // k counts the bytes for which stores were generated, so a wrong path through the tail cases
    // is caught while compiling.
    if (k != length)
        LOGICAL_ERROR(1, "転送文字列長が異なる。");
}

/* Loads and stores at displacements from both pointers, which move on only
 * when a displacement would leave the 4-bit scaled range. */
void strcpy_displaced(ILNode* ref, ILNode* d, ILNode* s, int32_t length)
{
    // done counts the bytes copied in all, while off counts those since the pointers last moved
    // and serves as the displacement on both sides.
    int32_t done = 0, off = 0;
    const bool end_zero = opt_lilgen_kxc_strcpy_end_zero != 0;
    while (done < length) {
        const int32_t rest = length - done;
        // With 8 or more bytes left, two words are loaded before either is stored. off is then a
        // multiple of 8 below 64, so off + 4 is at most 60 and still fits.
        const bool two = rest >= 8;
        const int32_t size = rest >= 4 ? 4 : rest >= 2 ? 2 : 1;
        const int32_t attr = size == 4 ? ATTR_SIGNED_INT_4 : size == 2 ? ATTR_SIGNED_INT_2 : ATTR_SIGNED_INT_1;
        const bool terminator_from_zero = end_zero && size == 1;
        // The reach shrinks with the size: 64 for words, 32 for halfwords and 16 for bytes. At
        // length 35, four pairs bring off to 32; the halfword cannot reach that, so the pointers
        // move by 32 and the tail uses displacements 0 and 2.
        if (off >= 16 * size) {
            // When the terminator comes from the constant 0, the source is not read again, and
            // moving it would be wasted.
            if (!terminator_from_zero)
                s = make(IL_INT_ADD, s, lilMakeImmediate((uint32_t)off, 0), lilGetNodeAttr(s), CONTEXT_DEFAULT);
            d = make(IL_INT_ADD, d, lilMakeImmediate((uint32_t)off, 0), lilGetNodeAttr(d), CONTEXT_DEFAULT);
            off = 0;
        }
        ILNode* v;
        ILNode* w = nullptr;
        if (terminator_from_zero) {
            v = make(IL_LOAD_CONSTANT, lilMakeLilConst(0, 0, ATTR_SIGNED_INT_4), nullptr, ATTR_SIGNED_INT_4,
                     CONTEXT_DEFAULT);
        } else {
            v = lilGenLoad(memory_at(lilCopyOperandUnmarked(s), off, reference_copy(ref), size), attr,
                           CONTEXT_DEFAULT).part[0];
            if (two)
                w = lilGenLoad(memory_at(lilCopyOperandUnmarked(s), off + 4, reference_copy(ref), size), attr,
                               CONTEXT_DEFAULT).part[0];
        }
        store_at(d, off, v, attr, reference_copy(ref));
        if (w)
            store_at(d, off + 4, w, attr, reference_copy(ref));
        const int32_t moved = two ? 2 * size : size;
        done += moved;
        off += moved;
    }
    if (done != length)
        LOGICAL_ERROR(1, "転送文字列長不正。");
}

/* Byte copies, the terminator among them, into a destination of any alignment. */
void strcpy_bytes(ILNode* ref, ILNode* d, ILNode* s, int32_t length)
{
    // One temporary carries every byte, since each load is stored before the next one. On the last
    // byte neither pointer is moved.
    ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, ATTR_SIGNED_INT_1);
    for (int32_t i = 0; i < length; i++) {
        const bool last = i == length - 1;
        load_post_increment(s, lilCopyOperandUnmarked(t), reference_copy(ref), ATTR_SIGNED_INT_1, !last);
        store_at(d, 0, lilCopyOperandUnmarked(t), ATTR_SIGNED_INT_1, reference_copy(ref));
        if (!last)
            advance(d, 1, lilGetNodeAttr(d));
    }
}

Result str_builtin(ILNode* call, EvalContext context, int32_t id)
{
    ILNode* args[2] = {};
    check_args(call, 2, false, args);
    int32_t length = 0;
    // The source is tested first so that length is filled in even if the destination then fails.
    // The destination passes null, so it cannot overwrite that length.
    const bool quick = is_quick_string_operand(args[1], &length) && is_quick_string_operand(args[0], nullptr);
    enum { NONE, WORDS, BYTES } form = NONE;
    // strcmp never gets an in-line form. A constant of 40 bytes is copied in line to a
    // word-aligned destination but goes to the runtime routine for any other, whose limit is 32.
    if (id == BUILTIN_STRCPY && length >= 1 && length <= 128) {
        if (is_word_aligned_dest(args[0]))
            form = WORDS;
        else if (length <= 32)
            form = BYTES;
    }
    // The in-line copies advance d and s, so these must be temporaries of their own. The choice
    // follows form alone; the options tested below may still lead to the call.
    const EvalContext lowering = form != NONE ? CONTEXT_FRESH_TEMP : CONTEXT_DEFAULT;
    ILNode* d = lilGenExpr(args[0], lowering).part[0];
    ILNode* s = lilGenExpr(args[1], lowering).part[0];
    Result r = {};
    if ((opt_lilgen_kxc_blockcopy || opt_lilgen_kx_speed_strcpy) && form != NONE) {
        // strcpy returns the original destination, so it has to be copied before the expansion
        // moves d.
        if (!(context & CONTEXT_VALUE_NOT_NEEDED))
            r.part[0] = make(IL_INT_COPY, lilCopyOperandUnmarked(d), nullptr, lilGetNodeAttr(d), CONTEXT_DEFAULT);
        // The reference is detached once, and the copy routines attach a fresh copy to each load
        // and store.
        ILNode* ref = detach_reference(call);
        const bool displaced = opt_lilgen_kxc_strcpy_disp_load && MD_CpuHasUnalignedLoad();
        if (form == BYTES)
            strcpy_bytes(ref, d, s, length);
        else if (displaced)
            strcpy_displaced(ref, d, s, length);
        else
            strcpy_words(ref, d, s, length);
        return r;
    }
    int32_t routine;
    switch (id) {
    // The quick routines are chosen when both operands passed the alignment test; one failing
    // operand is enough for the slow one.
    case BUILTIN_STRCPY: routine = quick ? ROUTINE_QUICK_STRCPY : ROUTINE_SLOW_STRCPY; break;
    case BUILTIN_STRCMP: routine = quick ? ROUTINE_QUICK_STRCMP : ROUTINE_SLOW_STRCMP; break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    /* an array's address reaches its argument register through a temporary */
    if (IsLilConstOrImmediate(d))
        d = make(IL_LOAD_CONSTANT, d, nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    if (IsLilConstOrImmediate(s))
        s = make(IL_LOAD_CONSTANT, s, nullptr, ATTR_POINTER, CONTEXT_DEFAULT);
    return lilGenRuntimeCall(routine, IL_Op(call, 3), context, d, s, nullptr, nullptr);
}

} // namespace kxbuiltin
