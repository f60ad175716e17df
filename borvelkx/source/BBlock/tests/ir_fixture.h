/* A unit built in memory for the IR tests: the driver's sections, a dictionary
 * and one function whose chain is START, FUNC-PRO, FUNC-EPI, END. */
#pragma once
#include <gtest/gtest.h>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "IL_Tree/node_mgr.h"
#include "Option/kx_option.h"
#include "SubscriptExpand/subscript_expand.h"

struct IrFixture : ::testing::Test {
    UnitDict unit{};
    FunctionRecord func{};
    BBlock *start = nullptr, *pro = nullptr, *epi = nullptr, *end = nullptr;

    void SetUp() override
    {
        CreateMemSection(&BackMainMemSection, "&BackMainMemSection");
        CreateMemSection(&DictMemSection, "&DictMemSection");
        CreateMemSection(&IL_StaticInitTreeMemSection, "&IL_StaticInitTreeMemSection");
        CreateMemSection(&IL_TreeMemSection, "&IL_TreeMemSection");
        CreateMemSection(&BBlockMemSection, "&BBlockMemSection");
        Dict_ResetState();
        Dict_CurrentUnit = &unit;
        IL_ClearNodeFreeLists();
        IL_ResetTempCounter();
        BBlock_NumberCounter = 0;
        function_analysis_active = 0;
        opt_back_is_optimize = 0;
        func.FuncNo = 1;
        func.LabelCounter = 100;
        current_function = &func;
        start = BBlock_New();
        start->Kind = BB_START;
        func.FirstBBlock = start;
        end = BBlock_New();
        end->Kind = BB_END;
        pro = BBlock_New();
        pro->Kind = BB_FUNC_PRO;
        epi = BBlock_New();
        epi->Kind = BB_FUNC_EPI;
        /* chain by hand, then the edges */
        start->Sequence = pro; pro->BackSequence = start;
        pro->Sequence = epi; epi->BackSequence = pro;
        epi->Sequence = end; end->BackSequence = epi;
        BBlock_Connect(start, pro, EDGE_UNCOND);
        BBlock_Connect(pro, epi, EDGE_UNCOND);
        BBlock_Connect(epi, end, EDGE_UNCOND);
        func.LastBBlock = end;
    }
    void TearDown() override
    {
        current_function = nullptr;
        IL_ClearNodeFreeLists();
        DeleteMemSection(BBlockMemSection);
        DeleteMemSection(IL_TreeMemSection);
        DeleteMemSection(IL_StaticInitTreeMemSection);
        DeleteMemSection(DictMemSection);
        /* the dictionary's chains and counters went with its memory: a later
         * test, or a back-end run forked from this process, starts afresh */
        Dict_ResetState();
        /* the values made for the unit's initial-value file and the check
         * routine's symbol are the dictionary's: the unit ends here, as the
         * driver's clean-up ends one */
        InitData_ClearMadeValues();
        SubscriptExpand_ResetUnit();
        DeleteMemSection(BackMainMemSection);
        BBlockMemSection = IL_TreeMemSection = IL_StaticInitTreeMemSection = DictMemSection = BackMainMemSection =
            nullptr;
    }

    /* Chain as block numbers, START first. */
    std::vector<int> chain() const
    {
        std::vector<int> v;
        for (BBlock* b = func.FirstBBlock; b; b = b->Sequence)
            v.push_back(b->Number);
        return v;
    }
    static ILNode* leaf(int kind = IL_TEMP) { return IL_NewNode(kind); }
    static ILNode* binary(int kind, ILNode* a, ILNode* b)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        IL_SetOp(n, 2, b);
        IL_SetParent(b, n);
        return n;
    }
    static ILNode* unary(int kind, ILNode* a)
    {
        ILNode* n = IL_NewNode(kind);
        IL_SetOp(n, 1, a);
        IL_SetParent(a, n);
        return n;
    }
    static ILNode* label(int32_t no)
    {
        ILNode* l = IL_NewNode(IL_LABEL_DEF);
        IL_SetWord32(l, IL_WORD_LABEL_NO, no);
        return l;
    }
};
