/*
 * What the loop optimizer tells: one report line per transformation done or
 * declined, its numbered dump files, and the dump of the scope's loop tree.
 * Texts are kept in UTF-8 here and written in Shift-JIS, as the listing and
 * messages of the rest of the back end are.
 */
#include "hopt/hopt_report.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/AFLOW/aflow.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/PREFETCH/prefetch.h"
#include "Option/kx_option.h"
#include "BackMain/logical_error.h"
#include "BackMain/logical_message.h"
#include "ConstFold/calculate.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "ANALYZE/LOOP/loop_dump.h"
#include "ANALYZE/LOOP/loop_records.h"
#include "ANALYZE/LOOP/loop_nest.h"
#include "ANALYZE/LOOP/loop_services.h"
#include "platform/mbcs.h"

namespace {
/* the access-method lines are being written */
StretchSetting writing_access_lines;
} // namespace

StretchSetting Hopt_ReportsToLog, Hopt_ReportsToStdout;
bool Hopt_LogDump(void) { return opt_hopt_logdump || Hopt_ReportsToLog.held(); }
bool Hopt_LogDumpToStdout(void) { return opt_hopt_logdump_to_stdout || Hopt_ReportsToStdout.held(); }

namespace {

// A slot is null until its file is first asked for and again after closing. Files are opened with
// "w", so asking again after a close starts the file over.
FILE* dump_files[HOPT_DUMP_FILE_COUNT];

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats short pieces of text: the buffer holds 255 bytes and the end, and vsnprintf cuts what is
// longer. Statement texts are therefore joined as strings and not passed through here.
std::string fmt(const char* format, ...)
{
    char buffer[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    return buffer;
}

// Texts with Japanese characters go out through here; plain ASCII lines may use fputs on the same
// stream, since those bytes need no conversion.
void put(FILE* f, const std::string& utf8) { Plat_WriteShiftJis(f, utf8); }

bool is_root(const Loop* l) { return l && (l->LoopFlags & LOOP_IS_DUMMY_LOOP); }

// Prints the subtree so that a first child continues its parent's line and each later sibling
// starts a new one, indented by 4 columns a level, the width of "%3d" and a blank. A loop without
// children ends the line. Loop 0 holding 1 and 3, with 2 inside 1, gives "  0   1   2" and then "
// 3", where 3 stands under 1.
void outline(FILE* f, const Loop* l, int level, bool first_on_line)
{
    std::string text;
    if (!first_on_line)
        text.append((size_t)(4 * level), ' ');
    text += fmt("%3d", (int)l->LoopNumber);
    if (!l->FirstChildLoop)
        text += "\n";
    else
        text += " ";
    std::fputs(text.c_str(), f);
    bool first = true;
    for (const Loop* c = l->FirstChildLoop; c; c = c->NextLoop) {
        outline(f, c, level + 1, first);
        first = false;
    }
}

// Parentheses mark a copied loop: counter 7 prints as "7" for an ordinary loop and as "(7)" for a
// copy.
std::string counter_text(int32_t value, const Loop* l)
{
    return (l->LoopFlags & LOOP_IS_COPIED) ? fmt("(%d)", (int)value) : fmt("%d", (int)value);
}

// A directive that was given decides, even when its value is 0; the option counts just where none
// was given.
void directive_line(std::string& out, const LoopOption& o, int32_t option, const char* on, const char* off)
{
    const bool value = o.given ? o.value != 0 : option != 0;
    out += value ? on : off;
}

void directive_lines(FILE* f, const Loop* l)
{
    static const LoopOptimizeOptions none{};
    // A loop without directives is shown through the empty record, so the code below needs no null
    // test of its own.
    const LoopOptimizeOptions& d = l->LoopOptimizeOptions_ ? *l->LoopOptimizeOptions_ : none;
    const char* p = "    *SOPTION    ";
    std::string s;
    auto line = [&](const LoopOption& o, int32_t option, const char* word) {
        // The two strings are temporaries that live until the call ends, which is long enough
        // because directive_line copies the chosen text into s.
        directive_line(s, o, option, (std::string(p) + word + "\n").c_str(),
                       (std::string(p) + "NO-" + word + "\n").c_str());
    };
    line(d.approx, opt_hopt_approx, "APPROX");
    line(d.disbracket, opt_hopt_disbracket, "DISBRACKET");
    line(d.divmove, opt_hopt_divmove, "DIVMOVE");
    line(d.expand, opt_hopt_unrolling, "EXPAND");
    line(d.expmove, opt_hopt_expmove, "EXPMOVE");
    // Word and option do not pair by name here: DISTRIBUTE falls back on the option for nonperfect
    // distribution, while SPLIT below falls back on the plain distribution option.
    line(d.distribute, opt_hopt_nonperfect_distribution, "DISTRIBUTE");
    line(d.fuse, opt_hopt_fuse, "FUSION");
    line(d.split, opt_hopt_distribution, "SPLIT");
    line(d.reroll, opt_hopt_rerolling, "REROLL");
    // The amount is printed just for a directive with a positive value. A directive of 4 gives
    // "Unroll : ( Unroll Amount[4])"; a negative one, or the option alone, gives "Unroll" with no
    // amount.
    if (d.unroll.given ? d.unroll.value != 0 : opt_hopt_unrolling != 0) {
        s += std::string(p) + "Unroll";
        if (d.unroll.given && d.unroll.value > 0)
            s += fmt(" : ( Unroll Amount[%d])", (int)d.unroll.value);
        s += "\n";
    } else {
        s += std::string(p) + "NO-Unroll\n";
    }
    line(d.libcall, opt_hopt_libcall, "LIBCALL");
    if (d.interchange.given ? d.interchange.value != 0 : opt_hopt_permutation != 0) {
        s += std::string(p) + "INTERCHANGE";
        if (d.interchange.given && d.interchange.value)
            s += fmt(" : (pattern[%s], nest_level[%d])", d.interchange_pattern ? d.interchange_pattern : "",
                     (int)d.interchange_nest_level);
        s += "\n";
    } else {
        s += std::string(p) + "NO-INTERCHANGE\n";
    }
    /* the directive reader marks a bound it did not find with -1 */
    auto bound = [](const LoopOption& o) { return o.given && o.value > 0 ? (int)o.value : 0; };
    // A bound that is not set prints as 0, so a loop with neither bound shows LOOP(MIN.GE.0) and
    // LOOP(MAX.LE.0).
    s += fmt("%sLOOP(MIN.GE.%d)\n", p, bound(d.loop_min));
    s += fmt("%sLOOP(MAX.LE.%d)\n", p, bound(d.loop_max));
    s += "\n";
    std::fputs(s.c_str(), f);
}

/* The cached items that are current, one line each. */
void loop_info_lines(FILE* f, const Loop* l)
{
    const ExtendedLoopHopt* x = Hopt_ExtendedLoop(l);
    if (!x)
        return;
    std::string s;
    // An item that is not current prints nothing at all, so a missing line means "not known" and
    // differs from the line that says no.
    auto yes_no = [&](bool valid, bool value, const char* yes, const char* no) {
        if (valid)
            s += std::string(value ? yes : no) + "\n";
    };
    auto tree = [&](bool valid, const char* label, const ILNode* n) {
        if (valid && n)
            s += std::string(label) + Hopt_TreeText(n) + "\n";
    };
    // These pointers are null both when the item is stale and when the loop has no such statement.
    // The lines below that must tell the two apart test the valid mark again.
    const ILNode* init = x->InitStmt.valid ? x->InitStmt.value : nullptr;
    const ILNode* update = x->UpdateStmt.valid ? x->UpdateStmt.value : nullptr;
    const ILNode* test = x->TestStmt.valid ? x->TestStmt.value : nullptr;
    const bool do_form = x->DoForm.valid && x->DoForm.value;
    yes_no(x->ControlVar.valid, x->ControlVar.value != nullptr, "ループ制御変数がある", "ループ制御変数がない");
    yes_no(x->PerfectlyNestedInParent.valid, x->PerfectlyNestedInParent.value != 0, "親ループと完全ネストである",
           "親ループと完全ネストでない");
    // The variable is shown as the left side of the update statement, so without a current update
    // this line is left out even though the variable is known.
    if (x->ControlVar.valid && x->ControlVar.value && update)
        tree(true, "ループ制御変数: ", IL_Op(update, 1));
    yes_no(x->InitStmt.valid, init != nullptr, "初期化文がある", "初期化文がない");
    tree(init != nullptr, "初期化文: ", init);
    yes_no(x->InitStmt.valid, init != nullptr, "下限式がある", "下限式がない");
    tree(init != nullptr, "下限式: ", init ? IL_Op(init, 2) : nullptr);
    yes_no(x->InitialValueInvariant.valid, x->InitialValueInvariant.value != 0, "下限はループ不変である",
           "下限はループ不変でない");
    // The limit is not cached as an item of its own; it is taken out of the test statement, and
    // just when the loop is known to have DO form. A test with <= or >= counts its limit in, so "i
    // <= 10" is reported as including it and "i < 10" as not.
    if (do_form && test) {
        HoptLoopTest parts{};
        Hopt_AnalyzeLoopTerminationTest(l, &parts);
        tree(true, "上限式: ", parts.limit);
        const bool inclusive = parts.condition == COND_LE || parts.condition == COND_GE;
        s += inclusive ? "上限は等号を含む\n" : "上限は等号を含まない\n";
    }
    tree(update != nullptr, "更新文: ", update);
    tree(test != nullptr, "終了判定文: ", test);
    yes_no(x->LengthConst.valid, x->LengthConst.value != 0, "ループ長は定数である", "ループ長は定数でない");
    if (x->LengthConst.valid && x->LengthConst.value)
        s += fmt("ループ長: %lld\n", (long long)x->ConstLength);
    // This setting has no valid mark, so one of the two lines is printed for every loop that has a
    // record.
    s += x->SWPLAssumed ? "ソフトウェアパイプライン化を想定する\n" : "ソフトウェアパイプライン化を想定しない\n";
    s += "\n";
    put(f, s);
}

void nest_info_lines(FILE* f, const Loop* l)
{
    const ExtendedLoopHopt* x = Hopt_ExtendedLoop(l);
    if (!x)
        return;
    std::string s;
    // Precision 0 means no vectors were computed, and the set is then not printed. A value outside
    // 0 to 2 is reported as an internal error.
    switch (x->Nest.DepVectorPrecision) {
    case 0: s += "依存ベクトルは計算されていない\n"; break;
    case 1: s += "依存ベクトルの精度: EXACT\n"; break;
    case 2: s += "依存ベクトルの精度: APPROXIMATE\n"; break;
    default: LogicalError("hopt/hopt_report", __LINE__, 1, "依存ベクトルの精度が正しくない", nullptr);
    }
    if (x->Nest.DepVectorPrecision != 0) {
        // The set is printed straight to the stream, so the text gathered so far must go out first
        // to stay in front of it. Clearing s keeps that text from being written a second time at
        // the end.
        put(f, s);
        s.clear();
        std::fflush(f);
        Print_DEP_Vector_Set_To_File(f, static_cast<const DEP_Vector_Set*>(x->Nest.DepVectorSet));
    }
    s += x->Nest.UniformSets.valid ? "一様生成集合は計算されている\n" : "一様生成集合は計算されていない\n";
    s += Hopt_IsUnimodularApplicable(l) ? "ユニモジュラ変換を適用できる\n" : "ユニモジュラ変換を適用できない\n";
    s += x->Nest.SubscriptInfoUsable ? "添字情報は使用できる\n" : "添字情報は使用できない\n";
    s += x->Nest.SkipLoopOpt ? "ループ最適化を行わない\n" : "ループ最適化を行う\n";
    s += "\n";
    put(f, s);
    std::fflush(f);
}

/* The blocks left to an unrolled or pipelined loop's remainder. */
void remainder_lines(FILE* f, const Loop* l)
{
    const ExtendedLoopHopt* x = Hopt_ExtendedLoop(l);
    const RemainderBBlockInfoList* r = x ? x->RemainderList : nullptr;
    if (!r)
        return;
    std::string s;
    if (r->loop)
        s += fmt("剰余ループ: %d\n", (int)r->loop->LoopNumber);
    // The remainder may be a loop, a list of blocks or both; each part gets its line just when it
    // is there.
    if (r->blocks) {
        s += "剰余ブロック:";
        for (const BBlockNoList* b = r->blocks; b; b = b->next)
            s += fmt("\t%d", (int)b->number);
        s += "\n";
    }
    s += "\n";
    put(f, s);
    std::fflush(f);
}

// A null object prints as "-", which keeps the place in the line visible.
std::string temp_name(const Object* o) { return o ? fmt("temp%d", (int)o->TempNo) : std::string("-"); }

// The temporaries of the nestStart list come first, each followed by a comma, and startObject
// closes the line. With an empty list and temporary 12 the line ends in "-, temp12".
std::string stream_line(const PrefetchDataStreamList* d)
{
    std::string s = fmt("LoadStoreID: %d  Stride: %d  StartAddress: ", (int)d->id, (int)d->stride);
    if (!d->nestStart)
        s += "-, ";
    for (const PrefetchObjectList* o = d->nestStart; o; o = o->next)
        s += temp_name(o->object) + ", ";
    return s + temp_name(d->startObject) + "\n";
}

/* What the prefetch phase of the loop-nest optimizer left on the loop. */
void access_method_lines(FILE* f, const Loop* l)
{
    const ExtendedLoopHopt* x = Hopt_ExtendedLoop(l);
    const auto* t = x ? static_cast<const PrefetchTable*>(x->PrefetchTable) : nullptr;
    if (!t)
        return;
    /* the lines are written once, not again by what they call */
    const StretchSetting::Hold writing(writing_access_lines);
    std::string s;
    if (t->nextLoop)
        s += fmt("プリフェッチ対象の次ループ: %d\n", (int)t->nextLoop->LoopNumber);
    if (t->streams) {
        s += "データストリーム:\n";
        s += (t->continuous & 1) ? "外側ループの繰返し間で連続\n" : "外側ループの繰返し間で連続でない\n";
        // The streams form a list of lists: next leads to the next stream, same to the further
        // streams of one group. A group member is expected to have no next of its own; if it has
        // one, a marker line goes in front of it, because this walk does not follow that link.
        for (const PrefetchDataStreamList* d = t->streams; d; d = d->next) {
            s += stream_line(d);
            for (const PrefetchDataStreamList* same = d->same; same; same = same->same) {
                if (same->next)
                    s += "!!!Next chain of SameOffsetStream is not NULL!!!\n";
                s += "\t  SameOffsetStream: " + stream_line(same);
            }
        }
    }
    if (t->postLoopData) {
        s += "最内でないループのプリフェッチ: ";
        for (const PrefetchPostLoopData* p = t->postLoopData; p; p = p->next)
            s += fmt("temp%d(%d), ", p->object ? (int)p->object->TempNo : 0, (int)p->size);
        s += "\n";
    }
    if (t->randomAccessDistance)
        s += "ランダムアクセスのプリフェッチ距離: " + temp_name(t->randomAccessDistance) + "\n";
    s += "\n";
    put(f, s);
    std::fflush(f);
}

} // namespace

FILE* Hopt_GetDumpFile(int n)
{
    if (n < 0 || n >= HOPT_DUMP_FILE_COUNT)
        return nullptr;
    // A failed open leaves the slot null, so the next call tries again and the caller gets null
    // each time until it succeeds. The name has no directory and so lands in the current one.
    if (!dump_files[n]) {
        char name[32];
        std::snprintf(name, sizeof name, "dump%d.hopt", n);
        dump_files[n] = std::fopen(name, "w");
    }
    return dump_files[n];
}

void Hopt_CloseDumpFiles(void)
{
    // The loop variable is a reference so that the slot itself becomes null; otherwise
    // Hopt_GetDumpFile would hand out a closed stream.
    for (FILE*& f : dump_files)
        if (f) {
            std::fclose(f);
            f = nullptr;
        }
}

void Hopt_LoopMessage(int number, Loop* loop, const char* text)
{
    const int32_t line = Hopt_LoopSourceLine(loop);
    if (!opt_hopt_loop_diag || line <= 0)
        return;
    // The braces set every field not assigned below to its default. A loop counts as innermost
    // when it has no child loop.
    LoopMessageInfo info{};
    info.serial = loop->SerialNumber;
    info.do_label = loop->DoLoopNumber;
    info.statement_num = loop->StatementNum;
    info.statement_line = line;
    info.is_innermost = loop->FirstChildLoop ? 0 : 1;
    info.is_copied = (loop->LoopFlags & LOOP_IS_COPIED) ? 1 : 0;
    LogicalMsg_WriteLow(number, line, &info, text);
}

void Hopt_ReportTransformation(const char* name, bool performed, Loop* loop, ILNode* stmt)
{
    // The message option picks between two styles. Messages go to standard output, name source
    // lines and tell of performed transformations alone; dump lines name loop and block numbers
    // and also tell of declined ones.
    const bool message = opt_hopt_optimization_message != 0;
    FILE* f = nullptr;
    // With neither log nor messages on, the report goes to standard output if that was asked for
    // and is otherwise dropped. With either on, messages or the standard output setting win over
    // dump file 0, so a report is written to one place and not to two.
    if (!Hopt_LogDump() && !message)
        f = Hopt_LogDumpToStdout() ? stdout : nullptr;
    else
        f = (Hopt_LogDumpToStdout() || message) ? stdout : Hopt_GetDumpFile(0);
    // A null stream means either that reports are off, which is silent, or that dump file 0 did
    // not open. The test repeats the choice above to complain in the second case alone.
    if (!f) {
        if (Hopt_LogDump() && !message && !Hopt_LogDumpToStdout())
            std::fputs("cannot write on dump file.\n", stderr);
        return;
    }
    if (message && !performed)
        return;
    std::string text;
    if (loop && !stmt) {
        if (is_root(loop)) {
            text += "スコープ";
        } else if (!message) {
            text += fmt("ループ%3d", (int)loop->LoopNumber);
            text += fmt("（ヘッダ: BB%3d）", loop->LoopHeader ? (int)loop->LoopHeader->Number : 0);
        } else {
            const int32_t line = Hopt_LoopSourceLine(loop);
            // A message is meant to point at a source line, so a loop that has none gets no
            // message at all. The dump style goes on with the loop number.
            if (!line)
                return;
            text += fmt("%10d行目のループ", (int)line);
        }
    } else if (loop && stmt && !message) {
        if (is_root(loop))
            text += "スコープ";
        else
            text += fmt("ループ%3d", (int)loop->LoopNumber) +
                    fmt("（ヘッダ: BB%3d）", loop->LoopHeader ? (int)loop->LoopHeader->Number : 0);
    }
    if (stmt) {
        if (message) {
            const int32_t line = Hopt_StmtSourceLine(stmt);
            if (line) {
                text += fmt("%10d行目", (int)line);
            } else {
                const int32_t loop_line = Hopt_LoopSourceLine(loop);
                if (!loop_line)
                    return;
                text += fmt("%10d行目のループ", (int)loop_line);
            }
        }
        if (loop)
            text += "の";
        text += "文'" + Hopt_TreeText(stmt) + "'";
    }
    // The particle joins the place to the name. A declined transformation X on loop 3 with header
    // block 7 reads "ループ  3（ヘッダ: BB  7）にXを行わなかった。" in the dump style.
    if (loop || stmt)
        text += "に";
    text += std::string(name ? name : "") + "を";
    text += performed ? "行った。\n" : "行わなかった。\n";
    put(f, text);
    // The outline follows dump reports alone, declined ones included, and is skipped while no
    // scope or loop tree exists.
    if (!message && opt_hopt_loop_structure_in_logdump && current_scope && current_scope->RootLoop) {
        std::fputs("*** Loop Structer after Transformation ***\n", f);
        Hopt_DumpLoopTreeOutline(f);
        std::fputs("\n", f);
    }
    std::fflush(f);
}

// Walks the nest from level 1, the outermost, and writes for example "ネストの浅い順に[10行目, 11行目]". When
// a level has no line the walk stops, but the text so far, without its closing bracket, is still
// put into the buffer; a caller must go by the result and not by the buffer being empty.
bool Hopt_FormatNestLines(char* buffer, size_t size, const Loop* nest)
{
    if (!buffer || size == 0)
        return false;
    std::string text = "ネストの浅い順に[";
    bool ok = true;
    bool first = true;
    const int32_t depth = Hopt_GetNestDepth(nest);
    for (int32_t level = 1; level <= depth; ++level) {
        const int32_t line = Hopt_LoopSourceLine(Hopt_GetNestLoopAtLevel(nest, level));
        if (!line) {
            ok = false;
            break;
        }
        if (!first)
            text += ", ";
        text += fmt("%d行目", (int)line);
        first = false;
    }
    if (ok)
        text += "]";
    /* never split a character: cut at the last whole one that fits */
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    // A UTF-8 byte of the form 10xxxxxx continues a character, so the cut moves back until the
    // first byte left out starts one. With size 3 the cut starts at 2, inside the three-byte first
    // character, and moves back to 0, which leaves an empty string.
    while (n > 0 && n < text.size() && ((unsigned char)text[n] & 0xC0) == 0x80)
        --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return ok && n == text.size();
}

void Hopt_DumpLoopTreeOutline(FILE* f)
{
    // Hopt_GetDumpFile may return null, and its result can be passed here as it is: the failure is
    // told on the error stream and nothing else happens.
    if (!f) {
        std::fputs("cannot write on dump file.\n", stderr);
        return;
    }
    if (current_scope && current_scope->RootLoop)
        outline(f, current_scope->RootLoop, 0, true);
}

void Hopt_DumpLoop(FILE* f, const Loop* l)
{
    if (!f) {
        std::fputs("cannot write on dump file.\n", stderr);
        return;
    }
    std::string s = fmt("[%d]\n", (int)l->LoopNumber);
    s += "ループカウンタ: " + counter_text(l->SerialNumber, l) + "\n";
    if (const int32_t line = Hopt_LoopSourceLine(l))
        s += fmt("行番号: %d\n", (int)line);
    if (l->IdNumber)
        s += fmt("ID番号: 0x%08x\n", (unsigned)l->IdNumber);
    s += "内側ループ: ";
    for (const Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
        s += fmt("%d, ", (int)c->LoopNumber);
    s += "\n";
    s += "前のループ: " + (l->PreviousLoop ? fmt("%d", (int)l->PreviousLoop->LoopNumber) : std::string("なし")) + "\n";
    s += "次のループ: " + (l->NextLoop ? fmt("%d", (int)l->NextLoop->LoopNumber) : std::string("なし")) + "\n";
    if (l->LoopFlags & LOOP_CONTAINS_NONREDUCIBLE_LOOP)
        s += "既約でないループを含む\n";
    if (l->LoopFlags & LOOP_CONTAINS_NONOPTIMIZABLE_LOOP)
        s += "最適化対象外のループを含む\n";
    // The dummy loop that stands for the scope ends here; the header, block and edge entries and
    // the optional parts are printed for real loops.
    if (is_root(l)) {
        s += "ダミーループである\n\n";
        put(f, s);
        std::fflush(f);
        return;
    }
    s += fmt("ネストレベル: %d\n", (int)l->NestLevelInScope);
    s += fmt("ヘッダ: %d\n", l->LoopHeader ? (int)l->LoopHeader->Number : 0);
    s += fmt("プリヘッダ: %d\n", l->LoopPreheader ? (int)l->LoopPreheader->Number : 0);
    s += "基本ブロック: ";
    for (const BBlockListNode* c = l->BBlockList; c; c = c->next)
        s += fmt("%d, ", c->block ? (int)c->block->Number : 0);
    s += "\n出口エッジ: ";
    // The second member is printed before the arrow and the first after it, so the fields stand in
    // the node in the reverse of the printed order. The back edges below are read the same way.
    for (const EdgeListNode* e = l->ExitEdgeList; e; e = e->next)
        s += fmt("%d->%d, ", e->second ? (int)e->second->Number : 0, e->first ? (int)e->first->Number : 0);
    s += "\nバックエッジ: ";
    for (const EdgeListNode* e = l->BackEdgeList; e; e = e->next)
        s += fmt("%d->%d, ", e->second ? (int)e->second->Number : 0, e->first ? (int)e->first->Number : 0);
    s += "\n";
    s += "ＤＯループでない\n\n";
    // The parts that follow write to the stream themselves, so this text must be out before them.
    // Each of them returns without output when its record is missing.
    put(f, s);
    if (opt_hopt_loop_info_dump)
        loop_info_lines(f, l);
    if (opt_hopt_loop_directive_dump)
        directive_lines(f, l);
    if (opt_hopt_loopnest_info_dump)
        nest_info_lines(f, l);
    remainder_lines(f, l);
    // access_method_lines holds this setting while it writes, so a loop dump started during that
    // time leaves these lines out and cannot enter the function again.
    if (opt_hopt_access_method_dump && !writing_access_lines.held())
        access_method_lines(f, l);
    if (const ExtendedLoopHopt* x = Hopt_ExtendedLoop(l); x && x->Nest.ShuffleUnrollApplied)
        put(f, "シャッフル型アンローリングを適用した\n\n");
    std::fflush(f);
}

namespace {
// The stream dump_preorder writes to. It is set just for the walk in Hopt_DumpLoopStructure and
// null otherwise, so the walk must not be started from elsewhere without setting it.
FILE* structure_stream;
// Prints a loop before its inner loops, and those in sibling order, so the entries come in the
// same order as the numbers in the outline.
void dump_preorder(const Loop* l)
{
    Hopt_DumpLoop(structure_stream, l);
    for (const Loop* c = l->FirstChildLoop; c; c = c->NextLoop)
        dump_preorder(c);
}
} // namespace

void Hopt_DumpLoopStructure(FILE* f)
{
    if (!f) {
        std::fputs("cannot write on dump file.\n", stderr);
        return;
    }
    // Under this option the cached items are thrown away between optimizations, and the dump would
    // have few to show. They are computed for the dump and reset again at its end, so that later
    // passes do not find items the dump left behind. Without the option the dump shows whatever is
    // current.
    if (opt_hopt_reset_all_loop_info_after_each_optimization)
        Hopt_ComputeAllLoopInfo();
    if (current_scope && current_scope->RootLoop) {
        structure_stream = f;
        dump_preorder(current_scope->RootLoop);
        structure_stream = nullptr;
    }
    std::fputs("********** Loop Structure **********\n", f);
    Hopt_DumpLoopTreeOutline(f);
    std::fputs("\n", f);
    if (opt_hopt_reset_all_loop_info_after_each_optimization)
        Hopt_ResetAllLoopInfo();
    std::fflush(f);
}
