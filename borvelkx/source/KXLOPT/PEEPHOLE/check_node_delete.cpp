/*
 * The node-deletion check of the node-sequence peephole.  The references
 * that F and S define and use go into four lists; the statements strictly
 * between F and S must define none of them.  Without array references the
 * data flow answers per Object; with one, each definition in between is
 * tested against the lists by array dependence.  A reference the data flow
 * does not track (a plain leaf, an unanalysed Object) makes S stay, and so
 * does a plain leaf in between defined in a register the lists may name.
 */
#include "KXLOPT/PEEPHOLE/check_node_delete.h"

#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/COMBINE/check_node_move1.h"
#include "MD/md_lil_fields.h"

uint32_t nodeDeleteFlags;

namespace {

[[noreturn]] void fail(int line, const char* text) { LogicalError(__FILE__, line, 1, text, nullptr); }

constexpr uint32_t FAILING = DELETE_F_DEF | DELETE_F_USE | DELETE_S_DEF | DELETE_S_USE; /* 0x1D */

void classify(const RoledLeaf& r, bool first, CheckLists& l, uint32_t& flags)
{
    classifyRoledLeaf(r, first, l, first ? (DELETE_F_DEF | DELETE_F_DEF_UNTRACKED) : (DELETE_S_DEF | DELETE_S_DEF_UNTRACKED),
                      first ? DELETE_F_USE : DELETE_S_USE, DELETE_ARRAY, flags);
}

/* A definition in between against the lists; the flag of the first list it
 * meets. */
void test_definition(const ILNode* d, const CheckLists& l, uint32_t& flags, bool by_register)
{
    auto meets = [&](const ILNode* r, bool listed_first) {
        if (by_register)
            return plainLeafMayTouch(d, r);
        return (listed_first ? nodeConflictByAflow(r, d) : nodeConflictByAflow(d, r)) != 0;
    };
    for (const ILNode* r : l.fdef)
        if (meets(r, true)) {
            flags |= DELETE_F_DEF;
            return;
        }
    for (const ILNode* r : l.fuse)
        if (meets(r, true)) {
            flags |= DELETE_F_USE;
            return;
        }
    for (const ILNode* r : l.sdef)
        if (meets(r, false)) {
            flags |= DELETE_S_DEF;
            return;
        }
    for (const ILNode* r : l.suse)
        if (meets(r, false)) {
            flags |= DELETE_S_USE;
            return;
        }
}

int32_t dataflow_method(ILNode* n, ILNode* s, const CheckLists& l, uint32_t& flags)
{
    const std::vector<ILNode*>* lists[] = {&l.fdef, &l.fuse, &l.sdef, &l.suse};
    const uint32_t list_flags[] = {DELETE_F_DEF, DELETE_F_USE, DELETE_S_DEF, DELETE_S_USE};
    for (int i = 0; i < 4; ++i)
        for (ILNode* x : *lists[i])
            if (Def_Exists_Between_Nodes(Lil_OptObject(x), n, s)) {
                flags |= list_flags[i];
                return 0;
            }
    if (flags & FAILING)
        return 0;
    /* definitions the data flow does not see */
    for (ILNode* h = n; h && h != s; h = IL_NextElement(h)) {
        std::vector<RoledLeaf> leaves;
        collectRoledLeaves(IL_Op(h, 1), leaves, false);
        for (const RoledLeaf& p : leaves) {
            if (p.role != LEAF_ROLE_DEFINE && p.role != LEAF_ROLE_MEMORY_WRITE)
                continue;
            if (isPlainReferenceLeaf(p.leaf) || (isTrackedReferenceLeaf(p.leaf) && isUntrackedReference(p.leaf)))
                test_definition(p.leaf, l, flags, true);
        }
        if (flags & FAILING)
            return 0;
    }
    return -1;
}

int32_t array_method(ILNode* n, ILNode* s, const CheckLists& l, uint32_t& flags)
{
    /* an untracked reference of F or S is never deleted across, even with
     * nothing in between */
    if (flags & FAILING)
        return 0;
    for (ILNode* h = n; h && h != s; h = IL_NextElement(h)) {
        std::vector<RoledLeaf> leaves;
        collectRoledLeaves(IL_Op(h, 1), leaves, true);
        for (const RoledLeaf& p : leaves) {
            const int32_t kind = IL_Kind(p.leaf);
            if (kind == IL_LIL_CONST || kind == IL_IMMEDIATE)
                continue;
            if (p.role != LEAF_ROLE_DEFINE && p.role != LEAF_ROLE_MEMORY_WRITE && p.role != LEAF_ROLE_CALL_EFFECT)
                continue;
            if (isTrackedReferenceLeaf(p.leaf) && !isUntrackedReference(p.leaf))
                test_definition(p.leaf, l, flags, false);
            else
                flags |= 63;
        }
        if (flags & FAILING)
            return 0;
    }
    return -1;
}

} // namespace

int32_t checkNodeDelete(ILNode* f, ILNode* s)
{
    uint32_t flags = 0;
    CheckLists l;
    std::vector<RoledLeaf> leaves;
    collectRoledLeaves(IL_Op(f, 1), leaves, false);
    for (const RoledLeaf& r : leaves)
        classify(r, true, l, flags);
    leaves.clear();
    collectRoledLeaves(IL_Op(s, 1), leaves, false);
    for (const RoledLeaf& r : leaves)
        classify(r, false, l, flags);
    ILNode* n = IL_NextElement(f);
    if (!n)
        fail(__LINE__, "第一のLIL_STMT_HEADノードが当該ＢＢの最終ノードになっている");
    const int32_t answer = (flags & DELETE_ARRAY) ? array_method(n, s, l, flags) : dataflow_method(n, s, l, flags);
    nodeDeleteFlags = flags & 0x7Fu;
    return answer;
}
