/*
 * Shifts and unsigned products of an induction variable v as linear uses.
 * v << s with an invariant count s is the product v * (1 << s): the shift
 * becomes a MUL before v's uses are classified, so that i << 2 and a[i << k]
 * are reduced as i * 4 and a[i * (1 << k)] are.  With the option
 * reduction_for_mul_conv, (unsigned)v * K of an int v and an unsigned
 * constant K is a linear use of multiplier K as well.
 *
 * A shift wraps where a product of the same operands may be taken not to (and
 * the unsigned product always wraps), so the records of both forms carry
 * REDUC_BP_WRAPS: a variable made from one replaces no comparison of v and
 * gives v no final value unless its values over the whole loop are known to
 * stay inside its type.
 */
#ifndef BORVELKX_MOPT_REDUC_SHIFT_H
#define BORVELKX_MOPT_REDUC_SHIFT_H

#include <cstdint>

#include "MOPT/REDUC/reduction.h"

struct ILNode;
struct Object;

/* The base's value may wrap around its type over the loop. */
constexpr uint32_t REDUC_BP_WRAPS = 0x4000;

/* The node, a two-operand node, takes the kind: its type, its operands and its
 * place in the tree stay.  A node of another shape is an internal error. */
void ReplaceBinaryNodeKind(ILNode** node, int32_t kind);

/* When the use r of v is the value operand of v << s with s invariant, both
 * integers of at most 4 bytes of one type: the shift becomes v * (1 << s),
 * the factor a constant for a constant count from 0 to the width less 1, else
 * a temporary assigned (1 << s) at the end of the preheader.  True when the
 * tree was rewritten. */
bool ReducRewriteShiftUse(ILNode* r, Object* v);

/* With reduction_for_mul_conv: the use r of an int v in (unsigned)v * K, K an
 * unsigned constant, as a BP_LINEAR record of multiplier K whose expression is
 * the MUL; none otherwise. */
BasePoint* ReducClassifyMulConv(ILNode* r);

/* v read as the operand of a linear base's product: a new use of v, converted
 * to the product's type when that differs from v's. */
ILNode* ReducLinearOperandUse(Object* v, const BasePoint* head);
/* Whether two linear bases of one multiplier have products of one type. */
bool ReducSameLinearType(const BasePoint* a, const BasePoint* b);

/* Whether the variable d derived from v may take a value outside its type
 * somewhere in the loop: false for a base without REDUC_BP_WRAPS (nor any
 * member or equal record with it), and for one whose values from v's constant
 * start over the loop's constant count of constant steps fit d's type. */
bool ReducDerivedMayWrap(const InductionVar* v, const InductionVar* d, const InductionVar* list);

#endif
