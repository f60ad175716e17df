/*
 * The table of the blocks that the passes on physical registers visit while
 * one scope is optimized (lopt_blocks.h).
 *
 * The table is checked against the block chain at each use; the edges, kinds
 * and scopes of the blocks only when the count of the block graph's changes
 * moved, since every write of those fields counts there (the chain's links
 * do not).  Each pass keeps the blocks it has not settled in a list, so a
 * visit walks the list and the scope's own blocks, never the whole table.
 */
#include "KXLOPT/PEEPHOLE/lopt_blocks.h"

#include <algorithm>
#include <utility>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "IL_Tree/il_walk.h"

namespace {

struct Table {
    LoptBlockTable t;
    bool active = false; /* a scope is being optimized */
    bool valid = false;
    const FunctionRecord* function = nullptr;
    uint64_t graph = 0;
    /* per block, in sequence: its kind and scope, then its successors, then a null */
    std::vector<uintptr_t> shape;
    std::vector<const Scope*> scope;
    std::vector<std::pair<const BBlock*, int32_t>> number; /* sorted by block */
    std::vector<std::pair<const Scope*, int32_t>> by_scope; /* sorted */
    std::vector<uint8_t> settled;                         /* a bit per pass */
    std::vector<uint8_t> listed;                          /* a bit per pass: in pending */
    std::vector<int32_t> pending[LOPT_VISITORS];
    std::vector<uint8_t> changed_flag;
    std::vector<int32_t> changed;
    std::vector<const Scope*> begun; /* scopes whose optimization began or ended since the last use */
    /* the blocks every pass visits: the scope's, the prologue and epilogue blocks */
    std::vector<int32_t> own;
    const Scope* own_scope = nullptr;
    uint64_t own_made = 0;
} table;

bool is_prologue_or_epilogue(int32_t kind) { return kind >= BB_FUNC_PRO && kind <= BB_ENTRY_EPI; }

const Scope* scope_of(const BBlock* b) { return b->Ext ? b->Ext->BelongingScope : nullptr; }

void shape_of(const FunctionRecord* f, std::vector<BBlock*>& blocks, std::vector<uintptr_t>& shape)
{
    blocks.clear();
    shape.clear();
    for (BBlock* b : IL_SequenceBlocks(f)) {
        blocks.push_back(b);
        shape.push_back((uintptr_t)(uint32_t)b->Kind);
        shape.push_back((uintptr_t)scope_of(b));
        for (BBlockEdge* e = b->HeadSuccList; e; e = e->Next)
            shape.push_back((uintptr_t)e->BBlock_);
        shape.push_back(0);
    }
}

void mark_changed(int32_t i)
{
    if (!table.changed_flag[(size_t)i]) {
        table.changed_flag[(size_t)i] = 1;
        table.changed.push_back(i);
    }
}

void make(std::vector<BBlock*>&& blocks, std::vector<uintptr_t>&& shape)
{
    Table& x = table;
    x.t.blocks = std::move(blocks);
    x.shape = std::move(shape);
    const size_t n = x.t.blocks.size();
    x.number.clear();
    x.by_scope.clear();
    x.scope.assign(n, nullptr);
    for (size_t i = 0; i < n; ++i) {
        x.number.emplace_back(x.t.blocks[i], (int32_t)i);
        x.scope[i] = scope_of(x.t.blocks[i]);
        x.by_scope.emplace_back(x.scope[i], (int32_t)i);
    }
    std::sort(x.number.begin(), x.number.end());
    std::sort(x.by_scope.begin(), x.by_scope.end());
    x.t.succ.clear();
    x.t.succ_start.assign(n + 1, 0);
    for (size_t i = 0; i < n; ++i) {
        x.t.succ_start[i] = (int32_t)x.t.succ.size();
        for (BBlockEdge* e = x.t.blocks[i]->HeadSuccList; e; e = e->Next)
            x.t.succ.push_back(x.t.index(e->BBlock_));
    }
    x.t.succ_start[n] = (int32_t)x.t.succ.size();
    x.settled.assign(n, 0);
    x.listed.assign(n, (uint8_t)((1u << LOPT_VISITORS) - 1));
    for (auto& p : x.pending) {
        p.resize(n);
        for (size_t i = 0; i < n; ++i)
            p[i] = (int32_t)i;
    }
    x.changed_flag.assign(n, 1);
    x.changed.resize(n);
    for (size_t i = 0; i < n; ++i)
        x.changed[i] = (int32_t)i;
    x.begun.clear();
    ++x.t.made;
    x.function = current_function;
    x.graph = BBlock_GraphChanges;
    x.valid = true;
}

/* Whether the chain of blocks is the one of the table; with the shape, also
 * their edges, kinds and scopes. */
bool same_blocks(bool with_shape, std::vector<BBlock*>& blocks, std::vector<uintptr_t>& shape)
{
    if (with_shape) {
        shape_of(current_function, blocks, shape);
        return blocks == table.t.blocks && shape == table.shape;
    }
    /* each block's link to the next, read from the table: the reads do not
     * wait on each other as a walk of the chain does */
    const std::vector<BBlock*>& v = table.t.blocks;
    const BBlock* first = current_function->FirstBBlock;
    if (v.empty() || first != v[0] || v.back()->Sequence)
        return v.empty() && !first;
    bool same = true;
    for (size_t i = 0; i + 1 < v.size(); ++i)
        same &= v[i]->Sequence == v[i + 1];
    return same;
}

void unsettle(int32_t i)
{
    Table& x = table;
    x.settled[(size_t)i] = 0;
    for (int32_t v = 0; v < LOPT_VISITORS; ++v)
        if (!(x.listed[(size_t)i] & (1u << v))) {
            x.listed[(size_t)i] |= (uint8_t)(1u << v);
            x.pending[v].push_back(i);
        }
}

} // namespace

const std::vector<int32_t>& LoptOwnBlocks(void)
{
    Table& x = table;
    if (x.own_made != x.t.made || x.own_scope != current_scope) {
        x.own.clear();
        for (size_t i = 0; i < x.t.blocks.size(); ++i)
            if (x.scope[i] == current_scope || is_prologue_or_epilogue(x.t.blocks[i]->Kind))
                x.own.push_back((int32_t)i);
        x.own_made = x.t.made;
        x.own_scope = current_scope;
    }
    return x.own;
}

int32_t LoptBlockTable::index(const BBlock* b) const
{
    const auto& number = table.number;
    const auto it = std::lower_bound(number.begin(), number.end(), std::make_pair(b, (int32_t)-1));
    return it == number.end() || it->first != b ? -1 : it->second;
}

const LoptBlockTable* LoptBlocks(void)
{
    Table& x = table;
    if (!x.active || !current_scope || !current_function) {
        /* a pass over every block may change any of them */
        x.valid = false;
        return nullptr;
    }
    std::vector<BBlock*> blocks;
    std::vector<uintptr_t> shape;
    if (!x.valid || x.function != current_function) {
        shape_of(current_function, blocks, shape);
        make(std::move(blocks), std::move(shape));
    } else if (x.graph != BBlock_GraphChanges) {
        if (same_blocks(true, blocks, shape))
            x.graph = BBlock_GraphChanges;
        else
            make(std::move(blocks), std::move(shape));
    } else if (!same_blocks(false, blocks, shape)) {
        shape_of(current_function, blocks, shape);
        make(std::move(blocks), std::move(shape));
    }
    /* the blocks of a scope optimized since may have changed anywhere */
    for (const Scope* s : x.begun) {
        auto it = std::lower_bound(x.by_scope.begin(), x.by_scope.end(), std::make_pair(s, (int32_t)-1));
        for (; it != x.by_scope.end() && it->first == s; ++it) {
            mark_changed(it->second);
            unsettle(it->second);
        }
    }
    x.begun.clear();
    return &x.t;
}

std::vector<int32_t> LoptTakeChangedBlocks(void)
{
    Table& x = table;
    std::vector<int32_t> out;
    out.swap(x.changed);
    for (int32_t i : out)
        x.changed_flag[(size_t)i] = 0;
    const std::vector<int32_t>& own = LoptOwnBlocks();
    out.insert(out.end(), own.begin(), own.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int32_t> LoptBlocksToVisit(LoptVisitor v)
{
    Table& x = table;
    std::vector<int32_t> out;
    std::vector<int32_t>& p = x.pending[v];
    const uint8_t b = (uint8_t)(1u << v);
    size_t kept = 0;
    for (int32_t i : p) {
        if (x.settled[(size_t)i] & b) {
            x.listed[(size_t)i] &= (uint8_t)~b;
            continue;
        }
        p[kept++] = i;
    }
    p.resize(kept);
    out = p;
    const std::vector<int32_t>& own = LoptOwnBlocks();
    out.insert(out.end(), own.begin(), own.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void LoptSettleBlock(int32_t i, LoptVisitor v) { table.settled[(size_t)i] |= (uint8_t)(1u << v); }

void LoptUnsettleBlock(int32_t i) { unsettle(i); }

void LoptUnsettleAll(LoptVisitor v)
{
    Table& x = table;
    const uint8_t b = (uint8_t)(1u << v);
    for (size_t i = 0; i < x.t.blocks.size(); ++i) {
        x.settled[i] &= (uint8_t)~b;
        if (!(x.listed[i] & b)) {
            x.listed[i] |= b;
            x.pending[v].push_back((int32_t)i);
        }
    }
}

void LoptBlocksRecordMade(const BBlock* b)
{
    if (!table.valid)
        return;
    const int32_t i = table.t.index(b);
    if (i < 0)
        table.valid = false;
    else
        unsettle(i);
}

void LoptBlocksRecordChanged(const BBlock* b)
{
    if (!table.valid)
        return;
    const int32_t i = table.t.index(b);
    if (i < 0) {
        table.valid = false;
        return;
    }
    mark_changed(i);
    unsettle(i);
}

void LoptBlocksScopeBegins(const Scope* s, bool first_of_function)
{
    if (first_of_function)
        table.valid = false;
    table.active = s != nullptr;
    if (s)
        table.begun.push_back(s);
}

void LoptBlocksScopeEnds(void)
{
    /* what the scope's last passes changed, and its blocks' records gone */
    if (table.active && current_scope)
        table.begun.push_back(current_scope);
    table.active = false;
}
