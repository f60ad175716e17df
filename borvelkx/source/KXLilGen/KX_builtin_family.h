/*
 * What the families of builtin expansions (KX_builtin_*.cpp) share and what
 * the dispatcher (KX_inline.cpp) calls of them: the dedicated temporaries of
 * the system registers, the helpers of every family, and each family's
 * expansions.  Everything lives in namespace kxbuiltin.
 */
#ifndef BORVELKX_KXLILGEN_KX_BUILTIN_FAMILY_H
#define BORVELKX_KXLILGEN_KX_BUILTIN_FAMILY_H

#include <cstdint>
#include <initializer_list>

#include "KXLilGen/KX_builtin.h"
#include "KXLilGen/lil_ops.h"

namespace kxbuiltin {

/* Dedicated temporaries of the system registers. */
enum { REG_T = 4, REG_CS = 6, REG_SR = 7, REG_MACH = 8, REG_MACL = 9, REG_FPSCR = 11, REG_GBR = 14, REG_VBR = 15 };

enum { MEM_AND = 0, MEM_OR = 1, MEM_XOR = 2, MEM_TST = 3, MEM_TAS = 4 };
// Opcode numbers for emit_machine_code, which stores them in LF_MachineCodeOpCode.
// KX_builtin_arith.cpp defines 6 to 9 for the same field, so a new code has to avoid those too.
enum { MACHINE_SLEEP = 0, MACHINE_NOP = 2, MACHINE_TRACE = 16 };
enum { COMBINE_POST_INCREMENT = 7, COMBINE_CLEAR_MAC = 10 };

constexpr int32_t SI4 = ATTR_SIGNED_INT_4, UI4 = ATTR_UNSIGNED_INT_4;

[[noreturn]] void not_available(const char* name);
ILNode* reg(int32_t cls);
// Without `where`, the slot that lilMakeNode fills is a local that is thrown away. Pass one when
// the node itself is needed afterwards, as sys_code does.
ILNode* make(int32_t kind, ILNode* a, ILNode* b, int32_t attr, EvalContext flags, ILNode** where = nullptr);
void emit_assign(ILNode* target, ILNode* value);
// `out` needs room for `max` pointers. Entries beyond the returned count are not written, so
// callers that look at them clear the array first.
int32_t collect_args(ILNode* call, int32_t max, bool floating, ILNode** out);
// With a count of 0 `out` is not touched and may be null.
void check_args(ILNode* call, int32_t count, bool floating, ILNode** out);
// For an expansion with several accesses: detach once, then give each access its own
// reference_copy. A CALL without a reference gives null, which reference_copy passes through.
ILNode* detach_reference(ILNode* call);
ILNode* reference_copy(ILNode* detached);
ILNode* pair_of(std::initializer_list<ILNode*> nodes);
MemOperand memory_at(ILNode* base, int32_t displacement, ILNode* leaf, int32_t size);
// For an expansion with a single access. It detaches the operand as well, so it is not to be
// combined with detach_reference on the same CALL.
ILNode* take_reference(ILNode* call);
ILNode* gbr_reference(ILNode* call, bool uses, bool defines);
// Unlike in make, `where` is required: the node is read back through it to attach the reference
// and the symbol.
ILNode* sys_code(ILNode* operand, int32_t attr, ILNode* call, EvalContext flags, ILNode** where);
void emit_machine_code(int32_t code, ILNode* operand);
void set_imask(ILNode* call);
ILNode* get_imask(ILNode* call);
ILNode* copy_of(ILNode* call, int32_t cls);
void set_vbr(ILNode* call);
ILNode* get_vbr(ILNode* call);
void set_fpscr(ILNode* call);
void newest_unit_or_stop(void);
ILNode* trap_call(ILNode* call, int32_t result_attr, int32_t id);
void sr_jsr(ILNode* call);
void sys_code_builtin(ILNode* call, int32_t id);
void sleep_i(ILNode* call);
void set_tbr(ILNode* call);
int32_t checked_constant(ILNode* node, int32_t limit, int32_t step);
Result gbr_read(ILNode* call, int32_t attr, EvalContext context);
void gbr_write(ILNode* call, int32_t attr);
ILNode* mem_direct(ILNode* base, ILNode* index, ILNode* leaf, int32_t code, int32_t value);
ILNode* gbr_logic(ILNode* call, int32_t result_attr, int32_t id);
Result tas(ILNode* call, int32_t result_attr, EvalContext context);
void prefetch(ILNode* call, int32_t id);
Result dmul_half(ILNode* call, EvalContext context, int32_t id);
Result swap(ILNode* call, EvalContext context, int32_t id);
ILNode* xtrct(ILNode* call, int32_t result_attr);
ILNode* clip(ILNode* call, int32_t result_attr, int32_t id);
// Where a family function takes result_attr, 0 means that the caller wants no value. The function
// then returns null but has already emitted its statements, so effects on T, CS or SR remain.
ILNode* t_bit_arith(ILNode* call, int32_t result_attr, int32_t id);
void set_clear_t(ILNode* call, int32_t id);
ILNode* movt_get_tbr(ILNode* call, int32_t result_attr, int32_t id);
ILNode* div_step(ILNode* call, int32_t result_attr, int32_t id);
ILNode* mac(ILNode* call, int32_t result_attr, int32_t id);
Result str_builtin(ILNode* call, EvalContext context, int32_t id);
void bit_builtin(ILNode* call, int32_t id);
Result float_unary(ILNode* call, int32_t id);
ILNode* fipr(ILNode* call, int32_t result_attr);
void fsca(ILNode* call);
Result fsin_fcos(ILNode* call, EvalContext context, int32_t id);
Result fsrra(ILNode* call, int32_t id);
void ftrv(ILNode* call, int32_t id);
void mtrx4mul(ILNode* call, int32_t id);
void ext_matrix(ILNode* call, int32_t id);
void vec4_add_sub(ILNode* call, int32_t id);

} // namespace kxbuiltin

#endif
