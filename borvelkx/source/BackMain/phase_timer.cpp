/*
 * PhaseBegin and PhaseEnd with the dumps and timers they drive.  One phase is
 * timed at a time: a PhaseBegin inside an open phase restarts the clock, and a
 * PhaseEnd without an open phase prints nothing.
 */
#include "BackMain/phase_timer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "Debugger/mil_to_cil.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"
#include "cmn/bytes.h"
#include "cmn/cominf.h"
#include "cmn/message.h"

namespace {

double timer_start_ms;
bool timer_open;
FILE* cif_file;

double clock_ms() { return (double)std::clock() * 1000.0 / CLOCKS_PER_SEC; }

const char* phase_name(int32_t id, const char* name, char* copy)
{
    const char* n = name ? name : PhaseGroupTable[id].name;
    std::snprintf(copy, 100, "%s", n ? n : "");
    return copy;
}

void dump_at(int32_t unit_level, const char* name, int32_t after)
{
    if (unit_level) {
        FunctionRecord* saved = current_function;
        DumpPhaseUnit(name, after);
        current_function = saved;
    } else {
        DumpPhaseFile(name, after);
    }
}

void echo(const char* file)
{
    if (!opt_back_dump_no_echo)
        std::printf("** Dump file \"%s\" is output\n", file);
}


} // namespace

void PhaseBegin(int32_t id, const char* name, int32_t unit_level)
{
    char copy[100];
    const char* n = phase_name(id, name, copy);
    if (id != 10 && PhaseGroupTable[id].dump)
        dump_at(unit_level, n, 0);
    if (opt_back_time) {
        timer_start_ms = clock_ms();
        timer_open = true;
    }
}

void PhaseEnd(int32_t id, const char* name, int32_t unit_level)
{
    char copy[100];
    const char* n = phase_name(id, name, copy);
    if (id != 5 && PhaseGroupTable[id].dump)
        dump_at(unit_level, n, 1);
    if (opt_back_phase_mem) {
        Back_PrintSjis(stdout, "<%s> 終了後のメモリセクション状態\n", n);
        DumpMemSections();
    }
    if (opt_back_time && timer_open) {
        const double t = (clock_ms() - timer_start_ms) * 0.001;
        const char* func = current_function && current_function_name ? current_function_name : "(null)";
        if (current_scope_no != 0)
            std::printf("    %-25s = %7.3f [Func = %s , ScopeNo = %d]\n", n, t, func, (int)current_scope_no);
        else
            std::printf("    %-25s = %7.3f [Func = %s]\n", n, t, func);
        timer_open = false;
    }
}

void Phase_DumpFileName(char* out, size_t size, const char* name, int32_t after, int32_t dict)
{
    const char* prefix = after ? "DUMP_post" : "DUMP_pre";
    if (dict) {
        std::snprintf(out, size, "%s_%s_dict", prefix, name);
        return;
    }
    char func[64];
    const char* fname = current_function_name ? current_function_name : Function_Name(current_function);
    if (fname && *fname)
        std::snprintf(func, sizeof func, "%.49s", fname);
    else
        std::snprintf(func, sizeof func, "%d", current_function ? (int)current_function->FuncNo : 0);
    if (current_scope_no != 0)
        std::snprintf(out, size, "%s_%s_%s_%d", prefix, name, func, (int)current_scope_no);
    else
        std::snprintf(out, size, "%s_%s_%s", prefix, name, func);
}

void DumpPhaseFile(const char* name, int32_t after)
{
    char file[256];
    Phase_DumpFileName(file, sizeof file, name, after, 0);
    WriteDumpFile(file);
    echo(file);
}

void DumpDictFile(const char* name, int32_t after)
{
    MemSection* trees = IL_TreeMemSection;
    MemSection* blocks = BBlockMemSection;
    IL_TreeMemSection = BBlockMemSection = nullptr;
    char file[256];
    Phase_DumpFileName(file, sizeof file, name, after, 1);
    WriteDumpFile(file);
    echo(file);
    IL_TreeMemSection = trees;
    BBlockMemSection = blocks;
}

void DumpPhaseAllFunctions(FunctionRecord* f, const char* name, int32_t after)
{
    for (; f; f = f->NextDecl) {
        if (IL_TreeMemTbl && BBlockMemTbl) {
            IL_TreeMemSection = IL_TreeMemTbl[f->FuncNo];
            BBlockMemSection = BBlockMemTbl[f->FuncNo];
        }
        current_function = f;
        const char* saved_name = current_function_name;
        current_function_name = Function_Name(f);
        DumpPhaseFile(name, after);
        current_function_name = saved_name;
        if (f->FirstNested)
            DumpPhaseAllFunctions(f->FirstNested, name, after);
    }
}

void DumpPhaseUnit(const char* name, int32_t after)
{
    MemSection* trees = IL_TreeMemSection;
    MemSection* blocks = BBlockMemSection;
    FunctionRecord* first = unit_root ? unit_root->NextDecl : nullptr;
    if (first && IL_TreeMemSection)
        DumpPhaseAllFunctions(first, name, after);
    else
        DumpDictFile(name, after);
    IL_TreeMemSection = trees;
    BBlockMemSection = blocks;
}

void WriteDumpFile(const char* file_name)
{
    /* The header: the unit's root record, then the dictionary's root fields, as
     * eight little-endian words. */
    unsigned char header[32] = {0};
    Bytes_Put32(header, (uint32_t)(uintptr_t)unit_root);
    const uint32_t dict_words[7] = {(uint32_t)(uintptr_t)Dict_CurrentUnit,
                                    (uint32_t)(uintptr_t)Dict_FirstSymbol,
                                    (uint32_t)(uintptr_t)Dict_LastSymbol,
                                    (uint32_t)Dict_SymbolCounter,
                                    (uint32_t)(uintptr_t)Dict_FirstCsym,
                                    (uint32_t)(uintptr_t)Dict_LastCsym,
                                    (uint32_t)Dict_CsymCounter};
    for (int i = 0; i < 7; ++i)
        Bytes_Put32(header + 4 * (i + 1), dict_words[i]);
    MemSection* const sections[] = {BBlockMemSection, IL_TreeMemSection, IL_StaticInitTreeMemSection,
                                    DictMemSection, CflowFuncMemSection, CflowScopeMemSection};
    bool first = true;
    for (MemSection* s : sections) {
        if (!s)
            continue;
        if (first)
            WriteMemSectionFile(file_name, (int32_t)sizeof header, header, s);
        else
            AppendMemSectionFile(file_name, s);
        first = false;
    }
}

void WriteCifFile(int32_t id)
{
    if (!PhaseGroupTable[id].reserved) /* the unit-file switch: no option sets it */
        return;
    char file[100];
    std::snprintf(file, sizeof file, "%s.cif", PhaseGroupTable[id].name);
    if (!opt_back_dump_no_echo)
        std::printf("** CIF  file \"%s\" is output\n", file);
    MilToCil_WriteUnitAndExit(file);
}

void CifFile_Open(const char* file_name, const char* mode)
{
    if (!file_name || !*file_name || cif_file)
        return;
    cif_file = std::fopen(file_name, mode);
}

void CifFile_Close(void)
{
    if (cif_file)
        std::fclose(cif_file);
    cif_file = nullptr;
}

int CifFile_IsOpen(void) { return cif_file != nullptr; }

size_t CifFile_Read(void* buffer, size_t size) { return cif_file ? std::fread(buffer, 1, size, cif_file) : 0; }
size_t CifFile_Write(const void* buffer, size_t size) { return cif_file ? std::fwrite(buffer, 1, size, cif_file) : 0; }

void CifFile_Seek(long offset)
{
    if (!cif_file || std::fseek(cif_file, offset, SEEK_SET) != 0) {
        KX_IssueMessage(3303, nullptr);
        std::exit(9);
    }
}

long CifFile_Tell(void) { return cif_file ? std::ftell(cif_file) : -1; }

void MsgTraceFound(int16_t n)
{
    if (opt_back_check_bug_number < 0 || opt_back_check_bug_number == n) {
        const char* source = KX_Cominf && KX_Cominf->filename ? KX_Cominf->filename : "";
        char* shown = KX_DemangleFunctionName(current_function_name);
        std::printf("Found (KXC-%04d) : \"%s\" in \"%s\"\n", (int)n,
                    shown ? shown : current_function_name ? current_function_name : "", source);
        std::free(shown);
    }
}

int MsgNumberFilter(int16_t n)
{
    const int32_t a = opt_back_avoid_bug_number;
    if (a < 0 && a == -n)
        return 0;
    if (a > 0 && a != n)
        return 0;
    return 1;
}

int MsgNumberFilterAlt(int16_t n)
{
    if (opt_back_check_bug_number < 0 || opt_back_check_bug_number == n)
        return 1;
    return MsgNumberFilter(n);
}

int MsgTrace(int16_t n)
{
    MsgTraceFound(n);
    return MsgNumberFilter(n);
}

void Print_Warning(const char* text)
{
    std::fprintf(stderr, "WARNING: %s\n", text);
}
