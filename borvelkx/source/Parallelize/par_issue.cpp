/*
 * The parallelizer's optimization messages: what was done with each loop
 * and why, sent by number with their arguments to the optimization-message
 * file.
 */
#include "Parallelize/par_message.h"

#include <cstring>
#include <vector>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "Dict/dict_mgr.h"
#include "MEM/mem_mgr.h"
#include "Parallelize/par_barrier.h"
#include "Parallelize/par_log.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_section.h"
#include "Parallelize/par_select.h"
#include "Parallelize/par_vars.h"
#include "ANALYZE/LOOP/loop_services.h"

namespace {

// Turns the recorded parallelization result of one loop into numbered messages.
// Par_IssueLoopMessages takes the parallel or the serial path by the loop's is_parallel flag, and
// adds the barrier messages of its section afterwards. Both paths read the loop's
// IntraParLoopInfo, report on the loop first and may then walk its variable list. Whatever is
// reported goes through send, which attaches the loop's identity. Par_CurrentRegion is shared
// state that changes which messages are chosen, so it has to match the loop being reported.
constexpr int32_t DIRECTIVE_NOPARALLEL = 1;
constexpr int32_t DIRECTIVE_PARALLEL = 2;

const IntraParLoopInfo* info(const Loop* loop) { return Par_LoopInfo(loop); }
bool has(const Loop* loop, uint32_t flag) { return (info(loop)->flags & flag) != 0; }
int32_t directive_type(const Loop* loop)
{
    return loop->ParallelDirective_ ? loop->ParallelDirective_->ParallelDirectiveType : 0;
}

// The arguments carry no type: numbers and string pointers alike travel as intptr_t. Their count
// and order must therefore fit the message number; the callers here put strings first and the
// loop's own source line last.
void send(int32_t number, const Loop* loop, std::vector<intptr_t> args)
{
    LoopMessageInfo m{};
    m.serial = loop->SerialNumber;
    m.do_label = loop->DoLoopNumber;
    m.statement_num = loop->StatementNum;
    m.statement_line = Hopt_LoopSourceLine(loop);
    m.is_innermost = loop->FirstChildLoop ? 0 : 1;
    m.is_copied = (loop->LoopFlags & LOOP_IS_COPIED) ? 1 : 0;
    LogicalMsg_WriteHigh(number, &m, (int)args.size(), args.data());
}

intptr_t text(const char* s) { return reinterpret_cast<intptr_t>(s); }

/* The variable's user symbol: none for a compiler-made one. */
const DictSymbol* user_symbol(const ParVarInfo* v)
{
    const Object* o = static_cast<const Object*>(v->object);
    const DictSymbol* s = o ? o->Symbol : nullptr;
    return s && !Sym_Is(s, TI_IS_COMPILER_GENERATED) ? s : nullptr;
}

} // namespace

const char* Par_ObjectName(const DictSymbol* symbol)
{
    if (!symbol || !symbol->Ident)
        return nullptr;
    const DictIdent* id = symbol->Ident;
    // The identifier is copied by its length, and the one extra zeroed byte ends the string: a
    // name of 3 characters takes 4 bytes.
    auto* name = static_cast<char*>(AllocSectionMemZero(PAR_MemSection, id->length + 1));
    std::memcpy(name, id->text, (size_t)id->length);
    return name;
}

bool Par_FindVariableDirective(const Loop* loop, const DictSymbol* symbol, int32_t* kind)
{
    static const struct {
        int32_t directive, kind;
    } order[] = {{PAR_DIRECTIVE_TLOCAL, PRIVATE},     {PAR_DIRECTIVE_PSUM, REDUCTION_SUM},
                 {PAR_DIRECTIVE_PROD, REDUCTION_PRODUCT}, {PAR_DIRECTIVE_ALL, REDUCTION_ALL},
                 {PAR_DIRECTIVE_ANY, REDUCTION_ANY},   {PAR_DIRECTIVE_MAX, REDUCTION_MAX},
                 {PAR_DIRECTIVE_MIN, REDUCTION_MIN},   {PAR_DIRECTIVE_PRIND, INDUCTION}};
    // The first directive in table order that names the symbol decides the kind. When none does,
    // *kind is left untouched, so only a true result makes it meaningful.
    for (const auto& o : order)
        if (Par_IsVarInDirective(loop, symbol, o.directive, nullptr)) {
            *kind = o.kind;
            return true;
        }
    return false;
}

void Par_IssueParallelLoopMessages(const Loop* loop)
{
    const IntraParLoopInfo* r = info(loop);
    const intptr_t line = Hopt_LoopSourceLine(loop);
    // Outside a region a loop marked parallel gets this single message, and nothing is said about
    // its variables.
    if (!Par_CurrentRegion) {
        send(16, loop, {line});
        return;
    }
    const bool distributed = has(loop, IntraParLoopInfo::is_distributed);
    // The directive is tested before the division type, so a loop with it gets message 5 alone for
    // its division, even when it is distributed.
    if (directive_type(loop) == DIRECTIVE_PARALLEL) {
        send(5, loop, {line});
    } else {
        switch (r->division_type) {
        case PAR_DIVISION_BLOCK: case PAR_DIVISION_CYCLIC:
            send(distributed ? 2 : 1, loop, {line});
            break;
        case PAR_DIVISION_COALESCED_CYCLIC: case PAR_DIVISION_COALESCED: {
            // Here message 2 is sent in addition to message 8, whereas a block or cyclic division
            // sends either 2 or 1.
            if (distributed)
                send(2, loop, {line});
            std::vector<intptr_t> lines;
            for (const Loop* c = loop->FirstChildLoop; c; c = c->FirstChildLoop)
                lines.push_back(Hopt_LoopSourceLine(c));
            lines.push_back(line);
            send(8, loop, lines);
            break;
        }
        case PAR_DIVISION_PIPELINE:
            if (distributed)
                send(2, loop, {line});
            send(9, loop, {line});
            break;
        default:
            LogicalError("Parallelize/parallel_log", __LINE__, 1, "分割タイプが不正", nullptr);
        }
    }
    for (const ParVarInfo* v = r->variables; v; v = v->next) {
        const DictSymbol* sym = user_symbol(v);
        if (!sym)
            continue;
        const intptr_t name = text(Par_ObjectName(sym));
        // These types share message 12, and the flags can add 13 and 14 for the same variable.
        // REDUCTION_MAX_MIN_LOC is caught here, so it is never reported as a reduction by message
        // 15.
        if (v->var_type == PRIVATE || v->var_type == INDUCTION || v->var_type == REDUCTION_MAX_MIN_LOC) {
            send(12, loop, {name, line});
            if (v->flags & ParVarInfo::need_init_value)
                send(13, loop, {name, line});
            if (v->flags & ParVarInfo::need_final_value)
                send(14, loop, {name, line});
        } else if (v->var_type >= REDUCTION_SUM && v->var_type <= REDUCTION_ABS_MIN &&
                   !(v->flags & ParVarInfo::element_reduction)) {
            send(15, loop, {text(Par_VarTypeName(v->var_type)), name, line});
        }
    }
}

void Par_IssueSerialLoopMessages(const Loop* loop)
{
    const IntraParLoopInfo* r = info(loop);
    const intptr_t line = Hopt_LoopSourceLine(loop);
    if (directive_type(loop) == DIRECTIVE_NOPARALLEL) {
        send(6, loop, {line});
        return;
    }
    // The loop's serial state is sent before any reason for it; the number depends only on whether
    // a region is current.
    send(Par_CurrentRegion ? 4 : 3, loop, {line});
    if (r->flags & IntraParLoopInfo::no_parallel) {
        // The first matching cause wins, so the order of the tests matters. Message 21 is the
        // exception that can repeat: with both PAR_STMT_CALL and PAR_STMT_RETURN set it is sent
        // twice, once for each kind.
        if (r->flags & (IntraParLoopInfo::is_parallelizable | IntraParLoopInfo::no_effective))
            send(16, loop, {line});
        else if (Par_HasSideExit(loop))
            send(19, loop, {line});
        else if (!(r->flags & IntraParLoopInfo::has_no_parallel_stmt))
            send(18, loop, {line});
        else if (!r->stmt_kinds)
            send(21, loop, {text(Par_StmtKindName(0)), line});
        else
            for (uint32_t bit : {PAR_STMT_CALL, PAR_STMT_LIB_CALL, PAR_STMT_ASSIGNED_GOTO, PAR_STMT_RETURN})
                if (r->stmt_kinds & bit)
                    send(21, loop, {text(Par_StmtKindName(bit)), line});
        // A loop ruled out as a whole does not have its variables reported as causes.
        return;
    }
    for (const ParVarInfo* v = r->variables; v; v = v->next) {
        const DictSymbol* sym = user_symbol(v);
        if (v->var_type != SERIAL || !sym)
            continue;
        const intptr_t name = text(Par_ObjectName(sym));
        const bool would_be = (v->would_be_flags & PAR_WOULD_BE_RECORDED) != 0;
        int32_t kind = 0;
        // A directive on the variable takes precedence: its kind, not would_be_type, selects and
        // names the message, while would_be only picks between the two numbers of a pair.
        if (Par_FindVariableDirective(loop, sym, &kind)) {
            if (kind == PRIVATE)
                send(would_be ? 26 : 27, loop, {name, line});
            else if (kind == INDUCTION)
                send(30, loop, {name, line});
            else
                send(would_be ? 28 : 29, loop, {text(Par_VarTypeName(kind)), name, line});
        } else if (would_be) {
            if (v->would_be_type != PRIVATE)
                send(24, loop, {text(Par_VarTypeName(v->would_be_type)), name, line});
            else
                send(25, loop, {name, line});
        } else {
            // Message 22 needs both bits; a variable with only one of them, or neither, gets 23.
            const uint32_t both = ParVarInfo::has_carried_dep | ParVarInfo::has_certain_dep;
            send((v->flags & both) == both ? 22 : 23, loop, {name, line});
        }
    }
}

void Par_IssueLoopMessages(const Loop* loop)
{
    /* The C front end hangs no DO-loop record on its loops: a loop the loop
     * optimizer sees in DO form counts as one. */
    if (!CflowHasDoLoopInfo(loop) && !Hopt_IsDoFormLoop(loop))
        return;
    if (has(loop, IntraParLoopInfo::is_parallel))
        Par_IssueParallelLoopMessages(loop);
    else
        Par_IssueSerialLoopMessages(loop);
    const auto* section = static_cast<const ParSection*>(info(loop)->region_section);
    // Barriers are reported for serial loops as well as parallel ones, and a section with both an
    // entry and an exit barrier gives two messages.
    if (Par_CurrentRegion && section) {
        const intptr_t line = Hopt_LoopSourceLine(loop);
        if (Par_SectionHasEntryBarrier(section))
            send(10, loop, {line});
        if (Par_SectionHasExitBarrier(section))
            send(11, loop, {line});
    }
}
