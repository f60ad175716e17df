/*
 * Level 2's Object lists.  A list is sorted so that membership stops early
 * and union, intersection and difference are single merges; with the
 * random chain order a new node goes to the head and membership walks the
 * whole chain (a sorted walk would miss what lies out of order).
 *
 * Headers and nodes come from two free lists refilled twenty records at a
 * time from one zeroed allocation of the level's section; released records
 * go back onto them, and only the section's deletion returns the storage.
 */
#include "ANALYZE/DFLOW/alias_object_list.h"

#include <algorithm>
#include <cstdint>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

namespace level2 {
namespace {

constexpr int32_t kRefill = 20;

MemSection* alias_MemSection;
ObjectList* free_headers;
ObjectListNode* free_nodes;

template <class T> T* refill(void)
{
    T* block = static_cast<T*>(AllocSectionMemArrayZero(alias_MemSection, kRefill, (int32_t)sizeof(T)));
    if (!block)
        DFLOW_ERROR("メモリが確保できなかった");
    return block;
}

ObjectListNode* new_node(Object* object, ObjectListNode* next)
{
    if (!free_nodes) {
        ObjectListNode* block = refill<ObjectListNode>();
        for (int32_t i = 1; i < kRefill; ++i)
            block[i].next = i + 1 < kRefill ? &block[i + 1] : nullptr;
        free_nodes = &block[1];
        block[0] = ObjectListNode{next, object};
        return &block[0];
    }
    ObjectListNode* n = free_nodes;
    free_nodes = n->next;
    *n = ObjectListNode{next, object};
    return n;
}

void free_node(ObjectListNode* n)
{
    *n = ObjectListNode{free_nodes, nullptr};
    free_nodes = n;
}

bool random_order(void) { return opt_dflow_alias_chain_order_is_random != 0; }

/* The sort key: above means earlier in a list. */
bool above(const Object* a, const Object* b)
{
    if (opt_dflow_object_list_order_is_object_number)
        return a->ObjectNo > b->ObjectNo;
    return (uintptr_t)a > (uintptr_t)b;
}

void check(const ObjectList* list)
{
    if (!list)
        DFLOW_ERROR("引数がNULL");
}

} // namespace

void begin_Object_Lists(void)
{
    free_headers = nullptr;
    free_nodes = nullptr;
    CreateMemSection(&alias_MemSection, "&alias_MemSection");
}

void end_Object_Lists(void)
{
    if (alias_MemSection)
        DeleteMemSection(alias_MemSection);
    alias_MemSection = nullptr;
    free_headers = nullptr;
    free_nodes = nullptr;
}

int32_t Object_Lists_Bytes(void) { return alias_MemSection ? GetMemSectionSize(alias_MemSection) : 0; }

ObjectList* new_Object_List(void)
{
    ObjectList* h;
    if (!free_headers) {
        ObjectList* block = refill<ObjectList>();
        for (int32_t i = 1; i < kRefill; ++i)
            block[i].first = i + 1 < kRefill ? reinterpret_cast<ObjectListNode*>(&block[i + 1]) : nullptr;
        free_headers = &block[1];
        h = &block[0];
    } else {
        h = free_headers;
        free_headers = reinterpret_cast<ObjectList*>(h->first);
    }
    *h = ObjectList{nullptr, 1, 0};
    return h;
}

int add_Object_To_List(ObjectList* list, Object* object)
{
    if (!list || !object)
        DFLOW_ERROR("引数がNULL");
    if (random_order()) {
        if (is_In_List(list, object))
            return 0;
        list->first = new_node(object, list->first);
        ++list->length;
        return 1;
    }
    ObjectListNode** at = &list->first;
    while (*at && above((*at)->object, object))
        at = &(*at)->next;
    if (*at && (*at)->object == object)
        return 0;
    *at = new_node(object, *at);
    ++list->length;
    return 1;
}

int is_In_List(const ObjectList* list, const Object* object)
{
    if (!list || !object)
        return 0;
    for (const ObjectListNode* n = list->first; n; n = n->next) {
        if (n->object == object)
            return 1;
        if (!random_order() && above(object, n->object))
            return 0;
    }
    return 0;
}

int is_Disjoint_List(const ObjectList* a, const ObjectList* b)
{
    if (!a || !b)
        return 1;
    for (const ObjectListNode* n = a->first; n; n = n->next)
        if (is_In_List(b, n->object))
            return 0;
    return 1;
}

ObjectList* union_List(ObjectList* dst, const ObjectList* src)
{
    if (!dst && !src)
        DFLOW_ERROR("引数が二つともNULL");
    if (!dst)
        dst = new_Object_List();
    if (src && src != dst)
        for (const ObjectListNode* n = src->first; n; n = n->next)
            add_Object_To_List(dst, n->object);
    return dst;
}

ObjectList* intersect_List(const ObjectList* a, const ObjectList* b)
{
    ObjectList* out = new_Object_List();
    if (a && b)
        for (const ObjectListNode* n = a->first; n; n = n->next)
            if (is_In_List(b, n->object))
                add_Object_To_List(out, n->object);
    return out;
}

ObjectList* diff_List(const ObjectList* a, const ObjectList* b)
{
    ObjectList* out = new_Object_List();
    if (a)
        for (const ObjectListNode* n = a->first; n; n = n->next)
            if (!is_In_List(b, n->object))
                add_Object_To_List(out, n->object);
    return out;
}

void sub_List(ObjectList* a, const ObjectList* b)
{
    check(a);
    for (ObjectListNode** at = &a->first; *at;) {
        if (!b || is_In_List(b, (*at)->object)) {
            ObjectListNode* gone = *at;
            *at = gone->next;
            free_node(gone);
            --a->length;
        } else {
            at = &(*at)->next;
        }
    }
}

void release_List(ObjectList* list)
{
    if (!list)
        return;
    if (list->length > 0 && !list->first)
        DFLOW_ERROR("length>0なのにノードがない");
    if (--list->refs >= 1)
        return;
    while (ObjectListNode* n = list->first) {
        list->first = n->next;
        free_node(n);
    }
    list->first = reinterpret_cast<ObjectListNode*>(free_headers);
    list->length = 0;
    free_headers = list;
}

void print_Object_List(std::string& out, const ObjectList* list)
{
    if (!list) {
        out += "{ }\n";
        return;
    }
    out += "{ ";
    int32_t count = 0;
    for (const ObjectListNode* n = list->first; n; n = n->next) {
        if (!n->object)
            DFLOW_ERROR("NULL pointer");
        out += std::string(count++ ? ", " : "") + Dflow_Name_Of_Object(n->object);
    }
    if (count != list->length)
        DFLOW_ERROR("リストのノード数が合わない");
    out += " } (R" + std::to_string(list->refs) + ":L" + std::to_string(list->length) + ")\n";
}

std::vector<Object*> Object_List_Items(const ObjectList* list)
{
    std::vector<Object*> items;
    for (const ObjectListNode* n = list ? list->first : nullptr; n; n = n->next)
        items.push_back(n->object);
    std::reverse(items.begin(), items.end());
    return items;
}

} // namespace level2
