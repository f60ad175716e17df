/* Flow graphs built by hand for the control-flow tests.  A graph is written as
 * edges between named blocks, "A>B A>C B>D C>D D>X": the prologue leads to A, X
 * stands for the epilogue, and a block's first edge is TAKEN, its second
 * NOT_TAKEN.  The fixture's own blocks print as S (START), P (FUNC-PRO),
 * E (FUNC-EPI) and N (END); blocks made by the analyses print as their numbers. */
#pragma once
#include <map>
#include <sstream>
#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "ANALYZE/analyze_mgr.h"
#include "BBlock/tests/ir_fixture.h"
#include "IL_Tree/il_walk.h"

struct CflowFixture : IrFixture {
    std::map<char, BBlock*> named;
    std::map<const BBlock*, char> names;

    void SetUp() override
    {
        func = FunctionRecord{};
        IrFixture::SetUp();
        CmdLine_ResetAllOptions();
        CflowResetLoopDiagnosis();
        opt_back_is_optimize = 1;
        names = {{start, 'S'}, {pro, 'P'}, {epi, 'E'}, {end, 'N'}};
    }
    void TearDown() override
    {
        if (function_analysis_active) {
            if (current_scope)
                TerminateAnalyzeForMiddle();
            current_scope = nullptr;
            current_scope_no = 0;
            Analyze_RefPointsActive = 0;
            TerminateAnalyzeForFunction();
            function_analysis_active = 0;
        }
        IrFixture::TearDown();
    }

    BBlock* block(char c)
    {
        if (c == 'X')
            return epi;
        auto it = named.find(c);
        if (it != named.end())
            return it->second;
        BBlock* b = BBlock_New(); /* chained before the epilogue */
        named[c] = b;
        names[b] = c;
        return b;
    }

    /* Replaces the prologue's edge to the epilogue by the described graph. */
    void graph(const std::string& edges)
    {
        BBlock_DeleteEdge(pro, epi);
        std::istringstream in(edges);
        std::string e;
        bool first = true;
        while (in >> e) {
            BBlock* from = block(e[0]);
            if (first)
                BBlock_Connect(pro, from, EDGE_UNCOND);
            first = false;
            BBlock* to = block(e[2]);
            const int kind = BBlock_NumSucc(from) == 0 ? EDGE_TAKEN : EDGE_NOT_TAKEN;
            BBlock_Connect(from, to, kind);
        }
        for (auto& [c, b] : named)
            if (BBlock_NumSucc(b) == 1)
                b->HeadSuccList->Kind = EDGE_UNCOND;
    }

    /* Gives a block a plain statement, so that its branch is predicted. */
    void statement(char c) { BBlock_InsertStmt(nullptr, leaf(IL_TEMP), block(c), 0); }

    /* Function and first-scope set-up as the drivers run them. */
    void analyse()
    {
        function_analysis_active = 1;
        function_analysis_ended = 0;
        InitAnalyzeForFunction();
        current_scope = func.FirstScope;
        current_scope_no = current_scope->ScopeNumber;
        Analyze_RefPointsActive = current_scope_no;
        InitAnalyzeForMiddle();
    }

    std::string name(const BBlock* b) const
    {
        if (!b)
            return "-";
        auto it = names.find(b);
        return it != names.end() ? std::string(1, it->second) : std::to_string(b->Number);
    }

    std::string dfn_chain() const
    {
        std::string s;
        for (const BBlock* b : IL_DfnBlocks(current_scope)) s += (s.empty() ? "" : " ") + name(b);
        return s;
    }

    /* "block:idom" (or ipdom) for every named block, in name order. */
    std::string dominators(bool post) const
    {
        std::string s;
        for (const auto& [c, b] : named)
            s += (s.empty() ? "" : " ") + std::string(1, c) + ":" +
                 name(post ? CflowImmdBackwardDominator(b) : CflowImmdForwardDominator(b));
        return s;
    }

    /* One "header/nest/back edges/innermost" item per loop, in pre-order. */
    std::string loops() const
    {
        std::string s;
        walk_loops(current_scope->RootLoop->FirstChildLoop, s);
        return s;
    }
    void walk_loops(const Loop* l, std::string& s) const
    {
        for (; l; l = l->NextLoop) {
            s += (s.empty() ? "" : " ") + name(l->LoopHeader) + "/" + std::to_string(l->NestLevelInScope) + "/" +
                 std::to_string(l->NumOfBackEdge) + (CflowIsInnerMostLoop(l) ? "/i" : "/o");
            walk_loops(l->FirstChildLoop, s);
        }
    }
};
