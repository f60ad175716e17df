/*
 * The rule of the pattern match for 4-byte instructions (BLD.B with MOVT).
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_4BYTE_PATTERN_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_4BYTE_PATTERN_H

#include <cstdint>

struct ILNode;
struct Object;

/* T := BLD(@(d,Rn), #b); gives the bit operation, base, displacement node,
 * T destination and displacement. */
int32_t matchMemoryBld(const ILNode* stmt, ILNode** bit_op, ILNode** base, ILNode** disp, ILNode** t, int32_t* d);
/* r := MOVT or MOVRT; gives the copy, its T operand and r. */
int32_t matchMovtOfTbit(const ILNode* stmt, ILNode** copy, ILNode** t, ILNode** dst);
/* BLD.B #b,@(d,Rn); MOVT r becomes MOV.B @(d,Rn),R0; TST #(1<<b),R0; MOVRT r. */
int32_t bldbMovtToTstMovrt(ILNode* stmt, Object* r0, ILNode** next);

#endif
