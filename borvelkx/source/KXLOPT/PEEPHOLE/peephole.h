/*
 * The node-sequence peephole: its per-statement entry and the immediate
 * comparison its rules use (immediates are never one location: they are
 * compared by value).
 */
#ifndef BORVELKX_KXLOPT_PEEPHOLE_PEEPHOLE_H
#define BORVELKX_KXLOPT_PEEPHOLE_PEEPHOLE_H

#include <cstdint>

struct ILNode;

/* Runs the rules on one statement head; registers it for later partners. */
void peepholeStatement(ILNode* head);
/* -1 when the two IMMEDIATE nodes agree in kind, marks and value. */
int32_t isSameImmediate(const ILNode* a, const ILNode* b);

#endif
