/*
 * Pattern matches around R0 after register allocation.  The immediate
 * forms of AND, OR, XOR, TST and compare-equal work only on R0, so the
 * allocated code moves operands into R0 and back; these rules shorten such
 * sequences, and the T-bit compare pass reuses the MOVT arithmetic rule.
 *
 * Each rule takes a statement, stores the statement to visit after it in
 * *next (before it deletes anything) and returns 1 when it rewrote.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_R0_IMMEDIATE_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_R0_IMMEDIATE_H

#include <cstdint>

struct BBlock;
struct ILNode;

/* y := R0; R0 := e; T := (R0 cc #imm8); R0 := y (y read only there)
 * becomes R0 := R0; y := #imm8; T := (z cc y), z the register a copy e
 * names or a free register that computes e. */
int32_t compareR0SaveRestore(ILNode* stmt, ILNode** next);
/* s := expr; ...; T := (R0 cc #imm8); ...; R0 := s (s read only there)
 * becomes T := (R0 cc #imm8); ...; R0 := expr. */
int32_t compareR0SinkDefinition(ILNode* stmt, ILNode** next);
/* R0 := Ra; R0 := R0 op #imm; Rb := R0 (Rb and Ra one register) becomes
 * R0 := #imm; Rb := Ra op R0. */
int32_t logicalOpThroughR0(ILNode* stmt, ILNode** next);
/* The same with further two-address steps on R0 before the copy back:
 * R0 := x; R0 := R0 op #imm; R0 := R0 op2 a ...; w := R0 (w of x's
 * register) becomes R0 := #imm; x := x op R0; x := x op2 a ... */
int32_t logicalOpChainThroughR0(ILNode* stmt, ILNode** next);
/* x := MOVT; y := x + -1; z := 0 - y becomes SUBC R0,R0; R0 := R0 + 1;
 * z := R0 when R0 is free over the three statements. */
int32_t movtArithmeticToSubc(ILNode* stmt, ILNode** next);
/* Rb := R0; R0 := Rc; access @(Rb + R0), both copies read only there
 * and Rb dead after it, becomes the access @(Rc + R0). */
int32_t exchangeBaseAndIndex(ILNode* stmt, ILNode** next, BBlock* block);
/* d := v & c; ...copies...; T := R0 == c; branch on T, with c a single bit
 * of a byte, becomes T := TST(R0, c) with the branch sense inverted. */
int32_t maskCompareToTst(ILNode* stmt, ILNode** next);

/* MOVT x; T := TST(x, x); branch on T becomes the branch on the inverted
 * T bit (on the KXM models NOTT when x has no other use). */
int32_t movtTestBranchToBranch(ILNode* stmt, ILNode** next);

/* T := (p + q) == (p' + q) with p and p' 0/1 values made from the T bit
 * (through copies and one zero extension on both sides) becomes
 * T := p == p'. */
int32_t cancelCommonAddendInCompare(ILNode* stmt, ILNode** next);
/* The value below the use's zero extension x := BITFIELD_GET(x) of its
 * block (*ext the extension), else the use. */
ILNode* skipZeroExtension(ILNode* use, BBlock* block, ILNode** ext);
int32_t isSameZeroExtension(const ILNode* a, const ILNode* b);
/* The statement is (d, T) := SPECIAL_COPY(T ...), the SUBC form; *out d. */
int32_t isPairWithTbitCopy(ILNode* stmt, ILNode* d, ILNode** out);

#endif
