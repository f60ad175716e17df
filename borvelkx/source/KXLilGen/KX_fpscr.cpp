/*
 * Precision-mode switching on the FPU models.  The PR bit of FPSCR, not the
 * instruction, decides whether an FPU operation works in single or double
 * precision, so once a function is lowered this pass walks its LIL and puts
 * the FPSCR changes in front of the operations that need the other mode.
 * Every block is entered and left in single precision: the switch back
 * follows the block's last double operation (or the call after which the
 * mode is unknown), and switch-backs in front of code that no longer depends
 * on the mode may be removed again.
 */
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "KXLilGen/lil_gen.h"
#include "KXLilGen/lil_ops.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MEM/mem_mgr.h"
#include "Option/kx_option.h"

/* What the switching pass keeps of a block. */
struct FpscrBlockRecord {
    ILNode* restore_point; /* the switch back was inserted after it */
    bool restored;         /* the block ends with an inserted switch back */
    bool uses_single;      /* ends in single precision and used it */
    bool mode_free;        /* the rest of the function ignores the entry mode */
    int32_t order;         /* the block's place in block order */
};

namespace {

enum Precision { NEEDS_NOTHING = 0, NEEDS_SINGLE = 1, NEEDS_DOUBLE = 2 };

constexpr int32_t CONV_FPSCR = 11;
constexpr uint32_t FPSCR_PR = 0x80000u;
constexpr uint32_t FPSCR_SINGLE_MASK = ~0x180000u; /* clears PR and SZ */
constexpr int32_t FPCHG_SINGLE = 11, FPCHG_DOUBLE = 12;

MemSection* fpscr_section = nullptr;
HashTable* fpscr_table = nullptr;

bool fpchg_form(void) { return MD_CpuHasFpchg() && opt_lilgen_kxc_fpchg; }

bool aggressive(void) { return MD_CpuHasDoubleFpu() && !fpchg_form() && opt_lilgen_kxc_fpscr_aggressive; }

bool is_single_zero_or_one(const ILNode* node)
{
    if (lilGetNodeAttr(node) != ATTR_FLOAT_4)
        return false;
    const ILNode* c = IL_Op(node, 1);
    if (!c || IL_Kind(c) != IL_LIL_CONST || lilGetNodeAttr(c) != ATTR_FLOAT_4)
        return false;
    double value = 0;
    bool single = false;
    if (!lilGetFloatConstValue(c, &value, &single))
        return false;
    return value == 0.0 || value == 1.0; /* a NaN or an infinity compares unequal */
}

int32_t by_type(const ILNode* node)
{
    switch (lilGetNodeAttr(node)) {
    case ATTR_FLOAT_8: return NEEDS_DOUBLE;
    case ATTR_FLOAT_4: return NEEDS_SINGLE;
    default: return NEEDS_NOTHING;
    }
}

/* The node examined for a statement: the value of an assignment, or a bare
 * machine call; anything else is left alone. */
const ILNode* examined_node(const ILNode* stmt)
{
    if (!stmt)
        return nullptr;
    if (IL_Kind(stmt) == IL_LIL_ASSIGN)
        return IL_Op(stmt, 2);
    if (IL_Kind(stmt) == IL_MACHINE_CALL)
        return stmt;
    return nullptr;
}

int32_t requirement(const ILNode* node)
{
    if (!node)
        return NEEDS_NOTHING;
    switch (IL_Kind(node)) {
    case IL_LOAD_CONSTANT:
    case IL_SPECIAL_COPY: return is_single_zero_or_one(node) ? NEEDS_SINGLE : NEEDS_NOTHING;
    case IL_MACHINE_CALL:
    case IL_FLOAT_RECIPROCAL: return NEEDS_SINGLE;
    case IL_FLOAT_ADD: case IL_FLOAT_SUB: case IL_FLOAT_MPY: case IL_FLOAT_DIV: case IL_FLOAT_ABS:
    case IL_FLOAT_SQRT: case IL_FLOAT_COMP: case IL_FLOAT_NEG: return by_type(node);
    case IL_FLOAT_CONVERT:
        switch (Lil_GetField(node, LF_ConvertFormat)) {
        case 0: case 1: case 2: case 5: return NEEDS_DOUBLE;
        case 3: case 4: case 6: return NEEDS_SINGLE;
        default: return NEEDS_NOTHING;
        }
    default: return NEEDS_NOTHING;
    }
}

ILNode* fpscr(void) { return lilGetConventionTemp(CONV_FPSCR); }

ILNode* bare(int32_t kind, ILNode* a, ILNode* b, int32_t attr)
{
    ILNode* ignored = nullptr;
    return lilMakeNode(kind, a, b, attr, &ignored, CONTEXT_NOT_REQUIRES_LEAF);
}

ILNode* assign(ILNode* target, ILNode* value) { return bare(IL_LIL_ASSIGN, target, value, ATTR_VOID); }

/* The statements of one switch in running order (one in the FPCHG form,
 * three in the register form). */
int32_t switch_statements(bool to_double, ILNode* out[3])
{
    const int32_t word = lilWordAttr();
    if (fpchg_form()) {
        ILNode* code = IL_NewNode(IL_MACHINE_CODE);
        lilSetNodeAttr(code, word);
        Lil_SetField(code, LF_MachineCodeOpCode, to_double ? FPCHG_DOUBLE : FPCHG_SINGLE);
        IL_ListAppend(code, fpscr());
        out[0] = assign(fpscr(), code);
        return 1;
    }
    ILNode* t = lilNewTemp(TEMP_KIND_LOCAL, word);
    out[0] = assign(IL_CopyNode(t), bare(IL_SPECIAL_COPY, fpscr(), nullptr, word));
    ILNode* bits = lilMakeIntOperand((int32_t)(to_double ? FPSCR_PR : FPSCR_SINGLE_MASK), word);
    out[1] = assign(IL_CopyNode(t), bare(to_double ? IL_OR : IL_AND, IL_CopyNode(t), bits, word));
    out[2] = assign(fpscr(), bare(IL_SPECIAL_COPY, t, nullptr, word));
    return 3;
}

void insert_switch(bool to_double, ILNode* at, BBlock* block, bool before)
{
    ILNode* stmts[3] = {};
    const int32_t n = switch_statements(to_double, stmts);
    if (before) {
        for (int32_t i = 0; i < n; i++)
            BBlock_InsertStmt(at, stmts[i], block, 1);
    } else {
        for (int32_t i = n - 1; i >= 0; i--)
            BBlock_InsertStmt(at, stmts[i], block, 0);
    }
}

FpscrBlockRecord* record_of(BBlock* block)
{
    return reinterpret_cast<FpscrBlockRecord*>(HashLookup(fpscr_table, (HashWord)block));
}

bool is_exit_block(const BBlock* b) { return b->Kind == BB_FUNC_EPI || b->Kind == BB_ENTRY_EPI; }

void switch_block(BBlock* block)
{
    FpscrBlockRecord* rec = lilGenFpscrBlockRecord(block);
    int32_t mode = NEEDS_SINGLE;
    bool undetermined = false;
    ILNode* undetermined_call = nullptr;
    ILNode* last_double = nullptr;
    bool single_used = false;
    if (block->Stmt && IL_Kind(block->Stmt) == IL_LIL_STMT_LIST) {
        for (ILNode* head = IL_ListFirst(block->Stmt); head;) {
            ILNode* next = IL_NextElement(head);
            ILNode* stmt = IL_Op(head, 1);
            const ILNode* node = examined_node(stmt);
            const int32_t need = requirement(node);
            if (need == NEEDS_SINGLE)
                single_used = true;
            if (need == NEEDS_DOUBLE)
                last_double = stmt;
            if (need != NEEDS_NOTHING && (undetermined || need != mode)) {
                insert_switch(need == NEEDS_DOUBLE, stmt, block, true);
                mode = need;
                undetermined = false;
                undetermined_call = nullptr;
            }
            if (node && IL_Kind(node) == IL_MACHINE_CALL && aggressive()) {
                /* the callee may come back in either precision */
                undetermined = true;
                undetermined_call = stmt;
            }
            head = next;
        }
    }
    ILNode* back_point = nullptr;
    if (!undetermined && mode == NEEDS_DOUBLE) {
        if (!last_double)
            LOGICAL_ERROR(1, "精度切替不正");
        back_point = last_double;
    } else if (undetermined) {
        back_point = undetermined_call;
    }
    if (!back_point) {
        if (single_used)
            rec->uses_single = true;
        return;
    }
    insert_switch(false, back_point, block, false);
    if (!fpchg_form()) {
        rec->restored = true;
        rec->restore_point = back_point;
    }
}

/* Switch-backs in front of code that runs to the function's exit without
 * looking at the precision are not needed.
 *
 * A block becomes mode-free once every successor that counts is; the blocks
 * that keep the mode never do, but lose their switch-back at that moment.
 * Repeating the walk over all blocks until nothing changes costs a walk per
 * link of the longest chain, so the blocks are settled from a worklist of
 * the blocks that just became mode-free instead.  The walks' order still
 * shows in the order of the deletions, which free statements: the walk in
 * which a block is settled is the first in which every successor was free
 * when the walk came to it, that is in the walk of the successor when it
 * comes earlier in block order and in the walk after it when later, and the
 * deletions are made by walk and block order, as the repeated walks did. */
void delete_unneeded_restores(FunctionRecord* f)
{
    std::vector<BBlock*> blocks;
    for (BBlock* b : IL_SequenceBlocks(f))
        blocks.push_back(b);
    const size_t n = blocks.size();
    std::vector<FpscrBlockRecord*> recs(n, nullptr);
    std::vector<uint32_t> pending(n, 0); /* counting successors not yet free */
    std::vector<int32_t> walk(n, 0);      /* the walk that settles the block */
    std::vector<std::vector<uint32_t>> waiting(n); /* by successor: its waiting blocks */
    std::vector<uint32_t> free_now;
    for (size_t i = 0; i < n; i++) {
        recs[i] = record_of(blocks[i]);
        if (recs[i])
            recs[i]->order = (int32_t)i;
    }
    auto keeps_mode = [](const FpscrBlockRecord* r) { return r->restored || r->uses_single; };
    for (size_t i = 0; i < n; i++) {
        FpscrBlockRecord* rec = recs[i];
        if (!rec)
            continue;
        if (rec->mode_free) {
            free_now.push_back((uint32_t)i);
            continue;
        }
        for (BBlockEdge* e = blocks[i]->HeadSuccList; e; e = e->Next) {
            if (e->BBlock_ == blocks[i] && !keeps_mode(rec))
                continue;
            pending[i]++;
            const FpscrBlockRecord* s = record_of(e->BBlock_);
            if (s && s != rec && s->order >= 0 && (size_t)s->order < n && recs[(size_t)s->order] == s)
                waiting[(size_t)s->order].push_back((uint32_t)i);
        }
    }
    std::vector<std::pair<int32_t, uint32_t>> deletions; /* (walk, block order) */
    auto settle = [&](uint32_t i) {
        FpscrBlockRecord* rec = recs[i];
        walk[i] = std::max(walk[i], 1);
        if (!keeps_mode(rec)) {
            rec->mode_free = true;
            free_now.push_back(i);
        } else if (rec->restored && rec->restore_point) {
            deletions.emplace_back(walk[i], i);
        }
    };
    for (size_t i = 0; i < n; i++)
        if (recs[i] && !recs[i]->mode_free && pending[i] == 0)
            settle((uint32_t)i);
    while (!free_now.empty()) {
        const uint32_t s = free_now.back();
        free_now.pop_back();
        for (uint32_t b : waiting[s]) {
            walk[b] = std::max(walk[b], walk[s] + (s > b ? 1 : 0));
            if (--pending[b] == 0)
                settle(b);
        }
    }
    std::sort(deletions.begin(), deletions.end());
    for (const auto& d : deletions) {
        FpscrBlockRecord* rec = recs[d.second];
        lilGenDeleteFpscrRestore(rec->restore_point);
        rec->restore_point = nullptr;
    }
}

} // namespace

FpscrBlockRecord* lilGenFpscrBlockRecord(BBlock* block)
{
    FpscrBlockRecord* rec = record_of(block);
    if (!rec) {
        rec = static_cast<FpscrBlockRecord*>(AllocSectionMemZero(fpscr_section, sizeof(FpscrBlockRecord)));
        HashInsert(fpscr_table, (HashWord)block, (HashWord)rec);
    }
    return rec;
}

void lilGenDeleteFpscrRestore(ILNode* restore_point)
{
    if (fpchg_form())
        return;
    ILNode* head = IL_GetStmtHead(restore_point);
    for (int32_t i = 0; i < 3 && head; i++) {
        ILNode* next = IL_NextElement(head);
        if (!next)
            LOGICAL_ERROR(1, "精度切替不正");
        BBlock_DeleteStmt(IL_Op(next, 1), 1);
    }
}

void lilGenFpscrSwitch(void)
{
    FunctionRecord* f = current_function;
    int32_t blocks = 0;
    for (BBlock* b = f->FirstBBlock; b; b = b->Sequence)
        blocks++;
    CreateMemSection(&fpscr_section, "&fpscrMemSection");
    fpscr_table = HashCreate(blocks, fpscr_section);
    for (BBlock* b : IL_SequenceBlocks(f)) {
        switch_block(b);
        if (is_exit_block(b))
            record_of(b)->mode_free = true;
    }
    if (opt_lilgen_kxc_fpscr_del && aggressive())
        delete_unneeded_restores(f);
    DeleteMemSection(fpscr_section);
    fpscr_section = nullptr;
    fpscr_table = nullptr;
}
