/*
 * The low-level optimizer's word on each innermost loop of a scope, for the
 * loop and pseudo-vectorization diagnosis (lopt,loop_diag or
 * lopt,pseudovec_diag): one low-level record in the optimization-message
 * file per loop that kept a diagnosis record, saying why the loop was
 * treated as it was.  A "novec" directive outranks whatever the pipeliner
 * found; a loop the pipeliner never looked at (no record, or no outcome the
 * reader knows) gets no line.
 */
#include <cstdint>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/logical_message.h"
#include "KXLOPT/COMMON/lopt_passes.h"
#include "Option/kx_option.h"

namespace {

/* The message code for a loop, 0 for none. */
int32_t diagnosis_code(const Loop* loop)
{
    const LowLevelLoopInfo* info = loop->LowLevelLoopInfo_;
    if (!info || !info->Swpl)
        return 0;
    if (loop->PseudoVecDirective_ && loop->PseudoVecDirective_->Novec != 0)
        return 5;
    switch (info->Swpl->SwplStatus) {
    case 1: case 2:
        return 1;
    case 3: case 9: case 10: case 11:
        return 6;
    case 4: case 5: case 6: case 7: case 8:
        return 11;
    case 12:
        return 8;
    case 14:
        return 3;
    case 13: case 15: case 16: case 17: case 18:
        return 9;
    default:
        return 0;
    }
}

/* The loop, then its children in sibling order, each with theirs. */
void diagnose(const Loop* loop)
{
    if (CflowIsInnerMostLoop(loop))
        if (const int32_t code = diagnosis_code(loop)) {
            LoopMessageInfo m{};
            m.serial = loop->SerialNumber;
            m.do_label = loop->DoLoopNumber;
            m.statement_num = loop->StatementNum;
            m.is_innermost = 1;
            m.is_copied = (loop->LoopFlags & LOOP_IS_COPIED) ? 1 : 0;
            LogicalMsg_WriteLowInt(code, &m);
        }
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        diagnose(c);
}

} // namespace

void LOPT_LoopDiagnosis(void)
{
    if (!opt_lopt_pseudovec_diag && !opt_lopt_loop_diag)
        return;
    if (current_scope && current_scope->RootLoop)
        diagnose(current_scope->RootLoop);
}
