/*
 * The STF file (see stf.h).
 */
#include "Parallelize/stf.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "ANALYZE/AFLOW/aflow_nest_walk.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXfinal/DWARF/dwf_line.h"
#include "MilGen/cif_unit.h"
#include "Option/kx_option.h"
#include "hopt/hopt_report.h"

using aflow_nest::for_each_block_of_nest;
using aflow_nest::for_each_loop_of_nest;

namespace {

struct StfState {
    FILE* file = nullptr;
    long header_pos = 0;
    int32_t record_count = 0;
    int32_t loop_id = 0;
    /* the unit's first scope has been seen (the file is open, or could not be) */
    bool unit_started = false;
};
StfState stf;

int32_t statement_line(int32_t statement)
{
    uint16_t file = 0;
    uint32_t line = 0;
    return statement > 0 && DwfStatementPosition((uint32_t)statement, &file, &line) ? (int32_t)line : 0;
}

/* The first line-carrying statement of the loop's last block in depth-first
 * order; a block without one passes the search to the block before it. */
int32_t end_line(Loop* loop)
{
    std::vector<BBlock*> blocks;
    for_each_block_of_nest(loop, [&](BBlock* b) { blocks.push_back(b); });
    std::sort(blocks.begin(), blocks.end(),
              [](const BBlock* a, const BBlock* b) { return CflowDFN_No(a) > CflowDFN_No(b); });
    for (BBlock* b : blocks)
        for (ILNode* head : IL_Stmts(b)) {
            const int32_t kind = IL_Kind(head);
            if (kind != IL_STMT_HEAD && kind != IL_LIL_STMT_HEAD)
                continue;
            if (const int32_t line = statement_line(IL_Word32(head, IL_WORD_STMT_NO)))
                return line;
        }
    return 0;
}

void put_header(void)
{
    Par_StfPutWord(stf.file, STF_KIND_HEADER);
    Par_StfPutWord(stf.file, 4);
    Par_StfPutWord(stf.file, stf.record_count);
}

void open_file(void)
{
    char name[1024];
    Par_StfFileName(UnitSourceName, name, sizeof name);
    stf.file = std::fopen(name, "r+b");
    /* Without the file the tool has nothing to show, but the code the
     * compilation makes is unchanged: say so and go on. */
    if (!stf.file) {
        Back_PrintSjis(stderr, "STFファイルがオープンできない\n");
        return;
    }
    std::fseek(stf.file, 0, SEEK_END);
    stf.header_pos = std::ftell(stf.file);
    put_header();
}

void write_loops(void)
{
    Loop* root = Cflow_ScopeRootLoop();
    if (!root)
        return;
    for_each_loop_of_nest(root, [](Loop* l) {
        if (Cflow_IsDummyLoop(l))
            return;
        const int32_t line = Hopt_LoopSourceLine(l);
        if (line == 0)
            return;
        ++stf.record_count;
        ++stf.loop_id;
        l->StfIdWord = (uint32_t)stf.loop_id << 16;
        Par_StfPutWord(stf.file, STF_KIND_LOOP);
        Par_StfPutWord(stf.file, 20);
        Par_StfPutWord(stf.file, (int32_t)l->StfIdWord);
        Par_StfPutWord(stf.file, line);
        Par_StfPutWord(stf.file, end_line(l));
        Par_StfPutWord(stf.file, Par_StfNestDepth(l));
        Par_StfPutWord(stf.file, l->DoLoopNumber);
    });
}

} // namespace

void Par_StfPutWord(FILE* f, int32_t value)
{
    const uint32_t v = (uint32_t)value;
    const unsigned char bytes[4] = {(unsigned char)(v & 0xff), (unsigned char)((v >> 8) & 0xff),
                                    (unsigned char)((v >> 16) & 0xff), (unsigned char)((v >> 24) & 0xff)};
    std::fwrite(bytes, 1, sizeof bytes, f);
}

void Par_StfFileName(const char* source, char* out, size_t size)
{
    std::snprintf(out, size, "%s.stf", source ? PathBaseName(source) : "");
}

int32_t Par_StfNestDepth(const Loop* loop)
{
    int32_t deepest = 0;
    for (const Loop* c = loop->FirstChildLoop; c; c = c->NextLoop) {
        const int32_t d = Par_StfNestDepth(c);
        if (d > deepest)
            deepest = d;
    }
    return deepest + 1;
}

int32_t Par_StfRecordCount(void) { return stf.record_count; }

void Par_StfBegin(void)
{
    if (!opt_par_put_stf || !current_function || current_function->IsParallelFunction)
        return;
    if (!stf.unit_started) {
        stf.unit_started = true;
        stf.record_count = 0;
        stf.loop_id = 0;
        open_file();
    }
    /* Each scope's records reach the file at once, so that a run that ends
     * early leaves whole records behind it. */
    if (stf.file) {
        write_loops();
        std::fflush(stf.file);
    }
}

void Par_StfVectorResults(void)
{
    if (!opt_par_put_stf)
        return;
}

void Par_StfEndUnit(void)
{
    if (stf.file) {
        std::fseek(stf.file, stf.header_pos, SEEK_SET);
        put_header();
        std::fclose(stf.file);
    }
    stf = StfState{};
}
