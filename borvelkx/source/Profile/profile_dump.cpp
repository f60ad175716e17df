/*
 * The profile phase's diagnostic output: the static dump (trip counts and
 * branch probabilities as the blocks hold them), the dynamic dump (as the
 * trip-count table holds them), the IL of the function before and after the
 * phase, and the call profile (each call with the trip count of its block).
 * None of it feeds back into the compilation.
 */
#include <cstring>
#include <string>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMMON/lopt_state.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"
#include "Profile/profile.h"
#include "ANALYZE/LOOP/loop_dump.h"

namespace {

// Shared by Profile_OpenDumpFile and Profile_CloseDumpFile, so one dump can be open at a time: a
// second open before the close would lose the first stream.
std::FILE* dump_file;

const char* branch_kind(int32_t kind)
{
    switch (kind) {
    case EDGE_OTHER:
        return "\t\t\tBranch Kind: Other\n";
    case EDGE_TAKEN:
        return "\t\t\tBranch Kind: Taken\n";
    case EDGE_NOT_TAKEN:
        return "\t\t\tBranch Kind: Not Taken\n";
    case EDGE_SWITCH:
        return "\t\t\tBranch Kind: Switch\n";
    case EDGE_UNCOND:
        return "\t\t\tBranch Kind: Unconditional\n";
    default:
        return "\t\t\tBranch Kind: Unknown Branch Kind\n";
    }
}

// Classifies the edge from b to target. Only the innermost record b carries, its BelongingLoop, is
// searched for back edges; a block without Ext yields "None".
const char* loop_info(const BBlock* b, const BBlock* target)
{
    if (!b->Ext) return "None\n";
    /* a back edge is listed as (loop head, latch) */
    if (const Loop* l = b->Ext->BelongingLoop)
        for (const EdgeListNode* e = CflowBackEdgeList(l); e; e = e->next)
            if (e->second == b && e->first == target) return "Loop Back Edge\n";
    // The exit flag belongs to the block, not the edge, so every edge leaving a flagged block
    // prints "Loop Exit" unless the search above found it to be a back edge.
    return (b->Ext->BlockFlags & EXT_BB_LOOP_EXIT) ? "Loop Exit\n" : "None\n";
}

void section_head(std::FILE* f)
{
    std::fprintf(f, ";\n:Function Name: %s\n:Source File Name: %s\n;\n",
        current_function_name ? current_function_name : "", Profile_UnitName());
}

/* The dynamic dump reads the table only when it holds the edge from block 1
 * to block 2, the edge every function's counting starts with. */
bool table_usable()
{
    // The order matters: the table pointer is tested before the lookup uses it. A probability of
    // -1.0 means the edge was not measured, whereas 0.0 is a real measurement and leaves the table
    // usable.
    return Profile_SetsProbability() && tripCountTable && Profile_GetBranchProb(1, 2, tripCountTable) != -1.0;
}

std::string symbol_name(const DictSymbol* s)
{
    // The copy takes its size from the identifier's length field, not from a terminating zero; a
    // missing symbol or identifier gives an empty name.
    if (!s || !s->Ident) return std::string();
    return std::string(s->Ident->text, (size_t)s->Ident->length);
}

// The tree walk hands its callback nothing but the node, so the stream reaches print_call through
// this variable. Profile_WriteCallProfile sets it before walking.
std::FILE* call_file;

// Writes one tab-separated line: caller, callee, trip count of the block holding the call. A call
// to foo in main, in a block run 12 times, gives "main", "foo", "12.000000"; a node with no block
// counts as 0.
void print_call(const DictSymbol* callee, const ILNode* call)
{
    const BBlock* b = IL_GetBBlockOfNode(call);
    std::fprintf(call_file, "%s\t", current_function_name ? current_function_name : "");
    std::fprintf(call_file, "%s\t", symbol_name(callee).c_str());
    std::fprintf(call_file, "%f\n", b ? (double)b->TripCount : 0.0);
}

void Profile_CallProfileMil(ILNode* n)
{
    if (IL_Kind(n) != IL_CALL && IL_Kind(n) != IL_LIB_CALL) return;
    // Operand 2 is the called expression. A call whose target is not a plain identifier with a
    // symbol gets no line at this level.
    const ILNode* callee = IL_Op(n, 2);
    if (callee && IL_Kind(callee) == IL_ID)
        if (const DictSymbol* s = IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL)) print_call(s, n);
}

void Profile_CallProfileLil(ILNode* n)
{
    if (IL_Kind(n) != IL_MACHINE_CALL) return;
    const DictSymbol* s = IL_WordPtr<DictSymbol>(n, LIL_WORD_CALL_SYMBOL);
    const ILNode* callee = IL_Op(n, 2);
    // The symbol on the call node itself wins; the callee operand is consulted only when that is
    // null. If neither has one, the line is still printed, with an empty callee column.
    if (!s && callee && IL_Kind(callee) == IL_LIL_ID) s = IL_WordPtr<DictSymbol>(callee, LIL_WORD_ID_SYMBOL);
    print_call(s, n);
}

} // namespace

const char* Profile_DumpFileName(const char* dump_name, const char* unit_name)
{
    // Static so that the returned pointer outlives the call; the next call overwrites the text.
    static std::string name;
    name = std::string(dump_name) + "_" + (unit_name ? unit_name : "");
    // Drops the last four characters, which is the ".cif" that Profile_UnitName appends:
    // "ProfileStaticDump" with "prog.cif" becomes "ProfileStaticDump_prog".
    name.erase(name.size() >= 4 ? name.size() - 4 : 0);
    return name.c_str();
}

std::FILE* Profile_OpenDumpFile(const char* dump_name)
{
    const char* name = Profile_DumpFileName(dump_name, Profile_UnitName());
    // While the unit start flag is set the file is truncated and gets the phase heading; otherwise
    // the section is appended after those already there.
    dump_file = std::fopen(name, Profile_UnitStartFlag ? "w" : "a");
    if (!dump_file) {
        std::fprintf(stderr, "Can not open file: %s\n\n", name);
        return nullptr;
    }
    if (Profile_UnitStartFlag)
        std::fprintf(dump_file, ";\n:Profile Phase: %s\n;\n", Profile_PhaseName() ? Profile_PhaseName() : "");
    return dump_file;
}

void Profile_CloseDumpFile(void)
{
    if (dump_file) std::fclose(dump_file);
    dump_file = nullptr;
}

// Profile_RunPhase calls this before merging two-way branches and before applying the table, so it
// shows the blocks as the phase received them.
void Profile_DumpStatic(const char* dump_name)
{
    if (!opt_profile_branch_dump || !current_function) return;
    std::FILE* f = Profile_OpenDumpFile(dump_name);
    if (!f) return;
    section_head(f);
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        std::fprintf(f, "\nBBlock No: %d\nDFN No: Not Defined\n", b->Number);
        std::fprintf(f, "\tTrip Count: %lf\n", (double)b->TripCount);
        std::fprintf(f, "\tSuccessor Number: %d\n", BBlock_NumSucc(b));
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            std::fprintf(f, "\t\tBBlock No: %d\n", e->BBlock_->Number);
            std::fputs(branch_kind(e->Kind), f);
            std::fprintf(f, "\t\t\tBranch Prob: %lf\n", (double)e->BranchProb);
            std::fprintf(f, "\t\t\tLoop Info: %s", loop_info(b, e->BBlock_));
        }
    }
    std::fputs("\n\n", f);
    Profile_CloseDumpFile();
}

void Profile_DumpDynamic(const char* dump_name)
{
    if (!opt_profile_branch_dump || !current_function) return;
    std::FILE* f = Profile_OpenDumpFile(dump_name);
    if (!f) return;
    section_head(f);
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        const bool measured = table_usable();
        std::fprintf(f, "\nBBlock No: %d\nDFN No: Not Defined\n", b->Number);
        if (measured) {
            std::fprintf(f, "\tTrip Count: %lf\n", Profile_GetTripCount(b->Number, tripCountTable));
            // This count comes from the table, while the edges listed below come from the block's
            // own successor list, so the two need not agree.
            std::fprintf(f, "\tSuccessor Number: %d\n", Profile_GetSuccCount(b->Number, tripCountTable));
        } else {
            std::fputs("\tTrip Count: -1.0\n", f);
            std::fprintf(f, "\tSuccessor Number: %d\n", BBlock_NumSucc(b));
        }
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next) {
            std::fprintf(f, "\t\tBBlock No: %d\n", e->BBlock_->Number);
            std::fputs(branch_kind(e->Kind), f);
            // Even with a usable table, an edge it does not hold prints as -1.0, the same value as
            // in the unmeasured case.
            if (measured)
                std::fprintf(f, "\t\t\tBranch Prob: %lf\n",
                    Profile_GetBranchProb(b->Number, e->BBlock_->Number, tripCountTable));
            else
                std::fputs("\t\t\tBranch Prob: -1.0\n", f);
            std::fprintf(f, "\t\t\tLoop Info: %s", loop_info(b, e->BBlock_));
        }
    }
    std::fputs("\n\n", f);
    Profile_CloseDumpFile();
}

void Profile_DumpIL(const char* dump_name, int32_t level)
{
    char name[1024];
    // For example "dumpProfile_PreDump_hopt_main_3" for main in scope 3. The level is not part of
    // the name, and opening with "w" replaces an earlier dump of the same name.
    std::snprintf(name, sizeof name, "%s_%s_%s_%u", dump_name, "hopt",
        current_function_name ? current_function_name : "", (unsigned)current_scope_no);
    if (level != 0 && level != 1) LOGICAL_ERROR(1, "存在しない種類のILが指定された");
    std::FILE* f = std::fopen(name, "w");
    if (!f) LogicalErrorf(__FILE__, __LINE__, 1, "%s_xxxがOPENできない。", dump_name);
    // Level 0 dumps the MIL and level 1 the LIL, matching the levels of Profile_RunPhase.
    if (level == 0)
        Hopt_DumpFunction(f, current_function);
    else
        raDumpLilFunction(f, current_function);
    std::fclose(f);
}

// The counts printed are those on the blocks, so this has to run after the table has been applied
// to the function, as Profile_RunPhase does.
void Profile_WriteCallProfile(int32_t level)
{
    // Append mode gathers the calls of successive functions in one file.
    call_file = std::fopen("call_profile", "a");
    if (!call_file) return;
    for (BBlock* b : IL_SequenceBlocks(current_function)) {
        if (!b->Stmt) continue;
        // The callback must fit the level, since MIL and LIL use different call node kinds and
        // keep the callee's symbol in different words.
        for (ILNode* s : IL_Stmts(b))
            IL_WalkTreePostOrder(s, level == 0 ? Profile_CallProfileMil : Profile_CallProfileLil);
    }
    std::fclose(call_file);
    call_file = nullptr;
}
