/*
 * The pool of the region algebra, its objects' constructors, reference
 * counting and deletion, the shared singletons and the algebra's start-up.
 *
 * Objects come from fixed-size blocks taken from the algebra's memory
 * section; objects below the free-list limit are recycled through one free
 * list per byte size.  Nothing goes back to the section before the section
 * itself is deleted.
 */
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "ANALYZE/AFLOW/aflow_ineq_region.h"
#include "BackMain/logical_error.h"
#include "IP_DFLOW/ipd_dump.h"
#include "IP_AFLOW/ar_region.h"
#include "IP_AFLOW/ipa_object_info.h"
#include "MEM/mem_mgr.h"

namespace ipa {

extern const char* (*ar_object_name)(void* id);

namespace {

constexpr int32_t BLOCK_DATA = 8180;
constexpr int32_t OBJECT_MAX = 8176;
constexpr int32_t FREE_LIMIT = 150;

[[noreturn]] void fail(int line, const char* text) { LogicalError("IP_AFLOW/ar_wplibs", line, 1, text, nullptr); }

} // namespace

struct wpblock {
    wpblock* next;
    int32_t used;
    alignas(8) unsigned char data[BLOCK_DATA];
};

struct wppool {
    MemSection* section;
    wpblock* first;
    wpblock* current;
    unsigned char* data;
    int32_t used;
    int32_t limit;
    int32_t earlier;
    void* free_heads[FREE_LIMIT];
};

namespace {

MemSection* current_section;
wppool* pool;
int sharing;
exp* gcnst[5]; /* -2 .. 2 */
char* text_buffer;
/* the stable order of identifiers: the sequence in which they were first met */
std::unordered_map<void*, int32_t>* id_sequence;

int32_t rounded(int32_t size) { return (size + 7) & ~7; }

void*& free_link(void* o) { return *reinterpret_cast<void**>(static_cast<unsigned char*>(o) + 8); }

void* allocate(int32_t size)
{
    size = rounded(size);
    if (size < FREE_LIMIT && pool->limit > size && pool->free_heads[size]) {
        void* o = pool->free_heads[size];
        pool->free_heads[size] = free_link(o);
        std::memset(o, 0, static_cast<size_t>(size));
        return o;
    }
    if (pool->current && pool->used + size <= OBJECT_MAX) {
        void* o = pool->data + pool->used;
        pool->used += size;
        return o;
    }
    return wpnew(size, pool);
}

template <typename T>
T* make()
{
    return static_cast<T*>(allocate(static_cast<int32_t>(sizeof(T))));
}

void free_object(void* o, int32_t size)
{
    size = rounded(size);
    if (size >= FREE_LIMIT || pool->limit <= size) return;
    if (static_cast<ar_obj*>(o)->wrefcnt == AR_FREE_MARK) fail(__LINE__, "delete: item is already in free list");
    static_cast<ar_obj*>(o)->wrefcnt = AR_FREE_MARK;
    free_link(o) = pool->free_heads[size];
    pool->free_heads[size] = o;
}

template <typename T>
void free_of(T* o)
{
    free_object(o, static_cast<int32_t>(sizeof(T)));
}

/* the object may be deleted: present, not in a free list, not referenced */
bool deletable(const void* o)
{
    return o && static_cast<const ar_obj*>(o)->wrefcnt == 0;
}

const char* const tnames[16] = {"noname", "CNST", "ID",  "+",   "-",    "+N",  "*",     "*N",
                                "/",      "MOD",  "MAX", "MAXN", "MIN", "MINN", "HINDX", "RCNST"};
const int tclasses[16] = {C_INVALID, C_CONST,  C_IDENT, C_BINARY, C_BINARY, C_NARY,   C_BINARY,  C_NARY,
                          C_BINARY,  C_BINARY, C_BINARY, C_NARY,  C_BINARY, C_NARY,   C_SUBSCR,  C_CONST};

ar_cell* chain_of(rlu* r, int n)
{
    ar_listdesc d;
    for (int i = 0; i < n; ++i) ar_list_append(d, r);
    return d.lhead;
}

} // namespace

int ar_sw_nodict;
int ar_sw_oldexp;
int ar_sw_factorize;
int ar_use_ipd_names;
FILE* ar_out = stdout;

rlu* gunkrlu;
ar_cell* gunkrlulist;
rlu* gemptyrlu;
rlu* gemptynarlu;
rgnexp* gemptyrgnexp;
rgnset* gemptyrgnset;
reflist* gemptyvarlist;
reflist* gemptyasgnlist;
ar_cell* gdimrlulist;
rlu* gdimrlu;

int ar_tclass(int tcode) { return tcode >= 0 && tcode < 16 ? tclasses[tcode] : C_INVALID; }

const char* ar_tname(int tcode) { return tcode >= 0 && tcode < 16 ? tnames[tcode] : "noname"; }

/* ---- pool ---- */

void ar_set_memsection(MemSection* section) { current_section = section; }

MemSection* ar_get_memsection() { return current_section; }

wppool* ar_current_pool() { return pool; }

wppool* ar_pool_create()
{
    pool = static_cast<wppool*>(AllocSectionMemZero(current_section, static_cast<int32_t>(sizeof(wppool))));
    wpinit(pool);
    return pool;
}

void wpinit(wppool* p)
{
    p->section = current_section;
    p->first = p->current = nullptr;
    p->data = nullptr;
    p->used = 0;
    p->earlier = 0;
    p->limit = FREE_LIMIT;
    wpnew(0, p);
    for (void*& head : p->free_heads) head = nullptr;
}

void* wpnew(int32_t size, wppool* p)
{
    if (p->current && p->used + size <= OBJECT_MAX) {
        void* o = p->data + p->used;
        p->used += size;
        return o;
    }
    if (size > OBJECT_MAX) {
        std::fputs("wpnew: requested element size too large\n", stderr);
        fail(__LINE__, "wpnew");
    }
    auto* block = static_cast<wpblock*>(AllocSectionMem(p->section, static_cast<int32_t>(sizeof(wpblock))));
    if (!block) {
        std::fputs("wpnew: no more memory available\n", stderr);
        fail(__LINE__, "wpnew");
    }
    std::memset(block, 0, sizeof(wpblock));
    if (!p->first) {
        p->first = p->current = block;
        p->earlier = 0;
    } else {
        p->current->next = block;
        p->current->used = p->used;
        p->earlier += p->used;
        p->current = block;
    }
    p->data = block->data;
    p->used = size;
    return block->data;
}

void wpfree(wppool* p)
{
    /* the blocks go with their section */
    for (wpblock* b = p ? p->first : nullptr; b; b = b->next) {
    }
}

/* ---- start-up ---- */

namespace {
int switch_on(const char* name)
{
    const char* v = std::getenv(name);
    return v && std::strcmp(v, "yes") == 0;
}
} // namespace

void ar_init()
{
    ar_sw_nodict = switch_on("NODICT");
    ar_sw_oldexp = switch_on("OLDEXP");
    ar_sw_factorize = switch_on("FACTORIZE");
    ar_use_ipd_names = 1;
    /* identifiers are the data flow's variable records */
    ar_object_name = [](void* id) { return IPD_Dump_Object_Name(static_cast<const IP_Object*>(id)); };
    delete id_sequence;
    id_sequence = new std::unordered_map<void*, int32_t>();

    gunkrlu = ar_rlu_new(0x1B8, nullptr, nullptr);
    ar_hold(gunkrlu);
    gunkrlulist = chain_of(gunkrlu, 9);
    if (ar_sw_nodict) {
        sharing = 0;
        gdimrlu = ar_rlu_new(0x1B8, ar_exp_newcnst(1), nullptr);
        ar_hold(gdimrlu);
        gdimrlulist = chain_of(gdimrlu, 9);
    } else {
        gdimrlu = gunkrlu;
        gdimrlulist = gunkrlulist;
    }
    gemptyrlu = ar_rlu_new(0x11, nullptr, nullptr);
    ar_hold(gemptyrlu);
    gemptynarlu = ar_rlu_new(0x15, nullptr, nullptr);
    ar_hold(gemptynarlu);
    gemptyrgnexp = ar_rgnexp_new(0x15, ar_listdesc{});
    ar_hold(gemptyrgnexp);
    gemptyrgnset = ar_rgnset_new(0x15, ar_listdesc{});
    ar_hold(gemptyrgnset);
    gemptyvarlist = ar_reflist_new(TOTHER, ar_listdesc{});
    ar_hold(gemptyvarlist);
    gemptyasgnlist = ar_reflist_new(TASGN, ar_listdesc{});
    ar_hold(gemptyasgnlist);

    sharing = 0;
    for (int v = -2; v <= 2; ++v) {
        gcnst[v + 2] = ar_exp_newcnst(v);
        ar_hold(gcnst[v + 2]);
    }
    sharing = 1;
    text_buffer = static_cast<char*>(AllocMemZero(current_section, 128));
}

void ar_term()
{
    wpfree(pool);
    if (text_buffer) FreeMem(text_buffer);
    text_buffer = nullptr;
    pool = nullptr;
    sharing = 0;
    delete id_sequence;
    id_sequence = nullptr;
    gunkrlu = gemptyrlu = gemptynarlu = gdimrlu = nullptr;
    gunkrlulist = gdimrlulist = nullptr;
    gemptyrgnexp = nullptr;
    gemptyrgnset = nullptr;
    gemptyvarlist = gemptyasgnlist = nullptr;
}

struct ar_state {
    MemSection* section;
    wppool* pool;
    int sharing;
    exp* gcnst[5];
    char* text_buffer;
    std::unordered_map<void*, int32_t>* id_sequence;
    int sw_nodict, sw_oldexp, sw_factorize, use_ipd_names;
    const char* (*object_name)(void* id);
    rlu *gunkrlu, *gemptyrlu, *gemptynarlu, *gdimrlu;
    ar_cell *gunkrlulist, *gdimrlulist;
    rgnexp* gemptyrgnexp;
    rgnset* gemptyrgnset;
    reflist *gemptyvarlist, *gemptyasgnlist;
};

ar_state* ar_state_save()
{
    auto* st = new ar_state{current_section, pool, sharing, {}, text_buffer, id_sequence, ar_sw_nodict,
                            ar_sw_oldexp, ar_sw_factorize, ar_use_ipd_names, ar_object_name, gunkrlu,
                            gemptyrlu, gemptynarlu, gdimrlu, gunkrlulist, gdimrlulist, gemptyrgnexp,
                            gemptyrgnset, gemptyvarlist, gemptyasgnlist};
    for (int i = 0; i < 5; ++i) st->gcnst[i] = gcnst[i];
    /* the state saved is the caller's: a new one starts with its own */
    id_sequence = nullptr;
    return st;
}

void ar_state_restore(ar_state* st)
{
    delete id_sequence;
    current_section = st->section;
    pool = st->pool;
    sharing = st->sharing;
    for (int i = 0; i < 5; ++i) gcnst[i] = st->gcnst[i];
    text_buffer = st->text_buffer;
    id_sequence = st->id_sequence;
    ar_sw_nodict = st->sw_nodict;
    ar_sw_oldexp = st->sw_oldexp;
    ar_sw_factorize = st->sw_factorize;
    ar_use_ipd_names = st->use_ipd_names;
    ar_object_name = st->object_name;
    gunkrlu = st->gunkrlu;
    gemptyrlu = st->gemptyrlu;
    gemptynarlu = st->gemptynarlu;
    gdimrlu = st->gdimrlu;
    gunkrlulist = st->gunkrlulist;
    gdimrlulist = st->gdimrlulist;
    gemptyrgnexp = st->gemptyrgnexp;
    gemptyrgnset = st->gemptyrgnset;
    gemptyvarlist = st->gemptyvarlist;
    gemptyasgnlist = st->gemptyasgnlist;
    delete st;
}

char* ar_text_buffer() { return text_buffer; }

int32_t ar_id_sequence(void* id)
{
    if (!id_sequence) id_sequence = new std::unordered_map<void*, int32_t>();
    auto it = id_sequence->find(id);
    if (it != id_sequence->end()) return it->second;
    int32_t n = static_cast<int32_t>(id_sequence->size()) + 1;
    id_sequence->emplace(id, n);
    return n;
}

int32_t ar_id_order(void* a, void* b)
{
    if (a == b) return 0;
    if (ar_sw_nodict || !id_sequence) {
        uint32_t x = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a));
        uint32_t y = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b));
        return x < y ? -1 : x > y ? 1 : 0;
    }
    int32_t x = ar_id_sequence(a), y = ar_id_sequence(b);
    return x < y ? -1 : 1;
}

/* ---- lists ---- */

ar_cell* ar_cell_new(void* elem)
{
    auto* c = make<ar_cell>();
    c->elem = elem;
    c->next = nullptr;
    return c;
}

void ar_list_append(ar_listdesc& d, void* elem)
{
    ar_cell* c = ar_cell_new(elem);
    if (d.ltail)
        d.ltail->next = c;
    else
        d.lhead = c;
    d.ltail = c;
    ++d.count;
}

ar_listdesc ar_list_desc(ar_cell* chain)
{
    ar_listdesc d;
    d.lhead = chain;
    for (ar_cell* c = chain; c; c = c->next) {
        d.ltail = c;
        ++d.count;
    }
    return d;
}

int ar_list_equ(ar_cell* a, ar_cell* b)
{
    for (; a && b; a = a->next, b = b->next)
        if (a->elem != b->elem) return 0;
    return !a && !b;
}

int ar_list_member(void* x, ar_cell* chain)
{
    for (ar_cell* c = chain; c; c = c->next)
        if (c->elem == x) return 1;
    return 0;
}

void* ar_list_findkey(void* key, ar_cell* chain)
{
    /* the third word of a rgnwid and of an asgn is its variable */
    for (ar_cell* c = chain; c; c = c->next) {
        auto* o = static_cast<ar_obj*>(c->elem);
        if (!o) continue;
        void* k = nullptr;
        /* the element type is not in the cell: both kinds keep their key in
         * the same place of their layout */
        static_assert(offsetof(rgnwid, lvarray) == offsetof(asgn, lvvar), "key in one place");
        std::memcpy(&k, reinterpret_cast<unsigned char*>(o) + offsetof(asgn, lvvar), sizeof k);
        if (k == key) return o;
    }
    return nullptr;
}

int ar_list_length(ar_cell* chain)
{
    int n = 0;
    for (ar_cell* c = chain; c; c = c->next) ++n;
    return n;
}

void ar_list_copy(ar_cell* chain, ar_listdesc& d)
{
    d = ar_listdesc{};
    for (ar_cell* c = chain; c; c = c->next) ar_list_append(d, c->elem);
}

void ar_list_free(ar_cell* chain)
{
    if (!chain) return;
    ar_cell* last = chain;
    while (last->next) last = last->next;
    int32_t size = rounded(static_cast<int32_t>(sizeof(ar_cell)));
    last->next = static_cast<ar_cell*>(pool->free_heads[size]);
    pool->free_heads[size] = chain;
}

/* ---- constructors ---- */

namespace {
void hold_all(ar_cell* chain)
{
    for (ar_cell* c = chain; c; c = c->next) ar_hold(c->elem);
}
} // namespace

exp* ar_exp_newcnst(int32_t value)
{
    if (sharing && value >= -2 && value <= 2) return gcnst[value + 2];
    auto* e = make<exp>();
    e->tcode = T_CNST;
    e->wcoef = value;
    return e;
}

exp* ar_exp_newname(void* name)
{
    auto* e = make<exp>();
    e->tcode = T_ID;
    e->wcoef = 1;
    e->lvdictp = name;
    return e;
}

exp* ar_exp_newid(int32_t coef, void* id)
{
    /* a variable of the analysis has one ID of coefficient 1, held by its
     * record for the whole run (identifiers are records only under the
     * data flow's names; the region-expression test packs names) */
    IPA_Object_Info* info = coef == 1 && ar_use_ipd_names && id ? IPA_Object_Info_Of(id) : nullptr;
    if (info && info->lidexp) return info->lidexp;
    auto* e = make<exp>();
    e->tcode = T_ID;
    e->wcoef = coef;
    e->lvdictp = id;
    if (info) {
        info->lidexp = e;
        ar_hold(e);
    }
    return e;
}

exp* ar_exp_newbin(int tcode, int32_t coef, exp* left, exp* right)
{
    if (!left || !right) return nullptr;
    auto* e = make<exp>();
    e->tcode = static_cast<int8_t>(tcode);
    e->wcoef = coef;
    e->lexp1 = left;
    e->lexp2 = right;
    ar_hold(left);
    ar_hold(right);
    return e;
}

exp* ar_exp_newnary(int tcode, int32_t coef, ar_listdesc list)
{
    auto* e = make<exp>();
    e->tcode = static_cast<int8_t>(tcode);
    e->wcoef = coef;
    e->wcount = list.count;
    e->lexplist = list.lhead;
    hold_all(list.lhead);
    return e;
}

exp* ar_exp_newhindx(int32_t coef, void* id, ar_listdesc list)
{
    auto* e = make<exp>();
    e->tcode = T_HINDX;
    e->wcoef = coef;
    e->lvdictp = id;
    e->wnargs = static_cast<uint8_t>(list.count & 0xFF);
    e->larglist = list.lhead;
    hold_all(list.lhead);
    return e;
}

asgn* ar_asgn_new(int kind, void* var, exp* value, exp* lower, exp* upper)
{
    auto* a = make<asgn>();
    a->wkind = static_cast<uint8_t>(kind);
    a->lvvar = var;
    a->lvalue = value;
    a->llower = lower;
    a->lupper = upper;
    ar_hold(value);
    ar_hold(lower);
    ar_hold(upper);
    return a;
}

rlu* ar_rlu_new(uint16_t flags, exp* lower, exp* upper)
{
    auto* r = make<rlu>();
    r->wflags = flags;
    r->llower = lower;
    r->lupper = upper;
    ar_hold(lower);
    ar_hold(upper);
    return r;
}

rgn* ar_rgn_new(uint16_t flags, ar_listdesc small, ar_cell* large)
{
    auto* r = make<rgn>();
    r->wflags = flags;
    r->wdims = static_cast<uint8_t>(small.count);
    r->lsmall = small.lhead;
    r->llarge = large;
    hold_all(small.lhead);
    hold_all(large);
    return r;
}

rgnexp* ar_rgnexp_new(uint16_t flags, ar_listdesc regions)
{
    auto* e = make<rgnexp>();
    e->wflags = flags;
    e->wcount = regions.count;
    e->lrgnlist = regions.lhead;
    hold_all(regions.lhead);
    return e;
}

rgnwid* ar_rgnwid_new(uint16_t flags, void* array, rgnexp* e)
{
    auto* w = make<rgnwid>();
    w->wflags = flags;
    w->lvarray = array;
    w->lrgnexp = e;
    ar_hold(e);
    return w;
}

rgnset* ar_rgnset_new(uint16_t flags, ar_listdesc members)
{
    auto* s = make<rgnset>();
    s->wflags = flags;
    s->wcount = members.count;
    s->lrgnwidlist = members.lhead;
    hold_all(members.lhead);
    return s;
}

reflist* ar_reflist_new(int type, ar_listdesc list)
{
    auto* l = make<reflist>();
    l->wtype = static_cast<uint8_t>(type);
    l->wcount = list.count;
    l->lhead = list.lhead;
    l->ltail = list.ltail;
    if (type != TOTHER) hold_all(list.lhead);
    return l;
}

reflist* ar_reflist_new1(int type, void* elem)
{
    ar_listdesc d;
    ar_list_append(d, elem);
    return ar_reflist_new(type, d);
}

rgnset* ar_rgnset_new1(rgnwid* member)
{
    ar_listdesc d;
    ar_list_append(d, member);
    return ar_rgnset_new(ar_list_flags(d.lhead), d);
}

uint16_t ar_list_flags(ar_cell* chain)
{
    uint16_t all_or = 0, all_and = 0xFFFF;
    for (ar_cell* c = chain; c; c = c->next) {
        /* every element kind keeps its flags right after the count */
        uint16_t f = reinterpret_cast<rgn*>(c->elem)->wflags;
        static_assert(offsetof(rgn, wflags) == offsetof(rlu, wflags) &&
                          offsetof(rgn, wflags) == offsetof(rgnexp, wflags) &&
                          offsetof(rgn, wflags) == offsetof(rgnwid, wflags),
                      "flags in one place");
        all_or = static_cast<uint16_t>(all_or | f);
        all_and = static_cast<uint16_t>(all_and & f);
    }
    return static_cast<uint16_t>((all_or & 0x8) | (all_and & 0x15));
}

uint16_t ar_rgn_flags(ar_listdesc small, ar_listdesc large)
{
    uint32_t s = 0xFFFFFFFFu;
    for (ar_cell* c = small.lhead; c; c = c->next) s &= static_cast<rlu*>(c->elem)->wflags;
    if (!large.lhead) return static_cast<uint16_t>(s & 0x3C);
    uint32_t l = 0xFFFFFFFFu, o = 0, e = 0;
    for (ar_cell* c = large.lhead; c; c = c->next) {
        uint16_t f = static_cast<rlu*>(c->elem)->wflags;
        l &= f;
        o |= f;
        if ((f & 0x1) && (f & 0x4)) e = 0x4;
    }
    return static_cast<uint16_t>((((l & 0x10) | 0x2C) & s) | (o & 0x1) | e);
}

/* ---- deletion ---- */

void ar_exp_del0ref(exp* e)
{
    if (!deletable(e)) return;
    switch (ar_tclass(e->tcode)) {
    case C_CONST:
    case C_IDENT:
        break;
    case C_BINARY:
        ar_release(e->lexp1);
        ar_exp_del0ref(e->lexp1);
        ar_release(e->lexp2);
        ar_exp_del0ref(e->lexp2);
        break;
    case C_NARY:
        ar_list_del(e->lexplist, TEXP);
        break;
    case C_SUBSCR:
        ar_list_del(e->larglist, TEXP);
        break;
    default:
        fail(__LINE__, "ar_exp_del0ref");
    }
    free_of(e);
}

void ar_hindx_del0ref(exp* e) { ar_exp_del0ref(e); }

void ar_asgn_del0ref(asgn* a)
{
    if (!deletable(a)) return;
    for (exp* e : {a->lvalue, a->llower, a->lupper}) {
        ar_release(e);
        ar_exp_del0ref(e);
    }
    free_of(a);
}

void ar_rlu_del0ref(rlu* r)
{
    if (!deletable(r)) return;
    if (r == gunkrlu) fail(__LINE__, "gunkrlu->wrefcnt == 0");
    if (r == gemptyrlu) fail(__LINE__, "gemptyrlu->wrefcnt == 0");
    if (r == gemptynarlu) fail(__LINE__, "gemptynarlu->wrefcnt == 0");
    ar_release(r->llower);
    ar_exp_del0ref(r->llower);
    ar_release(r->lupper);
    ar_exp_del0ref(r->lupper);
    free_of(r);
}

void ar_rgn_del0ref(rgn* r)
{
    if (!deletable(r)) return;
    if (r->lsmall == r->llarge) {
        for (ar_cell* c = r->llarge; c; c = c->next) ar_release(c->elem);
        ar_list_del(r->llarge, TRLU);
    } else {
        ar_list_del(r->lsmall, TRLU);
        ar_list_del(r->llarge, TRLU);
    }
    free_of(r);
}

void ar_rgnexp_free(rgnexp* e)
{
    /* told before the parts go: a second free would hand the system back
     * twice */
    if (e->wrefcnt == AR_FREE_MARK) fail(__LINE__, "delete: item is already in free list");
    /* the inequality form owns its constraint system */
    if (e->wflags & 0x400) Free_Constraint_Set(static_cast<ArrayRegion*>(e->lconstraints));
    ar_list_del(e->lrgnlist, TRGN);
    free_of(e);
}

void ar_rgnexp_del0ref(rgnexp* e)
{
    if (!deletable(e)) return;
    if (e == gemptyrgnexp) fail(__LINE__, "gemptyrgnexp->wrefcnt == 0");
    ar_rgnexp_free(e);
}

void ar_rgnwid_del0ref(rgnwid* w)
{
    if (!deletable(w)) return;
    ar_release(w->lrgnexp);
    ar_rgnexp_del0ref(w->lrgnexp);
    free_of(w);
}

void ar_rgnset_del0ref(rgnset* s)
{
    if (!deletable(s)) return;
    if (s == gemptyrgnset) fail(__LINE__, "gemptyrgnset->wrefcnt == 0");
    ar_list_del(s->lrgnwidlist, TRGNWID);
    free_of(s);
}

void ar_reflist_del0ref(reflist* l)
{
    if (!deletable(l)) return;
    if (l == gemptyvarlist) fail(__LINE__, "gemptyvarlist->wrefcnt == 0");
    if (l == gemptyasgnlist) fail(__LINE__, "gemptyasgnlist->wrefcnt == 0");
    if (l->wtype == TOTHER)
        ar_list_free(l->lhead);
    else
        ar_list_del(l->lhead, l->wtype);
    free_of(l);
}

void ar_list_delall(ar_cell* chain, int type)
{
    if (type == TOTHER || type < TEXP || type > TLIST) {
        ar_list_free(chain);
        fail(__LINE__, "ar_list_delall");
    }
    for (ar_cell* c = chain; c; c = c->next) {
        void* o = c->elem;
        if (!o || static_cast<ar_obj*>(o)->wrefcnt != 0) continue;
        switch (type) {
        case TEXP: ar_exp_del0ref(static_cast<exp*>(o)); break;
        case TASGN: ar_asgn_del0ref(static_cast<asgn*>(o)); break;
        case TRLU: ar_rlu_del0ref(static_cast<rlu*>(o)); break;
        case TRGN: ar_rgn_del0ref(static_cast<rgn*>(o)); break;
        case TRGNWID: ar_rgnwid_del0ref(static_cast<rgnwid*>(o)); break;
        case TRGNSET: ar_rgnset_del0ref(static_cast<rgnset*>(o)); break;
        case TRGNEXP: ar_rgnexp_del0ref(static_cast<rgnexp*>(o)); break;
        case TLIST: ar_list_free(static_cast<ar_cell*>(o)); break;
        default: break;
        }
    }
    ar_list_free(chain);
}

void ar_list_del(ar_cell* chain, int type)
{
    for (ar_cell* c = chain; c; c = c->next) ar_release(c->elem);
    ar_list_delall(chain, type);
}

namespace {
template <typename F>
void each_part(rgninf* r, F f)
{
    f(r->lrkill);
    f(r->lrmod);
    f(r->lruse);
    f(r->lreuse);
    f(r->lrlive);
    f(r->lvval);
    f(r->lvmod);
    f(r->lsubst);
}
} // namespace

void ar_rgninf_hold(rgninf* r)
{
    if (r) each_part(r, [](void* p) { ar_hold(p); });
}

void ar_rgninf_release(rgninf* r)
{
    if (r) each_part(r, [](void* p) { ar_release(p); });
}

void ar_rgninf_delparts(rgninf* r)
{
    if (!r) return;
    for (rgnset* s : {r->lrkill, r->lrmod, r->lruse, r->lreuse, r->lrlive}) ar_rgnset_del0ref(s);
    for (reflist* l : {r->lvval, r->lvmod, r->lsubst}) ar_reflist_del0ref(l);
}

void ar_rgninf_del(rgninf* r)
{
    if (!r) return;
    ar_rgninf_release(r);
    ar_rgninf_delparts(r);
    free_object(r, static_cast<int32_t>(sizeof(rgninf)));
}

rgninf* ar_rgninf_copy(rgninf* r)
{
    if (!r) return nullptr;
    auto* n = static_cast<rgninf*>(allocate(static_cast<int32_t>(sizeof(rgninf))));
    *n = *r;
    ar_rgninf_hold(n);
    return n;
}

rgninf* ar_rgninf_init()
{
    rgninf* r = make<rgninf>();
    r->lrkill = r->lrmod = r->lruse = r->lreuse = r->lrlive = gemptyrgnset;
    r->lvval = r->lsubst = gemptyasgnlist;
    r->lvmod = gemptyvarlist;
    ar_rgninf_hold(r);
    return r;
}

rgninf* ar_rgninf_new0() { return make<rgninf>(); }

void ar_rgninf_free_shell(rgninf* r) { free_of(r); }

IPA_Info* ar_ipainfo_new() { return make<IPA_Info>(); }

biv* ar_biv_new() { return make<biv>(); }

void ar_ipainfo_del(IPA_Info* i)
{
    if (!i) return;
    ar_rgninf_del(i->lrgninf1);
    ar_rgninf_del(i->lrgninfprev);
    ar_rgninf_del(i->lrgninfall);
    for (reflist* l : {i->lmaininit, i->lcompexit, i->lextmust, i->lextmay, i->lextexit}) {
        ar_release(l);
        ar_reflist_del0ref(l);
    }
    ar_release(i->lextcnt);
    ar_exp_del0ref(i->lextcnt);
    for (void* system : {i->lloopsystem, i->lextsystem})
        if (!AR_Is_Sentinel(static_cast<ArrayRegion*>(system))) Free_Region_List(static_cast<ArrayRegion*>(system));
    free_object(i, static_cast<int32_t>(sizeof(IPA_Info)));
}

} // namespace ipa
