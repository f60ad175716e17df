/*
 * Life cycle of the parallel expansion's state.  Every table is checked on
 * creation and on release: a table made twice or released unmade means the
 * phase's bracketing went wrong, which must stop the compilation rather than
 * leak one function's references into the next.
 */
#include "ParallelExpand/pexp_tables.h"

#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"

MemSection* ParalExpMemSection = nullptr;
MemSection* PexpHashMemSection = nullptr;

ParallelRegion* ParallelRegionTable = nullptr;
HashTable* TmpRefPointListHashTable = nullptr;
HashTable* SymRefPointHashTable = nullptr;
HashTable* ParalCntrlHashTable = nullptr;
HashTable* NoTlocalHashTable = nullptr;
HashTable* MayHasAliasHashTable = nullptr;
HashTable* SymTlocalJudgeTable = nullptr;
HashTable* TempTlocalJudgeTable = nullptr;

namespace {

constexpr const char* SOURCE = "ParallelExpand/ParallelExpandTool";

template <class T> struct Pending {
    T* item;
    Pending* next;
};

Pending<ILNode>* stmt_deletes = nullptr;
Pending<BBlock>* block_deletes = nullptr;

struct TableSlot {
    HashTable** table;
    bool temp_sized; /* sized by the function's TEMP counter, else 10 */
    const char* twice;
    const char* unmade;
};

/* The creation order, which the release follows too. */
const TableSlot TABLES[] = {
    {&TmpRefPointListHashTable, true, "TEMP参照点記録用ハッシュテーブルを二重に確保しようとした。",
     "TEMP参照点記録用ハッシュテーブルが、まだ確保されていないのに開放しようとした。"},
    {&SymRefPointHashTable, false, "SYMBOL参照点記録用ハッシュテーブルを二重に確保しようとした。",
     "SYMBOL参照点チェイン用ハッシュテーブルが、まだ確保されていないのに開放しようとした。"},
    {&ParalCntrlHashTable, false,
     "同期・排他制御の必要な参照点を登録するハッシュテーブルを二重に確保しようとした。",
     "同期・排他制御の必要な参照点を登録するハッシュテーブルが、まだ確保されていないのに開放しようとした。"},
    {&NoTlocalHashTable, false, "TLOCAL対象外参照点を登録するハッシュテーブルを二重に確保しようとした。",
     "TLOCAL対象外参照点を登録するハッシュテーブルが、まだ確保されていないのに開放しようとした。"},
    {&MayHasAliasHashTable, false, "別名を持つ参照点を登録するハッシュテーブルを二重に確保しようとした。",
     "別名を持つ参照点を登録するハッシュテーブルが、まだ確保されていないのに開放しようとした。"},
    {&SymTlocalJudgeTable, false, "TLOCAL判定テーブル(1)を登録するハッシュテーブルを二重に確保しようとした。",
     "TLOCAL判定テーブル(1)を登録するハッシュテーブルが、まだ確保されていないのに開放しようとした。"},
    {&TempTlocalJudgeTable, true, "TLOCAL判定テーブル(2)を登録するハッシュテーブルを二重に確保しようとした。",
     "TLOCAL判定テーブル(2)を登録するハッシュテーブルが、まだ確保されていないのに開放しようとした。"},
};

} // namespace

void Pexp_CreateHashTables(void)
{
    if (PexpHashMemSection)
        LogicalError(SOURCE, __LINE__, 1, "ハッシュテーブルを格納するメモリセクションを二重に確保しようとした。",
                     nullptr);
    CreateMemSection(&PexpHashMemSection, "&PexpHashMemSection");
    for (const TableSlot& t : TABLES) {
        if (*t.table)
            LogicalError(SOURCE, __LINE__, 1, t.twice, nullptr);
        *t.table = HashCreate(t.temp_sized ? IL_TempCounter : 10, PexpHashMemSection);
    }
}

void Pexp_DestroyHashTables(void)
{
    for (const TableSlot& t : TABLES) {
        if (!*t.table)
            LogicalError(SOURCE, __LINE__, 1, t.unmade, nullptr);
        HashDestroy(*t.table);
        *t.table = nullptr;
    }
    if (!PexpHashMemSection)
        LogicalError(SOURCE, __LINE__, 1,
                     "各種ハッシュテーブルを格納するメモリセクションがまだ確保されていないのに開放しようとした",
                     nullptr);
    DeleteMemSection(PexpHashMemSection);
    PexpHashMemSection = nullptr;
}

void Pexp_Initialize(void)
{
    ParallelRegionTable = nullptr;
    SymTlocalJudgeTable = nullptr;
    TempTlocalJudgeTable = nullptr;
    CreateMemSection(&ParalExpMemSection, "&ParalExpMemSection");
    Pexp_CreateHashTables();
}

void Pexp_Finalize(void)
{
    DeleteMemSection(ParalExpMemSection);
    ParalExpMemSection = nullptr;
    /* the records and queued deletions that pointed into it are gone with it */
    ParallelRegionTable = nullptr;
    stmt_deletes = nullptr;
    block_deletes = nullptr;
    Pexp_DestroyHashTables();
}

void Pexp_QueueStmtDelete(ILNode* stmt)
{
    auto* e = static_cast<Pending<ILNode>*>(AllocSectionMem(ParalExpMemSection, sizeof(Pending<ILNode>)));
    e->item = stmt;
    e->next = stmt_deletes;
    stmt_deletes = e;
}

void Pexp_QueueBBlockDelete(BBlock* block)
{
    auto* e = static_cast<Pending<BBlock>*>(AllocSectionMem(ParalExpMemSection, sizeof(Pending<BBlock>)));
    e->item = block;
    e->next = block_deletes;
    block_deletes = e;
}

void Pexp_FlushStmtDeletes(void)
{
    for (Pending<ILNode>* e = stmt_deletes; e; e = e->next)
        BBlock_DeleteStmt(e->item, 1);
    stmt_deletes = nullptr;
}

void Pexp_FlushBBlockDeletes(void)
{
    for (Pending<BBlock>* e = block_deletes; e; e = e->next)
        BBlock_Delete(e->item);
    block_deletes = nullptr;
}
