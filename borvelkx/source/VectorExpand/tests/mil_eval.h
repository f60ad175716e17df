/*
 * A small evaluator of the scalar MIL that the vector expansion leaves: 4-byte
 * integer arithmetic and comparisons on constants, variables, temporaries,
 * elements of arrays (addressed through their array records) and members,
 * assignments and the tests that end blocks.  Blocks are followed along their
 * edges from a first block until a stop block or a RETURN, whose value is
 * kept.
 */
#ifndef BORVELKX_VECTOREXPAND_TESTS_MIL_EVAL_H
#define BORVELKX_VECTOREXPAND_TESTS_MIL_EVAL_H

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "BBlock/bblock_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "VectorExpand/vexp_services.h"

struct MilEval {
    enum { COMP_GT = 0, COMP_LT = 1, COMP_NE = 2, COMP_EQ = 3, COMP_LE = 5 };

    /* memory of the arrays (byte offset from the virtual origin -> value) and
     * of the scalars */
    std::map<const DictSymbol*, std::map<int64_t, int64_t>> memory;
    std::map<const DictSymbol*, int64_t> scalars;
    std::map<int32_t, int64_t> temps;
    int64_t steps = 0;
    bool returned = false;
    int64_t return_value = 0;

    int64_t offset(const ILNode* r) { return where(r).second; }
    /* The symbol a name, base or reference stands for: the array of a
     * subscripted one, the member of a member access. */
    static const DictSymbol* named(const ILNode* r)
    {
        switch (IL_Kind(r)) {
        case IL_SUBSCRIPT_INDEX: return named(IL_Op(r, 1));
        case IL_MEMBER:
        case IL_ARRAY_BASE_MEMBER: return IL_WordPtr<DictSymbol>(IL_Op(r, 2), IL_WORD_SYMBOL);
        default: return IL_WordPtr<DictSymbol>(r, IL_WORD_SYMBOL);
        }
    }
    /* The variable a reference lies in and its byte offset there; a member
     * lies at the sum of the locations on its chain up to the aggregate. */
    std::pair<const DictSymbol*, int64_t> where(const ILNode* r)
    {
        switch (IL_Kind(r)) {
        case IL_SUBSCRIPT_INDEX: {
            auto at = where(IL_Op(r, 1));
            const DictSymbol* a = named(IL_Op(r, 1));
            at.second -= (int64_t)a->Array->RelativeVirtualOrigin;
            int32_t k = 0;
            for (const ILNode* s : IL_Elements(IL_Op(r, 2)))
                at.second += value(s) * (int64_t)a->Array->Dims[k++].Multiplier;
            return at;
        }
        case IL_MEMBER:
        case IL_ARRAY_BASE_MEMBER: {
            auto at = where(IL_Op(r, 1));
            const DictSymbol* outer = named(IL_Op(r, 1));
            for (const DictSymbol* m = named(r); m && m != outer; m = m->Parent)
                at.second += (int64_t)m->Location;
            return at;
        }
        default: return {named(r), 0};
        }
    }
    int64_t value(const ILNode* n)
    {
        switch (IL_Kind(n)) {
        case IL_CONST: return (int64_t)VectorExpand_ConstValueWide(n);
        case IL_ID: return scalars[IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL)];
        case IL_TEMP: {
            auto it = temps.find(IL_Word32(n, IL_WORD_TEMP));
            EXPECT_NE(it, temps.end()) << "unset temporary";
            return it == temps.end() ? 0 : it->second;
        }
        case IL_ADD: return value(IL_Op(n, 1)) + value(IL_Op(n, 2));
        case IL_SUB: return value(IL_Op(n, 1)) - value(IL_Op(n, 2));
        case IL_MUL: return value(IL_Op(n, 1)) * value(IL_Op(n, 2));
        case IL_MOD: return value(IL_Op(n, 1)) % value(IL_Op(n, 2));
        case IL_BIT_AND: return value(IL_Op(n, 1)) & value(IL_Op(n, 2));
        case IL_BIT_NOT: /* the logical form */
            EXPECT_EQ(IL_Word32(n, 3) & 1, 1);
            return !value(IL_Op(n, 1));
        case IL_COMP: {
            const int64_t a = value(IL_Op(n, 1)), b = value(IL_Op(n, 2));
            switch (IL_Word32(n, 3)) {
            case COMP_GT: return a > b;
            case COMP_LT: return a < b;
            case COMP_LE: return a <= b;
            case COMP_EQ: return a == b;
            case COMP_NE: return a != b;
            default: ADD_FAILURE() << "comparison " << IL_Word32(n, 3); return 0;
            }
        }
        case IL_SUBSCRIPT_INDEX:
        case IL_MEMBER: {
            EXPECT_FALSE(IL_GetNodeType(n).TypeCode & TYPECODE_IS_ARRAY) << "a section left in a loop body";
            const auto at = where(n);
            return memory[at.first][at.second];
        }
        default: ADD_FAILURE() << "cannot evaluate " << IL_KindName(IL_Kind(n)); return 0;
        }
    }
    void store(const ILNode* target, int64_t v)
    {
        switch (IL_Kind(target)) {
        case IL_ID: scalars[IL_WordPtr<DictSymbol>(target, IL_WORD_SYMBOL)] = v; return;
        case IL_TEMP: temps[IL_Word32(target, IL_WORD_TEMP)] = v; return;
        case IL_SUBSCRIPT_INDEX:
        case IL_MEMBER: {
            const auto at = where(target);
            memory[at.first][at.second] = v;
            return;
        }
        default: ADD_FAILURE() << "cannot store into " << IL_KindName(IL_Kind(target));
        }
    }
    /* Runs from the block `first` until `stop` (not run) or a RETURN. */
    void run_blocks(BBlock* first, const BBlock* stop)
    {
        for (BBlock* b = first; b && b != stop && !returned && steps < 100000; ++steps) {
            BBlock* next = nullptr;
            for (ILNode* h : IL_Stmts(b)) {
                ILNode* s = IL_Op(h, 1);
                if (IL_Kind(s) == IL_ASSIGN) {
                    store(IL_Op(s, 1), value(IL_Op(s, 2)));
                } else if (IL_Kind(s) == IL_IF) {
                    const int want = value(IL_Op(s, 1)) != 0 ? EDGE_TAKEN : EDGE_NOT_TAKEN;
                    for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                        if (e->Kind == want)
                            next = e->BBlock_;
                    EXPECT_TRUE(next) << "no edge for the test's outcome";
                } else if (IL_Kind(s) == IL_RETURN) {
                    return_value = IL_Op(s, 1) ? value(IL_Op(s, 1)) : 0;
                    returned = true;
                    return;
                } else if (IL_Kind(s) != IL_INFO_LIST) {
                    ADD_FAILURE() << "cannot run " << IL_KindName(IL_Kind(s));
                }
            }
            if (!next) {
                EXPECT_EQ(BBlock_NumSucc(b), 1);
                next = b->HeadSuccList ? b->HeadSuccList->BBlock_ : nullptr;
            }
            b = next;
        }
        EXPECT_LT(steps, 100000) << "the loops do not end";
    }
    void reset_eval()
    {
        memory.clear();
        scalars.clear();
        temps.clear();
        steps = 0;
        returned = false;
        return_value = 0;
    }
};

#endif
