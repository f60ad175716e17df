/*
 * The check for functions that never return: when the function's exit block
 * cannot be reached from its entry block, the function record is marked
 * endless, and no exit code is generated for it.
 */
#include <unordered_set>
#include <utility>
#include <vector>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "MOPT/moptcom.h"

/* True when target is reached from block along successor edges; each block is
 * entered at most once (the table holds the blocks entered). */
bool reachesBBlock(BBlock* block, BBlock* target, std::unordered_set<const BBlock*>* visited)
{
    if (!block || !target)
        LogicalError("MOPT/Pattern", __LINE__, 1, "入力BBがNULL", nullptr);
    /* depth first, in the order of the successor edges, without recursion */
    std::vector<std::pair<BBlock*, BBlockEdge*>> stack;
    stack.emplace_back(block, block->HeadSuccList);
    if (block == target)
        return true;
    while (!stack.empty()) {
        BBlockEdge*& edge = stack.back().second;
        if (!edge) {
            stack.pop_back();
            continue;
        }
        BBlock* s = edge->BBlock_;
        edge = edge->Next;
        if (!s || visited->count(s))
            continue;
        visited->insert(s);
        if (s == target)
            return true;
        stack.emplace_back(s, s->HeadSuccList);
    }
    return false;
}

void CheckEndlessFunction(void)
{
    FunctionRecord* f = current_function;
    if (!f || !current_scope || !f->LastBBlock)
        return;
    MemSection* section = nullptr;
    CreateMemSection(&section, "&memSectionForPassedBBTable");
    {
        std::unordered_set<const BBlock*> visited;
        visited.reserve(1024);
        BBlock* entry = f->FirstBBlock;
        if (entry && Cflow_InScope(entry, current_scope) && !reachesBBlock(entry, f->LastBBlock, &visited))
            f->RegWorkFlags |= FRW_ENDLESS;
    }
    DeleteMemSection(section);
}
