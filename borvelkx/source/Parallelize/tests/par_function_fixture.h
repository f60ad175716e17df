/* Whole parallel functions generated from MIL built by hand: the loops of
 * a flow graph, analysed, made the one parallel loop of a region, and the
 * questions a test asks of the blocks of the function generated. */
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/tests/dflow_fixture.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "MOPT/tests/tree_builders.h"
#include "Option/kx_option.h"
#include "Parallelize/par_build.h"
#include "Parallelize/par_gen.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_section.h"

/* A region controlling one parallel loop, from the loop's first block to
 * its last, with the table of its variables built. */
inline void par_test_region(ParSection& root_section, ParSection& head, ParRegion& region, Loop* l, BBlock* first,
                            BBlock* last)
{
    head.kind = PAR_SECTION_PARALLEL_LOOP;
    head.object = l;
    head.parent = &root_section;
    root_section.kind = PAR_SECTION_REGION_CONTROL;
    root_section.first_child = &head;
    region.control_section = &root_section;
    region.first_block = first;
    region.last_block = last;
    Par_BuildRegionVarTable(&region);
}

/* The blocks reachable from the first, each once, nearest first: a walk
 * that takes each block's successors in turn. */
inline std::vector<BBlock*> par_test_blocks_from(BBlock* first)
{
    std::vector<BBlock*> r;
    std::set<BBlock*> seen;
    std::vector<BBlock*> work{first};
    for (size_t n = 0; n < work.size(); ++n) {
        BBlock* b = work[n];
        if (!b || !seen.insert(b).second)
            continue;
        r.push_back(b);
        for (auto* e = b->HeadSuccList; e; e = e->Next)
            work.push_back(e->BBlock_);
    }
    return r;
}

/* The memory of the parallelizer and the processor count a test runs with,
 * both put back after it. */
struct ParProcsFixture : DflowFixture {
    int32_t procs;
    int32_t saved_procs = 0;

    explicit ParProcsFixture(int32_t n = 4) : procs(n) {}

    void SetUp() override
    {
        DflowFixture::SetUp();
        CreateMemSection(&PAR_MemSection, "&PAR_MemSection");
        saved_procs = opt_par_proc_num;
        opt_par_proc_num = procs;
    }
    void TearDown() override
    {
        opt_par_proc_num = saved_procs;
        DeleteMemSection(PAR_MemSection);
        PAR_MemSection = nullptr;
        DflowFixture::TearDown();
    }
};

struct ParFunctionFixture : ParProcsFixture, MoptTreeBuilders {
    ParSection root_section{}, head{};
    ParRegion region{};

    /* Moves the block right after the other in layout order, as a front end
     * lays a loop's body out after its header (the analysis puts the exit's
     * block between them). */
    static void lay_after(BBlock* before, BBlock* b)
    {
        if (before->Sequence == b)
            return;
        if (b->BackSequence)
            b->BackSequence->Sequence = b->Sequence;
        if (b->Sequence)
            b->Sequence->BackSequence = b->BackSequence;
        b->Sequence = before->Sequence;
        b->BackSequence = before;
        if (before->Sequence)
            before->Sequence->BackSequence = b;
        before->Sequence = b;
    }

    /* The region of the one parallel loop, from its first block to its
     * last. */
    void make_region(Loop* l, BBlock* first, BBlock* last)
    {
        par_test_region(root_section, head, region, l, first, last);
    }

    static const ILNode* last_statement(const BBlock* b)
    {
        const ILNode* last = nullptr;
        for (ILNode* h : IL_Stmts(b))
            last = IL_Op(h, 1);
        return last;
    }
    static bool calls(const BBlock* b, const char* routine)
    {
        for (ILNode* h : IL_Stmts(b)) {
            const ILNode* s = IL_Op(h, 1);
            if (IL_Kind(s) != IL_LIB_CALL)
                continue;
            const DictSymbol* f = IL_WordPtr<DictSymbol>(IL_Op(s, 2), IL_WORD_SYMBOL);
            if (f->Ident && std::string(f->Ident->text, (size_t)f->Ident->length) == routine)
                return true;
        }
        return false;
    }
    /* Whether a path of one edge or more leads from the block to the other. */
    static bool reaches(BBlock* from, const BBlock* to)
    {
        std::set<BBlock*> seen;
        std::vector<BBlock*> work;
        for (auto* e = from->HeadSuccList; e; e = e->Next)
            work.push_back(e->BBlock_);
        while (!work.empty()) {
            BBlock* b = work.back();
            work.pop_back();
            if (b == to)
                return true;
            if (!seen.insert(b).second)
                continue;
            for (auto* e = b->HeadSuccList; e; e = e->Next)
                work.push_back(e->BBlock_);
        }
        return false;
    }
};
