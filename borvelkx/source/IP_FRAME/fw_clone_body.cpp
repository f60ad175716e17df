/*
 * The function of a procedure clone.  The origin's function record is
 * copied with everything it owns (parameters, symbol chains, entry records,
 * blocks, block edges and their IL) through one map, so that every reference
 * inside the copy leads to the copy; what the function only refers to (other
 * functions, the unit's constants) stays shared.  The copy gets a function
 * number and IL and block sections of its own, and is chained right after
 * its origin, so that it is compiled with the unit's other functions.
 *
 * Callers of the clone call it through a declaration of their own, a copy
 * of the callee's symbol that bears the clone's name.
 */
#include <initializer_list>
#include <iterator>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "IP_FRAME/fw_common.h"
#include "MilGen/cif_unit.h"

namespace {

MemSection* clone_mgt_section;

[[noreturn]] void clone_error(int line, const char* text)
{
    LogicalError("IP_FRAME/fw_clone_mgr", line, 1, text, nullptr);
    __builtin_unreachable();
}

template <class T> T* mapped(HashTable* table, const T* old)
{
    return old ? reinterpret_cast<T*>(HashLookup(table, reinterpret_cast<HashWord>(old))) : nullptr;
}

template <class T> void remember(HashTable* table, const T* old, T* copy)
{
    HashInsert(table, reinterpret_cast<HashWord>(old), reinterpret_cast<HashWord>(copy));
}

DictSymbol* copy_entry(DictSymbol* s, CloneMGT* map) { return FW_Clone_Copy_DictEntry(s, map); }

DictSymbol* copy_chain(DictSymbol* first, CloneMGT* map) { return FW_CopySymbolChain(first, copy_entry, map); }

DictSymbol** copy_params(DictSymbol** params, int32_t count, CloneMGT* map)
{
    if (!params || count <= 0)
        return params;
    auto* c = static_cast<DictSymbol**>(AllocSectionMemZero(DictMemSection, (int32_t)(count * sizeof(DictSymbol*))));
    for (int32_t i = 0; i < count; ++i)
        c[i] = copy_entry(params[i], map);
    return c;
}

/* The alternate entries of the function, each with its own symbol and
 * parameters, owned by the copy. */
DictEntry* copy_entries(DictEntry* first, FunctionRecord* copy, CloneMGT* map)
{
    DictEntry* head = nullptr;
    DictEntry** tail = &head;
    for (DictEntry* e = first; e; e = e->Next) {
        auto* c = static_cast<DictEntry*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(DictEntry)));
        *c = *e;
        remember(map->scopes, e, c);
        c->Next = nullptr;
        c->next_dict = nullptr;
        c->Function = copy;
        c->EntrySymbol = copy_entry(e->EntrySymbol, map);
        if (c->EntrySymbol && e->EntrySymbol->Entry == e)
            c->EntrySymbol->Entry = c;
        c->ReturnSymbol = copy_entry(e->ReturnSymbol, map);
        c->Params = copy_params(e->Params, e->NumOfParams, map);
        *tail = c;
        tail = &c->Next;
    }
    return head;
}

bool is_entry_block(const BBlock* b) { return b->Kind == BB_ENTRY_PRO || b->Kind == BB_ENTRY_EPI; }

/* A block's fields and links; a block it names is the copy the table has,
 * or copied now. */
void fill_block(const BBlock* b, BBlock* c, CloneMGT* map)
{
    FunctionRecord* const copy = current_function;
    c->Kind = b->Kind;
    c->HeadPredList = FW_Clone_BBlockEdge(b->HeadPredList, map);
    c->TailPredList = FW_Clone_BBlockEdge(b->TailPredList, map);
    c->HeadSuccList = FW_Clone_BBlockEdge(b->HeadSuccList, map);
    c->TailSuccList = FW_Clone_BBlockEdge(b->TailSuccList, map);
    c->Sequence = FW_Clone_BBlock(b->Sequence, map);
    c->BackSequence = FW_Clone_BBlock(b->BackSequence, map);
    c->Label = FW_Clone_Copy_IL_Tree(b->Label, map);
    c->Stmt = FW_Clone_Copy_IL_Tree(b->Stmt, map);
    c->Func = is_entry_block(b) ? reinterpret_cast<FunctionRecord*>(
                                      mapped(map->scopes, reinterpret_cast<const DictEntry*>(b->Func)))
                                : copy;
    c->DoLoop = FW_Clone_DoLoop(static_cast<const DoLoop*>(b->DoLoop), map);
    c->TripCount = b->TripCount;
    c->Words[0] = b->Words[0] & 0x1F;
}

/* The blocks of the function in chain order.  Their copies are made first,
 * in that order, so that they are numbered as the origin's are; each is then
 * filled, an edge or a block not seen yet being copied as it is reached. */
void copy_blocks(FunctionRecord* func, FunctionRecord* copy, CloneMGT* map)
{
    std::vector<BBlock*> blocks;
    for (BBlock* b = func->FirstBBlock; b; b = b->Sequence)
        blocks.push_back(b);
    FunctionRecord* const saved_function = current_function;
    /* the new blocks are the copy's, outside any chain until it is set */
    copy->FirstBBlock = copy->LastBBlock = nullptr;
    current_function = copy;
    for (BBlock* b : blocks)
        remember(map->blocks, b, BBlock_New());
    for (BBlock* b : blocks)
        fill_block(b, mapped(map->blocks, b), map);
    /* the other record of an edge is a hint: none when it led outside */
    for (BBlock* b : blocks)
        for (BBlockEdge* list : { b->HeadPredList, b->HeadSuccList })
            for (BBlockEdge* e = list; e; e = e->Next)
                mapped(map->edges, e)->Mate = mapped(map->edges, e->Mate);
    BBlock_NoteGraphChange();
    copy->FirstBBlock = mapped(map->blocks, func->FirstBBlock);
    copy->LastBBlock = mapped(map->blocks, func->LastBBlock);
    current_function = saved_function;
}

void own_symbols(FunctionRecord* copy, int32_t old_no)
{
    auto own = [&](DictSymbol* s) {
        if (s && s->FuncNo == old_no)
            s->FuncNo = copy->FuncNo;
    };
    for (DictSymbol* first : { copy->StaticSymbolList, copy->StaticInitSymbolList, copy->ExternSymbolList,
             copy->AutoSymbolList, copy->TotalDefParamList, copy->DeclParamList, copy->TypeSymbolList,
             copy->LabelSymbolList })
        for (DictSymbol* s = first; s; s = s->Next)
            own(s);
    for (int32_t i = 0; copy->DefParams && i < copy->NumOfParams; ++i)
        own(copy->DefParams[i]);
    own(copy->ReturnSymbol);
    own(copy->Symbol);
}

} // namespace

BBlockEdge* FW_Clone_BBlockEdge(BBlockEdge* edge, CloneMGT* map)
{
    if (!edge)
        return nullptr;
    if (BBlockEdge* c = mapped(map->edges, edge))
        return c;
    BBlockEdge* c = BBlock_AllocEdge();
    *c = *edge;
    c->Mate = nullptr;
    remember(map->edges, edge, c);
    c->Next = FW_Clone_BBlockEdge(edge->Next, map);
    BBlock_NoteGraphChange();
    c->Prev = FW_Clone_BBlockEdge(edge->Prev, map);
    BBlock_NoteGraphChange();
    c->BBlock_ = FW_Clone_BBlock(edge->BBlock_, map);
    return c;
}

DoLoop* FW_Clone_DoLoop(const DoLoop* record, const CloneMGT* map)
{
    if (!record)
        return nullptr;
    /* in the block section of the function being made, like its blocks */
    auto* c = static_cast<DoLoop*>(AllocSectionMemZero(BBlockMemSection, (int32_t)sizeof(DoLoop)));
    for (size_t i = 0; i < std::size(record->Exprs); ++i)
        c->Exprs[i] = FW_Clone_Copy_IL_Tree(record->Exprs[i], map);
    return c;
}

BBlock* FW_Clone_BBlock(BBlock* block, CloneMGT* map)
{
    if (!block)
        return nullptr;
    if (BBlock* c = mapped(map->blocks, block))
        return c;
    BBlock* c = BBlock_New();
    remember(map->blocks, block, c);
    fill_block(block, c, map);
    return c;
}

CloneMGT* FW_Create_CloneMGT(void)
{
    if (clone_mgt_section)
        clone_error(__LINE__, "クローン管理テーブル用のメモリセクションが解放されていない");
    CreateMemSection(&clone_mgt_section, "&cloneMGTMemSection");
    return FW_New_CloneMap(clone_mgt_section);
}

void FW_Delete_CloneMGT(CloneMGT* map)
{
    if (!map || map->section != clone_mgt_section)
        return;
    DeleteMemSection(clone_mgt_section);
    clone_mgt_section = nullptr;
}

void FW_Grow_FuncTables(int32_t count)
{
    if (count <= 0)
        return;
    const CIF_INFO* unit = FW_COMMON_PART.current_cif_info;
    MemSection* from = unit && unit->FuncTableMemSection ? unit->FuncTableMemSection : BackMainMemSection;
    const int32_t size = MaxFncdfNo + count;
    for (MemSection*** table : { &IL_TreeMemTbl, &BBlockMemTbl }) {
        auto* grown = static_cast<MemSection**>(AllocSectionMemArrayZero(from, size, (int32_t)sizeof(MemSection*)));
        for (int32_t i = 0; *table && i < MaxFncdfNo; ++i)
            grown[i] = (*table)[i];
        *table = grown;
    }
    MaxFncdfNo = size;
}

int32_t FW_Link_Func_Dict(FunctionRecord* copy, FunctionRecord* func)
{
    /* slot 0 stays unused: function numbers start at 1 */
    if (MaxFncdfNo == 0)
        FW_Grow_FuncTables(1);
    const int32_t no = MaxFncdfNo;
    FW_Grow_FuncTables(1);
    copy->FuncNo = no;
    copy->dict_no = ++Dict_FunctionCounter;
    copy->next_dict = nullptr;
    if (Dict_LastFunction)
        Dict_LastFunction->next_dict = copy;
    else
        Dict_FirstFunction = copy;
    Dict_LastFunction = copy;
    /* compiled, declared and listed right after the origin */
    copy->NextDecl = func->NextDecl;
    func->NextDecl = copy;
    copy->NextCompile = func->NextCompile;
    func->NextCompile = copy;
    copy->NextInList = func->NextInList;
    func->NextInList = copy;
    return no;
}

FunctionRecord* FW_Clone_Copy_Scope(FunctionRecord* func, CloneMGT* map)
{
    if (!func)
        return nullptr;
    if (FunctionRecord* c = mapped(map->scopes, func))
        return c;
    auto* c = static_cast<FunctionRecord*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(FunctionRecord)));
    *c = *func;
    remember(map->scopes, func, c);
    c->NextDecl = c->NextCompile = c->NextInList = nullptr;
    /* the functions it contains stay the origin's */
    c->FirstNested = nullptr;
    c->FuncDeclList = nullptr;
    c->FirstScope = nullptr;
    c->Options = func->Options == &func->OwnOptions ? &c->OwnOptions : func->Options;
    c->Symbol = copy_entry(func->Symbol, map);
    if (c->Symbol) {
        c->Symbol->Func = c;
        c->Symbol->Next = nullptr; /* the origin's symbol keeps its place in the unit's chains */
    }
    c->ReturnSymbol = copy_entry(func->ReturnSymbol, map);
    c->DefParams = copy_params(func->DefParams, func->NumOfParams, map);
    c->DeclParamList = copy_chain(func->DeclParamList, map);
    c->TotalDefParamList = copy_chain(func->TotalDefParamList, map);
    c->AutoSymbolList = copy_chain(func->AutoSymbolList, map);
    c->StaticSymbolList = copy_chain(func->StaticSymbolList, map);
    c->StaticInitSymbolList = copy_chain(func->StaticInitSymbolList, map);
    c->ExternSymbolList = copy_chain(func->ExternSymbolList, map);
    c->TypeSymbolList = copy_chain(func->TypeSymbolList, map);
    c->LabelSymbolList = copy_chain(func->LabelSymbolList, map);
    c->FirstEntry = copy_entries(func->FirstEntry, c, map);
    /* bounds may name parameters and locals copied after their arrays */
    FW_Clone_Remap_Tables(map);
    if (func->FirstBBlock) {
        copy_blocks(func, c, map);
        FW_Link_Func_Dict(c, func);
        own_symbols(c, func->FuncNo);
    }
    return c;
}

void FW_Clone_Copy_Function_Body(CG_Node* clone)
{
    CG_Node* origin = clone && clone->clone_info ? clone->clone_info->Origin : nullptr;
    auto* source = origin && !(origin->flags & CGN_ENTRY) ? static_cast<FunctionRecord*>(origin->func) : nullptr;
    if (!source || !source->FirstBBlock)
        clone_error(__LINE__, "クローン元の関数本体がない");
    MemSection* const saved_trees = IL_TreeMemSection;
    MemSection* const saved_blocks = BBlockMemSection;
    MemSection* trees = nullptr;
    MemSection* blocks = nullptr;
    CreateMemSection(&trees, "&IL_TreeMemSection");
    CreateMemSection(&blocks, "&BBlockMemSection");
    IL_TreeMemSection = trees;
    BBlockMemSection = blocks;
    IL_ClearNodeFreeLists();
    CloneMGT* map = FW_Create_CloneMGT();
    FunctionRecord* copy = FW_Clone_Copy_Scope(source, map);
    clone->func = copy;
    clone->flags |= CGN_DEF;
    clone->type = OPT_PROC;
    if (copy->Symbol)
        copy->Symbol->Ident = Dict_NewIdent(FW_Clone_Function_Name(clone));
    FW_Delete_CloneMGT(map);
    IL_TreeMemTbl[copy->FuncNo] = trees;
    BBlockMemTbl[copy->FuncNo] = blocks;
    IL_TreeMemSection = saved_trees;
    BBlockMemSection = saved_blocks;
    IL_ClearNodeFreeLists();
    /* the call sites copied with the clone get the copy's calls */
    FW_ScanCallSites(clone);
}

DictSymbol* FW_Clone_Make_Function_Symbol(const DictSymbol* callee, const CG_Node* clone, FunctionRecord* caller)
{
    DictSymbol* s = Dict_NewSymbol(callee);
    s->Next = nullptr;
    s->Ident = Dict_NewIdent(FW_Clone_Function_Name(clone));
    s->FuncNo = caller ? caller->FuncNo : 0;
    if (const auto* from = static_cast<const FunctionRecord*>(callee->Func)) {
        auto* f = static_cast<FunctionRecord*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(FunctionRecord)));
        *f = *from;
        /* a declaration: none of the function's chains, no body */
        f->NextDecl = f->NextCompile = f->NextInList = nullptr;
        f->FirstBBlock = f->LastBBlock = nullptr;
        f->Symbol = s;
        s->Func = f;
        if (caller) {
            FunctionRecord** link = &caller->FuncDeclList;
            while (*link)
                link = &(*link)->NextDecl;
            *link = f;
        }
    }
    return s;
}
