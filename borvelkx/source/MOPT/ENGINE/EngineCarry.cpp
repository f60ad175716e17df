/*
 * The information carry of the engine and its pool of two: one carry for the
 * occurrence being entered and one for the kill points recorded while a new
 * subexpression is created.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_table.h"

namespace {

// Lends out two preallocated carries and builds further ones on request, so that describing an
// expression need not allocate each time. The two slots are created together, handed out by
// popStaticInfoCarry, returned by pushStaticInfoCarry, and dropped only when neither is on loan.
// in_use runs parallel to pool, index by index. The other functions compare carries as deletion
// tags and read their operands.
InfoCarry* pool[2] = { nullptr, nullptr };
bool in_use[2] = { false, false };

void reset(InfoCarry* c)
{
    c->dfn = 0;
    c->stmtHead = nullptr;
    c->ilManager = nullptr;
    c->node = nullptr;
    c->pattern = 4;
    c->minus = 0;
    clearArray(c->operands);
}

} // namespace

InfoCarry* newInfoCarry(void)
{
    auto* c = (InfoCarry*)MoptEngine::calloc(1, sizeof(InfoCarry));
    c->operands = newArray(3);
    c->pattern = 4;
    return c;
}

void freeInfoCarry(InfoCarry* carry)
{
    if (!carry) return;
    deleteArray(carry->operands);
    MoptEngine::free(carry);
}

// The manager, pattern, minus mark and node form the identity, and a difference there is an
// ordinary mismatch. Block number and statement belong to the node, so once the identity agrees a
// disagreement on them means inconsistent records and raises an error.
int32_t tagMatchFunc(const void* a, const void* b)
{
    const auto* x = (const InfoCarry*)a;
    const auto* y = (const InfoCarry*)b;
    if (x->ilManager != y->ilManager || x->pattern != y->pattern || x->minus != y->minus || x->node != y->node)
        return 0;
    if (x->dfn != y->dfn) ENGINE_ERROR("mopt tagMatchFunc : invalid dfn tag.");
    if (x->stmtHead != y->stmtHead && !CflowIsSameStmt(x->stmtHead, y->stmtHead))
        ENGINE_ERROR("mopt tagMatchFunc : invalid stmtHead tag.");
    return 1;
}

void newStaticInfoCarry(void)
{
    if (pool[0] || pool[1]) ENGINE_ERROR("mopt newStaticInfoCarry : static tag exist.");
    pool[0] = newInfoCarry();
    pool[1] = newInfoCarry();
    in_use[0] = in_use[1] = false;
}

void freeStaticInfoCarry(void)
{
    if (!pool[0] || !pool[1]) ENGINE_ERROR("mopt freeStaticInfoCarry : static tag not exitst.");
    if (in_use[0] || in_use[1]) ENGINE_ERROR("mopt freeStaticInfoCarry : tag is using.");
    pool[0] = pool[1] = nullptr; /* their memory goes with the engine's */
}

InfoCarry* popStaticInfoCarry(void)
{
    if (!pool[0] || !pool[1]) ENGINE_ERROR("mopt popStaticInfoCarry : staticInfoCarry is null.");
    for (int i = 0; i < 2; ++i)
        if (!in_use[i]) {
            in_use[i] = true;
            return pool[i];
        }
    ENGINE_ERROR("mopt popStaticInfoCarry : tag is using.");
}

// Only the two pool addresses are accepted: a carry made by newInfoCarry, a null, or a second
// return of the same carry raises an error.
void pushStaticInfoCarry(InfoCarry* carry)
{
    for (int i = 0; i < 2; ++i)
        if (carry && pool[i] == carry) {
            if (!in_use[i]) ENGINE_ERROR("mopt pushStaticInfoCarry : tag is not using.");
            in_use[i] = false;
            reset(carry);
            return;
        }
    ENGINE_ERROR("mopt pushStaticInfoCarry : invalid tag.");
}

int32_t carryOperandCount(const InfoCarry* carry) { return carry->operands->last + 1; }

// last is the highest index in use, so with last at 1 the indexes 0 and 1 are read and index 2
// gives null instead of an error.
ILNode* carryOperand(const InfoCarry* carry, int32_t i)
{
    if (i < 0 || i > carry->operands->last) return nullptr;
    return (ILNode*)retrieveArray(carry->operands, i);
}
