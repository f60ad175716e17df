/*
 * Scalars of a loop are turned into work arrays here: a mode is picked, scalars are tested and
 * remembered, and arrays are shared out and created. The mode chosen for the loop steers the rest:
 * 0 refuses expansion, 3 has the arrays set up at run time, and 1 and 2 create variables of a
 * given length. In mode 3 the loop must be copied and prepared first, and the finishing step needs
 * the header of that copy. Accepted scalars stay in one file-wide list, which later tests consult
 * until it is cleared.
 */
#include "hopt/hopt_vec_work.h"

#include <vector>

#include <algorithm>
#include <string>

#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "Dict/attr_mgr.h"
#include "hopt/hopt_autoalloc.h"
#include "ANALYZE/LOOP/loop_doloop.h"
#include "hopt/hopt_scalar_expand.h"
#include "BackMain/logical_error.h"
#include "Option/kx_option.h"
#include "hopt/hopt_soft_loop.h"

// Without a candidate loop the measured length is dropped for control_length: candidate 0 with
// autoalloc and a control length of 512 gives {3, 512}. A candidate that may be long, of length
// 1000 and without autoalloc, gives {2, 1000}.
VecWorkMode Vec_WorkModeOf(int32_t candidate, int32_t may_be_long, int64_t length, bool use_autoalloc,
                           int64_t control_length)
{
    if (!candidate)
        return {use_autoalloc ? 3 : 0, control_length};
    if (may_be_long)
        return {use_autoalloc ? 3 : 2, length};
    return {1, length};
}

VecWorkMode Vec_SelectWorkArrayMode(Loop* loop)
{
    int32_t may_be_long = 0;
    int64_t length = 0;
    const int32_t candidate = Hopt_IsSoftLoopCandidate(loop, &may_be_long, &length);
    VecWorkMode mode = Vec_WorkModeOf(candidate, may_be_long, length, opt_hopt_use_autoalloc != 0,
                                      opt_hopt_control_loop_length);
    // Mode 3 depends on calls placed around the loop, so where they cannot go it drops to 0, not
    // to a fixed length, and expansion is refused.
    if (mode.mode == 3 && !Hopt_CanPlaceAutoAllocCalls(loop))
        mode.mode = 0;
    return mode;
}

BBlock* Vec_PrepareRunTimeWorkArrays(Loop* loop, VecWorkMode mode)
{
    if (mode.mode != 3)
        return nullptr;
    BBlock* copy = Hopt_CopyLoopWithoutWorkArrays(loop);
    /* a loop of one body block ending in its update always copies */
    if (!copy)
        LogicalError("hopt/hopt_vec_work", __LINE__, 1, "ループの複製ができない", nullptr);
    Hopt_PrepareWorkArrays(loop);
    return copy;
}

DictSymbol* Vec_NewWorkArray(const Object* scalar, VecWorkMode mode)
{
    // A fixed-length array takes its length from the mode; the run-time symbol below gets only a
    // type and an element size.
    if (mode.mode != 3)
        return Hopt_NewWorkArrayVariable(scalar, mode.length);
    const int32_t element = scalar->ObjectSize > 0 ? scalar->ObjectSize : Attr_ByteSize(scalar->Type);
    DictSymbol* array = Hopt_MakeWorkArraySymbol(scalar->Type, element);
    Hopt_RegisterWorkArraySymbol(array);
    return array;
}

// Takes the header returned by Vec_PrepareRunTimeWorkArrays; in other modes that is null and is
// never looked at. The clearing comes last, once the calls and the guard are in place.
void Vec_FinishRunTimeWorkArrays(Loop* loop, VecWorkMode mode, BBlock* copy_header)
{
    if (mode.mode != 3)
        return;
    Hopt_InsertAutoAllocCalls(loop);
    Hopt_GuardWorkArrayLoop(loop, copy_header);
    Hopt_ClearWorkArrays();
}

bool Vec_IsExpandableAttr(int32_t attr_code)
{
    switch (attr_code) {
    case ATTR_SIGNED_INT_4:
    case ATTR_UNSIGNED_INT_4:
    case ATTR_POINTER:
    case ATTR_SIGNED_INT_8:
    case ATTR_UNSIGNED_INT_8:
    case ATTR_FLOAT_4:
    case ATTR_FLOAT_8:
    case ATTR_COMPLEX_8:
    case ATTR_COMPLEX_16:
        return true;
    default:
        return false;
    }
}

// Each element size is widened to 64 bits before the multiplication, so a long loop does not
// overflow 32 bits. Sizes 4 and 8 with length 100 give 400 + 800 = 1200 bytes.
int64_t Vec_WorkSize(const int32_t* element_sizes, int32_t count, int64_t work_length)
{
    int64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i)
        bytes += (int64_t)element_sizes[i] * work_length;
    return bytes;
}

// True when no path from first reads the scalar before assigning it in the same iteration, so no
// value is carried from one iteration to the next. It is a depth-first walk whose steps carry
// whether the scalar is still unassigned.
bool Vec_AssignedBeforeRead(const VecWalkBlock* blocks, int32_t count, int32_t first, int32_t header)
{
    std::vector<char> visited((size_t)count, 0);
    struct Step {
        int32_t block;
        bool unassigned;
    };
    std::vector<Step> stack{{first, true}};
    while (!stack.empty()) {
        Step s = stack.back();
        stack.pop_back();
        // Reaching the header ends the iteration, and a negative or unwalkable block ends the
        // path; neither counts as a failure.
        if (s.block < 0 || s.block >= count || s.block == header || !blocks[s.block].walkable)
            continue;
        /* a block first met with the scalar assigned is met again along a
         * path that has not assigned it: only a second look sees that use */
        const char seen = (char)(s.unassigned ? 2 : 1);
        // 2 marks a visit with the scalar unassigned, 1 a visit with it assigned. The stricter
        // visit covers the other, and marks only rise, so a block is scanned at most twice and
        // cycles end.
        if (visited[s.block] >= seen)
            continue;
        visited[s.block] = seen;
        const VecWalkBlock& b = blocks[s.block];
        bool unassigned = s.unassigned;
        for (const char* r = b.refs ? b.refs : ""; *r; ++r) {
            // "du" passes, while "ud" fails if the block is entered unassigned. Any other letter
            // fails even after an assignment.
            if (*r == 'd')
                unassigned = false;
            else if (*r != 'u' || unassigned)
                return false;
        }
        for (int32_t i = b.succ_count - 1; i >= 0; --i)
            stack.push_back({b.succ[i], unassigned});
    }
    return true;
}

// Gives each needed range an array number and returns how many arrays that takes; a range within
// one position that holds no result gets -1. With reuse, ranges 1-3 and 4-6 of one attribute share
// array 0, and 5-7 then opens array 1.
int32_t Vec_AssignWorkArrays(VecWorkRange* ranges, int32_t count, bool reuse)
{
    struct Made {
        int32_t attr_code, first, last;
    };
    std::vector<Made> made;
    for (int32_t i = 0; i < count; ++i) {
        VecWorkRange& r = ranges[i];
        r.needed = r.first < r.last || r.holds_result;
        r.array = -1;
        if (!r.needed)
            continue;
        if (reuse) {
            for (size_t a = 0; a < made.size(); ++a) {
                Made& m = made[a];
                // Sharing needs the same attribute and strictly separate ranges: one ending at 3
                // and one starting at 3 clash.
                if (m.attr_code != r.attr_code || !(m.last < r.first || m.first > r.last))
                    continue;
                r.array = (int32_t)a;
                // The array keeps one span over all its ranges, gaps included: after 1-2 and 6-8
                // it counts as busy for 1-8, so 3-5 is turned away.
                m.first = m.first < r.first ? m.first : r.first;
                m.last = m.last > r.last ? m.last : r.last;
                break;
            }
        }
        if (r.array < 0) {
            r.array = (int32_t)made.size();
            made.push_back({r.attr_code, r.first, r.last});
        }
    }
    return (int32_t)made.size();
}

namespace {

struct WorkCandidate {
    Object* object;
    int64_t size;
    bool forced;
};
// Objects are told apart by address and are not owned here.
std::vector<WorkCandidate> work_candidates;

int32_t attr_of(const Object* o)
{
    // The pointer test comes first, so whatever is pointed to does not matter. ATTR_OTHER is not
    // among the expandable codes, which keeps non-arithmetic types out.
    if (o->Type.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    const int32_t kind = Attr_KindOfType(o->Type);
    if (kind != ATTR_KIND_INTEGER && kind != ATTR_KIND_FLOAT && kind != ATTR_KIND_COMPLEX)
        return ATTR_OTHER;
    return Attr_CodeOfType(o->Type);
}

bool own_block(const BBlock* b, const Loop* loop) { return b && b->Ext && CflowBelongingLoop(b) == loop; }

/* the scalar's references in the block, in order, as the walk reads them */
std::string refs_in(BBlock* b, Object* o)
{
    std::string out;
    const RefBlock* rb = Get_RefBlock_In_BBlock(b, o);
    for (const ILNode* r = rb ? rb->FirstRefPoint : nullptr; r; r = RP(r)->NextRef) {
        const RefPoint* p = RP(r);
        const bool plain = RP_Type(p) == TRUE_REF;
        // Only plain definitions and uses get their own letters; any other reference becomes 'x',
        // which makes the walk refuse the scalar.
        out += plain && RP_Kind(p) == REF_DEFINE ? 'd' : plain && RP_Kind(p) == REF_USE ? 'u' : 'x';
    }
    return out;
}

}  // namespace

bool Vec_IsWorkArrayCandidate(const Object* object)
{
    return std::any_of(work_candidates.begin(), work_candidates.end(),
                       [object](const WorkCandidate& c) { return c.object == object; });
}

void Vec_ClearWorkArrayCandidates(void) { work_candidates.clear(); }

void Vec_RegisterWorkArrayCandidate(Object* object, int64_t size, bool forced)
{
    // An object already listed keeps its first size, and forced can only be raised, never lowered.
    for (WorkCandidate& c : work_candidates)
        if (c.object == object) {
            c.forced = c.forced || forced;
            return;
        }
    work_candidates.push_back({object, size, forced});
}

int32_t Vec_WorkArrayCandidateCount(void) { return (int32_t)work_candidates.size(); }

Object* Vec_WorkArrayCandidate(int32_t k, bool* forced)
{
    // An index out of range leaves *forced untouched.
    if (k < 0 || k >= (int32_t)work_candidates.size())
        return nullptr;
    if (forced)
        *forced = work_candidates[(size_t)k].forced;
    return work_candidates[(size_t)k].object;
}

// Returns the bytes the scalar's work array would need and lists the scalar, or -1 when it cannot
// be expanded.
int64_t Vec_ScalarExpansionTest(Object* object, Loop* loop, VecWorkMode mode)
{
    if (!opt_hopt_scalar_expansion || mode.mode == 0 || !object || !loop)
        return -1;
    // A listed object skips every check below and returns the size recorded when it was listed,
    // whatever the loop and mode are now.
    for (const WorkCandidate& c : work_candidates)
        if (c.object == object)
            return c.size;
    if ((object->Kind != OBJ_SCALAR && object->Kind != OBJ_TEMPORARY) || object->AnalysisLevel <= UNOPTIMIZABLE)
        return -1;
    const int32_t attr = attr_of(object);
    if (!Vec_IsExpandableAttr(attr) || !Hopt_IsDeadAfterLoop(object, loop))
        return -1;
    BBlock* header = loop->LoopHeader;
    BBlock* first = nullptr;
    for (BBlockEdge* e = header ? header->HeadSuccList : nullptr; e && !first; e = e->Next)
        if (own_block(e->BBlock_, loop))
            first = e->BBlock_;
    if (!first)
        return -1;
    /* the blocks the walk can reach, numbered for it */
    std::vector<BBlock*> blocks{header, first};
    // The vector grows while it is scanned, so it is indexed; iterators would be invalidated by
    // push_back.
    for (size_t i = 1; i < blocks.size(); ++i)
        for (BBlockEdge* e = blocks[i]->HeadSuccList; e; e = e->Next)
            if (own_block(e->BBlock_, loop) &&
                std::find(blocks.begin(), blocks.end(), e->BBlock_) == blocks.end())
                blocks.push_back(e->BBlock_);
    std::vector<std::string> refs(blocks.size());
    std::vector<std::vector<int32_t>> succ(blocks.size());
    std::vector<VecWalkBlock> walk(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        refs[i] = i ? refs_in(blocks[i], object) : std::string();
        for (BBlockEdge* e = blocks[i]->HeadSuccList; e; e = e->Next) {
            auto at = std::find(blocks.begin(), blocks.end(), e->BBlock_);
            // A successor without a number becomes -1, which ends the path in the walk; a back
            // edge to the header finds 0, which ends it too.
            succ[i].push_back(at == blocks.end() ? -1 : (int32_t)(at - blocks.begin()));
        }
        // The entry borrows pointers into refs[i] and succ[i], so both must be complete by now and
        // stay unchanged until the walk is over.
        walk[i] = {refs[i].c_str(), succ[i].data(), (int32_t)succ[i].size(), true};
    }
    if (!Vec_AssignedBeforeRead(walk.data(), (int32_t)walk.size(), 1, 0))
        return -1;
    // An object without a size of its own falls back on its type's. An 8-byte scalar with length
    // 256 needs 2048 bytes.
    const int32_t element = object->ObjectSize > 0 ? object->ObjectSize : Attr_ByteSize(object->Type);
    const int64_t size = Vec_WorkSize(&element, 1, mode.length);
    work_candidates.push_back({object, size, false});
    return size;
}
