/* Singly and doubly linked lists with a small free-list allocator. */
typedef unsigned int size_t;
#define NULL ((void *)0)
#define POOL 64

struct cell {
    int value;
    /* Links the cell into a list while in use and into the free list otherwise. */
    struct cell *next;
};

typedef struct dnode {
    struct dnode *prev, *next;
    long key;
    char tag[8];
} DNode;

typedef struct {
    DNode *head;
    DNode *tail;
    size_t count;
} DList;

static struct cell pool[POOL];
static struct cell *free_list = NULL;
static int pool_ready;

static void pool_init(void)
{
    int i;
    /* Chains the cells in array order, and the last one ends the chain. */
    for (i = 0; i < POOL - 1; i++)
        pool[i].next = &pool[i + 1];
    pool[POOL - 1].next = NULL;
    free_list = &pool[0];
    pool_ready = 1;
}

struct cell *cell_new(int v)
{
    struct cell *c;
    if (!pool_ready)
        pool_init();
    /* All 64 cells are in use. */
    if (free_list == NULL)
        return NULL;
    c = free_list;
    free_list = c->next;
    c->value = v;
    c->next = NULL;
    return c;
}

/* The cell must come from cell_new and be freed once. Its next link is overwritten, so a loop
   freeing a list has to save the link first. */
void cell_free(struct cell *c)
{
    c->next = free_list;
    free_list = c;
}

struct cell *list_push(struct cell *head, int v)
{
    struct cell *c = cell_new(v);
    if (c != NULL)
        c->next = head;
    /* When the pool is exhausted, the old head comes back and v is not added. */
    return c ? c : head;
}

struct cell *list_reverse(struct cell *head)
{
    struct cell *prev = NULL, *next;
    while (head) {
        /* The link is saved before it is turned round, or the rest of the list would be lost. */
        next = head->next;
        head->next = prev;
        prev = head;
        head = next;
    }
    return prev;
}

int list_length(const struct cell *head)
{
    int n = 0;
    for (; head != NULL; head = head->next)
        ++n;
    return n;
}

int list_sum(const struct cell *head)
{
    /* Recurses once per cell, so stack use grows with the list length. */
    return head == NULL ? 0 : head->value + list_sum(head->next);
}

struct cell *list_merge(struct cell *a, struct cell *b)
{
    /* The local dummy stands before the first cell, so appending needs no special case for an
       empty result. */
    struct cell dummy, *tail = &dummy;
    dummy.next = NULL;
    while (a && b) {
        /* On equal values the cell from a goes first, which keeps list_sort stable. */
        if (a->value <= b->value) {
            tail->next = a;
            a = a->next;
        } else {
            tail->next = b;
            b = b->next;
        }
        tail = tail->next;
    }
    /* At most one list still has cells, and they are already linked in order. */
    tail->next = a ? a : b;
    return dummy.next;
}

struct cell *list_sort(struct cell *head)
{
    struct cell *slow, *fast, *mid;
    if (head == NULL || head->next == NULL)
        return head;
    slow = head;
    /* Starting one cell ahead splits two cells into one and one. Starting level would leave mid
       null and the recursion would never shrink the list. */
    fast = head->next;
    while (fast && fast->next) {
        slow = slow->next;
        fast = fast->next->next;
    }
    mid = slow->next;
    /* Cuts the first half off, so that each recursive call sees only its own part. */
    slow->next = NULL;
    return list_merge(list_sort(head), list_sort(mid));
}

void dlist_init(DList *l)
{
    l->head = l->tail = NULL;
    l->count = 0;
}

/* Links in a node owned by the caller, which must outlive its stay in the list and not already be
   in one. */
void dlist_append(DList *l, DNode *n)
{
    n->next = NULL;
    n->prev = l->tail;
    if (l->tail)
        l->tail->next = n;
    else
        l->head = n;
    l->tail = n;
    l->count++;
}

void dlist_remove(DList *l, DNode *n)
{
    /* A missing neighbour means that n is at that end, so head or tail moves instead. n must be a
       member of this list. */
    if (n->prev) n->prev->next = n->next; else l->head = n->next;
    if (n->next) n->next->prev = n->prev; else l->tail = n->prev;
    n->prev = n->next = NULL;
    --l->count;
}

DNode *dlist_find(DList *l, long key)
{
    DNode *n;
    for (n = l->head; n; n = n->next)
        if (n->key == key)
            break;
    /* The loop leaves n null when no key matches. */
    return n;
}

int main(void)
{
    struct cell *h = NULL;
    static DNode nodes[3];
    DList dl;
    int i;
    /* Pushes 4, 5, 6 and 7, whose sum is 22. */
    for (i = 10; i > 0; i -= 3)
        h = list_push(h, i * 7 % 11);
    h = list_sort(list_reverse(h));
    dlist_init(&dl);
    for (i = 0; i < 3; i++) {
        nodes[i].key = (long)i << 4;
        nodes[i].tag[0] = (char)('a' + i);
        nodes[i].tag[1] = '\0';
        dlist_append(&dl, &nodes[i]);
    }
    /* Key 16 belongs to the middle node, so both of its neighbours are relinked and two nodes
       remain. The result is 4 + 22 + 2 = 28. */
    dlist_remove(&dl, dlist_find(&dl, 16L));
    return list_length(h) + list_sum(h) + (int)dl.count;
}
