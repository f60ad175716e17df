/*
 * The parallelization log.  Texts are written as Shift-JIS.
 */
#include "Parallelize/par_log.h"

#include <string>

#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/AFLOW/aflow_region.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "Option/kx_option.h"
#include "IPS_Parallelize/ips_queries.h"
#include "IPS_Parallelize/ips_records.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_utility.h"
#include "IP_FRAME/fw_common.h"
#include "Parallelize/par_message.h"
#include "Parallelize/par_records.h"
#include "Parallelize/par_region.h"
#include "Parallelize/par_select.h"
#include "Parallelize/par_vars.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_services.h"

// Walks the loop tree of the current scope and prints, loop by loop, whether the loop is parallel
// or serial, why, and how its variables are classed. Par_WriteLog is the entry: it numbers the
// scope, clears the current region and passes the root loop to Par_LogLoopTree, which follows
// region changes and hands loops to Par_LogLoop and, under the message option, to
// Par_IssueLoopMessages. Par_LogLoop first prints the interprocedural lines, then picks the
// parallel or the serial form, and both end in Par_LogVariable. The decisions themselves are read
// from the loop, variable and interprocedural records and are not changed here. Par_CurrentRegion
// and Par_LogStream are globals shared by these steps.
int32_t Par_LogScopeCounter = 0;
void* Par_CurrentRegion = nullptr;
FILE* Par_LogStream = nullptr;

namespace {

constexpr const char* SOURCE = "Parallelize/parallel_log";

// The stream is looked up again at every write, which is what lets Par_LogVariableTo redirect
// output by swapping Par_LogStream for a while.
FILE* out() { return Par_LogStream ? Par_LogStream : stdout; }

template <class... A> void put(const char* format, A... args) { Back_PrintSjis(out(), format, args...); }
// Overload resolution prefers this non-template for a lone string, so the text goes through "%s"
// and a percent sign in it is not taken as a conversion.
void put(const char* text) { Back_PrintSjis(out(), "%s", text); }

const IntraParLoopInfo* info(const Loop* loop) { return Par_LoopInfo(loop); }
// The record is dereferenced without a test, so a loop passed here must already have its
// IntraParLoopInfo.
bool has(const Loop* loop, uint32_t flag) { return (info(loop)->flags & flag) != 0; }

/* The loop's interprocedural record while the procedures are parallelized
 * across calls, for a loop not tested by itself; else none. */
const IPS_ParLoop* ips_record(const Loop* loop)
{
    if (Par_IpsPass != PAR_IPS_PPT || has(loop, IntraParLoopInfo::tested_locally))
        return nullptr;
    // May still be null when the loop has no record attached; ips_has takes that as a clear flag.
    return static_cast<const IPS_ParLoop*>(info(loop)->ips_loop);
}

// Answers false outside the PPT pass and for loops tested by themselves, so lines that depend on
// it vanish there without a test of their own.
bool ips_has(const Loop* loop, uint32_t flag)
{
    const IPS_ParLoop* r = ips_record(loop);
    return r && (r->flags & flag);
}

/* The region holding the loop's header, or none. */
void* region_of(const Loop* loop) { return loop->LoopHeader ? Par_RegionOfBlock(loop->LoopHeader) : nullptr; }

// 0 stands for no region.
int region_number(void* region) { return region ? (int)static_cast<ParRegion*>(region)->number : 0; }

// Prints the end line but leaves Par_CurrentRegion as it is. The caller sets the next region
// afterwards, or, at the end of a scope, the next Par_WriteLog clears it.
void close_region(void)
{
    if (Par_CurrentRegion)
        put("***** 並列リージョン(No%d)の終了 *****\n\n", region_number(Par_CurrentRegion));
}

void line_number_line(const Loop* loop)
{
    const int32_t line = Hopt_LoopSourceLine(loop);
    if (line != 0 || Cflow_IsDummyLoop(loop))
        put("行番号 : %d\n", (int)line);
    else
        put("行番号 : %d : 配列代入文／WHERE構文／gotoループ etc.\n", 0);
}

void transformation_lines(const Loop* loop)
{
    // The four tests are independent, so a loop that was both permuted and distributed gets two
    // lines.
    if (has(loop, IntraParLoopInfo::is_permuted))
        put("--- 交換されたループ ---\n");
    if (has(loop, IntraParLoopInfo::is_distributed))
        put("--- 分配されたループ ---\n");
    if (has(loop, IntraParLoopInfo::is_splitted))
        put("--- 分割されたループ ---\n");
    if (has(loop, IntraParLoopInfo::is_applied_unimodular))
        put("--- ユニモジュラ変換されたループ ---\n");
}

void variables(const Loop* loop, bool parallel)
{
    put("\n変数情報 : \n");
    for (const ParVarInfo* v = info(loop)->variables; v; v = v->next) {
        // The full log shows every variable. Otherwise a parallel loop lists the classes from
        // PRIVATE upwards and a serial loop those classed SERIAL, the ones that may have held it
        // back. The first test rests on the numeric order of the class constants, so a new class
        // placed below PRIVATE would stay out of the short log.
        const bool shown = opt_par_full_log || (parallel ? v->var_type >= PRIVATE : v->var_type == SERIAL);
        if (shown)
            Par_LogVariable(v, loop);
    }
}

void flag_line(uint32_t word, uint32_t flag, const char* text)
{
    if (word & flag)
        put(text);
}

// Par_LogVariable calls this after Par_IsReduction has accepted the class, so the default stands
// for the reductions left over, the minimum kinds. A new reduction kind needs a case of its own or
// it prints as MIN.
const char* reduction_word(int32_t t)
{
    switch (t) {
    case REDUCTION_SUM: return "(SUM)";
    case REDUCTION_PRODUCT: return "(PRODUCT)";
    case REDUCTION_ALL: return "(ALL)";
    case REDUCTION_ANY: return "(ANY)";
    case REDUCTION_MAX: case REDUCTION_ABS_MAX: return "(MAX)";
    default: return "(MIN)";
    }
}

} // namespace

void Par_WriteLog(void)
{
    // Either option is enough to go on, because the tree walk below serves both the log and the
    // messages.
    if (!opt_par_log && !opt_par_message)
        return;
    // Advances under the message option too, so the scope number counts the scopes walked, not
    // just those written to the log.
    const int32_t n = ++Par_LogScopeCounter;
    // The last region of the previous scope may still be recorded here; without the reset, the
    // first region change would print an end line for it in this scope.
    Par_CurrentRegion = nullptr;
    if (opt_par_log) {
        if (n == 1)
            put("\n<<<<< 自動並列化情報出力 >>>>>\n");
        put("\n---- スコープ(No%d)の開始 -----\n", (int)n);
        // The procedure name is printed for scope 1 alone; later scopes are told apart by their
        // number.
        if (current_scope && current_scope->ScopeNumber == 1 && current_function && current_function->Symbol &&
            current_function->Symbol->Ident) {
            const DictIdent* id = current_function->Symbol->Ident;
            // The identifier comes with a length, so it is copied into a string that supplies the
            // terminator %s needs. The temporary lives until the call has finished.
            put("手続き名 : %s\n", std::string(id->text, (size_t)id->length).c_str());
        }
    }
    if (Loop* root = Cflow_ScopeRootLoop())
        Par_LogLoopTree(root);
    if (opt_par_log) {
        // The walk closes a region when the next loop lies elsewhere, so the one still open after
        // the last loop has to be closed here.
        close_region();
        put("---- スコープ(No%d)の終了 -----\n", (int)n);
    }
}

// Visits the loops from the outside in, a parent before its children and siblings in list order,
// so region start and end lines follow the order of the walk.
void Par_LogLoopTree(Loop* loop)
{
    if (!Cflow_IsDummyLoop(loop)) {
        void* region = region_of(loop);
        // Lines appear only where the region changes. For loops in regions 1, 1, none and 2, the
        // first prints the start of 1, the second nothing, the third the end of 1, and the fourth
        // the start of 2.
        if (opt_par_log && region != Par_CurrentRegion) {
            close_region();
            Par_CurrentRegion = region;
            if (region)
                put("***** 並列リージョン(No%d)の開始 *****\n\n", region_number(region));
        }
        // Set outside the log test as well, so that the current region is also kept up to date
        // when only messages are wanted.
        Par_CurrentRegion = region;
        if (opt_par_log)
            Par_LogLoop(loop);
        if (opt_par_message)
            Par_IssueLoopMessages(loop);
        // Loops inside a parallel loop get no entry or message of their own; those coalesced with
        // it are named in its entry by Par_LogParallelLoop.
        if (has(loop, IntraParLoopInfo::is_parallel))
            return;
    } else if (Par_IpsPass == PAR_IPS_PPT && opt_par_log) {
        // The dummy root stands for the whole procedure. Its entry in the PPT pass carries the
        // lines on how the callers treat the procedure, written by interprocedural_opening.
        Par_LogLoop(loop);
    }
    for (Loop* c = loop->FirstChildLoop; c; c = c->NextLoop)
        Par_LogLoopTree(c);
}

namespace {

/* The interprocedural lines that open a loop's entry during the PPT pass;
 * false when they end it. */
bool interprocedural_opening(Loop* loop)
{
    if (Par_IpsPass != PAR_IPS_PPT)
        return true;
    const bool root = Cflow_IsDummyLoop(loop);
    // For an ordinary loop the flag adds one line and the entry goes on. For the root it means the
    // procedure is called from a loop parallelized across calls, and that loop's procedure and
    // line make up the entry.
    if (has(loop, IntraParLoopInfo::parallelize_in_caller)) {
        if (!root) {
            put("--- 呼び出し元で並列化されている ---\n");
            return true;
        }
        /* a loop tested by itself has no interprocedural record to ask */
        const IPS_ParLoop* around = has(loop, IntraParLoopInfo::tested_locally) ? nullptr : IPS_GetParallelizedLoopInfo(loop);
        const CG_Node* node = around ? around->IPS_CG_node : nullptr;
        put("★★ 本手続きは手続き間並列化されたループ中から呼ばれる ★★\n");
        put("         " "手続き間並列ループのある手続き名" " : %s\n", node && node->name ? node->name : "");
        // -1 is printed when there is no record of the surrounding loop, and the name above is
        // then empty.
        put("         " "手続き間並列ループ行番号" "         " " : %d\n", around ? (int)around->SourceLineNumber : -1);
        // The root's variables have to be listed here, because returning false keeps Par_LogLoop
        // from reaching the usual variable list.
        if (opt_par_full_log)
            for (const ParVarInfo* v = info(loop)->variables; v; v = v->next)
                Par_LogVariable(v, loop);
        return false;
    }
    // Ordinary loops, and a root tested by itself, go on to the normal serial or parallel entry.
    if (!root || has(loop, IntraParLoopInfo::tested_locally))
        return true;
    // Tested before the caller line below, which would make no sense for the main procedure.
    if (IPD_Current_Proc && IPD_Current_Proc->is_main) {
        put("--- MAIN手続き ---\n");
        return false;
    }
    put("--- 呼び出し元で並列化されていない(; ;) ---\n");
    if (const ParProc* proc = IPS_CurrentParProc())
        if (const IPD_List* saved = proc->IPS_SavedExposedObjects) {
            // The heading needs at least one saved object, whereas the line break after the loop
            // is written even for an empty list.
            if (saved->first)
                put("  手続きに関して露出使用のあるSAVE変数：");
            for (const IPD_ListCell* c = saved->first; c; c = c->next)
                put(" %s ", IPD_Dump_Object_Name(reinterpret_cast<const IP_Object*>(c->key)));
            put("\n");
        }
    return false;
}

} // namespace

void Par_LogLoop(Loop* loop)
{
    // When the opening ends the entry, the closing blank line is left out too.
    if (!interprocedural_opening(loop))
        return;
    if (has(loop, IntraParLoopInfo::is_parallel))
        Par_LogParallelLoop(loop);
    else
        Par_LogSerialLoop(loop);
    put("\n");
}

void Par_LogParallelLoop(Loop* loop)
{
    const IntraParLoopInfo* r = info(loop);
    put("<ループ No%d>\n", (int)loop->LoopNumber);
    // Relies on Par_LogLoopTree having set the region for this very loop. A loop marked parallel
    // but lying in no region is reported as not worth parallelizing, and the rest of the entry
    // still follows.
    if (!Par_CurrentRegion) {
        put("並列化の効果が不十分であるため並列化されない\n");
        line_number_line(loop);
    }
    switch (r->division_type) {
    // Both coalesced kinds print the plain parallel text here; what sets them apart is the list of
    // child loops further down.
    case PAR_DIVISION_BLOCK: case PAR_DIVISION_COALESCED_CYCLIC: case PAR_DIVISION_COALESCED:
        put("並列ループ\n");
        break;
    case PAR_DIVISION_CYCLIC:
        put("並列ループ（サイクリック分割を行なう）\n");
        break;
    case PAR_DIVISION_PIPELINE:
        put("パイプライン並列ループ\n");
        break;
    default:
        put("分割タイプが不正\n");
    }
    if (ips_has(loop, IPS_Has_Call_In_Loop)) {
        put("★★★★★★★★★★★★★★★★★★\n");
        put("★★ 手続き間並列化されたループ ★★\n");
        put("★★★★★★★★★★★★★★★★★★\n");
    }
    line_number_line(loop);
    transformation_lines(loop);
    if (r->division_type == PAR_DIVISION_COALESCED_CYCLIC || r->division_type == PAR_DIVISION_COALESCED) {
        put("--- 子ループと一重化を行なう ---\n");
        // Goes down the chain of first children, not across siblings, and names those marked
        // parallel. With loop 3 holding 4 and 4 holding 5, both parallel, it prints 4 and then 5;
        // a level that is not parallel is passed over without ending the descent.
        for (const Loop* c = loop->FirstChildLoop; c; c = c->FirstChildLoop)
            if (has(c, IntraParLoopInfo::is_parallel))
                put("一重化する子ループ : ループ No%d  行番号 %d\n", (int)c->LoopNumber, (int)Hopt_LoopSourceLine(c));
    }
    if (opt_par_full_log)
        Par_LogLoopDetails(loop);
    variables(loop, true);
}

// Gives the reason a loop stayed serial. The main chain prints the first cause that applies, so a
// loop with both a side exit and an unparallelizable variable mentions just the side exit.
void Par_LogSerialLoop(Loop* loop)
{
    put("<ループ No%d>\n逐次ループ\n", (int)loop->LoopNumber);
    line_number_line(loop);
    const bool ppt = Par_IpsPass == PAR_IPS_PPT;
    if (ppt && has(loop, IntraParLoopInfo::parallelize_in_caller)) {
        put("--- 呼び出し元で並列化されたループ ---\n");
        if (has(loop, IntraParLoopInfo::is_parallelizable))
            put("(並列化可能)\n");
    }
    transformation_lines(loop);
    const IPS_ParLoop* whole = ppt ? static_cast<const IPS_ParLoop*>(info(loop)->ips_loop) : nullptr;
    if (whole && (whole->flags & HasMultipleParLoopInfo)) {
        put("  (ループ構造変換でできたループテーブルであるため、\n");
        put("   IPS_ParLoopInfoは複数のParLoopInfoから指される)\n");
    }
    // The loop could have run in parallel yet did not. Low profit is reported on its own, while of
    // the private-common causes after it just the first match is printed, and none outside the PPT
    // pass.
    if (has(loop, IntraParLoopInfo::is_parallelizable)) {
        if (has(loop, IntraParLoopInfo::no_effective))
            put("並列化の効果が不十分であるため並列化されない\n\n");
        if (ips_has(loop, HasEquivalence))
            put("... Equivalenceを持つ\n");
        else if (ips_has(loop, DifferentGPCLength))
            put("... GPC Length が異なる\n");
        else if (ips_has(loop, GPCsOverlap))
            put("... GPCとGPCは重なる\n");
        else if (ips_has(loop, HasMixedCallerAttr))
            put("... プライベート属性が混在\n");
    } else if (Par_HasSideExit(loop)) {
        put("ループ外への飛び出しがある\n");
    } else if (has(loop, IntraParLoopInfo::has_no_parallel_stmt)) {
        put("ループ内に並列化対象外の文がある\n\n");
    } else if (has(loop, IntraParLoopInfo::has_no_parallel_var)) {
        // The variables at fault are not named here; they show up in the variable list at the end
        // of the entry, which keeps the SERIAL ones.
        put("ループ内に並列化対象外の変数がある\n\n");
    } else if (has(loop, IntraParLoopInfo::no_parallel)) {
        put("並列化対象外ループである");
        put((loop->LoopMarks & LOOP_MARK_IS_IRREDUCIBLE_LOOP) ? "(非可約ループ)\n\n" : " \n\n");
    }
    if (opt_par_full_log)
        Par_LogLoopDetails(loop);
    variables(loop, false);
}

namespace {

/* What the interprocedural record says of the loop, and what stopped it
 * across calls. */
void interprocedural_details(const Loop* loop)
{
    // This line and the next come from the loop and its own info, so they are printed even when
    // there is no interprocedural record.
    if (loop->LoopMarks & LOOP_MARK_IS_IRREDUCIBLE_LOOP)
        put("IsNonreducibleLoop : TRUE\n");
    if (has(loop, IntraParLoopInfo::parallelize_in_caller))
        put("parallelize_in_caller : TRUE\n");
    const IPS_ParLoop* r = static_cast<const IPS_ParLoop*>(info(loop)->ips_loop);
    if (!r)
        return;
    // Rows are printed in table order, and several may apply at once. The table pairs bits of the
    // interprocedural flags word and must not be mixed with IntraParLoopInfo bits.
    static const struct {
        uint32_t flag;
        const char* text;
    } named[] = {
        {IPS_IsDummyLoop, "IPS_IsDummyLoop : TRUE\n"},
        {IPS_IsInMain, "IPS_IsInMain : TRUE\n"},
        {IPS_Has_Call_In_Loop, "IPS_Has_Call_In_Loop : TRUE\n"},
        {IPS_IsParallelizable, "IPS_IsParallelizable : TRUE\n"},
        {IPS_ParallelizeLoop, "IPS_ParallelizeLoop : TRUE\n"},
        {IPS_ParallelizeOuterLoop, "IPS_ParallelizeOuterLoop : TRUE\n"},
        {IPS_CalleeNotAnalysed, "コンパイル時にcalleeのソースプログラムが\n   ないので並列化不能\n"},
        {IPS_CondFinalValueInCallee, "条件付終値保証が必要な変数の属性がcaller\n   とcalleeで異なるので並列化不能\n"},
        {IPS_CommonNotInCaller, "callerで未参照だがcalleeで参照のある変数\n   があり並列化不能\n"},
        {IPS_CallReductionMismatch, "手続き呼び出しを含むループで同一変数に2種以\n   上のリダクションパターンがあり並列化不能\n"},
        {IPS_CallNonReductionRef, "手続き呼び出しを含むループで同一変数にリダクシ\n   ョンとそれ以外の参照／別名があり並列化不能\n"},
    };
    for (const auto& f : named)
        flag_line(r->flags, f.flag, f.text);
    // 0 means no restriction. Values 1 to 3 select a text; anything higher is an internal error,
    // raised after the heading has been written.
    if (r->restriction > 0) {
        put("手続き間並列化制限事項で並列化抑止\n");
        switch (r->restriction) {
        case 1: put("   1. Allocatable配列へのマスク生成(callee側)が未対応\n"); break;
        case 2: put("   2. REDUCTION_MAX_MIN_LOCのコード生成が未対応\n"); break;
        case 3: put("   3. 添字不変配列のcallee側コードが未対応\n"); break;
        default: LogicalError(SOURCE, __LINE__, 1, "メッセージ番号が不正", nullptr);
        }
    }
    if (r->flags & IPS_CalleeNoParallelStmt)
        put("呼出先手続きに構造的ループ並列化阻害要因あり\n  (ソースがない／並列化不能ライブラリ／構造体参照)\n");
    if (r->flags & IPS_CalleeAllNoParallelStmt)
        put("呼出先手続きにデータフロー的ループ並列化阻害要因あり\n  (SAVE変数に露出使用がある)\n");
}

} // namespace

// Part of the full log, called for parallel and serial loops alike. It prints the cost figures
// first, then the state flags, then the obstacles.
void Par_LogLoopDetails(const Loop* loop)
{
    const IntraParLoopInfo* r = info(loop);
    put("\n詳細ループ情報\n");
    put("granularity : %10.1f\n", r->granularity);
    put("overhead : %10.1f\n", r->overhead);
    put("sync_level : %d\n", (int)r->sync_level);
    put("predicted_loop_length : %d\n", (int)r->predicted_loop_length);
    static const struct {
        uint32_t flag;
        const char* text;
    } flags[] = {
        {IntraParLoopInfo::is_parallelizable, "is_parallelizable : TRUE\n"},
        {IntraParLoopInfo::is_parallel, "is_parallel : TRUE\n"},
        {IntraParLoopInfo::is_parallel_nest, "is_parallel_nest : TRUE\n"},
        {IntraParLoopInfo::no_parallel, "no_parallel : TRUE\n"},
        {IntraParLoopInfo::is_effective, "is_effective : TRUE\n"},
        {IntraParLoopInfo::no_effective, "no_effective : TRUE\n"},
        {IntraParLoopInfo::has_no_parallel_stmt, "has_no_parallel_stmt : TRUE\n"},
        {IntraParLoopInfo::has_all_no_parallel_stmt, "has_all_no_parallel_stmt : TRUE\n"},
        {IntraParLoopInfo::has_no_parallel_var, "has_no_parallel_var : TRUE\n"},
        {IntraParLoopInfo::has_all_no_parallel_var, "has_all_no_parallel_var : TRUE\n"},
        {IntraParLoopInfo::is_permuted, "is_permuted : TRUE\n"},
        {IntraParLoopInfo::is_distributed, "is_distributed : TRUE\n"},
        {IntraParLoopInfo::is_splitted, "is_splitted : TRUE\n"},
        {IntraParLoopInfo::is_applied_unimodular, "is_applied_unimodular : TRUE\n"},
    };
    for (const auto& f : flags)
        flag_line(r->flags, f.flag, f.text);
    // The obstacles live in a word separate from flags, so these constants must be tested against
    // reasons and not against flags.
    const uint32_t why = r->reasons;
    flag_line(why, IntraParLoopInfo::exceed_max_nest_depth, "exceed_max_nest_depth : TRUE(ネストが深すぎて並列化不能)\n");
    // With opt_ips_exec on, the line is left out even if the bit is set, since its text says that
    // a call makes the loop unparallelizable.
    if (!opt_ips_exec)
        flag_line(why, IntraParLoopInfo::has_call, "has_call : TRUE(関数callがあって並列化不能)\n");
    flag_line(why, IntraParLoopInfo::has_unparallelizable_libcall,
              "has_unparallelizable_libcall : TRUE(並列化不能なライブラリ呼出し(I/O等)を含む)\n");
    flag_line(why, IntraParLoopInfo::has_assigned_goto, "has_assigned_goto :\tTRUE(ASSIGNED GOTO文があって並列化不能)\n");
    flag_line(why, IntraParLoopInfo::has_return, "has_return : TRUE(RETURN文があって並列化不能)\n");
    flag_line(why, IntraParLoopInfo::has_label_ref, "has_label_ref : TRUE(ラベル参照があって並列化不能)\n");
    flag_line(why, IntraParLoopInfo::has_struct, "has_struct : TRUE(構造体変数があって並列化不能)\n");
    flag_line(why, IntraParLoopInfo::has_directive_no_private,
              "has_directive_no_private : TRUE(プライベート化抑止directiveで並列化不能)\n");
    flag_line(why, IntraParLoopInfo::is_unallocatable,
              "is_unallocatable : \tTRUE(動的にallocate不能な可変長PRIVATE変数で並列化不能)\n");
    // The same condition as in ips_record: the interprocedural part belongs to the PPT pass and to
    // loops not tested by themselves.
    if (Par_IpsPass == PAR_IPS_PPT && !has(loop, IntraParLoopInfo::tested_locally))
        interprocedural_details(loop);
    put("\n");
}

// Borrows the global stream for a single variable and puts the old one back, so a log in progress
// carries on where it was. A null stream sends the text to the standard output.
void Par_LogVariableTo(FILE* stream, const ParVarInfo* var, const Loop* loop)
{
    FILE* saved = Par_LogStream;
    Par_LogStream = stream;
    Par_LogVariable(var, loop);
    Par_LogStream = saved;
}

namespace {

/* A common-block member's mark: the word "common" and, for a shared or private
 * one, the kind of private common and what is wrong with it. */
void private_common_mark(const ParVarInfo* var)
{
    put(" : コモン");
    if (var->var_type != SHARED && var->var_type != PRIVATE)
        return;
    // A variable without a member record counts as having no flags, so neither kind is printed for
    // it.
    const IPS_PrivComMember* m = static_cast<const IPS_PrivComMember*>(var->priv_com);
    const uint32_t mf = m ? m->flags : 0;
    const bool global = mf & IPS_PrivComMember::GlobalPrivate, local = mf & IPS_PrivComMember::LocalPrivate;
    // A common member is private globally or locally, never both; the pair of bits is an internal
    // inconsistency.
    if (global && local)
        LogicalError("Parallelize/parallel_log", __LINE__, 1, "GPC && LPC", nullptr);
    if (global)
        put("(GPC)");
    if (local)
        put("(LPC)");
    // One remark at most, in the same order of precedence as in Par_LogSerialLoop. The mixed
    // attribute is a flag of the variable and not of the member, so it can appear without a member
    // record.
    if (mf & IPS_PrivComMember::HasEquiv)
        put("(Equivalenceを持つ)");
    else if (mf & IPS_PrivComMember::DifferentLengthFound)
        put("(GPC Length が異なる)");
    else if (mf & IPS_PrivComMember::OverlapFound)
        put("(GPCとGPCは重なる)");
    else if (var->flags & ParVarInfo::mixed_private)
        put("(プライベート属性が混在)");
}

} // namespace

// Writes one line with name, marks and class, and under the full log a block of flags, distances
// and array sections below it. The loop is needed to recognize its control variable and to look up
// interprocedural facts.
void Par_LogVariable(const ParVarInfo* var, const Loop* loop)
{
    const Object* object = static_cast<const Object*>(var->object);
    put("   ");
    if (!object)
        put("<ダミー変数>");
    else if (!object->Symbol && object->TempNo)
        put("TEMP(%d)", (int)object->TempNo);
    else
        put("%s", Dflow_Name_Of_Object(object));
    if (object && object->Symbol && Sym_Is(object->Symbol, TI_IS_COMPILER_GENERATED))
        put("<コンパイラ生成変数>");
    const bool array = object && object->Kind == OBJ_ARRAY;
    // The loop is checked to be a real one in DO form before it is asked for its control variable.
    const bool control = object && Hopt_IsDoFormLoop(loop) && !Cflow_IsDummyLoop(loop) &&
                         Hopt_GetLoopControlVar(loop) == object;
    const uint32_t f = var->flags;
    if (Par_IpsPass == PAR_IPS_PPT && (f & ParVarInfo::is_common))
        private_common_mark(var);
    switch (var->var_type) {
    case SHARED:
        put(array ? " : 共有配列" : " : 共有変数");
        if (control)
            put("／ループ制御変数");
        break;
    case PRIVATE:
        put(array ? " : プライベート配列" : " : プライベート変数");
        if (control)
            put("／ループ制御変数");
        if (f & ParVarInfo::need_init_value)
            put("(初期値保証要)");
        // The conditional guarantee takes precedence, so a variable with both flags shows just the
        // conditional text.
        if (f & ParVarInfo::need_conditional_final_value)
            put("(条件付き終値保証要)");
        else if (f & ParVarInfo::need_final_value)
            put("(終値保証要)");
        break;
    case INDUCTION:
        put(" : インダクション変数");
        if (f & ParVarInfo::need_final_value)
            put("(終値保証要)");
        break;
    case REDUCTION_MAX_MIN_LOC:
        put(" : リダクション変数(MAX_MIN_LOC)");
        break;
    case SERIAL:
        // One cause is printed, the first that matches. The last two branches are not obstacles:
        // the loop was parallelized in the caller, or nothing was recorded for the variable.
        if (f & ParVarInfo::no_parallel)
            put(" : 並列化対象外変数である");
        else if (f & (ParVarInfo::has_carried_dep | ParVarInfo::has_certain_dep))
            put(" : ループ運搬依存がある");
        else if (f & ParVarInfo::has_alias_ref)
            put(" : ループ内に別名参照がある");
        else if (f & ParVarInfo::has_dummy_ref)
            put(" : ループ内にダミー参照がある");
        else if (Par_IpsPass == PAR_IPS_PPT && has(loop, IntraParLoopInfo::parallelize_in_caller))
            put(" : 手続き間並列化阻害要因ではない(呼び出し元で並列化)");
        else
            put(" : 逐次実行部のため情報未設定");
        break;
    default:
        // A class that is neither listed above nor a reduction adds no text, and the line ends
        // after the name.
        if (Par_IsReduction(var->var_type)) {
            put(array ? " : リダクション配列" : " : リダクション変数");
            put(reduction_word(var->var_type));
        }
    }
    put("\n");
    // The short log stops here with its line complete; everything below belongs to the full log.
    if (!opt_par_full_log)
        return;
    put("   Object_No : %d\n", object ? (int)object->ObjectNo : 0);
    static const struct {
        uint32_t flag;
        const char* text;
    } flags[] = {
        {ParVarInfo::has_def, "has_def : TRUE\n"},
        {ParVarInfo::has_use, "has_use : TRUE\n"},
        {ParVarInfo::has_alias_ref, "has_alias_ref : TRUE\n"},
        {ParVarInfo::has_dummy_ref, "has_dummy_ref : TRUE\n"},
        {ParVarInfo::has_omitted_ref, "has_omitted_ref : TRUE\n"},
        {ParVarInfo::has_omitted_dep, "has_omitted_dep : TRUE\n"},
        {ParVarInfo::need_init_value, "need_init_value : TRUE\n"},
        {ParVarInfo::need_final_value, "need_final_value : TRUE\n"},
        {ParVarInfo::need_conditional_final_value, "need_conditional_final_value : TRUE\n"},
        {ParVarInfo::is_invariant_array, "is_invariant_array : TRUE\n"},
        {ParVarInfo::has_independent_dep, "has_independent_dep : TRUE\n"},
        {ParVarInfo::has_carried_dep, "has_carried_dep : TRUE\n"},
        {ParVarInfo::has_certain_dep, "has_certain_dep : TRUE\n"},
        {ParVarInfo::is_allocatable_array, "is_allocatable_array : TRUE\n"},
        {ParVarInfo::is_allocatable_reduction_array_by_declaration,
         "is_allocatable_reduction_array_by_declaration : TRUE\n"},
    };
    for (const auto& x : flags)
        if (f & x.flag)
            put("   %s", x.text);
    // The index counts only when its slot flag is set and it is not negative, so 0 is printed and
    // -1 is not.
    if (var->comrt_index >= 0 && (var->slot_flags & PAR_SLOT_COMRT))
        put("   comrt_index : %d\n", (int)var->comrt_index);
    if (f & ParVarInfo::no_parallel)
        put("   no_parallel : TRUE\n");
    if (f & ParVarInfo::has_indirect_def)
        put("   has_indirect_def : TRUE(間接定義あり)\n");
    if (f & ParVarInfo::has_directive_no_private)
        put("   has_directive_no_private : TRUE(NO_PRIVATE指示文あり)\n");
    if (f & ParVarInfo::is_unallocatable)
        put("   is_unallocatable : TRUE(動的にallocate不能な可変長PRIVATE変数)\n");
    // The interprocedural record is found through the object, so a dummy variable without one is
    // skipped. The const_cast merely fits the query's parameter type.
    if (Par_IpsPass == PAR_IPS_PPT && !has(loop, IntraParLoopInfo::tested_locally) && object)
        if (const IPS_ParVarInfo* iv = IPS_GetParVarInfoOfObject(loop, const_cast<Object*>(object))) {
            static const struct {
                uint32_t flag;
                const char* text;
            } reasons[] = {
                {IPS_ParVarInfo::IPS_VarPartialInCallee, "条件付終値保証が必要だが変数属性がcallerとcalleeで異なる\n"},
                {IPS_ParVarInfo::IPS_VarCommonNotInCaller, "callerで未参照だがcalleeで参照あり\n"},
                {IPS_ParVarInfo::IPS_ReductionKindDiffers, "2種以上のリダクションパターンあり\n"},
                {IPS_ParVarInfo::IPS_NonReductionRefInCallee, "リダクションを阻害する参照／別名あり\n"},
            };
            for (const auto& r : reasons)
                if (iv->flags & r.flag)
                    put("   %s", r.text);
        }
    put("   min_distance : %d\n", (int)var->min_distance);
    put("   max_distance : %d\n", (int)var->max_distance);
    for (const ParVectorCell* c = static_cast<const ParVectorCell*>(var->dep_set); c; c = c->next)
        Print_DEP_Vector_To_File(out(), c->vector);
    // Each row names a member of ParVarInfo through a pointer to member, so one loop serves all
    // three sections. A section that is null prints no heading.
    static const struct {
        const char* heading;
        void* ParVarInfo::*region;
    } ranges[] = {
        {"*** 露出使用範囲 ***\n", &ParVarInfo::exposed_use_region},
        {"*** 定義範囲 ***\n", &ParVarInfo::def_region},
        {"*** 宣言範囲 ***\n", &ParVarInfo::decl_region},
    };
    for (const auto& r : ranges)
        if (const void* list = var->*r.region) {
            put(r.heading);
            Par_LogRangeList(static_cast<const Triplet_Array*>(list));
        }
    put("\n");
}

void Par_LogRangeList(const Triplet_Array* list)
{
    // The unknown and empty regions are marker values recognized by address. They have to be
    // sorted out before the walk below, which would otherwise read them as ordinary list cells.
    if (list == Triplet_Array_Unknown) {
        put("範囲不明\n");
        return;
    }
    if (list == Triplet_Array_Empty)
        return;
    for (const Triplet_Array* a = list; a; a = a->Next) {
        for (int32_t d = 0; d < a->Count; ++d) {
            if (d)
                put(",");
            const ILNode* t = a->Slot[d];
            // A triplet is written as its operands 1 to 3 joined by colons, and other slots as a
            // single expression. A triplet followed by a plain subscript thus comes out as
            // lower:upper:stride,subscript on one line.
            if (t && IL_Kind(t) == IL_TRIPLET) {
                for (int32_t k = 1; k <= 3; ++k) {
                    if (k > 1)
                        put(":");
                    Hopt_DumpExp(out(), IL_Op(t, k));
                }
            } else {
                Hopt_DumpExp(out(), t);
            }
        }
        put("\n");
    }
}
