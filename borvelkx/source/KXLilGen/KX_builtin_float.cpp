/*
 * The floating-point builtins: absolute value and square root, the inner
 * product, sine and cosine, the reciprocal square root, and the vector and
 * matrix operations on FR0-FR7 and XMTRX.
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
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

namespace kxbuiltin {

/* --- Floating-point unary operations and the inner product --------------------------- */

Result float_unary(ILNode* call, int32_t id)
{
    ILNode* arg = nullptr;
    check_args(call, 1, true, &arg);
    // The operation below writes its result over its first operand, so the argument is asked for
    // in a fresh temporary; otherwise the value of a variable could be overwritten.
    ILNode* v = lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0];
    int32_t attr, kind;
    switch (id) {
    case BUILTIN_FABS: attr = ATTR_FLOAT_8, kind = IL_FLOAT_ABS; break;
    case BUILTIN_FABSF: attr = ATTR_FLOAT_4, kind = IL_FLOAT_ABS; break;
    case BUILTIN_SQRT: attr = ATTR_FLOAT_8, kind = IL_FLOAT_SQRT; break;
    case BUILTIN_SQRTF: attr = ATTR_FLOAT_4, kind = IL_FLOAT_SQRT; break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
    // check_args accepts a floating argument of either width. This test demands the exact one, so
    // a double given to fabsf stops here.
    if (!v || lilGetNodeAttr(v) != attr || lilGetTypeCategory(attr) != CAT_FLOAT)
        LOGICAL_ERROR(1, "引数の型が異なる。");
    Result r = {};
    r.part[0] = make(kind, v, nullptr, attr, CONTEXT_TARGET_1ST_OPERAND);
    return r;
}

/* Four single-precision temporaries bound to FR(first) .. FR(first + 3). */
void vector_registers(ILNode** regs, int32_t first)
{
    for (int32_t i = 0; i < 4; i++) {
        regs[i] = lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4);
        lilSetNodeRegister(regs[i], KXREG_FR0 + first + i);
    }
}

// Makes a new list of new operand copies at each use, so the same regs can serve as target of a
// load, operand of a product and source of a store.
ILNode* vector_list(ILNode* const* regs)
{
    return pair_of({lilCopyOperandUnmarked(regs[0]), lilCopyOperandUnmarked(regs[1]), lilCopyOperandUnmarked(regs[2]),
                    lilCopyOperandUnmarked(regs[3])});
}

/* The 16 bytes at the address into the vector registers. */
void load_vector(ILNode* address, ILNode* leaf, ILNode* const* regs)
{
    // The size of 16 bytes covers four elements of 4 bytes, and a single load fills all four
    // registers.
    ILNode* load = lilGenLoad(memory_at(address, 0, leaf, 16), ATTR_FLOAT_16, CONTEXT_NOT_REQUIRES_LEAF).part[0];
    emit_assign(vector_list(regs), load);
}

void store_vector(ILNode* address, ILNode* leaf, ILNode* const* regs)
{
    lilGenStore(memory_at(address, 0, leaf, 16), lilResultOf(vector_list(regs)), ATTR_FLOAT_16);
}

// The inner product of two vectors in memory, loaded into FR0-FR3 and FR4-FR7.
ILNode* fipr(ILNode* call, int32_t result_attr)
{
    ILNode* args[2] = {};
    // The arguments are addresses, which belong to the integer category, so the floating check is
    // off although the builtin computes in floating point.
    check_args(call, 2, false, args);
    ILNode* regs[2][4] = {};
    ILNode* ref = nullptr;
    for (int32_t j = 0; j < 2; j++) {
        ILNode* a = lilGenExpr(args[j], CONTEXT_FRESH_TEMP).part[0];
        // The reference comes off the CALL once, in the first round; both loads then use copies of
        // it.
        if (j == 0)
            ref = detach_reference(call);
        vector_registers(regs[j], 4 * j);
        load_vector(a, reference_copy(ref), regs[j]);
    }
    ILNode* product = make(IL_FLOAT_MPY, vector_list(regs[0]), vector_list(regs[1]), ATTR_FLOAT_4,
                           CONTEXT_NOT_REQUIRES_LEAF);
    // The sum replaces the last element of the first vector, in FR3. For (1, 2, 3, 4) and (5, 6,
    // 7, 8) that is 5 + 12 + 21 + 32 = 70. The vectors in memory are not changed.
    emit_assign(lilCopyOperandUnmarked(regs[0][3]), product);
    if (!result_attr)
        return nullptr;
    ILNode* v = lilCopyOperand(regs[0][3]);
    lilSetNodeRegister(v, 0);
    return v;
}

/* --- Sine, cosine and the reciprocal square root --------------------------------------- */

enum { CONVERT_FSCA = 6 };

/* FPUL := the angle; PAIR(FR0, FR1) := its sine and cosine. */
void sine_cosine(ILNode* angle, ILNode** regs)
{
    ILNode* fpul = reg(CONV_FPUL_INT);
    emit_assign(fpul, make(IL_SPECIAL_COPY, angle, nullptr, lilWordAttr(), CONTEXT_NOT_REQUIRES_LEAF));
    for (int32_t i = 0; i < 2; i++) {
        regs[i] = lilNewTemp(TEMP_KIND_LOCAL, ATTR_FLOAT_4);
        lilSetNodeRegister(regs[i], KXREG_FR0 + i);
    }
    ILNode* convert = make(IL_FLOAT_CONVERT, reg(CONV_FPUL_INT), nullptr, ATTR_FLOAT_4, CONTEXT_NOT_REQUIRES_LEAF);
    Lil_SetField(convert, LF_ConvertFormat, CONVERT_FSCA);
    // One conversion produces both values, so the two registers are assigned as a pair: regs[0] is
    // the sine and regs[1] the cosine. Callers depend on that order.
    emit_assign(pair_of({lilCopyOperandUnmarked(regs[0]), lilCopyOperandUnmarked(regs[1])}), convert);
}

// Takes the angle, the address for the sine and the address for the cosine, and returns nothing:
// the results exist in memory alone.
void fsca(ILNode* call)
{
    ILNode* args[3] = {};
    check_args(call, 3, false, args);
    // A pointer passes the integer check of check_args, so it has to be refused separately as an
    // angle.
    if (lilGetExprAttrCode(args[0]) == ATTR_POINTER)
        LOGICAL_ERROR(1, "引数の型が異なる。");
    ILNode* regs[2] = {};
    sine_cosine(lilGenExpr(args[0], CONTEXT_DEFAULT).part[0], regs);
    ILNode* ref = nullptr;
    for (int32_t i = 0; i < 2; i++) {
        ILNode* p = lilGenExpr(args[1 + i], CONTEXT_FRESH_TEMP).part[0];
        if (i == 0)
            ref = detach_reference(call);
        lilGenStore(memory_at(p, 0, reference_copy(ref), 16), lilResultOf(lilCopyOperandUnmarked(regs[i])),
                    ATTR_FLOAT_4);
    }
}

Result fsin_fcos(ILNode* call, EvalContext context, int32_t id)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* regs[2] = {};
    sine_cosine(lilGenExpr(arg, CONTEXT_DEFAULT).part[0], regs);
    Result r = {};
    // Both values are computed and one is picked. There is no check of the id here: whatever is
    // not BUILTIN_FSINA gets the cosine.
    r.part[0] = make(IL_FLOAT_COPY, lilCopyOperandUnmarked(regs[id == BUILTIN_FSINA ? 0 : 1]), nullptr, ATTR_FLOAT_4,
                     context & (CONTEXT_NOT_REQUIRES_LEAF | CONTEXT_GLOBAL_TEMP));
    return r;
}

// Walks the argument list itself where the others call check_args, because the argument must be
// exactly single precision and the shared check would also let a double through.
Result fsrra(ILNode* call, int32_t id)
{
    if (id != BUILTIN_FSRRA)
        LOGICAL_ERROR(1, "組み込み関数コード不正。");
    ILNode* list = IL_Op(call, 1);
    ILNode* first = list ? IL_ListFirst(list) : nullptr;
    if (!first || IL_NextElement(first))
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    ILNode* arg = IL_Op(first, 1);
    if (lilGetExprAttrCode(arg) != ATTR_FLOAT_4)
        LOGICAL_ERROR(1, "引数の型が異なる。");
    if (Arg_IsPassedByRef(first))
        LOGICAL_ERROR(1, "引数がアドレス渡し。");
    ILNode* v = lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0];
    Result r = {};
    r.part[0] = make(IL_FLOAT_RECIPROCAL, v, nullptr, ATTR_FLOAT_4, CONTEXT_TARGET_1ST_OPERAND);
    return r;
}

/* --- Vectors and matrices ------------------------------------------------------------------- */

enum { KXREG_XMTRX = 52 };

// Each call makes a new temporary, but all are bound to the same register, so they name the same
// matrix. What BUILTIN_LD_EXT puts there is what a later transform reads.
ILNode* matrix_temp(void)
{
    ILNode* x = lilNewTemp(TEMP_KIND_GLOBAL, lilWordAttr());
    lilSetNodeRegister(x, KXREG_XMTRX);
    return x;
}

/* FRi := FRi op FR(4+i) for the four elements. */
void vector_add_sub(ILNode* const* a, ILNode* const* b, bool add)
{
    // The nodes returned by make are ignored on purpose: the result is left in the first operand,
    // so a[] holds the sums or differences afterwards and b[] is unchanged.
    for (int32_t i = 0; i < 4; i++)
        make(add ? IL_FLOAT_ADD : IL_FLOAT_SUB, lilCopyOperandUnmarked(a[i]), lilCopyOperandUnmarked(b[i]),
             ATTR_FLOAT_4, CONTEXT_TARGET_1ST_OPERAND);
}

// Replaces the vector in regs by its product with XMTRX. The matrix is just read, so it must have
// been loaded by an earlier operation of the program.
void transform(ILNode* const* regs)
{
    ILNode* product = make(IL_FLOAT_MPY, vector_list(regs), matrix_temp(), ATTR_FLOAT_4, CONTEXT_NOT_REQUIRES_LEAF);
    emit_assign(vector_list(regs), product);
}

/* The operation that follows the transform: none for the plain forms. */
bool adds(int32_t id, int32_t plain, int32_t add, int32_t sub)
{
    // Callers deal with the plain form beforehand and pass -1 for `plain`, so for them an id that
    // is neither the add nor the sub form ends in the error below. That path has no return value
    // and depends on LOGICAL_ERROR not coming back.
    if (id == add)
        return true;
    if (id == sub || id == plain)
        return false;
    LOGICAL_ERROR(1, "ライブラリコード不正。");
}

void ftrv(ILNode* call, int32_t id)
{
    if (id < BUILTIN_FTRV || id > BUILTIN_FTRVSUB)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    ILNode* args[3] = {};
    const int32_t n = collect_args(call, 3, false, args);
    // The plain form takes input and output, the others input, second vector and output. The
    // output is thus args[n - 1]: args[1] for two arguments, args[2] for three.
    if (n != (id == BUILTIN_FTRV ? 2 : 3))
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    ILNode* f[4], *g[4];
    vector_registers(f, 0);
    ILNode* vec = lilGenExpr(args[0], CONTEXT_FRESH_TEMP).part[0];
    ILNode* ref = detach_reference(call);
    load_vector(vec, reference_copy(ref), f);
    transform(f);
    // g is set and read just inside this block; the plain form leaves FR4-FR7 alone.
    if (id != BUILTIN_FTRV) {
        const bool add = adds(id, -1, BUILTIN_FTRVADD, BUILTIN_FTRVSUB);
        vector_registers(g, 4);
        load_vector(lilGenExpr(args[1], CONTEXT_FRESH_TEMP).part[0], reference_copy(ref), g);
        vector_add_sub(f, g, add);
    }
    store_vector(lilGenExpr(args[n - 1], CONTEXT_FRESH_TEMP).part[0], reference_copy(ref), f);
}

void mtrx4mul(ILNode* call, int32_t id)
{
    if (id < BUILTIN_MTRX4MUL || id > BUILTIN_MTRX4MULSUB)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    ILNode* args[3] = {};
    const int32_t n = collect_args(call, 3, false, args);
    if (n != (id == BUILTIN_MTRX4MUL ? 2 : 3))
        LOGICAL_ERROR(1, "組み込み関数の引数が異なる。");
    // All addresses are evaluated once, before the first row, and in fresh temporaries because
    // step() advances them in place.
    ILNode* a = lilGenExpr(args[0], CONTEXT_FRESH_TEMP).part[0];
    ILNode* b = n == 3 ? lilGenExpr(args[1], CONTEXT_FRESH_TEMP).part[0] : nullptr;
    ILNode* c = lilGenExpr(args[n - 1], CONTEXT_FRESH_TEMP).part[0];
    ILNode* f[4], *g[4];
    vector_registers(f, 0);
    vector_registers(g, 4);
    ILNode* ref = nullptr;
    // Adds 16 to the pointer, the size of one row of four floats, and hands back the target so
    // that the caller goes on with the advanced pointer.
    auto step = [](ILNode* p) {
        return make(IL_INT_ADD, p, lilMakeImmediate(16, 0), lilGetNodeAttr(p),
                    CONTEXT_TARGET_1ST_OPERAND | CONTEXT_RETURN_TARGET);
    };
    // This loop runs while code is generated and emits the work for four rows one after another,
    // at offsets 0, 16, 32 and 48. Each row is stored before the next is loaded, so an output
    // equal to an input works, but one that starts 16 bytes after an input overwrites rows still
    // to be read.
    for (int32_t k = 0; k < 4; k++) {
        if (k == 0)
            ref = detach_reference(call);
        load_vector(lilCopyOperandUnmarked(a), reference_copy(ref), f);
        a = step(lilCopyOperandUnmarked(a));
        transform(f);
        if (b) {
            const bool add = adds(id, -1, BUILTIN_MTRX4MULADD, BUILTIN_MTRX4MULSUB);
            load_vector(lilCopyOperandUnmarked(b), reference_copy(ref), g);
            b = step(lilCopyOperandUnmarked(b));
            vector_add_sub(f, g, add);
        }
        // The output pointer moves before a store, from the second row on, and so ends at +48. The
        // input pointers move after each load and end at +64.
        if (k > 0)
            c = step(lilCopyOperandUnmarked(c));
        store_vector(lilCopyOperandUnmarked(c), reference_copy(ref), f);
    }
}

/* ld_ext and st_ext: the whole extended matrix moves with one word-typed
 * access of the register XMTRX. */
void ext_matrix(ILNode* call, int32_t id)
{
    ILNode* arg = nullptr;
    check_args(call, 1, false, &arg);
    ILNode* p = lilGenExpr(arg, CONTEXT_FRESH_TEMP).part[0];
    const int32_t w = lilWordAttr();
    ILNode* x = matrix_temp();
    // There is a single access, so the reference is taken directly without copies. The size is
    // that of the word type, matching the type of the load and store below, not the size of the
    // matrix.
    const MemOperand m = memory_at(p, 0, take_reference(call), lilGetTypeSize(w));
    switch (id) {
    case BUILTIN_LD_EXT: emit_assign(x, lilGenLoad(m, w, CONTEXT_NOT_REQUIRES_LEAF).part[0]); break;
    case BUILTIN_ST_EXT: lilGenStore(m, lilResultOf(x), w); break;
    default: LOGICAL_ERROR(1, "ライブラリコード不正。");
    }
}

// Adds or subtracts two vectors element by element: (10, 20, 30, 40) and (1, 2, 3, 4) give (11,
// 22, 33, 44) or (9, 18, 27, 36).
void vec4_add_sub(ILNode* call, int32_t id)
{
    if (id != BUILTIN_ADD4 && id != BUILTIN_SUB4)
        LOGICAL_ERROR(1, "ライブラリコード不正。");
    ILNode* args[3] = {};
    check_args(call, 3, false, args);
    ILNode* regs[2][4];
    vector_registers(regs[0], 0);
    vector_registers(regs[1], 4);
    ILNode* ref = nullptr;
    for (int32_t j = 0; j < 2; j++) {
        ILNode* p = lilGenExpr(args[j], CONTEXT_FRESH_TEMP).part[0];
        if (j == 0)
            ref = detach_reference(call);
        load_vector(p, reference_copy(ref), regs[j]);
    }
    vector_add_sub(regs[0], regs[1], id == BUILTIN_ADD4);
    // Both inputs are in registers by now, so the output may overlap either of them.
    store_vector(lilGenExpr(args[2], CONTEXT_FRESH_TEMP).part[0], reference_copy(ref), regs[0]);
}

} // namespace kxbuiltin
