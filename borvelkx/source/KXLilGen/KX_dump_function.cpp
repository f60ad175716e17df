/*
 * The LIL dump of a whole function: the function's symbol with its stack
 * figure and attributes, then every block between braces.  Inside a LIL
 * scope walk the blocks come in the scope's depth-first order (unless
 * -Plopt,dfn_dump=FALSE); elsewhere in the function's block chain, and then
 * -Plilgen,stmtdump also writes the statement tree of each block into a file
 * of its own, stmtdump_<counter>_<function>.  The option listing of LIL
 * generation follows the function when asked for.
 */
#include <cstdio>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/KX_dump.h"
#include "Option/kx_option.h"
#include "platform/mbcs.h"

namespace {

/* One counter for the whole run: each statement-tree file gets the next. */
int32_t g_stmtdump_counter = 1;

void Attributes(FILE* f, const FunctionRecord* fn)
{
    std::fprintf(f, "(MaxSP:%d)", fn->MaxSP);
    const uint32_t attr = fn->RegAttrFlags;
    const uint32_t work = fn->RegWorkFlags;
    if (attr & FRA_ENT)
        std::fputs("(Ent)", f);
    if (work & FRW_ENDLESS)
        std::fputs("(Endless)", f);
    if (attr & FRA_INLINE_ASM)
        std::fputs("(InlineAsm)", f);
    if (work & FRW_TAIL_CALL)
        std::fputs("(TailCall)", f);
    if (attr & FRA_INTERRUPT) {
        std::fputs("(Interrupt", f);
        if (attr & FRA_VECT)
            std::fputs("[Vect]", f);
        if (attr & FRA_STACK)
            std::fputs("[Stack]", f);
        if (attr & FRA_RESBANK)
            std::fputs("[Resbank]", f);
        std::fputc(')', f);
    }
    switch ((fn->Flags4 & FR4_ALIGN4_MASK) >> 26) {
    case 1: std::fputs("(Align4=A)", f); break;
    case 2: std::fputs("(Align4=L)", f); break;
    case 3: std::fputs("(Align4=I)", f); break;
    default: break;
    }
}

/* The blocks of the current scope in depth-first order. */
void ScopeBlocks(FILE* f)
{
    for (const BBlock* b = current_scope->DFN_FirstBB; b; b = b->Ext ? b->Ext->DFN_Next : nullptr)
        LIL_DumpBBlock(f, b);
}

/* "stmtdump_", the counter and the function's name; a name too long for the
 * buffer is cut. */
FILE* OpenStatementTreeFile(const FunctionRecord* fn)
{
    char name[256];
    int used = std::snprintf(name, sizeof name, "stmtdump_%03d_", (int)g_stmtdump_counter++);
    const DictSymbol* s = fn->Symbol;
    if (s && s->Ident && used > 0) {
        const int32_t length = s->Ident->length > 0 ? s->Ident->length : 0;
        for (int32_t i = 0; i < length && used < (int)sizeof name - 1; ++i)
            name[used++] = s->Ident->text[i];
        name[used] = '\0';
    }
    return std::fopen(name, "w");
}

} // namespace

StretchSetting LIL_SequenceDump;

void LIL_DumpFunction(FILE* f, FunctionRecord* fn)
{
    if (!f || !fn)
        return;
    LIL_DumpSymbol(f, fn->Symbol);
    Attributes(f, fn);
    std::fputs("()\n{\n", f);
    if (opt_lopt_dfn_dump && !LIL_SequenceDump.held() && current_scope) {
        ScopeBlocks(f);
    } else {
        FILE* tree = opt_lilgen_stmtdump ? OpenStatementTreeFile(fn) : nullptr;
        for (const BBlock* b : IL_SequenceBlocks(fn)) {
            LIL_DumpBBlock(f, b);
            if (tree) {
                LIL_TreeDumpBBlock(tree, b);
                std::fflush(tree);
            }
        }
        if (tree)
            std::fclose(tree);
    }
    std::fputs("\n}\n\n", f);
    if (opt_lilgen_kxc_dump_lilgen_option)
        LIL_DumpLilGenOptions(f);
}

void LIL_DumpScopeInDfnOrder(FILE* f, FunctionRecord* fn)
{
    if (!f || !fn)
        return;
    Plat_PrintShiftJis(f, "%s", "*** スコープ内にある全基本ブロックのDFN順出力 ***\n\n");
    LIL_DumpSymbol(f, fn->Symbol);
    std::fputs("()\n{\n", f);
    if (current_scope)
        ScopeBlocks(f);
    std::fputs("\n}\n\n", f);
}
