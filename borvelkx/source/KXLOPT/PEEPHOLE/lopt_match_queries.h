/*
 * Questions the pattern-match passes share about LIL statements, operands,
 * registers and the statements between two reference leaves.
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_LOPT_MATCH_QUERIES_H
#define BORVELKX_KXLOPT_PEEPHOLE_LOPT_MATCH_QUERIES_H

#include <cstdint>

struct BBlock;
struct ILNode;
struct Object;

/* The node's statement is d := copy(s) (an INT_COPY), or d := load_constant(c). */
int32_t getCopyPairOfStmt(const ILNode* node, ILNode** dst, ILNode** src);
int32_t getLoadConstOfStmt(const ILNode* node, ILNode** dst, ILNode** constant);
int32_t isLogicalOperation(const ILNode* node);
/* An OPT_REG that requires register `code` (1: R0). */
int32_t isOptRegWithRequiredNo(const ILNode* node, int32_t code);
int32_t isSigned8BitImmediate(const ILNode* node);
/* A leaf of the T bit (SR, part 0). */
int32_t isTbitRegLeaf(const ILNode* leaf);
/* A LIL reference leaf that is a reference point of the data flow. */
bool isRefPointLeaf(const ILNode* n);
/* Such a leaf with full dependences (isRefPointOfKind3). */
bool isFullRefPointLeaf(const ILNode* n);
/* Such a leaf of the T bit. */
bool isTbitRefPointLeaf(const ILNode* n);
/* The sole definition of a use: full dependences, one certain reaching
 * definition, a true reference; else null. */
ILNode* soleDefinitionOf(ILNode* use);
/* The sole use a definition with full dependences reaches; else null. */
ILNode* soleUseOf(ILNode* def);
/* An IMMEDIATE without kind, selector, revise mark or stack-pointer mark,
 * of the value. */
int32_t isPlainImmediateOf(const ILNode* node, int32_t value);
int32_t isSingleBitOfByte(int32_t value);
/* R0 := load_constant of a plain number. */
int32_t isPlainLoadConstToR0(const ILNode* stmt);
/* A statement from a's on, before b's, holds an immediate still to be
 * revised (0 for two leaves of one statement, of two blocks, or out of
 * order). */
int32_t hasReviseImmediateBetween(const ILNode* a, const ILNode* b);
/* The value of the reference leaf is not read after it. */
int32_t isDeadAfterRefPoint(const ILNode* leaf);
/* A statement strictly between the two leaves' statements may read or write
 * the T bit (a call, or a leaf of SR); 1 too for two blocks or out of order. */
int32_t hasTbitObstacleBetween(const ILNode* a, const ILNode* b);
int32_t treeTouchesTbitOrCall(const ILNode* tree);
int32_t treeHasMachineCall(const ILNode* tree);
/* A new IMMEDIATE of the LIL_CONST's integer value (sign-extended), a
 * stack-pointer offset when the constant is one. */
ILNode* makeImmediateFromLilConst(const ILNode* constant);

/* The general registers R0..R15 of the function, by register code 1..16:
 * their whole-register Object and whether any reference reads it.  Filled by
 * makeGeneralRegisterTable; a pass that reads it refills it first. */
struct GeneralRegisterEntry {
    int32_t code;
    Object* object;
    int32_t has_use;
};
void makeGeneralRegisterTable(void);
const GeneralRegisterEntry* generalRegisterEntry(int32_t code);
/* A register R0..R14 the block neither references nor passes on live, which
 * costs no save of its own (R8..R14 only when the function already uses them
 * and they are not yet saved); R0 only in a block without an immediate still
 * to be revised.  Null when there is none. */
Object* findFreeRegisterInBB(BBlock* block);
/* Register `code` may be overwritten from statement `from` up to statement
 * `to` of one block: nothing reads or writes it there and its next reference
 * redefines it whole.  Gives the register's Object. */
int32_t isRegisterFreeBetween(const ILNode* from, const ILNode* to, int32_t code, Object** object);
/* A variable of the tree cannot be analysed, or is defined or used from the
 * statement of `from` up to the statement of `to`. */
int32_t treeIsModifiedBetween(const ILNode* tree, ILNode* from, ILNode* to);
/* Every use of the definition is an operand of one and the same TST compare
 * (a test of the value with itself); gives that compare's first operand. */
int32_t getUniqTstUseRefPoint(ILNode* def, ILNode** use);
/* The last destination along the block's copies that each take the previous
 * value as their sole use and have it as their sole definition. */
ILNode* forwardCopyChainEnd(ILNode* def);
/* The general register's Object holds no value needed from the statement on
 * (a value returned by the function's only scope may be overwritten when it
 * is not the returned register). */
int32_t isRegisterObjectFreeAfter(Object* object, const ILNode* stmt);
/* The register's Object of register code and part. */
Object* findRegisterObject(int32_t code, int32_t part);
/* No leaf of this target is an extension register. */
int32_t isExtensionRegisterLeaf(const ILNode* leaf);

#endif
