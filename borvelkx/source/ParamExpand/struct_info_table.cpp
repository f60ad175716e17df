/*
 * Two hash tables in one section, made when the expansion of a function
 * starts and gone when it ends, so that nothing a function registered is seen
 * by the next.
 */
#include "ParamExpand/struct_info_table.h"

#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"

#define InfoError(text) LogicalError("ParamExpand/StructInfoTable", __LINE__, 1, (text), nullptr)

namespace {
MemSection* info_section;
HashTable* listCallHashTable;
HashTable* nameListHashTable;

HashTable* table_of(int32_t kind, const char* error)
{
    if (kind == 0)
        return listCallHashTable;
    if (kind == 1)
        return nameListHashTable;
    InfoError(error);
}
} // namespace

void PE_OpenStructInfoTable(void)
{
    if (info_section)
        InfoError("構造型情報テーブル用ハッシュ表を格納するメモリセクションを二重に確保しようとした。");
    if (listCallHashTable)
        InfoError("listCallHashTableを二重に確保しようとした。");
    if (nameListHashTable)
        InfoError("nameListHashTableを二重に確保しようとした。");
    CreateMemSection(&info_section, "&sectionp");
    listCallHashTable = HashCreate(1023, info_section);
    nameListHashTable = HashCreate(1023, info_section);
}

void PE_CloseStructInfoTable(void)
{
    if (!listCallHashTable)
        InfoError("確保してないlistCallHashTableを開放しようとした。");
    if (!nameListHashTable)
        InfoError("確保してないnameListHashTableを開放しようとした。");
    if (!info_section)
        InfoError("構造型情報テーブル用ハッシュ表を格納するメモリセクションを確保してないのに開放しようとした。");
    HashDestroy(listCallHashTable);
    HashDestroy(nameListHashTable);
    DeleteMemSection(info_section);
    info_section = nullptr;
    listCallHashTable = nameListHashTable = nullptr;
}

void PE_StructInfoRegister(uintptr_t key, uintptr_t value, int32_t kind)
{
    HashTable* t = table_of(kind, "登録するハッシュ表を決める入力パラメタkindの値が異常。");
    if (!t)
        InfoError("構造型情報テーブルが確保されていない。");
    HashInsert(t, key, value);
}

uintptr_t PE_StructInfoLookup(uintptr_t key, int32_t kind)
{
    HashTable* t = table_of(kind, "検索するハッシュ表を決める入力パラメタkindの値が異常。");
    return t ? HashLookup(t, key) : 0;
}
