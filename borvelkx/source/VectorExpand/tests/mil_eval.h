/*
 * A small evaluator of the scalar MIL that the vector expansion leaves: 4-byte
 * integer arithmetic and comparisons on constants, variables, temporaries,
 * elements of arrays (addressed through their array records, or through the
 * descriptor of a view) and members, addresses, assignments and the tests and
 * branches that end blocks.  Blocks are followed along their edges from a
 * first block until a stop block or a RETURN, whose value is kept.
 */
#ifndef BORVELKX_VECTOREXPAND_TESTS_MIL_EVAL_H
#define BORVELKX_VECTOREXPAND_TESTS_MIL_EVAL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "VectorExpand/vexp_services.h"

struct MilEval {
    enum { COMP_GT = 0, COMP_LT = 1, COMP_NE = 2, COMP_EQ = 3, COMP_LE = 5 };

    /* memory of the arrays (byte offset from the first element -> value) and
     * of the scalars */
    std::map<const DictSymbol*, std::map<int64_t, int64_t>> memory;
    std::map<const DictSymbol*, int64_t> scalars;
    std::map<int32_t, int64_t> temps;
    int64_t steps = 0;
    bool returned = false;
    int64_t return_value = 0;

    /* Addresses: the symbol's number in the high word, the byte offset from
     * the symbol's first element in the low one. */
    std::vector<const DictSymbol*> numbered;
    int64_t address_of(const DictSymbol* a, int64_t byte)
    {
        auto it = std::find(numbered.begin(), numbered.end(), a);
        if (it == numbered.end())
            it = numbered.insert(numbered.end(), a);
        return ((int64_t)(it - numbered.begin()) + 1) * (1LL << 32) + byte;
    }
    /* A field of an array record: its symbol's value when flagged, else the constant. */
    int64_t field(bool symbolic, intptr_t v)
    {
        return symbolic ? scalars[reinterpret_cast<const DictSymbol*>(v)] : (int64_t)v;
    }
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
     * lies at the sum of the locations on its chain up to the aggregate; a
     * view through a descriptor reaches the array its base-address member
     * points at. */
    std::pair<const DictSymbol*, int64_t> where(const ILNode* r)
    {
        switch (IL_Kind(r)) {
        case IL_SUBSCRIPT_INDEX: {
            auto at = where(IL_Op(r, 1));
            const DictSymbol* a = named(IL_Op(r, 1));
            const ArrayDict* t = a->Array;
            at.second -= field(t->Flags & 1, t->RelativeVirtualOrigin);
            int32_t k = 0;
            for (const ILNode* s : IL_Elements(IL_Op(r, 2))) {
                const ArrayDimension& d = t->Dims[k++];
                at.second += value(s) * field(d.Flags & 1, d.Multiplier);
            }
            if (!t->ArrayDescriptorSymbol || !(a->StorageFlags & SYM_HAS_BASE_SYMBOL))
                return at;
            const int64_t address = scalars[t->ArrayDescriptorSymbol->MemberList] + at.second;
            const int64_t n = address / (1LL << 32);
            EXPECT_TRUE(n >= 1 && n <= (int64_t)numbered.size()) << "a view of no array";
            if (n < 1 || n > (int64_t)numbered.size())
                return at;
            return {numbered[(size_t)n - 1], address % (1LL << 32)};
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
    int reports = 0; /* calls of the subscript-check report */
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
        case IL_DIV: return value(IL_Op(n, 1)) / value(IL_Op(n, 2));
        case IL_MAX: return std::max(value(IL_Op(n, 1)), value(IL_Op(n, 2)));
        case IL_MIN: return std::min(value(IL_Op(n, 1)), value(IL_Op(n, 2)));
        case IL_ADDRESS: {
            const ILNode* x = IL_Op(n, 1);
            if (IL_Kind(x) == IL_ID) {
                const DictSymbol* m = IL_WordPtr<DictSymbol>(x, IL_WORD_SYMBOL);
                /* a descriptor member: the descriptor at the member's place */
                if (m->Parent && Sym_DeclaredType(m->Parent) == DT_ARRAY_DESCRIPTOR)
                    return address_of(m->Parent, m->Location);
                return address_of(m, 0);
            }
            const auto at = where(x);
            return address_of(at.first, at.second);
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
        case IL_INDIRECT: { /* only into a descriptor member */
            const int64_t at = value(IL_Op(target, 1));
            const int64_t k = at / (1LL << 32);
            ASSERT_TRUE(k >= 1 && k <= (int64_t)numbered.size()) << "a store through no address";
            for (const DictSymbol* m = numbered[(size_t)k - 1]->MemberList; m; m = m->Next)
                if (m->Location == at % (1LL << 32)) {
                    scalars[m] = v;
                    return;
                }
            ADD_FAILURE() << "a store between descriptor members";
            return;
        }
        case IL_SUBSCRIPT_INDEX:
        case IL_MEMBER: {
            const auto at = where(target);
            memory[at.first][at.second] = v;
            return;
        }
        default: ADD_FAILURE() << "cannot store into " << IL_KindName(IL_Kind(target));
        }
    }
    /* The successor that carries the label of the case of the value, or of the default. */
    BBlock* switch_target(BBlock* b, const ILNode* sw)
    {
        const int64_t v = value(IL_Op(sw, 1));
        const ILNode* list = IL_Op(sw, 2);
        int32_t label = IL_Word32(list, IL_WORD_CASE_DEFAULT);
        for (const ILNode* c : IL_Elements(list))
            if ((int64_t)VectorExpand_ConstValueWide(IL_Op(c, 1)) == v)
                label = IL_Word32(c, IL_WORD_LABEL_NO);
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            if (e->BBlock_->Label)
                for (const ILNode* l : IL_Elements(e->BBlock_->Label))
                    if (IL_Word32(l, IL_WORD_LABEL_NO) == label)
                        return e->BBlock_;
        ADD_FAILURE() << "no block for case " << v;
        return nullptr;
    }
    /* Runs from the block `first` until `stop` (not run) or a RETURN; a call
     * of the subscript-check report is counted and goes on, the allocation
     * and release of a work array do nothing. */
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
                } else if (IL_Kind(s) == IL_SWITCH) {
                    next = switch_target(b, s);
                } else if (IL_Kind(s) == IL_LIB_CALL && routine_of(s) == "_tk_subck") {
                    ++reports;
                } else if (IL_Kind(s) == IL_LIB_CALL &&
                           (routine_of(s) == "_tk_autoalloc" || routine_of(s) == "_tk_autofree")) {
                    /* arrays here have their storage by symbol */
                } else if (IL_Kind(s) == IL_RETURN) {
                    return_value = IL_Op(s, 1) ? value(IL_Op(s, 1)) : 0;
                    returned = true;
                    return;
                } else if (IL_Kind(s) != IL_INFO_LIST) {
                    ADD_FAILURE() << "cannot run " << IL_KindName(IL_Kind(s))
                                  << (IL_Kind(s) == IL_LIB_CALL ? " of " + routine_of(s) : std::string());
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
    static std::string routine_of(const ILNode* call)
    {
        const DictSymbol* r = IL_WordPtr<DictSymbol>(IL_Op(call, 2), IL_WORD_SYMBOL);
        return r && r->Ident ? std::string(r->Ident->text, (size_t)r->Ident->length) : std::string();
    }
    void reset_eval()
    {
        memory.clear();
        scalars.clear();
        temps.clear();
        numbered.clear();
        reports = 0;
        steps = 0;
        returned = false;
        return_value = 0;
    }
};

#endif
