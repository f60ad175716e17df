/*
 * The fourteen kind tables of the node-sequence peephole.  A table keeps its
 * units in the order its comparison defines; with the statement order the
 * first unit is the latest statement and the last unit the earliest.
 */
#include "KXLOPT/COMBINE/table_mgr.h"

#include <cstdarg>
#include <cstring>

#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"

KindTableUnit* kindTableFirst[KIND_TABLE_COUNT];
KindTableUnit* kindTableLast[KIND_TABLE_COUNT];
MemSection* kindTableSection;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

/* table numbers by name, in the order the names are matched */
struct KindName {
    const char* name;
    int32_t table;
};
constexpr KindName kind_names[KIND_TABLE_COUNT] = {
    {"SPECIAL_COPY", 13}, {"ADD_IM_LEFT", 12}, {"LOAD_CONSTANT", 11}, {"STORE", 10}, {"LOAD", 9},
    {"INT_COPY", 8},      {"INT_SUB", 7},      {"INT_ADD", 6},        {"DEPOSIT", 5}, {"FIXED_MPY", 4},
    {"FLOAT_COPY", 3},    {"FLOAT_SUB", 2},    {"FLOAT_ADD", 1},      {"FLOAT_MPY", 0},
};

} // namespace

int32_t kindTableNumber(const char* name)
{
    if (!name)
        return -1;
    for (const KindName& k : kind_names)
        if (std::strcmp(k.name, name) == 0)
            return k.table;
    return -1;
}

int32_t kindTableOf(const char* name)
{
    const int32_t t = kindTableNumber(name);
    if (t < 0)
        fail(__LINE__, "指定された格納表は存在しない");
    return t;
}

void insertIntoKindTable(ILNode* item, const char* name, KindTableCompare compare)
{
    const int32_t t = kindTableOf(name);
    auto* u = static_cast<KindTableUnit*>(AllocSectionMem(kindTableSection, (int32_t)sizeof(KindTableUnit)));
    u->item = item;
    u->previous = nullptr;
    u->next = nullptr;
    KindTableUnit*& first = kindTableFirst[t];
    KindTableUnit*& last = kindTableLast[t];
    if (!first && !last) {
        first = last = u;
        return;
    }
    if (!first || !last)
        fail(__LINE__, "格納表の管理がおかしい");
    KindTableUnit* at = first;
    while (at && compare(at->item, item) == -1)
        at = at->next;
    if (!at) {
        u->previous = last;
        last->next = u;
        last = u;
        return;
    }
    u->next = at;
    u->previous = at->previous;
    if (at->previous)
        at->previous->next = u;
    else
        first = u;
    at->previous = u;
}

void removeFromKindTable(KindTableUnit* u, const char* name)
{
    const int32_t t = kindTableOf(name);
    KindTableUnit*& first = kindTableFirst[t];
    KindTableUnit*& last = kindTableLast[t];
    if (!first || !last)
        fail(__LINE__, "指定された格納表には格納表単位が存在しない");
    if (u == first && u == last) {
        first = last = nullptr;
    } else if (u == last) {
        last = u->previous;
        last->next = nullptr;
    } else if (u == first) {
        first = u->next;
        first->previous = nullptr;
    } else {
        u->previous->next = u->next;
        u->next->previous = u->previous;
    }
    u->item = nullptr;
    u->previous = nullptr;
    u->next = nullptr;
}

void clearKindTables(int32_t count, ...)
{
    va_list ap;
    va_start(ap, count);
    for (int32_t i = 0; i < count; ++i) {
        const char* name = va_arg(ap, const char*);
        const int32_t t = kindTableNumber(name);
        if (t < 0) {
            va_end(ap);
            fail(__LINE__, "指定された格納表は存在しない");
        }
        kindTableFirst[t] = kindTableLast[t] = nullptr;
    }
    va_end(ap);
}

void resetKindTables(void)
{
    for (int32_t t = 0; t < KIND_TABLE_COUNT; ++t)
        kindTableFirst[t] = kindTableLast[t] = nullptr;
    if (kindTableSection)
        FlushMemSection(kindTableSection);
}
