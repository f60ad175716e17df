/*
 * The loop-optimization diagnosis file (".diag"): a Japanese report, function by
 * function and scope by scope, of every loop with its numbers and source line and
 * what the loop and low-level optimizers did to it.  The LIL scope walk writes
 * one scope at a time: the first scope of the run creates the file, later scopes
 * append.  The optimizers leave their results in the six LowLevelLoopInfo
 * records of each loop and keep their texts in "&stringSection".
 */
#include <algorithm>
#include <cstring>
#include <string>

#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/commandline.h"
#include "BackMain/source_position.h"
#include "platform/fs.h"

namespace {

// Turns the optimizers' per-loop records into a text report, one scope per call of
// CflowOutputLoopDiagnosis. That call opens the file, walks the scope's loop tree in pre-order,
// and lets the small printers below add their sentences under each loop's line.
// CflowNewLowLevelLoopInfo supplies the records and DiagStrDup the memory for texts. The three
// variables here carry state between calls: whether the file was already started, its cached name,
// and the section holding the texts. The texts must stay alive until the function's last scope is
// written, because that call releases them; CflowResetLoopDiagnosis returns all three variables to
// their starting state.
bool g_opened_once;
std::string g_file_name;
MemSection* g_string_section;

const char* const kRule = "-----------------------------------------------------------------------------\n";
const char* const kCont = "\t\t  ";

// Rounds a half upwards for counts that are not negative: 3 gives 2, 4 gives 2.
int32_t ceil_half(int32_t a) { return (a + 1) / 2; }

// Prints one sentence per transformation whose done bit is set, in a fixed order that need not be
// the order in which they were applied. Only bit 0 of the done fields is tested, so other bits in
// them have no effect here.
void transforms(FILE* f, const LowLevelLoopInfo* info)
{
    const auto* t = info->Transform;
    if (t) {
        if (t->FusionDone & 1) {
            std::fputs(kCont, f);
            // The fusion text is optional and brings its own particle, so both are left out
            // together when it is null.
            if (t->FusionText)
                std::fprintf(f, "%sに", t->FusionText);
            std::fputs("ループ融合を行った。\n", f);
        }
        // Rerolling and tiling share one flag word, bit 1 and bit 0, so a value of 3 prints both
        // sentences.
        if (t->TransformFlags & 2)
            std::fprintf(f, "%sループ巻き戻しを行った。\n", kCont);
        if (t->TransformFlags & 1)
            std::fprintf(f, "%sループタイリング（ブロック化）を行った。\n", kCont);
        // A null text becomes an empty string, since passing null to %s is undefined; the sentence
        // still reads correctly without it.
        if (t->InterchangeDone & 1)
            std::fprintf(f, "%sループ交換%sを行った。\n", kCont, t->InterchangeText ? t->InterchangeText : "");
        if (t->DistributionDone & 1)
            std::fprintf(f, "%sループ分配(%d分割)を行った。\n", kCont, (int)t->DistributionParts);
        if (t->UnrollDone & 1)
            std::fprintf(f, "%s%s展開(%d倍)を行った。\n", kCont, t->UnrollText ? t->UnrollText : "", (int)t->UnrollFactor);
        if (t->ResolveDone & 1)
            std::fprintf(f, "%s%s解消(%d倍)を行った。\n", kCont, t->ResolveText ? t->ResolveText : "", (int)t->ResolveFactor);
        if (t->BackSubstitutionDone & 1)
            std::fprintf(f, "%s同次後退代入を行った。\n", kCont);
        if (t->PrefetchDone & 1)
            std::fprintf(f, "%s%sにプリフェッチを適用した。\n", kCont, t->PrefetchText ? t->PrefetchText : "");
    }
    // IF conversion has its own record, so it is reported even when the Transform record is
    // absent.
    if (info->IfConversion && (info->IfConversion->IfConversionDone & 1))
        std::fprintf(f, "%sIF変換を適用した。\n", kCont);
}

// Keeps the columns aligned: zero and negative values mean "no figure" and print as three dashes,
// as wide as a number of up to three digits.
void figure3(FILE* f, int32_t v)
{
    if (v > 0)
        std::fprintf(f, "%3d", (int)v);
    else
        std::fputs("---", f);
}

// Prints the software pipelining verdict for the loop, then the predicted figures if there are
// any. A status outside 1 to 18 ends the method early, so neither the figures nor the peeling line
// appear.
void swpl_part(FILE* f, const LowLevelLoopInfo* info)
{
    const auto* s = info->Swpl;
    if (!s)
        return;
    const int32_t a = 2 * s->LdSt0 + s->LdSt2, b = 2 * s->LdSt1 + s->LdSt3;
    // B is the figure printed as the bus limit. The two groups of memory operations are weighted
    // separately, and 2 is added only when both are present. With LdSt0=1, LdSt2=1, LdSt1=1 and
    // LdSt3=0, a is 3 and b is 2, so B = 2 + 2 + 2 = 6.
    const int32_t B = ceil_half(a) + b + ((ceil_half(a) != 0 && b != 0) ? 2 : 0);
    const int32_t F = s->AddSubCount + s->MulCount + s->MulAddCount + s->DivSqrtCount + s->MiscFopCount;
    // Indexed directly by SwplStatus. The null entries at 1, 2 and 5 to 8 are statuses whose
    // sentences contain numbers and have their own cases below; a new status needs either a text
    // here or a case, and the range check must follow.
    static const char* const sentences[] = {
        nullptr, nullptr, nullptr, "SWPL適用外ループ。\n", "性能向上が見込めないため,SWPLを適用しなかった。\n",
        nullptr, nullptr, nullptr, nullptr, "ループが複雑なためSWPLを適用しなかった。\n",
        "ループ長が不明なためSWPLを適用しなかった。\n", "ループが条件分岐を含むためSWPLを適用しなかった。\n",
        "ループが巨大なためSWPLを適用しなかった。\n", "ループ中に別名参照があるためSWPLを適用しなかった。\n",
        "ループ中に手続き呼び出し等があるためSWPLを適用しなかった。\n",
        "ループ中に最適化不能変数があるためSWPLを適用しなかった。\n",
        "ループ中にCarry/Borrow依存があるためSWPLを適用しなかった。\n",
        "ループ中にレジスタ定義があるためSWPLを適用しなかった。\n", "SWPLを適用しなかった。\n"};
    const int32_t st = s->SwplStatus;
    if (st < 1 || st > 18)
        return;
    std::fputs(kCont, f);
    switch (st) {
    case 1:
    case 2:
        std::fprintf(f, "レイテンシ=%dを仮定して,", (int)s->Latency);
        // The sentence is assembled from fragments, so their order matters: the final "た。"
        // completes either "適用し" or "展開を行っ", depending on whether the expansion part was printed.
        std::fprintf(f, "%dステージの%sSWPLを", (int)s->Stages, st == 2 ? "多重出口型" : "");
        if (s->SlideWidth > 0)
            std::fprintf(f, ",スライド幅%dで", (int)s->SlideWidth);
        std::fputs("適用し", f);
        // A count of 1 means no extra copies of the variables, so it is not mentioned.
        if (s->ModuloVariableExpansions > 1)
            std::fprintf(f, ",%d回のモジュロ変数展開を行っ", (int)s->ModuloVariableExpansions);
        std::fputs("た。\n", f);
        break;
    case 5:
        std::fputs("モジュロ変数展開数が多すぎる", f);
        if (s->ModuloVariableExpansions > 0)
            std::fprintf(f, "(%d回)", (int)s->ModuloVariableExpansions);
        std::fputs("ため,SWPLを適用しなかった。\n", f);
        break;
    case 6:
    case 7:
        std::fputs(st == 6 ? "汎用レジスタが不足" : "浮動小数点レジスタが不足", f);
        // The register count is added only when it is positive; otherwise the sentence gives just
        // the kind of register that ran short.
        if ((st == 6 ? s->IntRegsNeeded : s->FloatRegsNeeded) > 0)
            std::fprintf(f, "(%d個必要)", (int)(st == 6 ? s->IntRegsNeeded : s->FloatRegsNeeded));
        std::fputs("したため,SWPLを適用しなかった。\n", f);
        break;
    case 8:
        std::fprintf(f, "ループ長が短いため(最小ループ長=%d)SWPLを適用しなかった。\n", (int)s->MinLoopLength);
        break;
    default:
        std::fputs(sentences[st], f);
        break;
    }
    // Takes the smallest of B and the nonzero intervals. Zero intervals are skipped as unknown,
    // but B takes part even when it is zero, so the figures are printed only when B is positive
    // and no interval is negative.
    int32_t v = B;
    for (int32_t x : {s->RecurrenceII, s->ResourceII, s->PredictedII})
        if (x != 0)
            v = std::min(x, v);
    if (v > 0) {
        const int32_t MA = s->MulAddCount;
        std::fprintf(f, "%s予測B/flop: ", kCont);
        // F is the divisor of the next ratio, so a loop without floating-point operations gets
        // dashes.
        if (F == 0) {
            std::fputs("---\n", f);
        } else {
            std::fprintf(f, "%7.2f", (double)s->BytesMoved / F);
            // The value in parentheses counts each multiply-add as two operations, F already
            // holding it once. With 32 bytes, F=4 and MA=2 the line shows 8.00 and then 5.33.
            if (MA > 0)
                std::fprintf(f, "(%7.2f)", (double)s->BytesMoved / (F + MA));
            std::fputs("\n", f);
        }
        std::fprintf(f, "%s予測II: ", kCont);
        figure3(f, s->PredictedII);
        std::fputs("[資源    =", f);
        figure3(f, s->ResourceII);
        std::fputs("/リカレンス=", f);
        figure3(f, s->RecurrenceII);
        std::fputs("/バス=", f);
        figure3(f, B);
        std::fputs("]\n", f);
        std::fputs(kCont, f);
        if (s->ResourceII == 0)
            std::fputs("　         [in-cache=---/out-cahce =---/演算=---]\n", f);
        else {
            // The in-cache and operation figures leave the bus out, and only the out-of-cache
            // figure takes B into account. Resource 3, recurrence 5 and B 6 print as 5, 6 and 5.
            const int32_t m = std::max(s->ResourceII, s->RecurrenceII);
            std::fprintf(f, "　         [in-cache=%3d/out-cahce =%3d/演算=%3d]\n", (int)m, (int)std::max(m, B), (int)m);
        }
        if (F > 0) {
            // Operations per iteration times 250 MHz, divided by cycles per iteration, gives
            // Mflops: 4 operations at an interval of 2 give 500.00. x must be positive, which both
            // callers check first. The clock is also written out in the unit text below, so the
            // two must change together.
            auto perf = [](int32_t x, int32_t fl) { return (double)fl * 250.0 / x; };
            std::fprintf(f, "%s予測理論性能: ", kCont);
            if (s->PredictedII > 0) {
                std::fprintf(f, "%7.2f", perf(s->PredictedII, F));
                if (MA > 0)
                    std::fprintf(f, "(%7.2f)", perf(s->PredictedII, F + MA));
                std::fprintf(f, "Mflops at %dMHz/PE\n", 250);
            } else {
                std::fputs("---\n", f);
            }
            std::fprintf(f, "%s　         [資源=", kCont);
            // Shows the performance each limit would allow on its own; figures and seps are
            // parallel arrays, so their order must match.
            const int32_t figures[] = {s->ResourceII, s->RecurrenceII, B};
            const char* const seps[] = {"", "/リカレンス=", "/バス="};
            for (int i = 0; i < 3; ++i) {
                std::fputs(seps[i], f);
                if (figures[i] > 0) {
                    std::fprintf(f, "%7.2f", perf(figures[i], F));
                    if (MA > 0)
                        std::fprintf(f, "(%7.2f)", perf(figures[i], F + MA));
                } else {
                    std::fputs("---", f);
                }
            }
            std::fputs("]\n", f);
        }
        std::fprintf(f, "%s命令: LD/ST +/- MPY MPY+/- FDIV/SQRT Misc.FOP BRANCH OTHER\n", kCont);
        std::fprintf(f, "%s　　    %3d %3d %3d    %3d       %3d      %3d    %3d   %3d\n", kCont,
                     (int)(s->LdSt0 + s->LdSt1 + s->LdSt2 + s->LdSt3), (int)s->AddSubCount, (int)s->MulCount,
                     (int)s->MulAddCount, (int)s->DivSqrtCount, (int)s->MiscFopCount, (int)s->BranchCount,
                     (int)s->OtherCount);
    }
    if (s->MultiLoopPeeling != 0)
        std::fprintf(f, "%s多重ループ向けpeelingを適用した。\n", kCont);
}

// Prints the prefetch results. The stream and outer-reference counts are reported independently of
// the mode, so they can appear even when the main sentence does not.
void prefetch_part(FILE* f, const LowLevelLoopInfo* info)
{
    const auto* p = info->Prefetch;
    if (!p)
        return;
    if (p->StreamsToPrefetch > 0)
        std::fprintf(f, "%s%d個のストリームの種別をプリロードからプリフェッチに変更した。\n", kCont,
                     (int)p->StreamsToPrefetch);
    const int32_t mode = p->PrefetchMode;
    if (mode >= 1 && mode <= 3) {
        // Modes 2 and 3 name the first or second half loop and add the multi-loop wording; mode 1
        // does neither.
        const bool multi = mode != 1;
        std::fprintf(f, "%sII=%d,レイテンシ=%dを仮定して,", kCont, (int)p->PrefetchII, (int)p->PrefetchLatency);
        if (multi)
            std::fprintf(f, "%sループ", mode == 2 ? "前半" : "後半");
        // The particle after the half-loop name depends on what follows. Mode 2 with 4 unrolls and
        // 3 streams reads "前半ループに4回の…展開を行い,3個のストリームに"; without unrolling it reads
        // "前半ループの3個のストリームに".
        if (p->UnrollWithExits > 1) {
            if (multi)
                std::fputs("に", f);
            std::fprintf(f, "%d回の出口付きループ展開を行い,", (int)p->UnrollWithExits);
        }
        if (p->StreamsPrefetched > 0) {
            if (multi && p->UnrollWithExits <= 1)
                std::fputs("の", f);
            std::fprintf(f, "%d個のストリーム", (int)p->StreamsPrefetched);
            if (p->StreamKindText)
                std::fprintf(f, "(%s)", p->StreamKindText);
            std::fputs("に", f);
        }
        std::fprintf(f, "%sプリフェッチを適用した。\n", multi ? "多重ループ向け" : "");
    }
    if (p->StreamsNotPrefetched > 0)
        std::fprintf(f, "%s%d個のストリームについて，オフセット又は増分値が定数でないのでプリフェッチ適用対象としなかった。\n",
                     kCont, (int)p->StreamsNotPrefetched);
    if (p->OuterRefsPrefetched > 0)
        std::fprintf(f, "%s%d個のループ外参照(%s)について，プリフェッチを適用した。\n", kCont,
                     (int)p->OuterRefsPrefetched, p->OuterRefsText ? p->OuterRefsText : "");
}

// Prints the spill table, or a single sentence when no variable was spilled. The variable total
// alone decides, so load and store counts are not shown when it is zero.
void spill_part(FILE* f, const LowLevelLoopInfo* info)
{
    const auto* s = info->Spill;
    if (!s)
        return;
    int32_t vars = 0, loads = 0, stores = 0;
    for (int i = 0; i < 6; ++i) {
        vars += s->Variables[i];
        loads += s->Loads[i];
        stores += s->Stores[i];
    }
    std::fputs(kCont, f);
    if (vars == 0) {
        std::fputs("スピルは発生しなかった。\n", f);
        return;
    }
    std::fputs("スピルした変数の数とロード・ストアの数。\n", f);
    std::fprintf(f, "%s  ========+==============================+=====\n", kCont);
    std::fprintf(f, "%s  変数の型| int  flt  dbl cond pred othe | 合計\n", kCont);
    std::fprintf(f, "%s  --------+------------------------------+-----\n", kCont);
    // The six counts are printed by index under the header's type names, so the array order must
    // stay int, flt, dbl, cond, pred, othe. Every cell is five characters wide, with or without a
    // number.
    const struct {
        const char* head;
        const int32_t* counts;
        int32_t total;
    } rows[] = {{"  変数の数|", s->Variables, vars}, {"  ロード数|", s->Loads, loads}, {"  ストア数|", s->Stores, stores}};
    for (const auto& r : rows) {
        std::fprintf(f, "%s%s", kCont, r.head);
        for (int i = 0; i < 6; ++i)
            if (r.counts[i])
                std::fprintf(f, "%4d ", (int)r.counts[i]);
            else
                std::fputs("   - ", f);
        if (r.total)
            std::fprintf(f, "|%4d\n", (int)r.total);
        else
            std::fputs("|   -\n", f);
    }
}

// Writes the loop's number, DO number and source line, then its optimization results. A DO number
// of zero prints as a dash.
void loop_line(FILE* f, const Loop* l)
{
    std::fprintf(f, "%3d", (int)l->LoopNumber);
    if (l->DoLoopNumber)
        std::fprintf(f, " %5d", (int)l->DoLoopNumber);
    else
        std::fputs("     -", f);
    std::fprintf(f, " %5d\t", (int)SourcePosition_LineOf(l->StatementNum));
    const LowLevelLoopInfo* info = l->LowLevelLoopInfo_;
    // A loop without a record still gets a line, with the notice in the message column; otherwise
    // the line ends here and the printers write indented lines below it.
    if (!info) {
        std::fputs("  ループ最適化履歴が残されていない。\n", f);
        return;
    }
    std::fputs("\n", f);
    transforms(f, info);
    swpl_part(f, info);
    prefetch_part(f, info);
    if (info->SwplMove && (info->SwplMove->EpilogueToPrologueMove & 1))
        std::fprintf(f, "%sSWPLのエピローグからプロローグへ命令移動を行った。\n", kCont);
    spill_part(f, info);
    // Hands each finished loop to the system at once, so a failure in a later loop does not lose
    // it from the stream buffer.
    std::fflush(f);
}

void loops_in_preorder(FILE* f, const Loop* l)
{
    for (; l; l = l->NextLoop) {
        // A dummy loop gets no line of its own, but its children are still visited. Siblings are
        // handled by the loop and children by recursion, so the call depth follows the nesting
        // depth.
        if (!CflowIsDummyLoop(l))
            loop_line(f, l);
        loops_in_preorder(f, l->FirstChildLoop);
    }
}

} // namespace

// Allocates the record and its six parts in the caller's section, which owns them, so none is
// freed singly. A part that is still all zero prints nothing, except Spill, which reports that no
// spill occurred.
LowLevelLoopInfo* CflowNewLowLevelLoopInfo(MemSection* section)
{
    auto* info = static_cast<LowLevelLoopInfo*>(AllocSectionMemZero(section, (int32_t)sizeof(LowLevelLoopInfo)));
    info->Transform = static_cast<decltype(info->Transform)>(AllocSectionMemZero(section, sizeof(*info->Transform)));
    info->IfConversion =
        static_cast<decltype(info->IfConversion)>(AllocSectionMemZero(section, sizeof(*info->IfConversion)));
    info->Swpl = static_cast<decltype(info->Swpl)>(AllocSectionMemZero(section, sizeof(*info->Swpl)));
    info->Prefetch = static_cast<decltype(info->Prefetch)>(AllocSectionMemZero(section, sizeof(*info->Prefetch)));
    info->SwplMove = static_cast<decltype(info->SwplMove)>(AllocSectionMemZero(section, sizeof(*info->SwplMove)));
    info->Spill = static_cast<decltype(info->Spill)>(AllocSectionMemZero(section, sizeof(*info->Spill)));
    return info;
}

// Builds the name once and returns the cached string until the reset, so a later change of the
// unit file name goes unnoticed before then. The pointer belongs to g_file_name and must not be
// kept across a reset.
const char* CflowMakeDiagFileName(void)
{
    if (!g_file_name.empty())
        return g_file_name.c_str();
    const char* unit = CmdLine_UnitFileName ? CmdLine_UnitFileName : "";
    const size_t n = std::strlen(unit);
    // The length test comes first because the suffix comparison would otherwise start before the
    // string. A null unit name was turned into an empty one and ends up here too.
    if (n < 4 || std::strcmp(unit + n - 4, ".cif") != 0)
        CFLOW_ERROR("cifファイル名がおかしい");
    const char* base = Plat_FileNamePart(unit);
    // Cuts the four characters of ".cif", so a file name part of "foo.cif" becomes "foo.diag". The
    // directory is dropped, and the file is created in the working directory.
    g_file_name.assign(base, std::strlen(base) - 4);
    g_file_name += ".diag";
    return g_file_name.c_str();
}

// Makes the next output start a new file under a newly built name. Pointers obtained from
// DiagStrDup are invalid afterwards.
void CflowResetLoopDiagnosis(void)
{
    g_opened_once = false;
    g_file_name.clear();
    if (g_string_section)
        DeleteMemSection(g_string_section);
    g_string_section = nullptr;
}

// Reserves size bytes but copies nothing, so the caller fills in the text and must count the
// terminating zero in size. The section is created on first use and again after it has been
// released.
void* DiagStrDup(int32_t size)
{
    if (!g_string_section)
        CreateMemSection(&g_string_section, "&stringSection");
    return AllocSectionMem(g_string_section, size);
}

void CflowOutputLoopDiagnosis(void)
{
    const char* name = CflowMakeDiagFileName();
    // The first successful opening truncates a report left by an earlier run; later scopes append
    // to it.
    FILE* f = std::fopen(name, g_opened_once ? "a" : "w");
    if (!f) {
        std::fputs("最適化診断メッセージファイルがオープンできません\n", stderr);
        return;
    }
    // Set only after a successful opening, so a failed first attempt is retried in truncating
    // mode.
    g_opened_once = true;
    const bool first_function = first_function_pending != 0;
    if (!(first_function && !first_scope)) {
        if (first_function && first_scope)
            std::fputs("****************************************************\n"
                       "****         ループ最適化診断メッセージ         ****\n"
                       "****************************************************\n"
                       "（LOOP#はコンパイラ内部ループ番号）\n\n",
                       f);
        if (first_scope) {
            std::fprintf(f, "[%s]\n", Function_Name(current_function));
            std::fputs(kRule, f);
            std::fputs("LOOP#  DO#  行#   最適化診断メッセージ\n", f);
            std::fputs(kRule, f);
        }
    }
    // The scope number is printed only when the function has several scopes; with one, the
    // function heading is enough.
    if (!CflowHasSingleScope())
        std::fprintf(f, "*** スコープ No.%d:\n", (int)current_scope_no);
    if (current_scope && current_scope->RootLoop)
        loops_in_preorder(f, current_scope->RootLoop);
    if (last_scope)
        std::fputs("-----------------------------------------------------------------------------\n\n", f);
    std::fclose(f);
    // Must come after the loops are printed, since their records may point to texts in this
    // section. Clearing the pointer lets DiagStrDup start a new section for the next function.
    if (last_scope && g_string_section) {
        DeleteMemSection(g_string_section);
        g_string_section = nullptr;
    }
}
