/*
 * Loop questions of the low-level passes.  A loop's back-edge list names the
 * header first and the latch second; an innermost loop that the passes may
 * reshape has exactly one of them.
 */
#include "KXLOPT/COMMON/loptcom_loop.h"

#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/logical_error.h"
#include "KXLOPT/COMMON/loptcom.h"

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError("KXLOPT/COMBINE/loptcom", line, 1, text, nullptr); }

} // namespace

BBlock* getBackEdgeBBlock(const Loop* loop)
{
    if (!loop)
        fail(__LINE__, LOPT_EXCUSE "getBackEdgeBBlock: loop table is null.");
    if (CflowIsDummyLoop(loop) || !CflowIsInnerMostLoop(loop))
        fail(__LINE__, LOPT_EXCUSE "getBackEdgeBBlock : invalid loop table.");
    if (loop->NumOfBackEdge != 1)
        return nullptr;
    const EdgeListNode* e = loop->BackEdgeList;
    if (!e || e->first != loop->LoopHeader)
        fail(__LINE__, LOPT_EXCUSE "getBackEdgeBBlock : this is not back edge.");
    if (e->next)
        fail(__LINE__, LOPT_EXCUSE "getBackEdgeBBlock : back edge too much.");
    return e->second;
}

int32_t selectInnermostLoopInChild(Loop* loop, int32_t (*predicate)(Loop*))
{
    if (!loop)
        fail(__LINE__, LOPT_EXCUSE "selectInnermostLoopInChild:loop is null.");
    int32_t result = 0;
    for (Loop* child = loop->FirstChildLoop; child; child = child->NextLoop)
        if (selectInnermostLoopInChild(child, predicate))
            result = 1;
    if (!CflowIsDummyLoop(loop) && CflowIsInnerMostLoop(loop) && !CflowContainsNonoptimizableLoop(loop) &&
        predicate(loop))
        result = 1;
    return result;
}
