/*
 * The pipeliner's statistics report and per-loop report.  The counters are
 * never reset, so each report shows totals since the back end started.
 */
#include "KXLOPT/SWPL/MODULO/swpl_stats.h"

#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/logical_error.h"
#include "BackMain/source_position.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "ANALYZE/LOOP/loop_records.h"

#include <cstring>
#include <ctime>

SwplStatistics Swpl_Statistics;
SwplLoopRecord Swpl_LoopRecord;
ModuloBoundFigures Modulo_Bounds;

namespace {

// Status codes start at 1, so 5 selects texts[4], "REG Fail". A record that was cleared and never
// given a status holds 0 and ends in the logical error.
const char* statusText(int32_t status)
{
    static const char* const texts[] = {"Applied", "Unapplicable", "Kernel Fail", "Expand Fail", "REG Fail",
                                        "Multi Assign to Induction Var Fail", "Sched To BB Fail", "Node Count Fail"};
    if (status < 1 || status > 8) LogicalError(__FILE__, __LINE__, 1, "Unknown loop stat", nullptr);
    return texts[status - 1];
}

void braceList(FILE* f, const SwplBlockList& l)
{
    // The count can exceed the array, because Swpl_RecordBlock goes on counting after it stops
    // storing; without this cap the loop would read past blocks.
    const int32_t n = l.count < SWPL_MAX_LISTED_BLOCKS ? l.count : SWPL_MAX_LISTED_BLOCKS;
    for (int32_t i = 0; i < n; ++i) std::fprintf(f, "%sBB%02d", i ? ", " : "", l.blocks[i]);
}

// Prints the same text as braceList, with the separator placed after each entry but the last one
// shown. An empty list prints nothing.
void angleList(FILE* f, const SwplBlockList& l)
{
    const int32_t n = l.count < SWPL_MAX_LISTED_BLOCKS ? l.count : SWPL_MAX_LISTED_BLOCKS;
    for (int32_t i = 0; i < n; ++i) std::fprintf(f, "BB%02d%s", l.blocks[i], i + 1 < n ? ", " : "");
}

// A count of 0 divides by 1, so a report made before anything was counted shows 0.00 and not a
// NaN.
double avg(double sum, int32_t count) { return sum / (count ? count : 1); }

} // namespace

// Measures processor time, not elapsed time. The conversion to double comes before the
// multiplication, so a large tick count cannot overflow; with 1000000 ticks per second, 2500000
// ticks give 2500.0.
double Swpl_ClockMs(void) { return static_cast<double>(std::clock()) * 1000.0 / CLOCKS_PER_SEC; }

// Leaves status 0 and a null loop, neither a finished state: a status from 1 to 8 and a start time
// must be stored before the report is printed.
void Swpl_ClearLoopRecord(void) { std::memset(static_cast<void*>(&Swpl_LoopRecord), 0, sizeof Swpl_LoopRecord); }

void Swpl_RecordBlock(SwplBlockList* list, int32_t blockNumber)
{
    // With 30 blocks stored, the next one is dropped but raises the count to 31, so count is the
    // true total and not the number of valid entries.
    if (list->count < SWPL_MAX_LISTED_BLOCKS) list->blocks[list->count] = blockNumber;
    ++list->count;
}

// Also changes the record, by storing the end time before printing. A null loop is allowed and
// prints zeros for the loop figures.
void Swpl_PrintLoopReport(void)
{
    SwplLoopRecord& r = Swpl_LoopRecord;
    FILE* f = Swpl_Dump();
    r.endTime = Swpl_ClockMs();
    const Loop* loop = r.loop;
    std::fprintf(f, "SWPL %02d/BB%02d/DO %d/Line %d/L%d<<[", Swpl_Statistics.loops, r.bodyBlock,
                 loop ? loop->DoLoopNumber : 0, loop ? SourcePosition_LineOf(loop->StatementNum) : 0, loop ? loop->LoopNumber : 0);
    if (loop && Hopt_IsSWPLAssumed(loop)) std::fprintf(f, "SWPL expected/");
    std::fprintf(f, "Predict LEN=%d/", loop ? loop->PredictedLoopLength : 0);
    std::fprintf(f, "%s]\n", statusText(r.status));
    std::fprintf(f, "  SC:     %d/ EC:     %d\n", r.SC, r.EC);
    // The three figures are the lower bound, the II reached and the upper bound, in that order.
    std::fprintf(f, "  II:     <%d-%d-%d>\n", r.MII, r.II, r.maxII);
    std::fprintf(f, "  REG:    <G=%2d/ F=%2d>\n", r.GR, r.FR);
    std::fprintf(f, "  DAG:    <NODE=%3d>\n", r.dagNodes);
    std::fprintf(f, "  MPYXXX: %d\n", r.mpyxxx);
    std::fprintf(f, "  LOOP:   <P={");
    braceList(f, r.P);
    std::fprintf(f, "}/ K={");
    braceList(f, r.K);
    std::fprintf(f, "}/ E={");
    braceList(f, r.E);
    std::fprintf(f, "}\n");
    std::fprintf(f, "  REM:    <");
    angleList(f, r.REM);
    std::fprintf(f, ">\n  SHORT:  <");
    angleList(f, r.SHORT);
    std::fprintf(f, ">\n");
    // Both times are in milliseconds: a start of 1000 and an end of 3500 print as 2.50s.
    std::fprintf(f, "  TIME: %7.2fs\n", (r.endTime - r.startTime) * 0.001);
    std::fprintf(f, ">>\n");
}

// Each average uses the count of the events that fed its sum: kernels for II, stages and
// expansions, register allocations for GR and FR, and DAGs built for nodes. Dividing by loops
// would mix in loops that never reached that step.
void Swpl_PrintStatistics(FILE* f)
{
    const SwplStatistics& s = Swpl_Statistics;
    std::fprintf(f, "Modulo Schedule Info.:<<\n");
    std::fprintf(f, "  Number of Loops: %3d[Success %3d/Fail %3d/Not Applicable %3d]\n", s.loops, s.success, s.fail,
                 s.notApplicable);
    std::fprintf(f, "  Non App. Loops:  IF %d/ INST %d/ LOOP %d/ BCT %d/ ALIAS %d/ NODE %d/ !EXP. %d\n", s.naIf,
                 s.naInst, s.naLoop, s.naBct, s.naAlias, s.naNode, s.naExp);
    std::fprintf(f, "  Failed   Loops:  KERNEL %d/ LEN %d/ EXP %d/ REG %d/ IND %d\n", s.failKernel, s.failLen,
                 s.failExp, s.failReg, s.failInd);
    std::fprintf(f, "  Number of Kernel: %3d/Number of Retry: %3d\n", s.kernels, s.retries);
    std::fprintf(f, "  II-MinII:            Min %2d/Max %2d/Avg %5.2f\n", s.minIIMinusMII, s.maxIIMinusMII,
                 avg(s.sumIIMinusMII, s.kernels));
    std::fprintf(f, "  MaxII-II:            Min %2d/Max %2d/Avg %5.2f\n", s.minMaxIIMinusII, s.maxMaxIIMinusII,
                 avg(s.sumMaxIIMinusII, s.kernels));
    std::fprintf(f, "  Number of Stages:    Max %2d/Avg %5.2f\n", s.maxStages, avg(s.sumStages, s.kernels));
    std::fprintf(f, "  Number of Expansion: Max %2d/Avg %5.2f\n", s.maxExpansions, avg(s.sumExpansions, s.kernels));
    std::fprintf(f, "  Number of REG Alloc.: %3d\n", s.regAllocs);
    std::fprintf(f, "  Number of GR: Max %3d/Avg %5.2f\n", s.maxGR, avg(s.sumGR, s.regAllocs));
    // FR figures are kept in single-precision units and halved for printing, so a maximum of 7
    // appears as 3.50.
    std::fprintf(f, "  Number of FR: Max %5.2f/Avg %5.2f\n", s.maxFR * 0.5, avg(s.sumFR * 0.5, s.regAllocs));
    std::fprintf(f, "  Number of DAG Node: Max %3d/Avg %5.2f\n", s.maxDagNodes, avg(s.sumDagNodes, s.dags));
    std::fprintf(f, "  Number of MPYXXX created   : %2d\n", s.mpyxxx);
    std::fprintf(f, ">>\n");
}
