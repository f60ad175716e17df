/*
 * Slide-instruction elimination in the prologue and epilogue of a loop
 * pipelined on slide registers: slides move towards the end of the block
 * where no slide-register operand follows (prologue) or precedes them
 * (epilogue), renumbering the operands they pass, and are deleted there.
 */
#include "KXLOPT/SWPL/MODULO/swpl_eliminate_slide.h"

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "KXLilGen/KX_dump.h"
#include "KXLOPT/SWPL/MODULO/swpl_mem.h"
#include "KXLOPT/COMMON/swpl_lil.h"
#include "MD/md.h"
#include "MD/md_lil_fields.h"
#include "Option/kx_option.h"

#include <cstdio>
#include <vector>

namespace {

// The number is a working copy that changes as slides pass the statement. The leaf itself is
// rewritten only once, after all moves are done.
struct SlideRegInfo {
    ILNode* leaf;
    int32_t number;
};

// The block is rearranged as a vector of these records, and the IL is touched only when the final
// order is known. The operand list is filled for kind 'O' alone.
struct SlideStmtInfo {
    char kind; /* '+' slide, '=' copy out of the window, 'B' bare branch, 'O' other */
    ILNode* stmt;
    std::vector<SlideRegInfo> regs;
    bool keep;
    bool memory;
};

int32_t traceLevel() { return opt_lopt_modulo_schedule_trace_eliminate_slide_instruction; }

// In a chain of nested assignments the innermost one shows what the statement does, so
// classification looks there.
ILNode* throughAssigns(ILNode* x)
{
    while (x && IL_Kind(x) == IL_LIL_ASSIGN && IL_Op(x, 2) && IL_Kind(IL_Op(x, 2)) == IL_LIL_ASSIGN) x = IL_Op(x, 2);
    return x;
}

bool holdsMemoryAccess(ILNode* x)
{
    if (!x) return false;
    // The elements are tested one by one because a store is recognised only as the target of an
    // assignment at the top of a tree. Loads are found at any depth.
    if (IL_Kind(x) == IL_COMBINE) {
        for (ILNode* e : IL_Elements(x))
            if (holdsMemoryAccess(e)) return true;
        return false;
    }
    if (IL_Kind(x) == IL_LIL_ASSIGN && IL_Op(x, 1) && IL_Kind(IL_Op(x, 1)) == IL_STORE) return true;
    return IL_AnyNode(x, [](const ILNode* n) { return IL_Kind(n) == IL_LOAD; });
}

/* Whether a leaf names a slide register, and its number 0 .. 127.  No leaf
 * of this target does: its floating-point registers are the plain file. */
bool slideRegisterOf(const ILNode* leaf, int32_t* number)
{
    (void)leaf;
    (void)number;
    return false;
}

SlideStmtInfo classify(ILNode* head)
{
    SlideStmtInfo s{'O', IL_Op(head, 1), {}, true, false};
    ILNode* x = throughAssigns(s.stmt);
    if (x && IL_Kind(x) == IL_INC_SWBASE) s.kind = '+';
    else if (x && IL_Kind(x) == IL_LIL_ASSIGN && IL_Op(x, 2) && IL_Kind(IL_Op(x, 2)) == IL_INC_SWBASE) s.kind = '+';
    else if (x && IL_Kind(x) == IL_LIL_ASSIGN && IL_Op(x, 2) && IL_Kind(IL_Op(x, 2)) == IL_SPECIAL_COPY &&
             SwplLil_IsVariableLeaf(IL_Op(x, 1)) && MD_GetRegisterNumberOfLeaf(IL_Op(x, 1)) != 0)
        s.kind = '=';
    else if (x && IL_Kind(x) == IL_CONDITIONAL && !IL_Op(x, 2) && !IL_Op(x, 3)) s.kind = 'B';
    // Slides, copies and bare branches keep an empty operand list, so a slide can pass a branch
    // without any renumbering.
    if (s.kind == 'O') {
        IL_VisitPreOrder(s.stmt, [&](ILNode* n) {
            int32_t r = 0;
            if (IL_Shape(n) == IL_SHAPE_LEAF && slideRegisterOf(n, &r)) s.regs.push_back({n, r});
        });
    }
    s.memory = holdsMemoryAccess(s.stmt);
    return s;
}

// The remainder of a negative number is negative in C++, so 128 is added back: -3 becomes 125, and
// 133 becomes 5.
int32_t wrap(int32_t r)
{
    r %= 128;
    return r < 0 ? r + 128 : r;
}

// An unknown mode is never in range. In mode 0, operand 90 moved by +8 gives 98, which is above 95
// and refused; operand 5 moved by -8 wraps to 125 and is refused as well.
bool inRange(int32_t r, int32_t mode)
{
    static const int32_t limit[4] = {95, 111, 119, 123};
    return mode >= 0 && mode < 4 && wrap(r) <= limit[mode];
}

// An exempt memory statement skips the range test only. Its operands are still renumbered when a
// slide passes.
bool exempt(const SlideStmtInfo& s)
{
    return opt_lopt_modulo_schedule_use_new_xreg_arch && opt_md_all_slide_regs_are_visible_for_load_store && s.memory;
}

/* moves the slide at i by one statement at a time towards `bound`
 * (step -1 upward, +1 downward) */
void moveSlide(std::vector<SlideStmtInfo>& v, int32_t i, int32_t bound, int32_t step, int32_t P, int32_t mode)
{
    if (traceLevel() > 199) std::fprintf(Swpl_Dump(), "; move slide %s %d[=>%d]\n", step < 0 ? "upward" : "downward", i, bound);
    for (;;) {
        const int32_t j = i + step;
        if (step < 0 ? j < bound : j > bound) return;
        SlideStmtInfo& s = v[(size_t)j];
        // Slides never pass each other, and a copy out of the window is a barrier, because its own
        // register is not renumbered here.
        if (s.kind == '+' || s.kind == '=') return;
        const int32_t delta = step < 0 ? -P : P;
        if (!exempt(s))
            for (const SlideRegInfo& r : s.regs)
                if (!inRange(r.number + delta, mode)) return;
        // All operands were tested before the first one changes, so a refused move leaves the
        // statement as it was. A statement now executed after the slide instead of before it takes
        // -P, and the opposite move takes +P.
        for (SlideRegInfo& r : s.regs) r.number = wrap(r.number + delta);
        if (traceLevel() > 99) std::fprintf(Swpl_Dump(), "; swap %d <-> %d\n", i, j);
        std::swap(v[(size_t)i], v[(size_t)j]);
        i = j;
    }
}

void dumpStmts(FILE* f, const std::vector<SlideStmtInfo>& v)
{
    for (size_t i = 0; i < v.size(); ++i) {
        std::fprintf(f, "; %3d: [%c%s] : {", (int32_t)i, v[i].kind, v[i].memory ? "M" : "-");
        for (size_t k = 0; k < v[i].regs.size(); ++k) {
            if (k) std::fprintf(f, ", ");
            LIL_DumpOperation(f, v[i].regs[k].leaf);
            std::fprintf(f, "/%d", v[i].regs[k].number);
        }
        std::fprintf(f, "}\n");
    }
}

/* With the slides adjoined, the ones a statement held back join the others
 * in one run, so that the window moves in one place of the block. */
void moveInPrologue(std::vector<SlideStmtInfo>& v, int32_t start, int32_t P, int32_t mode)
{
    const int32_t n = (int32_t)v.size();
    FILE* f = Swpl_Dump();
    if (traceLevel() > 4) {
        std::fprintf(f, "; Stmts Before Move/[%d-%d] :<<\n", start, n - 1);
        dumpStmts(f, v);
        std::fprintf(f, "; >>\n");
    }
    // Working from the top down lets each slide come to rest directly below the ones already moved
    // up.
    for (int32_t i = start; i < n; ++i)
        if (v[(size_t)i].kind == '+') moveSlide(v, i, start, -1, P, mode);
    if (opt_lopt_modulo_schedule_adjoin_slide_instruction) {
        int32_t i = start;
        while (i < n && v[(size_t)i].kind == '+') ++i;
        int32_t k = i;
        while (k < n && v[(size_t)k].kind != '+') ++k;
        // The run at the top stays where it is. The slides left behind it go downward, lowest
        // first, so that they collect near the end of the block.
        if (k < n)
            for (int32_t j = n - 1; j >= k; --j)
                if (v[(size_t)j].kind == '+') moveSlide(v, j, n - 1, +1, P, mode);
    }
    if (traceLevel() > 4) {
        std::fprintf(f, "; Stmts After Move :<<\n");
        dumpStmts(f, v);
        std::fprintf(f, "; >>\n");
    }
}

void moveInEpilogue(std::vector<SlideStmtInfo>& v, int32_t P, int32_t mode)
{
    const int32_t n = (int32_t)v.size();
    FILE* f = Swpl_Dump();
    if (traceLevel() > 4) {
        std::fprintf(f, "; Stmts Before Move :<<\n");
        dumpStmts(f, v);
        std::fprintf(f, "; >>\n");
    }
    // The mirror of the prologue: the lowest slide moves first, so that the ones above can close
    // up behind it.
    for (int32_t i = n - 1; i >= 0; --i)
        if (v[(size_t)i].kind == '+') moveSlide(v, i, n - 1, +1, P, mode);
    if (opt_lopt_modulo_schedule_adjoin_slide_instruction) {
        int32_t i = n - 1;
        while (i >= 0 && v[(size_t)i].kind == '+') --i;
        int32_t h = i;
        while (h >= 0 && v[(size_t)h].kind != '+') --h;
        if (h >= 0) {
            int32_t l = 0;
            while (v[(size_t)l].kind != '+') ++l;
            // The slides that did not reach the run at the end are gathered upward behind the
            // first slide of the block, topmost first.
            for (int32_t j = l + 1; j <= h; ++j)
                if (v[(size_t)j].kind == '+') moveSlide(v, j, l, -1, P, mode);
        }
    }
    if (traceLevel() > 4) {
        std::fprintf(f, "; Stmts After Move :<<\n");
        dumpStmts(f, v);
        std::fprintf(f, "; >>\n");
    }
}

} // namespace

int32_t Swpl_SlideRegisterBase(int32_t mode)
{
    /* the slide registers follow the floating-point file's first register,
     * as the register map numbers them */
    return mode >= 0 && mode < 4 ? KXREG_FR0 : -1;
}

// P is the amount by which one slide shifts the operand numbers. The block is classified into the
// vector, rearranged there, and then emptied and refilled in the new order without the deleted
// slides.
void EliminateSlideInstructions(BBlock* block, int32_t P, int32_t prologue)
{
    std::vector<SlideStmtInfo> v;
    for (ILNode* s : IL_Stmts(block)) v.push_back(classify(s));
    bool slides = false;
    for (const SlideStmtInfo& s : v) slides = slides || s.kind == '+';
    /* a block without slides has nothing to move or delete, and a slide
     * mode without a register base leaves the block as it is */
    const int32_t mode = block->Ext && block->Ext->Ext_Vectorize ? block->Ext->Ext_Vectorize->Kind : -1;
    const int32_t base = Swpl_SlideRegisterBase(mode);
    if (!slides || base < 0) return;
    FILE* f = Swpl_Dump();
    if (traceLevel() > 299) {
        std::fprintf(f, "; Before Eliminate Slide Instruction:<<\n");
        LIL_DumpBBlock(f, block);
        std::fprintf(f, "; >>\n");
    }
    const int32_t n = (int32_t)v.size();
    int32_t lastCopy = -1;
    for (int32_t i = 0; i < n; ++i)
        if (v[(size_t)i].kind == '=') lastCopy = i;
    // In the prologue, slides move only within the part after the last copy. With no copy,
    // lastCopy is -1 and the range starts at 0.
    if (prologue) moveInPrologue(v, lastCopy + 1, P, mode);
    else moveInEpilogue(v, P, mode);
    for (SlideStmtInfo& s : v) BBLOCK_NODE_EXTRACT(s.stmt);
    // Reset to 0 and not to -1, because from here on it is the first index of the deletion scan.
    lastCopy = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (v[(size_t)i].kind == '=') lastCopy = i;
        for (SlideRegInfo& r : v[(size_t)i].regs) SwplLil_SetRegNo(r.leaf, r.number + base);
    }
    if (prologue) {
        // Slides are dropped until the first statement with slide operands, since those operands
        // depend on the slides that come after it in the scan staying in place.
        for (int32_t i = lastCopy; i < n; ++i) {
            if (v[(size_t)i].kind == '+') v[(size_t)i].keep = false;
            if (!v[(size_t)i].regs.empty()) break;
        }
    } else {
        for (int32_t i = n - 1; i >= 0; --i) {
            if (v[(size_t)i].kind == '+') v[(size_t)i].keep = false;
            if (!v[(size_t)i].regs.empty()) break;
        }
    }
    int32_t deleted = 0;
    for (SlideStmtInfo& s : v) {
        if (!s.keep) {
            // A dropped statement has already been taken out of the block, so its whole tree can
            // be freed, children first.
            IL_WalkTreePostOrder(s.stmt, IL_FreeNode);
            ++deleted;
            continue;
        }
        BBlock_InsertStmt(nullptr, s.stmt, block, 0);
    }
    if (traceLevel() > 0)
        std::fprintf(f, "; Eliminate slide inst: %3d/%3d[%s]\n", deleted, n, prologue ? "prologue" : "epilogue");
    if (traceLevel() > 299) {
        std::fprintf(f, "; After Eliminate Slide Instruction:<<\n");
        LIL_DumpBBlock(f, block);
        std::fprintf(f, "; >>\n");
    }
}
