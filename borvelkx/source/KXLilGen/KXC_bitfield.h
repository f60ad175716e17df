/*
 * Bit-field extraction.  The value of a field of w bits at offset o (counted
 * from the container's top bit) of a 1-, 2- or 4-byte container is made by a
 * short sequence of shifts, extensions, masks and T-bit steps chosen by the
 * width, the offset, the container size, the signedness and whether the model
 * has a dynamic shifter.  The sequences are kept as data in their written
 * form (one table of named forms and one selection table per signedness and
 * model class) and a single interpreter turns the decoded steps into LIL; the
 * unit tests run the same decoded steps on a host machine over every geometry.
 */
#ifndef BORVELKX_KXLILGEN_KXC_BITFIELD_H
#define BORVELKX_KXLILGEN_KXC_BITFIELD_H

#include <cstdint>
#include <string>
#include <vector>

struct ILNode;

/* The operations of the step notation. */
enum BfOp {
    BF_SHLL, BF_SHLR, BF_SHAR, BF_SHLD, BF_SHAD, BF_EXTS_B, BF_EXTS_W, BF_EXTU_B, BF_EXTU_W,
    BF_AND, BF_OR, BF_XOR, BF_ADD, BF_TST, BF_ADD_REG, BF_OR_REG, BF_XOR_REG, BF_ROTL, BF_ROTCL,
    BF_MOVT, BF_SUBC, BF_SWAP_W, BF_XTRCT, BF_MOV_IMM
};
enum { BF_X = 0, BF_T = 1 };

/* One decoded step: dst := op(src, count or value); the count is already
 * computed from the geometry. */
struct BfStep {
    BfOp op;
    int32_t src, dst;
    int32_t count;
    uint32_t value;
};

/* The steps for one field, or false with a message when the tables have no
 * sequence for the geometry (blank cell, offset not listed, bad notation). */
bool lilBitfieldSteps(bool is_signed, bool dynamic_shift, int32_t size, int32_t width, int32_t offset,
                      std::vector<BfStep>* steps, std::string* error);

/* The byte size of a container value from its ATTR code: 1, 2 or 4. */
int32_t lilGetBitfieldUnitSize(const ILNode* value);

/* The field value in ATTR attr (1 to 6) from the loaded container. */
ILNode* lilGenBitfield(ILNode* container, int32_t width, int32_t offset, int32_t attr);

#endif
