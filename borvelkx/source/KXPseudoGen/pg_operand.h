/*
 * Operand tests shared by the selectors and the register state: leaf
 * identity, leaf size, zero constants, the immediate and displacement range
 * tests and the extension of a narrow general register to 32 bits.  Also the
 * immediate-value record of an IMMEDIATE leaf and the outer aggregate of a
 * member symbol.
 */
#ifndef BORVELKX_KXPSEUDOGEN_PG_OPERAND_H
#define BORVELKX_KXPSEUDOGEN_PG_OPERAND_H

#include <cstdint>

struct DictSymbol;
struct ILNode;

/* The immediate-value record, eight words. */
struct PGImmediate {
    int32_t operand_kind; /* 0 plain, 3 with a second value, 4 one label, 5 two labels, 6/7 label and sub-kind, 8 symbol */
    int32_t field_selector;
    int32_t value;
    intptr_t second_value;
    int32_t sub_kind;
    uint32_t first_label;
    uint32_t second_label;
    int32_t revise; /* 0 none, 1 revise minus, 2 revise plus */
};

int32_t PGIsSameLeaf(const ILNode* a, const ILNode* b);
int32_t PGLeafSize(const ILNode* node);
int32_t PGIsZeroConst(const ILNode* node);
void PGExtendSign(int32_t reg, int32_t kind);
void PGExtendOnFree(int32_t defined_attr, int32_t held_attr, int32_t reg);
int32_t pgResolveMemberAlias(int32_t reg, int32_t reg_class, const ILNode* node, int32_t definition);

int32_t PGIsImmS28(PGImmediate v);
int32_t PGIsImmU12(PGImmediate v);
int32_t PGIsImmS8(PGImmediate v);
int32_t PGIsImmU8(PGImmediate v);
int32_t PGIsImmPM32(PGImmediate v);
int32_t PGIsImmPM16(PGImmediate v);
int32_t PGIsBitNo3(PGImmediate v);
int32_t PGIsS8(int32_t v);
int32_t PGIsDisp4Scaled(int32_t d, int32_t n);
int32_t PGIsDisp8Scaled(int32_t d, int32_t n);
int32_t PGIsDisp12Scaled(int32_t d, int32_t n);

PGImmediate PGImmediateValue(const ILNode* node);
DictSymbol* PGOuterAggregateOf(const DictSymbol* member);
int32_t PGIsMemberSymbol(const DictSymbol* symbol);

#endif
