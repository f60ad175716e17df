/*
 * MIL generation of the unit named by -f: the unit is read, its functions'
 * option texts applied, the per-function section tables made and the
 * dictionary prepared for MIL; then every function of the unit is lowered,
 * from the last of the chain to the first, each after the functions nested
 * in it.
 */
#include "IL_Tree/il_walk.h"
#include "MilGen/mil_gen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BackMain/commandline.h"
#include "BackMain/logical_error.h"
#include "CIL_Tree/cil_mgr.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "MDUMP/mdump.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/cil_rewrites.h"
#include "MilGen/map_mgr.h"
#include "MilGen/mil_walk.h"
#include "MilGen/struct_expand.h"
#include "Option/kx_option.h"

MemSection* MilGenMemSection;


int32_t MilGen_HighestTemp;
bool MilGen_LoweringOtherUnit;

namespace {

/* True when every function of the chain (and the functions nested in it)
 * carries the same option text as `text`, or all none. */
bool same_options(const FunctionRecord* f, const char*& text, bool& first)
{
    for (; f; f = f->NextDecl) {
        const char* t = f->Options ? f->Options->text : nullptr;
        if (first) {
            text = t;
            first = false;
        } else if ((t == nullptr) != (text == nullptr) || (t && std::strcmp(t, text) != 0)) {
            return false;
        }
        if (!same_options(f->FirstNested, text, first))
            return false;
    }
    return true;
}

void make_function_tables()
{
    const int32_t n = MilGen_NumOfFunctions > 0 ? MilGen_NumOfFunctions : 1;
    IL_TreeMemTbl = static_cast<MemSection**>(AllocSectionMemArrayZero(BackMainMemSection, n, (int32_t)sizeof(MemSection*)));
    BBlockMemTbl = static_cast<MemSection**>(AllocSectionMemArrayZero(BackMainMemSection, n, (int32_t)sizeof(MemSection*)));
    MaxFncdfNo = n;
}

bool is_aggregate(const DictSymbol* s) { return (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) != 0; }

/* A static aggregate that the front end marks transparent (bit 1 of its extra
 * flags byte) only groups its members: they stand in the list in its place. */
bool is_transparent(const DictSymbol* s) { return (s->ExtraFlags & 2u) && Sym_Class(s) == CLASS_STATIC; }

/* Moves the nested members of a lifted member to the member's own origin. */
void rebase_nested_members(DictSymbol* aggregate, int32_t offset)
{
    for (DictSymbol* m = aggregate->MemberList; m; m = m->Next) {
        m->Location -= offset;
        m->StructNestLevel -= 1;
        if (is_aggregate(m))
            rebase_nested_members(m, offset);
    }
}

/* Replaces every transparent aggregate of the list at `link` by its members;
 * `parent` is the aggregate whose member list it is, or none for a function's
 * list.  The reader checked each list on its own, but a damaged unit can share
 * a member list with the list it is lifted into, and the splice would close a
 * cycle: each symbol is met a bounded number of times, else the unit is
 * refused. */
void dissolve_transparent_aggregates(DictSymbol** link, DictSymbol* parent, int64_t& budget)
{
    /* an aggregate whose member list the unit leaves empty (none of its
     * members is named in the unit) stays an aggregate: only one whose
     * members all dissolved into nothing stops being one */
    const bool had_members = *link != nullptr;
    while (DictSymbol* s = *link) {
        if (budget-- <= 0)
            LogicalError(__FILE__, __LINE__, 1, "シンボルのリストが循環している", nullptr);
        if (!is_transparent(s)) {
            if (is_aggregate(s))
                dissolve_transparent_aggregates(&s->MemberList, s, budget);
            link = &s->Next;
            continue;
        }
        DictSymbol* members = is_aggregate(s) ? s->MemberList : nullptr;
        DictSymbol* last = nullptr;
        for (DictSymbol* m = members; m; m = m->Next) {
            m->Parent = s->Parent;
            m->StructNestLevel -= 1;
            if (!s->Parent) {
                if (is_aggregate(m))
                    rebase_nested_members(m, m->Location);
                if (Sym_Type(m) == 6 && m->Boundary < 4)
                    m->Boundary = 4;
                m->Location = 0;
                m->TypeInfo &= ~TI_IS_STRUCT_MEMBER;
            }
            last = m;
        }
        if (last) {
            last->Next = s->Next;
            *link = members;
        } else {
            *link = s->Next;
        }
        /* the lifted members are looked at in their turn: a transparent one
         * among them dissolves too */
    }
    if (parent && had_members && !parent->MemberList)
        parent->TypeInfo &= ~(TI_IS_STRUCT | TI_IS_UNION);
}

void dissolve_in_functions(FunctionRecord* f, int64_t& budget)
{
    for (; f; f = f->NextDecl) {
        dissolve_transparent_aggregates(&f->StaticSymbolList, nullptr, budget);
        dissolve_in_functions(f->FirstNested, budget);
    }
}

} // namespace

void MilGen_MapUnitDicts(void)
{
    /* Initializer trees become static MIL trees; a member of an aggregate
     * is initialized through its aggregate's tree, so its own is dropped. */
    MilGen_Mapping = true;
    for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict) {
        if ((s->StorageFlags & SYM_HAS_BASE_SYMBOL) || !s->Init_CIL_Tree)
            continue;
        auto* tree = static_cast<CILNode*>(s->Init_CIL_Tree);
        s->Init_IL_Tree = s->Parent ? nullptr : MilGen_CilToMil(tree, true);
    }
    int64_t budget = 2 * (int64_t)Dict_SymbolCounter + 16;
    dissolve_in_functions(unit_root, budget);
    for (Csym* c = Dict_FirstCsym; c; c = c->next_csym)
        if (c->Init_IL_Tree)
            c->Init_IL_Tree = MilGen_CilToMil(static_cast<CILNode*>(c->Init_IL_Tree), true);
    MilGen_Mapping = false;
}

void MilGen_InitFuncHash(void)
{
    if (!opt_back_is_optimize)
        return;
    MilGen_FuncHash = HashCreate(10, MilGenMemSection);
    FunctionRecord* f = current_function;
    for (int32_t i = 0; f && f->DefParams && i < f->NumOfParams; ++i) {
        DictSymbol* s = f->DefParams[i];
        if (!s || !(s->TypeInfo & TI_IS_ARRAY) || !s->Array)
            continue;
        for (int32_t d = 0; d < s->Array->NumOfDims; ++d) {
            const ArrayDimension& dim = s->Array->Dims[d];
            if ((dim.Flags & 2) && dim.UpperBound)
                HashInsert(MilGen_FuncHash, (HashWord)dim.UpperBound, (HashWord)dim.UpperBound);
            if ((dim.Flags & 4) && dim.LowerBound)
                HashInsert(MilGen_FuncHash, (HashWord)dim.LowerBound, (HashWord)dim.LowerBound);
        }
    }
}

void MilGen_TermFuncHash(void)
{
    if (!opt_back_is_optimize || !MilGen_FuncHash)
        return;
    HashDestroy(MilGen_FuncHash);
    MilGen_FuncHash = nullptr;
}

namespace {

/* The lowering order: the rest of the chain first, then the nested functions,
 * then the function itself. */
void lowering_order(FunctionRecord* f, std::vector<FunctionRecord*>& order)
{
    std::vector<FunctionRecord*> chain;
    for (; f; f = f->NextDecl)
        chain.push_back(f);
    for (size_t i = chain.size(); i-- > 0;) {
        if (chain[i]->FirstNested)
            lowering_order(chain[i]->FirstNested, order);
        order.push_back(chain[i]);
    }
}

/* Every node of a statement tree, parents before children. */
template <class F> void visit_tree(ILNode* n, F&& f)
{
    if (!n)
        return;
    f(n);
    if (!IL_HasWalkableShape(n))
        LogicalError("MilGen/mil_gen_main", 573, 1, "子供の数がおかしい", nullptr);
    IL_ForEachChild(n, [&](ILNode* c) { visit_tree(c, f); });
}

template <class F> void visit_statements(FunctionRecord* f, F&& visit)
{
    for (BBlock* b : IL_SequenceBlocks(f))
        if (b->Stmt)
            for (ILNode* h = IL_ListFirst(b->Stmt); h;) {
                ILNode* next = IL_NextElement(h);
                visit(b, IL_Op(h, 1));
                h = next;
            }
}

const char* callee_name(const ILNode* call)
{
    const ILNode* callee = IL_Op(call, 2);
    if (!callee || IL_Kind(callee) != IL_ID)
        return "";
    return MilGen_SymbolName(IL_WordPtr<DictSymbol>(callee, IL_WORD_SYMBOL));
}

ILNode* skip_link(ILNode* n) { return n && IL_Kind(n) == IL_LINK_VARIABLE_CHILD ? IL_Parent(n) : n; }

/* Arguments of the complex library routines that are inlined later. */
void mark_inlined_arg_attr(FunctionRecord* f)
{
    visit_statements(f, [](BBlock*, ILNode* stmt) {
        visit_tree(stmt, [](ILNode* n) {
            if (IL_Kind(n) != IL_ARG)
                return;
            ILNode* list = skip_link(IL_Parent(n));
            if (!list || IL_Kind(list) != IL_ARG_LIST)
                return;
            ILNode* call = skip_link(IL_Parent(list));
            if (!call || (IL_Kind(call) != IL_CALL && IL_Kind(call) != IL_LIB_CALL))
                return;
            const std::string name = callee_name(call);
            if (name == "_tk_imag" || name == "_tk_conjg" || name == "_tk_cmplx")
                IL_SetWord32(n, 3, (IL_Word32(n, 3) & ~7) | 2);
        });
    });
}

/* Calls of "prefetch" become prefetch statements in their place. */
void rewrite_prefetch_calls(FunctionRecord* f)
{
    visit_statements(f, [](BBlock* b, ILNode* stmt) {
        if (!stmt || IL_Kind(stmt) != IL_CALL)
            return;
        const std::string name = callee_name(stmt);
        if (name != "prefetch" && name != "PREFETCH")
            return;
        ILNode* args = IL_Op(stmt, 1);
        ILNode* arg = args ? IL_ListFirst(args) : nullptr;
        if (!arg || !IL_Op(arg, 1))
            return;
        ILNode* operand = IL_CopyTree(IL_Op(arg, 1));
        if (IL_Word32(arg, 3) & 1) {
            ILNode* address = IL_NewNode(IL_ADDRESS);
            uint32_t attribute = 0;
            Attr_FromAttrCode(&attribute, ATTR_POINTER);
            IL_SetNodeType(address, attribute, (uint32_t)ATTR_KIND_INTEGER | (uint32_t)TYPECODE_IS_POINTER);
            IL_SetOp(address, 1, operand);
            IL_SetParent(operand, address);
            operand = address;
        }
        ILNode* prefetch = IL_NewNode(IL_MIL_PREFETCH);
        IL_SetOp(prefetch, 1, operand);
        IL_SetParent(operand, prefetch);
        BBlock_InsertStmt(stmt, prefetch, b, 1);
        BBlock_DeleteStmt(stmt, 1);
    });
}

/* The highest label number the tree uses, so that labels made while lowering
 * (a default label for a switch without one, section labels) never collide. */
int32_t highest_label(const CILNode* n, int depth = 0)
{
    if (!n || depth > 100000)
        return -1;
    int32_t high = -1;
    switch (CIL_Code(n)) {
    case CIL_LABDF: case CIL_GOTO: case CIL_CLAB: high = (int32_t)Cw(n, 1); break;
    case CIL_CASEL: high = (int32_t)Cw(n, 2); break;
    case CIL_LABRF: high = (int32_t)Cw(n, 3); break;
    default: break;
    }
    const int32_t arity = CIL_Arity(n);
    if (arity == CIL_LIST) {
        for (const CILNode* e = CIL_ListFirst(n); e; e = CIL_Next(e))
            high = std::max(high, highest_label(e, depth + 1));
    } else {
        for (int i = 1; i < arity; ++i)
            high = std::max(high, highest_label(CIL_Op(n, i), depth + 1));
    }
    return high;
}

void lower_function(FunctionRecord* f)
{
    if (!f->FuncTree)
        LogicalError("MilGen/mil_gen_main", 458, 1, "FNCDFノードが無い", nullptr);
    if (f->FuncNo < 0 || f->FuncNo >= MaxFncdfNo)
        LogicalError("MilGen/mil_gen_main", __LINE__, 1, "関数番号が関数の数を超えている", nullptr);
    CreateMemSection(&IL_TreeMemTbl[f->FuncNo], "&IL_TreeMemTbl[FUNC_DICT_PART(funcDict, FuncNo)]");
    CreateMemSection(&BBlockMemTbl[f->FuncNo], "&BBlockMemTbl[FUNC_DICT_PART(funcDict, FuncNo)]");
    IL_TreeMemSection = IL_TreeMemTbl[f->FuncNo];
    BBlockMemSection = BBlockMemTbl[f->FuncNo];
    current_function = f;
    current_function_name = Function_Name(f);
    CmdLine_ResetInnerOptions();
    CmdLine_SetRetryOptions(CmdLine_CommandLineBuffer(), 0);
    if (!opt_back_only_commandline && f->Options && f->Options->text)
        CmdLine_SetRetryOptions(f->Options->text, 0);
    if (opt_mil_gen_struct_copy_trans_pointee_copy)
        MilGen_ResetWorkPointers();
    f->FirstBBlock = f->LastBBlock = nullptr;
    f->LabelCounter = std::max(f->LabelCounter, highest_label(f->FuncTree) + 1);
    MilGen_InitFuncHash();
    MilGen_InitExpandList();
    MilGen_WalkFunction(f->FuncTree, f);
    MilGen_FreeExpandList();
    MilGen_TermFuncHash();
    if (opt_mil_gen_change_inlined_arg_attr)
        mark_inlined_arg_attr(f);
    if (opt_mil_gen_prefetch_is_specified)
        rewrite_prefetch_calls(f);
}

} // namespace

void MilGenFunction(FunctionRecord* f)
{
    std::vector<FunctionRecord*> order;
    lowering_order(f, order);
    for (FunctionRecord* g : order)
        lower_function(g);
}

void MilGenMain(void)
{
    if (opt_mil_gen_dump)
        std::fputs("** MilGen Start **\n", stderr);
    CreateMemSection(&CIL_TreeMemSection, "&CIL_TreeMemSection");
    CreateMemSection(&CIL_StaticInitTreeMemSection, "&CIL_StaticInitTreeMemSection");
    CreateMemSection(&MilGenMemSection, "&MilGenMemSection");
    MilGen_NumOfFunctions = 1;
    CIF_Read(CmdLine_UnitFileName);
    /* constants made while lowering join the unit's constant chains */
    auto* unit = static_cast<UnitDict*>(AllocSectionMemZero(BackMainMemSection, (int32_t)sizeof(UnitDict)));
    if (MilGen_FileInfo) {
        unit->int_csym_chain = MilGen_FileInfo->Const[0];
        unit->float_csym_chain = MilGen_FileInfo->Const[3];
        unit->string_csym_chain = MilGen_FileInfo->Const[4];
        unit->aggregate_csym_chain = MilGen_FileInfo->Const[6];
    }
    unit->cil_serial = CIL_SerialCounter;
    Dict_CurrentUnit = unit;

    FunctionRecord* first = unit_root ? unit_root->NextDecl : nullptr;
    const char* text = nullptr;
    bool none_yet = true;
    const bool all_same = same_options(first, text, none_yet);
    if (!MilGen_LoweringOtherUnit) {
        CmdLine_ApplyFunctionOptions(first != nullptr, all_same, text);
        if (unit_root && unit_root->Options && unit_root->Options->text)
            CmdLine_AppendUnitOptions(unit_root->Options->text);
    }

    make_function_tables();
    MilGen_MapUnitDicts();
    if (first) {
        MilGen_BuildExternFuncTable();
        MilGenFunction(first);
        MilGen_ClearExternFuncTable();
    }
    if (CIL_SerialCounter > MilGen_HighestTemp)
        MilGen_HighestTemp = CIL_SerialCounter;
    /* temporaries made by the later phases are numbered above the unit's */
    if (IL_TempCounter < MilGen_HighestTemp)
        IL_TempCounter = MilGen_HighestTemp;

    DeleteMemSection(MilGenMemSection);
    DeleteMemSection(CIL_TreeMemSection);
    DeleteMemSection(CIL_StaticInitTreeMemSection);
    MilGenMemSection = CIL_TreeMemSection = CIL_StaticInitTreeMemSection = nullptr;
    CIL_ClearNodeFreeLists();
    if (opt_mil_gen_il_tree_dump) {
        std::fputs("********** post milgen dump **********", stdout);
        for (FunctionRecord* f = current_function; f; f = f->NextDecl)
            MDUMP_DumpFunction(f);
        std::fputs("******** post milgen dump End ********\n", stdout);
    }
    if (opt_mil_gen_dump)
        std::fputs("** MilGen End **\n", stderr);
}
