/*
 * Whether two statements of one block may be brought together: the earlier
 * F moved down to the later S, or S moved up to F.  The check and the
 * deletion check of the node-sequence peephole share the classification of
 * a statement's leaves (definition, memory read, memory write, use) and the
 * pairwise array-dependence test.
 */
#ifndef BORVELKX_KXLOPT_COMBINE_CHECK_NODE_MOVE1_H
#define BORVELKX_KXLOPT_COMBINE_CHECK_NODE_MOVE1_H

#include <cstdint>
#include <unordered_map>
#include <vector>

struct BBlock;
struct ILNode;

enum LeafRole {
    LEAF_ROLE_DEFINE = 0,      /* a register destination of an assignment */
    LEAF_ROLE_MEMORY_READ = 1, /* the memory leaf of a LOAD or PRELOAD */
    LEAF_ROLE_MEMORY_WRITE = 2, /* the memory leaf of a STORE or POSTSTORE */
    LEAF_ROLE_USE = 3,
    LEAF_ROLE_CALL_EFFECT = 4  /* a side-effect reference of a call (its own or an alias) */
};
struct RoledLeaf {
    ILNode* leaf;
    int32_t role;
};
/* The leaves of a statement tree, node-first, with their roles.  With
 * call_effects the third operand of a call and its alias chain are given as
 * LEAF_ROLE_CALL_EFFECT instead of uses. */
void collectRoledLeaves(ILNode* tree, std::vector<RoledLeaf>& out, bool call_effects);
/* The leaf kinds that stand outside the data flow (no RefPoint): BASE_ADDRESS,
 * LIL_ID, LIL_TEMP, REG. */
bool isPlainReferenceLeaf(const ILNode* leaf);
/* The leaf kinds with a RefPoint: LIL_OPT_ID, LIL_OPT_TEMP, OPT_REG. */
bool isTrackedReferenceLeaf(const ILNode* leaf);
/* The tracked leaf's Object is missing or unoptimizable. */
bool isUntrackedReference(const ILNode* leaf);
/* A plain leaf p may be the location of the tracked or plain leaf r. */
bool plainLeafMayTouch(const ILNode* p, const ILNode* r);
/* The tracked definitions and uses of the first (F) and the second (S)
 * statement of a move or deletion check. */
struct CheckLists {
    std::vector<ILNode*> fdef, fuse, sdef, suse;
};
/* A leaf of F (first) or S into the lists; an untracked definition or use
 * sets def_flags or use_flags instead, a listed array leaf adds array_flag.
 * A constant as a definition is an internal error. */
void classifyRoledLeaf(const RoledLeaf& r, bool first, CheckLists& l, uint32_t def_flags, uint32_t use_flags,
                       uint32_t array_flag, uint32_t& flags);

/* 1 when either leaf has no RefPoint or no Object, or their Objects differ
 * and x's Object is referenced inside y; else -1 when the array analysis
 * reports a dependence between them, 0 when it reports none. */
int32_t nodeConflictByAflow(const ILNode* x, const ILNode* y);

/* a and b are statement heads of one block; with order 2 a is the later
 * statement S and b the earlier F, otherwise a is F and b is S.  Answers 2
 * when F may move down to S, plus 1 when S may move up to F. */
int32_t checkNodeMove(ILNode* a, ILNode* b, int32_t order);

/* The leaves outside the data flow (plain leaves, and tracked ones of an
 * unoptimizable Object) in the statements of one block, by the place of
 * their statement.  A move check asks of the run of statements between two
 * whether one of them may touch a listed reference; walking the run for
 * every pair grows with the square of the block.  Its owner forgets it
 * whenever a statement changes: an Object's analysis may change with it. */
class PlainLeafIndex {
public:
    void forget();
    /* Adds the flags of the plain leaves of the statements from n up to s
     * (s not included) as the walk of the run gives them; false, adding
     * nothing, when n and s are not in that order in one block. */
    bool addFlagsBetween(ILNode* n, ILNode* s, const CheckLists& l, uint32_t& flags);

private:
    /* the places of the statements with such a leaf, ascending */
    struct Side {
        std::vector<int32_t> memory; /* a memory leaf */
        std::vector<int32_t> other;  /* any other */
        std::vector<int32_t> anyReg; /* another of register number 0, which meets every register */
        std::unordered_map<int32_t, std::vector<int32_t>> byReg;
    };
    bool touches(const Side& side, int32_t from, int32_t to, const std::vector<ILNode*>& v) const;
    void build(const BBlock* b);
    const BBlock* block_ = nullptr;
    std::unordered_map<const ILNode*, int32_t> places_;
    Side reads_;  /* uses and memory reads */
    Side writes_; /* definitions and memory writes */
};
/* The index the move check answers from, when its caller keeps one. */
extern PlainLeafIndex* plainLeafIndex;

/* The condition flags of the last checkNodeMove (bits 0-6). */
extern uint32_t nodeMoveFlags;
enum {
    MOVE_F_DEF_MEETS_DEF = 1, MOVE_F_DEF_MEETS_USE = 2, MOVE_F_USE_MEETS_DEF = 4, MOVE_S_DEF_MEETS_DEF = 8,
    MOVE_S_USE_MEETS_DEF = 16, MOVE_S_DEF_MEETS_USE = 32, MOVE_ARRAY = 64
};

#endif
