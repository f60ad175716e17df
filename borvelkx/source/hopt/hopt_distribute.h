/*
 * Loop distribution: the innermost loop of a nest is cut into consecutive
 * loops over the full iteration space, each running a contiguous group of
 * the body's statements.  The cuts (distribution points) come from a SPLIT
 * directive, from conversions split off into loops of their own, from
 * references that compete for one cache set and around statements a
 * vector routine can do whole; every cut is tested against
 * the dependences the loop carries, and the scalars that carry a value
 * across a cut are expanded into work arrays.
 */
#ifndef BORVELKX_HOPT_HOPT_DISTRIBUTE_H
#define BORVELKX_HOPT_HOPT_DISTRIBUTE_H

#include <cstdint>
#include <memory>
#include <vector>

struct BBlock;
struct ILNode;
struct Loop;

enum {
    DIST_DO_NOT_DISTRIBUTE = 0,
    DIST_DO_NOT_MOVE = 1,
    DIST_MAYBE_MOVE = 2,
    DIST_MOVE_TO_BBLOCK_TOP = 3,
    DIST_MOVE_TO_BBLOCK_BOTTOM = 4,
    DIST_FORCED = 5
};

/* A point starts a partition that runs up to the next point's statement;
 * the head starts at the body's first statement. */
struct DistPoint {
    DistPoint* next = nullptr;
    DistPoint* prev = nullptr;
    int32_t cls = DIST_DO_NOT_DISTRIBUTE;
    ILNode* stmt = nullptr;
    int32_t ordinal = 0;
    std::vector<ILNode*> refs;
    bool expansion_lost = false;
};

/* The points of one loop in statement order; count is the number after the
 * head, the loops made less one. */
struct DistList {
    DistPoint* head = nullptr;
    int32_t count = 0;
    std::vector<std::unique_ptr<DistPoint>> owned;
    DistPoint* make(ILNode* stmt, int32_t cls);
    void clear();
};

/* The SPLIT directive text's line numbers (at most 20) and forced mark. */
struct SplitDirective {
    int32_t lines[20] = {};
    int32_t count = 0;
    bool forced = false;
};

int Loop_Distribution(Loop* nest, Loop** result);
/* A point starting at b, a being the statement before it (null when b is
 * the body's first); true when a point was added. */
bool Hopt_AddDistPoint(ILNode* a, ILNode* b, BBlock* body, DistList* list, int32_t cls);
/* Reads "split[@]:n,n,..." (any letter case); the number of lines read.
 * Further numbers, and tokens longer than 11 characters, are ignored. */
int32_t Hopt_ParseSplitDirective(const char* text, SplitDirective* out);
/* The same of the loop's SPLIT directive text; none gives 0 lines. */
int32_t Hopt_ParseSplitDirective(const Loop* loop, SplitDirective* out);
void Hopt_DumpDistPoints(const DistList* list, const char* title);
/* The position of a statement in the block, from 1; 0 when not in it. */
int32_t Hopt_StmtPositionInBBlock(const ILNode* stmt, const BBlock* block);
/* The loop's dependence vector set is known and carries nothing at its
 * first level. */
/* The loop's SPLIT and DISTRIBUTE directives: false (with message 38 or 35)
 * when one forbids cutting the loop; *asked tells whether one asks for it. */
bool Hopt_DistributionDirectives(Loop* d, bool* asked);
/* After a loop of the nest was cut into `loops` loops: forget what held for
 * it as one loop, and write the diag line, message 28 and the report (a
 * format taking the loop count). */
void Hopt_AfterLoopSplit(Loop* nest, Loop* loop, int32_t loops, const char* report);
/* A copy of a body in running order keeps the statements at positions
 * [from, to) and the update, and loses the others. */
void Hopt_KeepPartition(Loop* loop, int32_t from, int32_t to, int32_t update_position);
/* A call of any kind, the fork included. */
bool Hopt_IsCallNode(const ILNode* n);
/* The dependence vectors of d's nest are known and none is carried at their
 * first level; false too when the array analysis does not run. */
bool Hopt_LoopCarriesNothing(Loop* d);
/* A dependence from b, in a later partition, back to a that forbids a cut
 * between them. */
bool Hopt_IsDistPairCarriedBack(ILNode* a, ILNode* b, Loop* d, bool nothing_carried);

#endif
