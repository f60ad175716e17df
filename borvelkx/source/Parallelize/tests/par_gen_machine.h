/* An interpreter of the code the parallel-function generator makes, run for
 * one processor number: TEMPs, integer constants, the process number, the
 * static tables of a weighted division, scalar variables named by their
 * symbols, assignments, IFs and barriers.  A watched TEMP's assignments are
 * recorded with the barriers passed so far, so that a test can tell what
 * each processor ran between which barriers; every store to a named
 * variable is recorded in order. */
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"

struct ParGenMachine {
    const DictSymbol* proc_no;
    int64_t p;
    std::map<int32_t, int64_t> temps;
    /* the named variables this processor reads, and what it stored into
     * them, in order */
    std::map<const DictSymbol*, int64_t> vars;
    std::vector<std::pair<const DictSymbol*, int64_t>> stores;
    /* what a watched TEMP was given, when, and the other watched values then */
    struct Event {
        int64_t value;
        int64_t barriers;
        std::vector<int64_t> with;
    };
    int32_t watched = -1;
    std::vector<int32_t> with;
    std::vector<Event> events;
    int64_t barriers = 0;
    int32_t step_limit = 10000;

    ParGenMachine(const DictSymbol* proc_no_symbol, int64_t processor, std::map<int32_t, int64_t> start = {})
        : proc_no(proc_no_symbol), p(processor), temps(std::move(start))
    {
    }

    static int32_t temp_no(const ILNode* n) { return IL_Word32(n, IL_WORD_TEMP); }

    int64_t table(const DictSymbol* s, int64_t index)
    {
        int64_t i = 0;
        for (const ILNode* e : IL_Elements(static_cast<const ILNode*>(s->Init_IL_Tree)))
            if (i++ == index) {
                const Csym* c = IL_WordPtr<Csym>(IL_Op(e, 1), IL_WORD_SYMBOL);
                return (int32_t)Csym_Low(c);
            }
        ADD_FAILURE() << "table index " << index << " out of range";
        return 0;
    }
    int64_t value(const ILNode* n)
    {
        switch (IL_Kind(n)) {
        case IL_CONST: return (int32_t)Csym_Low(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL));
        case IL_TEMP: {
            auto it = temps.find(temp_no(n));
            if (it == temps.end()) {
                ADD_FAILURE() << "TEMP " << temp_no(n) << " read before it is set";
                return 0;
            }
            return it->second;
        }
        case IL_ID: {
            const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
            if (s == proc_no)
                return p;
            auto it = vars.find(s);
            if (it == vars.end()) {
                ADD_FAILURE() << "a variable read before it is set";
                return 0;
            }
            return it->second;
        }
        case IL_SUBSCRIPT_INDEX:
            return table(IL_WordPtr<DictSymbol>(IL_Op(n, 1), IL_WORD_SYMBOL), value(IL_ListFirst(IL_Op(n, 2))));
        default: break;
        }
        const int64_t a = value(IL_Op(n, 1));
        if (IL_Kind(n) == IL_MINUS)
            return -a;
        const int64_t b = value(IL_Op(n, 2));
        switch (IL_Kind(n)) {
        case IL_ADD: return a + b;
        case IL_SUB: return a - b;
        case IL_MUL: return a * b;
        case IL_DIV: return a / b;
        case IL_MOD: return a % b;
        case IL_MIN: return a < b ? a : b;
        case IL_MAX: return a > b ? a : b;
        case IL_COMP:
            switch (IL_Word32(n, 3)) {
            case 0: return a > b;
            case 1: return a < b;
            case 2: return a != b;
            case 3: return a == b;
            case 4: return a >= b;
            default: return a <= b;
            }
        default: ADD_FAILURE() << "node kind " << IL_Kind(n); return 0;
        }
    }
    void assign(const ILNode* s)
    {
        if (IL_Kind(IL_Op(s, 1)) == IL_ID) {
            const DictSymbol* v = IL_WordPtr<DictSymbol>(IL_Op(s, 1), IL_WORD_SYMBOL);
            if (v == proc_no)
                ADD_FAILURE() << "the process number assigned";
            vars[v] = value(IL_Op(s, 2));
            stores.emplace_back(v, vars[v]);
            return;
        }
        if (IL_Kind(IL_Op(s, 1)) != IL_TEMP) {
            ADD_FAILURE() << "a store to node kind " << IL_Kind(IL_Op(s, 1));
            return;
        }
        const int32_t t = temp_no(IL_Op(s, 1));
        temps[t] = value(IL_Op(s, 2));
        if (t != watched)
            return;
        Event e{temps[t], barriers, {}};
        for (int32_t w : with)
            e.with.push_back(temps.count(w) ? temps[w] : INT64_MIN);
        events.push_back(e);
    }
    /* runs the blocks from first, following the edges, to the end of last */
    void run(BBlock* first, BBlock* last)
    {
        int32_t steps = 0;
        for (BBlock* b = first; b && ++steps < step_limit;) {
            bool taken = false, branch = false;
            for (ILNode* h : IL_Stmts(b)) {
                const ILNode* s = IL_Op(h, 1);
                if (IL_Kind(s) == IL_ASSIGN) {
                    assign(s);
                } else if (IL_Kind(s) == IL_IF) {
                    branch = true;
                    taken = value(IL_Op(s, 1)) != 0;
                } else if (IL_Kind(s) == IL_BARRIER) {
                    /* every processor waits at it, whatever it was left for */
                    EXPECT_EQ((IL_Header(s) >> 10) & 0x1Fu, 3u) << "a barrier that is no full one";
                    ++barriers;
                }
            }
            if (b == last)
                return;
            BBlock* next = nullptr;
            for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
                if (!branch || (taken ? e->Kind == EDGE_TAKEN : e->Kind == EDGE_NOT_TAKEN))
                    next = next ? next : e->BBlock_;
            b = next;
        }
        ADD_FAILURE() << "the range does not end";
    }
};
