/*
 * The engine's list manager, array manager, hash list and key index.  Every element and
 * record comes from the engine's allocator, so a batch that forgets its lists
 * loses nothing when the allocator is closed.  Searches try the cursor element
 * before walking: the engine searches and then inserts or replaces at the
 * same place, and repeated searches for one key cost nothing.
 */
#include "MOPT/ENGINE/engine_list.h"

#include "MOPT/ENGINE/engine_memory.h"

namespace {

LinkElement* new_element(void* object)
{
    auto* e = (LinkElement*)MoptEngine::malloc(sizeof(LinkElement));
    e->prev = e->next = nullptr;
    e->object = object;
    return e;
}

struct OverflowEntry {
    int32_t subscript;
    void* value;
};

int32_t arrayFunction(const void* entry, const void* key)
{
    if (!entry) ENGINE_ERROR("func arrayFunction : element is empty.");
    return ((const OverflowEntry*)entry)->subscript == *(const int32_t*)key;
}

} // namespace

/* --- list manager -------------------------------------------------------- */

LinkManager* newLinkManager(LinkMatchFunc match)
{
    auto* l = (LinkManager*)MoptEngine::malloc(sizeof(LinkManager));
    l->head = l->tail = l->current = nullptr;
    l->match = match ? match : MoptEngine::linkList;
    return l;
}

void zz_addLink(LinkManager* list, void* object)
{
    if (!list) ENGINE_ERROR("mopt zz_addLink. list manager is enpty.");
    if (!object) ENGINE_ERROR("mopt addLink. object is empty.");
    LinkElement* e = new_element(object);
    e->prev = list->tail;
    if (list->tail)
        list->tail->next = e;
    else
        list->head = e;
    list->tail = e;
    list->current = e;
}

void addHeadLink(LinkManager* list, void* object)
{
    if (!list) ENGINE_ERROR("mopt addHeadLink. list manager is enpty.");
    if (!object) ENGINE_ERROR("mopt addHeadLink : object is empty.");
    LinkElement* e = new_element(object);
    e->next = list->head;
    if (list->head)
        list->head->prev = e;
    else
        list->tail = e;
    list->head = e;
    list->current = e;
}

void zz_insertLink(LinkManager* list, void* object)
{
    if (!list) ENGINE_ERROR("mopt zz_insertLink. list manager is empty.");
    if (!object) ENGINE_ERROR("mopt insertLink : object is empty.");
    if (!list->head || !list->current) {
        zz_addLink(list, object);
        return;
    }
    if (list->current == list->head) {
        addHeadLink(list, object);
        return;
    }
    LinkElement* at = list->current;
    LinkElement* e = new_element(object);
    e->prev = at->prev;
    e->next = at;
    at->prev->next = e;
    at->prev = e;
    list->current = e;
}

bool findInsertLink(LinkManager* list, void* object)
{
    if (findLink(list, object)) {
        zz_insertLink(list, object);
        return true;
    }
    zz_addLink(list, object);
    return false;
}

void* replaceLink(LinkManager* list, void* object)
{
    if (!list) ENGINE_ERROR("mopt replaceLink : manager is empty.");
    if (!list->current) ENGINE_ERROR("mopt replaceLink : linklist is empty.");
    void* old = list->current->object;
    list->current->object = object;
    return old;
}

void* deleteLink(LinkManager* list)
{
    if (!list) ENGINE_ERROR("mopt deleteLink : manager not exist.");
    LinkElement* e = list->current;
    if (!e) return nullptr;
    void* object = e->object;
    if (e == list->head && e == list->tail) {
        list->head = list->tail = list->current = nullptr;
    } else if (e == list->head) {
        list->head = e->next;
        list->head->prev = nullptr;
        list->current = nullptr;
    } else if (e == list->tail) {
        list->tail = e->prev;
        list->tail->next = nullptr;
        list->current = list->tail;
    } else {
        e->prev->next = e->next;
        e->next->prev = e->prev;
        list->current = e->prev;
    }
    MoptEngine::free(e);
    return object;
}

bool clearLink(LinkManager* list)
{
    if (!list) ENGINE_ERROR("mopt clearLink : manager Is empty.");
    if (!list->head) return false;
    while (list->head) {
        list->current = list->head;
        deleteLink(list);
    }
    if (list->head || list->tail) ENGINE_ERROR("mopt clearLink : link can not be empty.");
    list->current = nullptr;
    return true;
}

void freeLink(LinkManager* list)
{
    if (!list) ENGINE_ERROR("mopt freeLink : manager is null.");
    clearLink(list);
    MoptEngine::free(list);
}

bool connectLink(LinkManager* to, LinkManager* from)
{
    if (!from) ENGINE_ERROR("mopt connectLink : manager from is empty.");
    if (!to) ENGINE_ERROR("mopt connectLink : manager to is empty.");
    if (!from->head) {
        MoptEngine::free(from);
        to->current = nullptr;
        return false;
    }
    if (!to->head) {
        to->head = from->head;
        to->tail = from->tail;
    } else {
        if (to->tail->next) ENGINE_ERROR("mopt connectLink :to   link tail is invalid.");
        if (from->head->prev) ENGINE_ERROR("mopt connectLink :from   link head is invalid.");
        to->tail->next = from->head;
        from->head->prev = to->tail;
        to->tail = from->tail;
    }
    MoptEngine::free(from);
    to->current = nullptr;
    return true;
}

LinkManager* makeCopyLink(LinkManager* source)
{
    if (!source) ENGINE_ERROR("mopt makeCopyLink : source list is null.");
    LinkManager* copy = newLinkManager(source->match);
    for (LinkElement* e = source->head; e; e = e->next) zz_addLink(copy, e->object);
    source->current = nullptr;
    return copy;
}

int32_t sizeOfLink(LinkManager* list)
{
    if (!list) ENGINE_ERROR("mopt sizeOfLink : manager is empty.");
    int32_t n = 0;
    for (LinkElement* e = list->head; e; e = e->next) ++n;
    list->current = nullptr;
    return n;
}

bool findLink(LinkManager* list, const void* key)
{
    if (!list) ENGINE_ERROR("mopt findLink : manager is empty.");
    if (!key) ENGINE_ERROR("mopt findLink : object is empty.");
    if (!list->head) return false;
    if (list->current && list->match(list->current->object, key)) return true;
    list->current = nullptr;
    for (LinkElement* e = list->head; e; e = e->next) {
        if (list->match(e->object, key)) {
            list->current = e;
            return true;
        }
    }
    return false;
}

bool findReverseLink(LinkManager* list, const void* key)
{
    if (!list) ENGINE_ERROR("mopt findReverseLink : manager is empty.");
    if (!key) ENGINE_ERROR("mopt findReverseLink : object is empty.");
    if (!list->head) return false;
    if (list->current && list->match(list->current->object, key)) return true;
    list->current = nullptr;
    for (LinkElement* e = list->tail; e; e = e->prev) {
        if (list->match(e->object, key)) {
            list->current = e;
            return true;
        }
    }
    return false;
}

bool setCurrentHead(LinkManager* list)
{
    if (!list) ENGINE_ERROR("mopt setCurrentHead: manager is empty.");
    if (!list->head) return false;
    list->current = list->head;
    return true;
}

bool setCurrentTail(LinkManager* list)
{
    if (!list) ENGINE_ERROR("mopt setCurrentTail: manager is empty.");
    if (!list->tail) return false;
    list->current = list->tail;
    return true;
}

void setCurrentLink(LinkManager* list, LinkElement* element)
{
    if (!list) ENGINE_ERROR("mopt setCurrentLink : list manager is empty.");
    if (!element) ENGINE_ERROR("mopt setCurrentLink : link pointer is null.");
    if (!list->head) ENGINE_ERROR("mopt setCurrentLink : link list is empty.");
    list->current = element;
}

bool currentIsNullLink(const LinkManager* list)
{
    if (!list) ENGINE_ERROR("mopt currentIsNullLink: manager is empty.");
    return list->current == nullptr;
}

bool nextLink(LinkManager* list)
{
    if (!list->head) {
        list->current = nullptr;
        return false;
    }
    list->current = list->current ? list->current->next : list->head;
    return list->current != nullptr;
}

bool zz_beforeLink(LinkManager* list)
{
    if (!list) ENGINE_ERROR("mopt zz_beforeLink.list manager is empty.");
    if (!list->head) return false;
    list->current = list->current ? list->current->prev : list->tail;
    return list->current != nullptr;
}

int32_t pointerMatchFunc(const void* object, const void* key) { return object == key; }

/* --- array manager ------------------------------------------------------- */

ArrayManager* newArray(int32_t direct)
{
    if (direct == 0) ENGINE_ERROR("func newArray : direct is null .");
    auto* a = (ArrayManager*)MoptEngine::malloc(sizeof(ArrayManager));
    a->direct = direct;
    a->data = (void**)MoptEngine::calloc((uint32_t)direct + 1, sizeof(void*));
    a->overflow = newLinkManager(arrayFunction);
    a->overflowIndex = newKeyIndex();
    a->last = -1;
    return a;
}

void writeArray(ArrayManager* array, int32_t subscript, void* value)
{
    if (!array) ENGINE_ERROR("func writeArray : manager is empty.");
    if (subscript < 0) ENGINE_ERROR("func writeArray : subscript <0 .");
    if (subscript > array->last) array->last = subscript;
    if (subscript <= array->direct) {
        array->data[subscript] = value;
        return;
    }
    if (LinkElement* e = getKeyIndex(array->overflowIndex, subscript)) {
        array->overflow->current = e;
        ((OverflowEntry*)e->object)->value = value;
        return;
    }
    auto* entry = (OverflowEntry*)MoptEngine::malloc(sizeof(OverflowEntry));
    entry->subscript = subscript;
    entry->value = value;
    zz_addLink(array->overflow, entry);
    putKeyIndex(array->overflowIndex, subscript, array->overflow->tail);
}

void* retrieveArray(ArrayManager* array, int32_t subscript)
{
    if (subscript >= 0 && subscript <= array->direct) return array->data[subscript];
    return retrieveArrayMacro(array, subscript);
}

void* retrieveArrayMacro(ArrayManager* array, int32_t subscript)
{
    if (!array) ENGINE_ERROR("func retrieveArrayMacro : manager is empty.");
    if (subscript < 0 || subscript > array->last) ENGINE_ERROR("retrieveArrayMacro : subscript out of bounds.");
    if (subscript <= array->direct) return array->data[subscript];
    LinkElement* e = getKeyIndex(array->overflowIndex, subscript);
    if (!e) return nullptr;
    array->overflow->current = e;
    return ((OverflowEntry*)e->object)->value;
}

void clearArray(ArrayManager* array)
{
    if (!array) ENGINE_ERROR("clearArray : manager is empty.");
    if (array->last == -1) return;
    if (array->last <= array->direct) {
        if (array->overflow->head) ENGINE_ERROR("mopt clearArray : array list is not null.");
        for (int32_t i = 0; i <= array->last; ++i) array->data[i] = nullptr;
        array->last = -1;
        return;
    }
    if (!array->overflow->head) ENGINE_ERROR("mopt clearArray : array list is null.");
    array->last = -1;
    clearKeyIndex(array->overflowIndex);
    for (int32_t i = 0; i <= array->direct; ++i) array->data[i] = nullptr;
    while (array->overflow->head) {
        array->overflow->current = array->overflow->head;
        void* entry = deleteLink(array->overflow);
        if (!entry) ENGINE_ERROR("mopt clearArray : can not delete element.");
        MoptEngine::free(entry);
    }
}

void deleteArray(ArrayManager* array)
{
    if (!array) ENGINE_ERROR("deleteArray : manager is empty.");
    clearArray(array);
    freeLink(array->overflow);
    MoptEngine::free(array->overflowIndex);
    MoptEngine::free(array->data);
    MoptEngine::free(array);
}

void swapArray(ArrayManager* array, int32_t i, int32_t j)
{
    if (!array) ENGINE_ERROR("mopt swapArray : manager is empty.");
    if (i == j) return;
    void* vi = retrieveArray(array, i);
    void* vj = retrieveArray(array, j);
    writeArray(array, i, vj);
    writeArray(array, j, vi);
}

void copyArray(ArrayManager* destination, ArrayManager* source)
{
    if (!source) ENGINE_ERROR("func copyArray: source array is empty.");
    if (!destination) ENGINE_ERROR("func copyArray: destination array is empty.");
    clearArray(destination);
    for (int32_t i = 0; i <= source->last; ++i) writeArray(destination, i, retrieveArray(source, i));
}

void copyLinkToArray(ArrayManager* array, LinkManager* list)
{
    if (!array) ENGINE_ERROR("func copyLinkToArray : array is empty.");
    if (!list) ENGINE_ERROR("func copyLinkToArray : link is empty.");
    clearArray(array);
    int32_t i = 0;
    for (LinkElement* e = list->head; e; e = e->next) writeArray(array, i++, e->object);
    list->current = nullptr;
}

void copyArrayToLink(LinkManager* list, ArrayManager* array)
{
    if (!list) ENGINE_ERROR("func copyArrayToLink : link is empty.");
    if (!array) ENGINE_ERROR("func copyArrayToLink : array is empty.");
    clearLink(list);
    for (int32_t i = 0; i <= array->last; ++i)
        if (void* v = retrieveArray(array, i)) zz_addLink(list, v);
}

void qsortArray(ArrayManager* array, int32_t low, int32_t high, ArrayCompareFunc compare)
{
    if (!array) ENGINE_ERROR("mopt qsortArray : manager is empty.");
    if (!compare) ENGINE_ERROR("mopt qsortArray : compear function is empty.");
    while (low < high) {
        swapArray(array, low, (low + high) / 2);
        int32_t boundary = low;
        for (int32_t i = low + 1; i <= high; ++i) {
            if (compare(retrieveArray(array, i), retrieveArray(array, low)) < 0) swapArray(array, ++boundary, i);
        }
        swapArray(array, low, boundary);
        qsortArray(array, low, boundary - 1, compare);
        low = boundary + 1;
    }
}

bool uniqContentArray(ArrayManager* array, LinkMatchFunc match, ArrayDeleteFunc del)
{
    if (!match) ENGINE_ERROR("func uniqContentArray : comp func is empty.");
    if (!del) ENGINE_ERROR("func uniqContentArray : del func is empty.");
    if (array->last == -1) return false;
    int32_t k = 0;
    while (k <= array->last && !retrieveArray(array, k)) ++k;
    if (k >= array->last) return false;
    bool removed = false;
    for (int32_t j = k + 1; j <= array->last; ++j) {
        void* vj = retrieveArray(array, j);
        if (!vj) continue;
        if (match(vj, retrieveArray(array, k))) {
            del(vj);
            writeArray(array, j, nullptr);
            removed = true;
        } else {
            k = j;
        }
    }
    return removed;
}

void diffContentArray(ArrayManager* a, ArrayManager* b, ArrayCompareFunc compare, ArrayDeleteFunc del)
{
    if (!a || !b) ENGINE_ERROR("func diffContentArray : array is NULL.");
    if (!compare) ENGINE_ERROR("func diffContentArray : compare function is NULL.");
    if (a->last == -1 || b->last == -1) return;
    int32_t i = 0;
    int32_t j = 0;
    while (i <= a->last && j <= b->last) {
        void* ai = retrieveArray(a, i);
        void* bj = retrieveArray(b, j);
        if (!ai) {
            ++i;
            continue;
        }
        if (!bj) {
            ++j;
            continue;
        }
        switch (compare(ai, bj)) {
        case -1:
            ++i;
            break;
        case 1:
            ++j;
            break;
        case 0:
            writeArray(a, i, nullptr);
            writeArray(b, j, nullptr);
            if (del) {
                del(ai);
                del(bj);
            }
            ++i;
            ++j;
            break;
        default:
            ENGINE_ERROR("mopt diffContentArray:invalid comp.");
        }
    }
}

/* --- hash list ----------------------------------------------------------- */

/* The objects of one (bucket, group) in bucket order; a bucket never loses
 * an element, so a chain only grows. */
struct GroupCell {
    LinkElement* element;
    GroupCell* next;
};
struct GroupSlot {
    uint64_t key; /* bucket << 32 | group */
    GroupCell* head; /* nullptr: a free slot */
    GroupCell* tail;
};
struct GroupIndex {
    uint32_t capacity; /* a power of two, or 0 before the first chain */
    uint32_t taken;
    GroupSlot* slots;
};

namespace {

uint64_t group_key(uint32_t bucket, uint32_t group) { return (uint64_t)bucket << 32 | group; }

uint32_t group_slot_of(uint64_t key, uint32_t capacity)
{
    return (uint32_t)((key * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
}

GroupSlot* group_slot(GroupIndex* x, uint64_t key)
{
    if (!x->capacity) return nullptr;
    for (uint32_t i = group_slot_of(key, x->capacity);; i = (i + 1) & (x->capacity - 1)) {
        GroupSlot* s = &x->slots[i];
        if (!s->head || s->key == key) return s;
    }
}

/* The slot of key, made when there is none (its head still nullptr). */
GroupSlot* group_slot_to_fill(GroupIndex* x, uint64_t key)
{
    if (2 * (x->taken + 1) > x->capacity) {
        const uint32_t old_capacity = x->capacity;
        GroupSlot* old = x->slots;
        x->capacity = old_capacity ? 2 * old_capacity : 64;
        x->slots = (GroupSlot*)MoptEngine::calloc(x->capacity, sizeof(GroupSlot));
        for (uint32_t i = 0; i < old_capacity; ++i)
            if (old[i].head) *group_slot(x, old[i].key) = old[i];
        if (old) MoptEngine::free(old);
    }
    GroupSlot* s = group_slot(x, key);
    if (!s->head) {
        s->key = key;
        ++x->taken;
    }
    return s;
}

GroupCell* new_group_cell(LinkElement* e, GroupCell* next)
{
    auto* c = (GroupCell*)MoptEngine::malloc(sizeof(GroupCell));
    c->element = e;
    c->next = next;
    return c;
}

/* findLink over bucket i, trying only the objects of key's group. */
bool find_in_group(Hashlist* h, uint32_t i, const void* key)
{
    LinkManager* list = h->table[i];
    if (!key) ENGINE_ERROR("mopt findLink : object is empty.");
    if (!list->head) return false;
    if (list->current && list->match(list->current->object, key)) return true;
    list->current = nullptr;
    const GroupSlot* s = group_slot(h->groups, group_key(i, h->group(key)));
    for (const GroupCell* c = s && s->head ? s->head : nullptr; c; c = c->next) {
        if (list->match(c->element->object, key)) {
            list->current = c->element;
            return true;
        }
    }
    return false;
}

/* findInsertLink over bucket i: a new object goes before the one found (in
 * its group as in the bucket), else to the end of both. */
bool insert_in_group(Hashlist* h, uint32_t i, void* object)
{
    LinkManager* list = h->table[i];
    const uint32_t group = h->group(object);
    const bool found = find_in_group(h, i, object);
    LinkElement* before = list->current;
    if (found)
        zz_insertLink(list, object);
    else
        zz_addLink(list, object);
    GroupSlot* s = group_slot_to_fill(h->groups, group_key(i, group));
    if (!found) {
        GroupCell* c = new_group_cell(list->current, nullptr);
        if (s->tail)
            s->tail->next = c;
        else
            s->head = c;
        s->tail = c;
        return found;
    }
    GroupCell** link = &s->head;
    while (*link && (*link)->element != before) link = &(*link)->next;
    if (!*link) ENGINE_ERROR("mopt addHash : the object found is not in its group.");
    *link = new_group_cell(list->current, *link);
    return found;
}

} // namespace

Hashlist* newHashlist(int32_t max, HashFunc hash, LinkMatchFunc match)
{
    if (!hash || !match) ENGINE_ERROR("func newHashlist : function is empty.");
    auto* h = (Hashlist*)MoptEngine::malloc(sizeof(Hashlist));
    h->max = max;
    h->current = nullptr;
    h->table = (LinkManager**)MoptEngine::calloc((uint32_t)max, sizeof(LinkManager*));
    h->hash = hash;
    h->match = match;
    h->group = nullptr;
    h->groups = nullptr;
    return h;
}

Hashlist* newGroupedHashlist(int32_t max, HashFunc hash, LinkMatchFunc match, HashFunc group)
{
    if (!group) ENGINE_ERROR("func newGroupedHashlist : group function is empty.");
    Hashlist* h = newHashlist(max, hash, match);
    h->group = group;
    h->groups = (GroupIndex*)MoptEngine::calloc(1, sizeof(GroupIndex));
    return h;
}

bool addHash(Hashlist* hashlist, void* object)
{
    if (!hashlist) ENGINE_ERROR("func addHash : manager is empty.");
    const uint32_t i = hashlist->hash(object);
    if ((int32_t)i < 0) ENGINE_ERROR("func addHash : i is minus.");
    if ((int32_t)i >= hashlist->max) ENGINE_ERROR("func addHash : i is greater than max.");
    if (!hashlist->table[i]) hashlist->table[i] = newLinkManager(hashlist->match);
    hashlist->current = hashlist->table[i];
    if (hashlist->group) return insert_in_group(hashlist, i, object);
    return findInsertLink(hashlist->current, object);
}

bool findHash(Hashlist* hashlist, const void* key)
{
    if (!hashlist) ENGINE_ERROR("func findHash. manager is empty");
    const uint32_t i = hashlist->hash(key);
    if ((int32_t)i < 0) ENGINE_ERROR("mopt findHash: hash number is minus.");
    if ((int32_t)i >= hashlist->max) ENGINE_ERROR("mopt findHash: hash number out of bounds.");
    hashlist->current = hashlist->table[i];
    if (!hashlist->current) return false;
    if (hashlist->group) return find_in_group(hashlist, i, key);
    return findLink(hashlist->current, key);
}

void* replaceHash(Hashlist* hashlist, void* object)
{
    if (!hashlist) ENGINE_ERROR("func replaceHash : manager is empty.");
    if (!hashlist->current) ENGINE_ERROR("func replaceHash : current is empty.");
    return replaceLink(hashlist->current, object);
}

void freeHashlist(Hashlist* hashlist)
{
    for (int32_t i = 0; i < hashlist->max; ++i)
        if (hashlist->table[i]) freeLink(hashlist->table[i]);
    if (GroupIndex* x = hashlist->groups) {
        for (uint32_t i = 0; i < x->capacity; ++i)
            for (GroupCell* c = x->slots[i].head; c;) {
                GroupCell* next = c->next;
                MoptEngine::free(c);
                c = next;
            }
        if (x->slots) MoptEngine::free(x->slots);
        MoptEngine::free(x);
    }
    MoptEngine::free(hashlist->table);
    MoptEngine::free(hashlist);
}

/* --- key index ----------------------------------------------------------- */

namespace {

/* The mark of a slot whose element was dropped: probes go on past it. */
LinkElement removed_mark;
LinkElement* const kRemovedSlot = &removed_mark;

uint32_t slot_of(int32_t key, uint32_t capacity) { return ((uint32_t)key * 0x9E3779B1u) & (capacity - 1); }

/* The slot of key, or the first free or removed slot its probe met. */
uint32_t probe(const KeyIndex* x, int32_t key, bool* found)
{
    uint32_t free_slot = x->capacity;
    for (uint32_t i = slot_of(key, x->capacity);; i = (i + 1) & (x->capacity - 1)) {
        LinkElement* e = x->elements[i];
        if (!e) {
            *found = false;
            return free_slot < x->capacity ? free_slot : i;
        }
        if (e == kRemovedSlot) {
            if (free_slot == x->capacity) free_slot = i;
        } else if (x->keys[i] == key) {
            *found = true;
            return i;
        }
    }
}

void grow(KeyIndex* x)
{
    const uint32_t old_capacity = x->capacity;
    int32_t* old_keys = x->keys;
    LinkElement** old_elements = x->elements;
    /* twice the live elements' room at least: removed marks are dropped */
    uint32_t capacity = 16;
    while (capacity < 4 * (x->live + 1)) capacity *= 2;
    x->capacity = capacity;
    x->keys = (int32_t*)MoptEngine::calloc(capacity, sizeof(int32_t));
    x->elements = (LinkElement**)MoptEngine::calloc(capacity, sizeof(LinkElement*));
    x->taken = x->live;
    for (uint32_t i = 0; i < old_capacity; ++i) {
        if (!old_elements[i] || old_elements[i] == kRemovedSlot) continue;
        uint32_t j = slot_of(old_keys[i], capacity);
        while (x->elements[j]) j = (j + 1) & (capacity - 1);
        x->keys[j] = old_keys[i];
        x->elements[j] = old_elements[i];
    }
    if (old_capacity) {
        MoptEngine::free(old_keys);
        MoptEngine::free(old_elements);
    }
}

} // namespace

KeyIndex* newKeyIndex(void) { return (KeyIndex*)MoptEngine::calloc(1, sizeof(KeyIndex)); }

void putKeyIndex(KeyIndex* x, int32_t key, LinkElement* element)
{
    if (!x) ENGINE_ERROR("mopt putKeyIndex : index is empty.");
    if (!element) ENGINE_ERROR("mopt putKeyIndex : element is empty.");
    if (2 * (x->taken + 1) > x->capacity) grow(x);
    bool found;
    const uint32_t i = probe(x, key, &found);
    if (!found) {
        ++x->live;
        if (!x->elements[i]) ++x->taken;
    }
    x->keys[i] = key;
    x->elements[i] = element;
}

LinkElement* getKeyIndex(const KeyIndex* x, int32_t key)
{
    if (!x) ENGINE_ERROR("mopt getKeyIndex : index is empty.");
    if (!x->capacity) return nullptr;
    bool found;
    const uint32_t i = probe(x, key, &found);
    return found ? x->elements[i] : nullptr;
}

bool removeKeyIndex(KeyIndex* x, int32_t key)
{
    if (!x) ENGINE_ERROR("mopt removeKeyIndex : index is empty.");
    if (!x->capacity) return false;
    bool found;
    const uint32_t i = probe(x, key, &found);
    if (!found) return false;
    x->elements[i] = kRemovedSlot;
    --x->live;
    return true;
}

void clearKeyIndex(KeyIndex* x)
{
    if (!x) ENGINE_ERROR("mopt clearKeyIndex : index is empty.");
    if (x->capacity) {
        MoptEngine::free(x->keys);
        MoptEngine::free(x->elements);
    }
    *x = KeyIndex {};
}
