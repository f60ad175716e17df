/*
 * The trip-count table of the current function: per block number, the
 * block's measured trip count, how many count points leave it, and per
 * target block the edge's count and probability.  A table is built from one
 * function record: a block's trip count is the sum of the counts of the edges
 * into it (the function's first source block also takes the first count, its
 * entry), and an edge's probability is its count over its source's trip
 * count.  Every stored value goes through single precision, as the blocks
 * and edges that take them hold it.
 */
#include "BackMain/back_exit.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "MEM/mem_mgr.h"
#include "Profile/profile.h"

HashTable* tripCountTable;
MemSection* tripCountMemSection;
MemSection* ProfileMemSection;

namespace {

struct bblock_info {
    double trip_count; /* -1.0 until set */
    int32_t succ_count; /* -1 until set */
    HashTable* succ; /* succ_info by target block number, or none */
};

struct succ_info {
    double edge_count;
    double probability;
};

const float ZERO_READS_AS = 0.001f;

double through_float(double v) { return (double)(float)v; }

void profile_differs() { Back_PrintSjis(stderr, "プロファイルが異なるためプロファイルの情報を無視します\n"); }

bblock_info* info_of(int32_t block, HashTable* table)
{
    return reinterpret_cast<bblock_info*>(HashLookup(table, (HashWord)(uint32_t)block));
}

bblock_info* make_info(int32_t block, HashTable* table)
{
    bblock_info* b = info_of(block, table);
    if (!b) {
        b = static_cast<bblock_info*>(AllocSectionMemZero(tripCountMemSection, (int32_t)sizeof(bblock_info)));
        b->trip_count = -1.0;
        b->succ_count = -1;
        b->succ = nullptr;
        HashInsert(table, (HashWord)(uint32_t)block, reinterpret_cast<HashWord>(b));
    }
    return b;
}

succ_info* make_succ(int32_t source, int32_t target, HashTable* table, bool* made)
{
    bblock_info* b = info_of(source, table);
    if (!b) LOGICAL_ERROR(1, "bblock_info");
    if (!b->succ) b->succ = HashCreate(b->succ_count > 0 ? b->succ_count : 1, tripCountMemSection);
    auto* s = reinterpret_cast<succ_info*>(HashLookup(b->succ, (HashWord)(uint32_t)target));
    *made = s == nullptr;
    if (!s) {
        s = static_cast<succ_info*>(AllocSectionMemZero(tripCountMemSection, (int32_t)sizeof(succ_info)));
        HashInsert(b->succ, (HashWord)(uint32_t)target, reinterpret_cast<HashWord>(s));
    }
    return s;
}

double stored_or_zero(double v) { return v == -1.0 ? 0.0 : v; }

} // namespace

double Profile_GetTripCount(int32_t block_number, HashTable* table)
{
    if (!table) {
        profile_differs();
        return -1.0;
    }
    const bblock_info* b = info_of(block_number, table);
    if (!b) return -1.0;
    return b->trip_count == 0.0 ? (double)ZERO_READS_AS : b->trip_count;
}

int32_t Profile_GetSuccCount(int32_t block_number, HashTable* table)
{
    if (!table) {
        profile_differs();
        return -1;
    }
    const bblock_info* b = info_of(block_number, table);
    return b ? b->succ_count : -1;
}

double Profile_GetBranchProb(int32_t source, int32_t target, HashTable* table)
{
    if (!table) {
        profile_differs();
        return -1.0;
    }
    const bblock_info* b = info_of(source, table);
    if (!b) return -1.0;
    if (!b->succ) {
        profile_differs();
        return -1.0;
    }
    const auto* s = reinterpret_cast<const succ_info*>(HashLookup(b->succ, (HashWord)(uint32_t)target));
    if (!s) return -1.0;
    return s->probability == 0.0 ? (double)ZERO_READS_AS : s->probability;
}

void Profile_SetTripCount(int32_t block_number, float value, HashTable* table)
{
    make_info(block_number, table)->trip_count = (double)value;
}

void Profile_SetSuccCount(int32_t block_number, int32_t value, HashTable* table)
{
    make_info(block_number, table)->succ_count = value;
}

void Profile_SetEdgeCount(int32_t source, int32_t target, float count, HashTable* table)
{
    bool made;
    succ_info* s = make_succ(source, target, table, &made);
    s->edge_count = (double)count;
    if (made) s->probability = -1.0; /* none stored yet */
}

void Profile_SetBranchProb(int32_t source, int32_t target, float probability, HashTable* table)
{
    bool made;
    succ_info* s = make_succ(source, target, table, &made);
    if (made) s->edge_count = -1.0;
    s->probability = (double)probability;
}

void Profile_BuildTable(const CountPoint* points, int32_t count)
{
    HashTable* t = HashCreate(count > 0 ? count : 1, tripCountMemSection);
    tripCountTable = t;
    if (count <= 0) return;
    auto trip = [t](int32_t block) {
        const bblock_info* b = info_of(block, t);
        return b ? stored_or_zero(b->trip_count) : 0.0;
    };
    auto succ_count = [t](int32_t block) {
        const bblock_info* b = info_of(block, t);
        return b && b->succ_count != -1 ? b->succ_count : 0;
    };
    Profile_SetTripCount(points[0].source, (float)through_float(trip(points[0].source) + points[0].count), t);
    for (int32_t i = 0; i < count; ++i) {
        const CountPoint& p = points[i];
        Profile_SetTripCount(p.target, (float)(trip(p.target) + p.count), t);
        Profile_SetSuccCount(p.source, succ_count(p.source) + 1, t);
    }
    for (int32_t i = 0; i < count; ++i) {
        const CountPoint& p = points[i];
        Profile_SetEdgeCount(p.source, p.target, (float)p.count, t);
        const double trips = Profile_GetTripCount(p.source, t);
        if (trips != -1.0 && (float)trips != 0.0f)
            Profile_SetBranchProb(p.source, p.target, (float)(p.count / (float)trips), t);
        else if (Profile_GetSuccCount(p.source, t) == 1)
            Profile_SetBranchProb(p.source, p.target, 1.0f, t);
    }
}
