/*
 * Occurrence scanning: every IL manager of the analysis list becomes
 * occurrences of subexpressions.  A fixed operation, an index, an
 * indirection or a library call whose operands are leaves is one
 * occurrence; a chain is one occurrence per candidate pair of its leaf terms
 * (and for a product per reciprocal).  A chain scanned before is rescanned
 * incrementally: candidates it still has keep their numbered records, new
 * ones are entered and vanished ones leave the table.
 */
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MOPT/ENGINE/engine_ilmanager.h"
#include "MOPT/ENGINE/engine_memory.h"
#include "MOPT/ENGINE/engine_table.h"

namespace {

/* A carry for the manager's operation node; null when the node stands in
 * no block. */
InfoCarry* carry_for(ILmanager* m)
{
    ILNode* n = getOpNode(m);
    const BBlock* b = IL_GetBBlockOfNode(n);
    InfoCarry* c = popStaticInfoCarry();
    c->ilManager = m;
    c->node = n;
    c->stmtHead = IL_GetStmtHead(n);
    c->dfn = b && b->Ext ? b->Ext->DFN_No : -1;
    c->kind = IL_Kind(n);
    c->kill = 0;
    return c;
}

int32_t enter(InfoCarry* c, ArrayManager* analyze_exp)
{
    int32_t number = -1;
    if (putSubexpToTable(c, &number) == 1) addAnalyzeExp(analyze_exp, number);
    pushStaticInfoCarry(c);
    return number;
}

/* The chain's occurrences of the candidates of the array leave the table
 * and the chain's list. */
void remove_candidates(ILmanager* chain, ArrayManager* old)
{
    auto* body = (ChainBody*)chain->body;
    deleteCandidateFromTable(chain, old);
    deleteCandidateFromList(body->candidates, old);
    for (int32_t i = 0; i <= old->last; ++i)
        if (void* c = retrieveArray(old, i)) MoptEngine::free(c);
}

ILNode* leaf_of(const ILmanager* m) { return m && m->type == IL_TYPE_LEAF ? getOpNode(m) : nullptr; }

void scanPairCandidates(ILmanager* chain, ArrayManager* candidates, ArrayManager* analyze_exp)
{
    for (int32_t i = 0; i <= candidates->last; ++i) {
        auto* cand = (Candidate*)retrieveArray(candidates, i);
        if (!cand) continue;
        InfoCarry* c = carry_for(chain);
        writeArray(c->operands, 0, cand->first);
        if (cand->second) {
            writeArray(c->operands, 1, cand->second);
            c->pattern = inversePattern(cand->firstInverse, cand->secondInverse);
        } else {
            c->pattern = 2;
        }
        cand->num = enter(c, analyze_exp);
    }
}

bool scanSingleInverse(ILmanager* chain, ArrayManager* analyze_exp)
{
    auto* body = (ChainBody*)chain->body;
    ILNode* leaf = leaf_of((const ILmanager*)body->inverse->head->object);
    if (!leaf) return false;
    InfoCarry* c = carry_for(chain);
    writeArray(c->operands, 0, leaf);
    c->pattern = 4;
    enter(c, analyze_exp);
    return true;
}

bool scan_operands(ILmanager* m, ArrayManager* operands, ArrayManager* analyze_exp)
{
    bool variable = false;
    for (int32_t i = 0; i <= operands->last; ++i) {
        const ILNode* leaf = leaf_of((const ILmanager*)retrieveArray(operands, i));
        if (!leaf) return false;
        variable = variable || IL_Kind(leaf) != IL_CONST;
    }
    /* an operation of constants folds, and the address of a named object
     * is a constant of the link that the access it feeds takes whole */
    if (!variable || IL_Kind(getOpNode(m)) == IL_ADDRESS) return false;
    InfoCarry* c = carry_for(m);
    for (int32_t i = 0; i <= operands->last; ++i)
        writeArray(c->operands, i, leaf_of((const ILmanager*)retrieveArray(operands, i)));
    enter(c, analyze_exp);
    return true;
}

} // namespace

bool scanAddILmanager(ILmanager* chain, ArrayManager* analyze_exp)
{
    if (!chain) ENGINE_ERROR("mopt scanAddILmanager : manager is null.");
    if (!analyze_exp) ENGINE_ERROR("mopt scanAddILmanager: analyze_exp is null.");
    if (isSingleInverseChain(chain)) return scanSingleInverse(chain, analyze_exp);
    auto* body = (ChainBody*)chain->body;
    ArrayManager* plain = collectLeafOperands(body->plain);
    ArrayManager* inverse = collectLeafOperands(body->inverse);
    ArrayManager* current = makePairCandidates(chain->type, plain, inverse);
    if (chain->type == IL_TYPE_PRODUCT) current = makeInverseCandidates(current, inverse);
    if (plain) pushStaticArray(plain);
    if (inverse) pushStaticArray(inverse);
    if (!body->candidates) {
        if (current) {
            scanPairCandidates(chain, current, analyze_exp);
            body->candidates = newLinkManager(pointerMatchFunc);
            for (int32_t i = 0; i <= current->last; ++i)
                if (void* c = retrieveArray(current, i)) zz_addLink(body->candidates, c);
        }
    } else if (current) {
        /* the candidates kept keep their numbers; only new ones are entered */
        ArrayManager* old = popStaticArray(99);
        copyLinkToArray(old, body->candidates);
        qsortArray(old, 0, old->last, candidateComp);
        diffContentArray(old, current, candidateComp, [](void* c) {
            if (((Candidate*)c)->num == -1) MoptEngine::free(c);
        });
        scanPairCandidates(chain, current, analyze_exp);
        remove_candidates(chain, old);
        for (int32_t i = 0; i <= current->last; ++i)
            if (void* c = retrieveArray(current, i)) zz_addLink(body->candidates, c);
        pushStaticArray(old);
    } else {
        ArrayManager* old = popStaticArray(99);
        copyLinkToArray(old, body->candidates);
        remove_candidates(chain, old);
        pushStaticArray(old);
        freeLink(body->candidates);
        body->candidates = nullptr;
    }
    if (current) pushStaticArray(current);
    return true;
}

void scanILmanager(LinkManager* list, ArrayManager* analyze_exp)
{
    for (LinkElement* e = list->head; e; e = e->next) {
        auto* m = (ILmanager*)e->object;
        switch (m->type) {
        case IL_TYPE_SUM:
        case IL_TYPE_PRODUCT:
        case IL_TYPE_MAX:
        case IL_TYPE_MIN:
            scanAddILmanager(m, analyze_exp);
            break;
        case IL_TYPE_INDEX: {
            auto* b = (IndexBody*)m->body;
            if (leaf_of(b->op1) && (!b->op2 || leaf_of(b->op2))) {
                InfoCarry* c = carry_for(m);
                writeArray(c->operands, 0, leaf_of(b->op1));
                if (b->op2) writeArray(c->operands, 1, leaf_of(b->op2));
                writeArray(c->operands, 2, b->third);
                enter(c, analyze_exp);
            }
            break;
        }
        case IL_TYPE_INDIRECT: {
            auto* b = (IndirectBody*)m->body;
            if (!b->third) ENGINE_ERROR("mopt scanIndirectILmanager : refpoint is null.");
            if (leaf_of(b->op1)) {
                InfoCarry* c = carry_for(m);
                writeArray(c->operands, 0, leaf_of(b->op1));
                writeArray(c->operands, 1, b->third);
                enter(c, analyze_exp);
            }
            break;
        }
        case IL_TYPE_OPERATION:
        case IL_TYPE_LIB_CALL:
            scan_operands(m, ((OperationBody*)m->body)->operands, analyze_exp);
            break;
        case IL_TYPE_LEAF:
        case IL_TYPE_NONE:
            break;
        default:
            ENGINE_ERROR("mopt scanILmanager: ILtype is invalid.");
        }
    }
}
