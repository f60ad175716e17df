/*
 * The pseudo-code dump (.pseudo) and the variable-location dump (.psddwarf):
 * readable listings written next to the source, function by function, the
 * first function of a unit truncating the file and the others appending.  A
 * dump file that cannot be opened is skipped: the dumps are diagnostics.
 */
#include <cstring>
#include <initializer_list>

#include "BackMain/back_cominf.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "KXLOPT/ALLOC/alloc_info.h"
#include "MD/register_table.h"
#include "KXPseudoGen/pseudo_gen.h"
#include "MD/md_cpu.h"
#include "Option/kx_option.h"
#include "cmn/cominf.h"

// As wide as the "LabelStack:" and "Stack:" columns, 20 characters each, so lines with and without
// a depth stay aligned.
static const char kBlankColumn[] = "                   |"; /* 19 blanks and the bar */

// Cuts the last two characters of the source name, whatever they are: "t.c" with ".pseudo" gives
// "t.pseudo". A null name or one shorter than two characters leaves just the suffix.
void PG_DumpFileName(char* out, size_t size, const char* source, const char* suffix)
{
    size_t n = source ? std::strlen(source) : 0;
    n = n >= 2 ? n - 2 : 0;
    std::snprintf(out, size, "%.*s%s", (int)n, source ? source : "", suffix);
}

// The mode depends on first_function at the moment of opening, so PGGenerateFunction must clear
// that flag only after the dumps of the first function are written.
static FILE* OpenDump(const char* source, const char* suffix)
{
    if (!source)
        return nullptr;
    char name[4096];
    PG_DumpFileName(name, sizeof name, source, suffix);
    return std::fopen(name, PG_Driver.first_function ? "w" : "a");
}

static const char* Reg(uint32_t r) { return PS_RegisterName(r); }

// Symbols are printed by dictionary number, not by address; 0 stands for no symbol.
static uint32_t SymbolIdentity(uintptr_t symbol)
{
    const DictSymbol* s = reinterpret_cast<const DictSymbol*>(symbol);
    return s ? (uint32_t)s->dict_no : 0;
}

// The buffer must hold 201 bytes, as PGSymbolName requires. Returning it lets the call stand
// directly among the fprintf arguments.
static const char* SymbolText(uintptr_t symbol, char* buffer)
{
    PGSymbolName(buffer, reinterpret_cast<const DictSymbol*>(symbol));
    return buffer;
}

static bool IsOneOf(uint32_t code, std::initializer_list<uint32_t> codes)
{
    for (uint32_t c : codes)
        if (c == code)
            return true;
    return false;
}

// The template row says which operand fields the code has, and the layout follows from that: first
// codes without an address, then those with an address and Reg1, then those with an address alone.
// Where a template operand is optional, the record's own PS_NO_REG decides as well.
static void DumpInstruction(FILE* out, const PseudoCode* p)
{
    const PsTemplateRow& row = PS_TemplateTable[p->Code];
    const char* name = PS_CodeName(p->Code, 0);
    const AddressOperand& a = p->Addr;
    char sym[201];
    if (!row.addr) {
        if (!row.reg1) {
            if (!row.reg2)
                std::fprintf(out, "%-15s\n", name);
            else if (!row.reg3)
                std::fprintf(out, "%-15s   %s\n", name, Reg(p->Reg2));
            else
                std::fprintf(out, "%-15s   %s,%s\n", name, Reg(p->Reg2), Reg(p->Reg3));
        } else if (row.imm) {
            // An immediate is tested before Reg2, so a code having both prints only the immediate
            // and Reg1.
            std::fprintf(out, "%-15s   %d,%s\n", name, p->Imm, Reg(p->Reg1));
        } else if (!row.reg2) {
            std::fprintf(out, "%-15s   %s\n", name, Reg(p->Reg1));
        } else if (!row.reg3 || p->Reg3 == PS_NO_REG) {
            // Reg3 can be missing in two ways, by the template or in this record alone; either way
            // two registers are printed, Reg2 before Reg1.
            std::fprintf(out, "%-15s   %s,%s\n", name, Reg(p->Reg2), Reg(p->Reg1));
        } else if (p->Code == KXFMAC) {
            // Here Reg3 is a true operand, while for the other codes it is shown as a temporary.
            std::fprintf(out, "%-15s   %s,%s,%s\n", name, Reg(p->Reg2), Reg(p->Reg3), Reg(p->Reg1));
        } else {
            std::fprintf(out, "%-15s   %s,%s,temp=%s\n", name, Reg(p->Reg2), Reg(p->Reg1), Reg(p->Reg3));
        }
        return;
    }
    if (row.reg1) {
        // With both base and index the operand order shows the direction: the listed loads print
        // the address first and Reg1 last, other codes print Reg1 first.
        if (a.AddrBase != PS_NO_REG && a.AddrIndex != PS_NO_REG) {
            if (IsOneOf(p->Code, {KXFLOADSX, KXFLOADX, KXLOADBX, KXLOADWX, KXLOADX}))
                std::fprintf(out, "%-15s   A(%s,%s),%s\n", name, Reg(a.AddrIndex), Reg(a.AddrBase), Reg(p->Reg1));
            else if (IsOneOf(p->Code, {KXMOVI20, KXMOVI20S, KXORI8S, KXADDI8S}))
                std::fprintf(out, "%-15s   %d,%s\n", name, p->Imm, Reg(p->Reg1));
            else
                std::fprintf(out, "%-15s   %s,A(%s,%s)\n", name, Reg(p->Reg1), Reg(a.AddrIndex), Reg(a.AddrBase));
        } else if (a.AddrBase != PS_NO_REG) {
            if (IsOneOf(p->Code, {KXLOADBD, KXLOADWD, KXLOADD, KXLOADGBRBD, KXLOADGBRWD, KXLOADGBRD, KXLOADLOCALB,
                                  KXLOADLOCALW, KXLOADLOCAL})) {
                // PG_FrameOffsetPass sets Reg2 to PS_NO_REG when the final displacement fits the
                // instruction, so for a frame access it revised, a missing "temp=" means that no
                // scratch register is needed.
                if (row.reg2 && p->Reg2 != PS_NO_REG)
                    std::fprintf(out, "%-15s   disp=%d,base=%s,temp=%s,%s\n", name, a.AddrDisp, Reg(a.AddrBase),
                                 Reg(p->Reg2), Reg(p->Reg1));
                else
                    std::fprintf(out, "%-15s   disp=%d,base=%s,%s\n", name, a.AddrDisp, Reg(a.AddrBase), Reg(p->Reg1));
            } else if (IsOneOf(p->Code, {KXSTORELOCALB, KXSTORELOCALW, KXSTORELOCAL}) && row.reg2 &&
                       p->Reg2 != PS_NO_REG) {
                // Only the local stores show their temporary; a store such as KXSTORED falls to
                // the branch below and prints without it.
                std::fprintf(out, "%-15s   %s,disp=%d,base=%s,temp=%s\n", name, Reg(p->Reg1), a.AddrDisp,
                             Reg(a.AddrBase), Reg(p->Reg2));
            } else {
                std::fprintf(out, "%-15s   %s,disp=%d,base=%s\n", name, Reg(p->Reg1), a.AddrDisp, Reg(a.AddrBase));
            }
        } else if (a.AddrKind == ADDR_SYMBOL || a.AddrKind == ADDR_SYMBOL_KIND5) {
            // No base register: the address is a symbol, and the code decides whether it prints as
            // an identity with an offset or as a PC-relative displacement without the symbol.
            const uint32_t id = SymbolIdentity(a.AddrLabel);
            if (IsOneOf(p->Code, {KXADDGBR, KXLOADGBRB, KXLOADGBRW, KXLOADGBR}))
                std::fprintf(out, "%-15s   symbol=%8x offset=%d,%s\n", name, id, a.AddrDisp, Reg(p->Reg1));
            else if (IsOneOf(p->Code, {KXSTOREGBRB, KXSTOREGBRW, KXSTOREGBR}))
                std::fprintf(out, "%-15s   %s,symbol=%8x offset=%d\n", name, Reg(p->Reg1), id, a.AddrDisp);
            else if (IsOneOf(p->Code, {KXMOVI20, KXMOVI20S, KXORI8S, KXADDI8S}))
                std::fprintf(out, "%-15s   %s,symbol=%8x disp=%d imm=%d\n", name, Reg(p->Reg1), id, a.AddrDisp, p->Imm);
            else
                std::fprintf(out, "%-15s   disp=%d,PC,%s\n", name, a.AddrDisp, Reg(p->Reg1));
        } else if (a.AddrKind == ADDR_LABEL) {
            std::fprintf(out, "%-15s   L%u,%s\n", name, (uint32_t)a.AddrLabel, Reg(p->Reg1));
        } else {
            // Still ends the line, because PG_DumpRecord has already written the line number and
            // the columns in front.
            std::fprintf(out, "\n");
        }
        return;
    }
    if (p->Code == KXJUMPSR || p->Code == KXJMPTIL) {
        const bool has_reg = row.reg2 && p->Reg2 != PS_NO_REG;
        // Without a target symbol the jump goes through Reg2, so the register is all there is to
        // print. With one, the register is added only if the record has it.
        if (!a.AddrLabel)
            std::fprintf(out, "%-15s   %s\n", name, Reg(p->Reg2));
        else if (!has_reg)
            std::fprintf(out, "%-15s   symbol=%8x(%-s)\n", name, SymbolIdentity(a.AddrLabel), SymbolText(a.AddrLabel, sym));
        else
            std::fprintf(out, "%-15s   %s,symbol=%8x(%-s)\n", name, Reg(p->Reg2), SymbolIdentity(a.AddrLabel),
                         SymbolText(a.AddrLabel, sym));
    } else if (p->Code == KXPRAGMAINLASM) {
        std::fprintf(out, "%-15s   symbol=%8x,offset=%d,size=%8d\n", name, SymbolIdentity(a.AddrLabel), a.AddrDisp, p->Imm);
    } else if (p->Code == KXPRAGMAASM) {
        // For this code AddrLabel holds the FunctionRecord that PGGenerateFunction passed, not a
        // DictSymbol, so SymbolIdentity must not be used on it.
        const FunctionRecord* f = reinterpret_cast<const FunctionRecord*>(a.AddrLabel);
        std::fprintf(out, "%-15s   fsymbol=%8x\n", name, f ? (uint32_t)f->FuncNo : 0u);
    } else if (IsOneOf(p->Code, {KXANDIB, KXORIB, KXTSTIB, KXXORIB})) {
        std::fprintf(out, "%-15s   %d,A(%s,%s)\n", name, p->Imm, Reg(a.AddrIndex), Reg(a.AddrBase));
    } else if (p->Code == KXJUMSRNIDISP) {
        std::fprintf(out, "%-15s   offset=%d,base=%s,symbol=%8x(%-s)\n", name, a.AddrDisp, Reg(a.AddrBase),
                     SymbolIdentity(a.AddrLabel), SymbolText(a.AddrLabel, sym));
    } else if (a.AddrKind == ADDR_SYMBOL) {
        // Reached only by codes not handled above; the tests on particular codes must stay in
        // front of those on AddrKind, or their extra operands would be lost.
        std::fprintf(out, "%-15s   symbol=%8x(%-s)\n", name, SymbolIdentity(a.AddrLabel), SymbolText(a.AddrLabel, sym));
    } else if (a.AddrKind == ADDR_LABEL && p->Code == KXCENT) {
        // KXCENT carries two labels and is shown as their difference, for example "L12-L10".
        std::fprintf(out, "%-15s   L%u-L%u\n", name, (uint32_t)a.AddrLabel, a.AddrLabel2);
    } else if (a.AddrKind == ADDR_LABEL) {
        std::fprintf(out, "%-15s   L%u\n", name, (uint32_t)a.AddrLabel);
    } else if (row.reg2) {
        std::fprintf(out, "%-15s   %d,disp=%d,base=%s\n", name, p->Imm, a.AddrDisp, Reg(a.AddrBase));
    } else {
        std::fprintf(out, "\n");
    }
}

// The same conditions as those under which FpuMark may set the mark, so the PS_PROC line appears
// only where the mark has a meaning.
static bool FpuConditions(void)
{
    const COMINF* c = KX_Cominf;
    return c && c->btpatch && MD_CpuRecordIsKxbf();
}

// Of the pseudo-operations only labels, and PS_PROC under FpuConditions, produce a line; the rest
// are skipped silently.
void PG_DumpRecord(FILE* out, const PseudoCode* p)
{
    const bool stack = opt_pseudo_pseudo_adjust_stack != 0;
    if (p->Code == PS_PSEUDO_OP) {
        if (p->PsKind == PS_LABEL) {
            if (stack) {
                // 1 is what PG_label_stack_depth returns when no depth is known for the block, so
                // it prints as a blank column.
                if (p->Args[5] == 1)
                    std::fputs(kBlankColumn, out);
                else
                    std::fprintf(out, "LabelStack:%-8d|", (int32_t)p->Args[5]);
            }
            std::fprintf(out, "L%d:\n", (int32_t)p->Args[0]);
        } else if (p->PsKind == PS_PROC && FpuConditions()) {
            if (stack)
                std::fputs(kBlankColumn, out);
            // FpuMark sets or clears this bit, so it must have run before the dump.
            std::fprintf(out, "PS_PROC: FuncHasFPU=%s\n", (p->Args[2] & 4) ? "TRUE" : "FALSE");
        }
        return;
    }
    if (p->Code == PS_DELETED || p->Code > PS_INSTRUCTION_LAST)
        return;
    std::fprintf(out, "%3d : ", (int32_t)p->LineNo);
    if (stack) {
        if (p->StackOffset == 0)
            std::fputs(kBlankColumn, out);
        else
            std::fprintf(out, "Stack:%-8d     |", p->StackOffset);
    }
    // Marks the records whose operands PG_FrameOffsetPass may still revise; the blanks keep the
    // instruction names in one column.
    std::fputs((p->Revise & 2) ? "(R)" : "   ", out);
    DumpInstruction(out, p);
}

// Must run after the frame and floating-point passes, as it prints the records as they stand.
void PGDumpPseudo(PseudoCode* start)
{
    FILE* out = OpenDump(KX_Option_SourcePointer(), ".pseudo");
    if (!out)
        return;
    if (opt_pseudo_pseudo_adjust_stack)
        std::fputs(kBlankColumn, out);
    std::fprintf(out, "function name : %s\n", Function_Name(current_function));
    const PseudoCode* tail = PS_mgr_get_tail();
    // The range stops before the tail, so the tail record is not printed here. PGGenerateFunction
    // takes that record as the start mark of a function generated next, whose dump then begins
    // with it.
    for (const PseudoCode* p = start; p && p != tail; p = p->Next)
        PG_DumpRecord(out, p);
    std::fclose(out);
}

// Serves the functions for which PGGenerateFunction returns early and never reaches PGDumpPseudo.
// It honours first_function too, so such a function can be the one that truncates the file.
void PG_DumpInlineAsmFunction(const FunctionRecord* function)
{
    FILE* out = OpenDump(KX_FindFunctionEntry(0), ".pseudo");
    if (!out)
        return;
    std::fprintf(out, "KXPRAGMAASM      fsymbol=%8x\n", (uint32_t)function->FuncNo);
    std::fclose(out);
}

/* The location dump being written; the allocation lists go to it. */
static FILE* location_dump;

// Prints one numbered block per allocation range, starting at 1; a symbol without ranges gets its
// name alone. Members follow their aggregate with the same indentation, since depth only bounds
// the recursion.
static void dump_alloc_info_of(FILE* out, const DictSymbol* s, int32_t depth)
{
    std::fprintf(out, "        symbol name : %s\n", s->Ident ? s->Ident->text : "");
    int32_t number = 1;
    for (const AllocInfo* a = Sym_AllocInfo(s); a; a = a->next, ++number) {
        std::fprintf(out, "            allocate-information no. : %d\n", (int)number);
        std::fprintf(out, "                startstmtno : %d\n", (int)a->StartStmtNo);
        std::fprintf(out, "                endstmtno   : %d\n", (int)a->EndStmtNo);
        // RegNo has two meanings: a register code when the flag is set, otherwise a location
        // relative to the frame pointer.
        if (a->flags & ALLOC_INFO_IN_REGISTER)
            std::fprintf(out, "                allocated   : %s\n", regTableNameOfCode(a->RegNo));
        else
            std::fprintf(out, "                FP-location : %d\n", (int)a->RegNo);
        std::fputs("\n", out);
    }
    /* a member of an aggregate keeps its own places (a chain of members
     * nests no deeper than the declarations) */
    if ((Sym_Is(s, TI_IS_STRUCT) || Sym_Is(s, TI_IS_UNION)) && depth < 64)
        for (const DictSymbol* m = s->MemberList; m; m = m->Next)
            dump_alloc_info_of(out, m, depth + 1);
}

// Has no stream parameter and writes to location_dump, so it does nothing unless PGDumpLocations
// has the file open.
void PGDumpAllocInfo(DictSymbol* list)
{
    if (!location_dump)
        return;
    for (const DictSymbol* s = list; s; s = s->Next)
        dump_alloc_info_of(location_dump, s, 0);
}

void PGDumpLocations(const FunctionRecord* function)
{
    location_dump = OpenDump(KX_Option_SourcePointer(), ".psddwarf");
    if (!location_dump)
        return;
    // The unit's own lists are written once, ahead of the first function, into the file just
    // truncated.
    if (PG_Driver.first_function && unit_root) {
        std::fputs("global area\n", location_dump);
        std::fputs("    StaticSymbolList\n", location_dump);
        PGDumpAllocInfo(unit_root->StaticSymbolList);
        std::fputs("    StaticInitSymbolList\n", location_dump);
        PGDumpAllocInfo(unit_root->StaticInitSymbolList);
        std::fputs("    ExternSymbolList\n", location_dump);
        PGDumpAllocInfo(unit_root->ExternSymbolList);
    }
    std::fprintf(location_dump, "function name : %s\n", Function_Name(function));
    const struct {
        const char* heading;
        DictSymbol* list;
    } lists[] = {
        {"    DeclParamList\n", function->DeclParamList},
        {"    StaticSymbolList\n", function->StaticSymbolList},
        {"    StaticInitSymbolList\n", function->StaticInitSymbolList},
        {"    ExternSymbolList\n", function->ExternSymbolList},
        {"    AutoSymbolList\n", function->AutoSymbolList},
    };
    for (const auto& l : lists) {
        std::fputs(l.heading, location_dump);
        PGDumpAllocInfo(l.list);
    }
    std::fclose(location_dump);
    // Must be reset after closing, or a later PGDumpAllocInfo would pass its null test and write
    // to a closed stream.
    location_dump = nullptr;
}
