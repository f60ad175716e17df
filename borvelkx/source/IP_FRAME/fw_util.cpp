/*
 * The framework's name builders, its MIL dump and its walk over the basic
 * blocks of a function, with the block holders that mark visited blocks.
 */
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IP_FRAME/fw_common.h"
#include "MDUMP/mdump.h"

namespace {

// The buffer must hold FW_NAME_MAX + 1 bytes, as the terminating zero is copied too. A longer name
// is reported through LogicalError before anything is copied.
char* put_name(char* buffer, const char* text)
{
    const size_t n = std::strlen(text);
    if (n > FW_NAME_MAX)
        LogicalError("IP_FRAME/fw_util", __LINE__, 1, "名前が255バイトを超えている", text);
    std::memcpy(buffer, text, n + 1);
    return buffer;
}

// The visit mark of one block. The print routine and the number stand first because a record is
// printed through that common head, so new fields belong behind them.
struct BBlockHolder {
    FW_PrintProc print;
    int32_t serial_no;
    BBlock* block;
    int32_t visited;
    BBlockHolder* hash_next;
};

MemSection* holder_section;
FW_HASHTABLE* holder_table;
FunctionRecord* walk_function;

bool holder_compare(const void* key, const void* o) { return static_cast<const BBlockHolder*>(o)->block == key; }
void* holder_next(const void* o) { return static_cast<const BBlockHolder*>(o)->hash_next; }
void holder_set_next(void* o, void* n) { static_cast<BBlockHolder*>(o)->hash_next = static_cast<BBlockHolder*>(n); }
// Hashing uses the block number while holder_compare goes by address: blocks that share a number
// share a chain but keep separate holders.
uint32_t holder_hash(const void* key, const FW_HASHTABLE* t)
{
    const uint32_t number = (uint32_t)static_cast<const BBlock*>(key)->Number;
    return FW_Hash_Int(&number, t);
}

BBlockHolder* holder_of(BBlock* b)
{
    auto* h = static_cast<BBlockHolder*>(FW_GetHashTable(b, holder_table));
    if (!h) {
        h = static_cast<BBlockHolder*>(AllocSectionMemZero(holder_section, (int32_t)sizeof(BBlockHolder)));
        h->print = FW_CFS_Print_BBlockHolder;
        h->serial_no = ++FW_COMMON_PART.holder_count;
        h->block = b;
        FW_SetHashTable(b, h, holder_table);
    }
    return h;
}

} // namespace

char* FW_JoinNames(char* buffer, const char* a, const char* b)
{
    std::string joined = std::string(a ? a : "") + "#" + (b ? b : "");
    return put_name(buffer, joined.c_str());
}

// The identifier wins, taken by its length and not up to a zero byte. Without one, a generated
// symbol is named from its two numbers, so dict_no 12 and Frt_No 3 give "#GEN_12_3"; any other
// symbol gets the empty string.
char* FW_SymbolName(char* buffer, const DictSymbol* sym)
{
    if (!sym)
        return put_name(buffer, "NULL_SYMBOL");
    if (sym->Ident && sym->Ident->length > 0)
        return put_name(buffer, std::string(sym->Ident->text, (size_t)sym->Ident->length).c_str());
    if (sym->TypeInfo & TI_IS_COMPILER_GENERATED) {
        std::snprintf(buffer, FW_NAME_MAX + 1, "#GEN_%d_%d", sym->dict_no, sym->Frt_No);
        return buffer;
    }
    buffer[0] = 0;
    return buffer;
}

char* FW_EntryName(char* buffer, const DictSymbol* entry)
{
    if (!entry)
        return put_name(buffer, "NULL_ENTRY");
    return FW_SymbolName(buffer, entry);
}

char* FW_FunctionName(char* buffer, const FunctionRecord* func)
{
    if (!func)
        return put_name(buffer, "NULL_FUNC");
    return FW_SymbolName(buffer, func->Symbol);
}

void FW_DumpMilOfFunction(FunctionRecord* func, const char* suffix)
{
    if (!func)
        return;
    char name[FW_NAME_MAX + 1];
    const std::string file = std::string(FW_FunctionName(name, func)) + ".mil" + suffix;
    FILE* out = std::fopen(file.c_str(), "w");
    if (!out)
        return;
    /* the dump writes to the standard output: it is pointed at the file */
    std::fflush(stdout);
    const int saved = dup(fileno(stdout));
    dup2(fileno(out), fileno(stdout));
    MDUMP_DumpFunction(func);
    // Flushed while the descriptor still leads to the file; otherwise the buffered end of the dump
    // would come out on the restored standard output.
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::fclose(out);
}

void FW_SetWalkFunction(FunctionRecord* func) { walk_function = func; }

void FW_CFS_Print_BBlockHolder(FILE* f, const void* record)
{
    const auto* h = static_cast<const BBlockHolder*>(record);
    const BBlock* b = h->block;
    std::fprintf(f, "<BBlockHolder%lx(#%2d):bblock(#%2d %lx @%s)>", (unsigned long)(uintptr_t)h, h->serial_no,
        b ? b->Number : 0, (unsigned long)(uintptr_t)b, b ? FW_BBlockKindName(b) : "");
}

const void* FW_Find_BBlockHolder(const BBlock* block)
{
    return holder_table ? FW_GetHashTable(block, holder_table) : nullptr;
}

// Must run before FW_WalkBlocks, whose marks live in this table. The marks last until
// FW_Holders_Close deletes the section with all holders in it, so a walk that should start afresh
// needs a close and a new open.
void FW_Holders_Open(void)
{
    CreateMemSection(&holder_section, "&static_BBlockHolderMemSection");
    holder_table = FW_CreateHashTable(holder_section, 64, holder_compare, holder_next, holder_set_next, holder_hash);
}

void FW_Holders_Close(void)
{
    DeleteMemSection(holder_section);
    holder_section = nullptr;
    holder_table = nullptr;
}

// Calls proc for the nodes of each statement in post-order, block by block in depth-first order.
// The statements of stop are still visited, but its successors are not followed from there. A null
// stop sets no bound.
void FW_WalkBlocks(BBlock* start, BBlock* stop, void (*proc)(ILNode* node, ILNode* stmt_head, void* arg), void* arg)
{
    /* an explicit stack: a long chain of blocks does not deepen the recursion */
    std::vector<BBlock*> work{start};
    while (!work.empty()) {
        BBlock* b = work.back();
        work.pop_back();
        if (!b)
            continue;
        BBlockHolder* h = holder_of(b);
        // The mark is set when a block is taken off the stack, not when it is pushed, so a block
        // with several predecessors can lie there more than once.
        if (h->visited)
            continue;
        h->visited = 1;
        for (ILNode* head : IL_Stmts(b)) {
            ILNode* stmt = IL_Op(head, 1);
            if (proc)
                IL_VisitPostOrder(stmt, [&](ILNode* n) { proc(n, head, arg); });
        }
        if (b == stop)
            continue;
        /* successors in their order: pushed last to first */
        std::vector<BBlock*> succ;
        // With successors s1, s2 the pushes are s2, s1, and s1 with what it leads to is handled
        // before s2.
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            succ.push_back(e->BBlock_);
        for (auto it = succ.rbegin(); it != succ.rend(); ++it)
            work.push_back(*it);
    }
}
