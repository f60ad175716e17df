/*
 * The complex expansion driver: the entries that the unit and function
 * drivers call, the symbol splitting they run, the block walk over a function
 * and the phase's dumps.
 */
#include <cstdio>
#include <string>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/phase_services.h"
#include "ComplexExpand/complex_expand.h"
#include "Option/kx_option.h"

MemSection* ComplexExpandMemSection = nullptr;

namespace {

void OpenSection() { CreateMemSection(&ComplexExpandMemSection, "&ComplexExpandMemSection"); }

void CloseSection()
{
    DeleteMemSection(ComplexExpandMemSection);
    ComplexExpandMemSection = nullptr;
}

void SplitSymbolsOfFunction()
{
    ComplexExpand_FixSymbolsOfFunction(unit_root, 0);
    if (current_function && current_function != unit_root)
        ComplexExpand_FixSymbolsOfFunction(current_function, 0);
}

} // namespace

void ComplexExpand_Dump(const char* name_format)
{
    char name[512];
    std::snprintf(name, sizeof name, name_format, Function_Name(current_function));
    /* A dump that cannot be written is skipped: it is a developer's aid only. */
    if (FILE* f = std::fopen(name, "w")) {
        BBlock_DumpChain(f, current_function);
        std::fclose(f);
    }
}

BBlock* ComplexExpand_ExpandBlock(BBlock* block)
{
    Cx.in_initializer = false;
    Cx.block = block;
    ILNode* head = block->Stmt ? IL_ListFirst(block->Stmt) : nullptr;
    while (head) {
        Cx.changed = false;
        Cx.hoist = false;
        Cx.continue_after = nullptr;
        Cx.anchor = head;
        if (ILNode* stmt = IL_Op(head, 1))
            ComplexExpand_ExpandStatement(stmt);
        ILNode* from = head;
        if (Cx.continue_after)
            from = IL_GetStmtHead(Cx.continue_after);
        head = IL_NextElement(from);
    }
    Cx.anchor = nullptr;
    return Cx.block;
}

void ComplexExpandInit(void)
{
    if (!opt_complex_exec)
        return;
    OpenSection();
    ComplexExpand_FixSymbolsOfFunction(unit_root, 1);
    CloseSection();
    Cx_CpowSymbol = Cx_ComplexAbsSymbol = Cx_ComplexSqrtSymbol = nullptr;
}

void ComplexExpandInitForFunc(void)
{
    if (!opt_complex_exec)
        return;
    OpenSection();
    SplitSymbolsOfFunction();
    CloseSection();
}

void ComplexExpand(void)
{
    FunctionRecord* f = current_function;
    if (!opt_complex_exec || !f || !(f->Flags1 & FR1_USES_COMPLEX))
        return;
    OpenSection();
    SplitSymbolsOfFunction();
    const bool banners = opt_complex_predump || opt_complex_postdump;
    if (opt_complex_predump)
        ComplexExpand_Dump("dump_pre_complex.%s");
    if (banners)
        std::fputs("** ComplexExpand Start **\n", stderr);
    Cx = CxState();
    Cx.temp_struct = HashCreate(100, ComplexExpandMemSection);
    Cx.part_temp = HashCreate(100, ComplexExpandMemSection);
    for (BBlock* b = f->FirstBBlock; b; b = b->Sequence)
        b = ComplexExpand_ExpandBlock(b);
    HashDestroy(Cx.temp_struct);
    HashDestroy(Cx.part_temp);
    Cx = CxState();
    CloseSection();
    if (opt_complex_postdump)
        ComplexExpand_Dump("dump_post_complex.%s");
    if (banners)
        std::fputs("** ComplexExpand End **\n", stderr);
}
