/*
 * Calls through procedure parameters of units of other languages than C.
 * Such a call goes to a DUMMY_PROC node named by its caller and its pointer.
 * The procedures that can reach a parameter are propagated from the calls
 * that pass them down the graph; a pointer node whose every possible target
 * is a procedure with a body is resolved: its callers get a direct edge and a
 * new call site per target, and the call through the pointer is expanded
 * into those direct calls each time the caller's unit is mapped.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "BBlock/bblock_mgr.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/attr_mgr.h"
#include "IL_Tree/il_rewrite.h"
#include "IL_Tree/il_walk.h"
#include "IP_FRAME/fw_common.h"
#include "MilGen/cif_unit.h"
#include "ANALYZE/LOOP/loop_build.h"

namespace {

/* One possible value of a formal parameter: the procedure node it may hold. */
struct Fact {
    CG_Node* value;
    int32_t param_no; /* 1-based */
    CG_Node* callee;
    DictSymbol* param;
    Fact* next_of_param;
};

struct Propagation {
    MemSection* section = nullptr;
    HashTable* by_param = nullptr; /* parameter symbol -> its facts */
    std::vector<Fact*> work;
    bool edge_added = false;
};

bool is_procedure(const CG_Node* n) { return n && (n->type == OPT_PROC || n->type == NO_OPT_PROC); }

bool holds_address(const DictSymbol* s)
{
    return s && (Sym_DeclaredType(s) == DT_POINTER || Attr_ToAttrCode(Sym_Type(s), s->Attribute) == ATTR_POINTER);
}

/* The formal parameters of a node: the entry's own list for an entry node. */
DictSymbol** formals(const CG_Node* n, int32_t* count)
{
    *count = 0;
    if (!n || !n->func || n->unmapped)
        return nullptr;
    if (n->flags & CGN_ENTRY) {
        const auto* f = n->primary ? static_cast<const FunctionRecord*>(n->primary->func) : nullptr;
        for (const DictEntry* e = f ? f->FirstEntry : nullptr; e; e = e->Next)
            if (e->EntrySymbol == n->func) {
                *count = e->Params ? e->NumOfParams : 0;
                return e->Params;
            }
        return nullptr;
    }
    const auto* f = static_cast<const FunctionRecord*>(n->func);
    *count = f->DefParams ? f->NumOfParams : 0;
    return f->DefParams;
}

DictSymbol* formal(const CG_Node* n, int32_t no)
{
    int32_t count = 0;
    DictSymbol** list = formals(n, &count);
    return no >= 1 && no <= count ? list[no - 1] : nullptr;
}

bool valid(const CGEdge* e) { return !(e->flags & CGE_INVALID); }
bool valid(const CGCallSite* s) { return !(s->flags & CGS_INVALID); }

/* The symbol of an ID operand, or none. */
DictSymbol* id_symbol(const ILNode* n)
{
    return n && IL_Kind(n) == IL_ID ? IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL) : nullptr;
}

/* The symbol that an argument passes as a whole: the ID under its ARG. */
DictSymbol* argument_symbol(const ILNode* arg)
{
    return arg && IL_Kind(arg) == IL_ARG ? id_symbol(IL_Op(arg, 1)) : nullptr;
}

CG_Node* node_of_function_symbol(DictSymbol* s, const CIF_INFO* unit)
{
    char name[FW_NAME_MAX + 1];
    if (s->Func)
        FW_NodeNameOfFunction(name, static_cast<FunctionRecord*>(s->Func), unit);
    else
        FW_SymbolName(name, s);
    return FW_CreateCGNode(nullptr, name, nullptr);
}

void add_fact(Propagation& p, CG_Node* value, int32_t no, CG_Node* callee, DictSymbol* param)
{
    if (!param)
        return;
    auto* first = reinterpret_cast<Fact*>(HashLookup(p.by_param, reinterpret_cast<HashWord>(param)));
    for (Fact* f = first; f; f = f->next_of_param)
        if (f->value == value && f->param_no == no && f->callee == callee)
            return;
    auto* f = static_cast<Fact*>(AllocSectionMemZero(p.section, (int32_t)sizeof(Fact)));
    *f = Fact{value, no, callee, param, first};
    HashInsert(p.by_param, reinterpret_cast<HashWord>(param), reinterpret_cast<HashWord>(f));
    p.work.push_back(f);
}

template <class F> void for_each_valid_site(CG_Node* caller, F&& visit)
{
    for (FW_Cell* c = caller->callee_edges; c; c = c->next) {
        auto* e = static_cast<CGEdge*>(c->value);
        if (!valid(e))
            continue;
        for (FW_Cell* s = e->callsites; s; s = s->next) {
            auto* site = static_cast<CGCallSite*>(s->value);
            if (valid(site) && site->Mil)
                visit(site, e->callee);
        }
    }
}

/* The arguments of a call, each with its 1-based number. */
template <class F> void for_each_argument(const ILNode* call, F&& visit)
{
    int32_t no = 0;
    for (ILNode* a : IL_Elements(IL_Op(call, 1)))
        visit(a, ++no);
}

/* A value passed on as argument no of a call to callee: to the callee's
 * parameter, or through a pointer node to every target it has. */
void pass_on(Propagation& p, CG_Node* value, int32_t no, CG_Node* callee)
{
    if (is_procedure(callee)) {
        add_fact(p, value, no, callee, formal(callee, no));
        return;
    }
    if (callee->type != DUMMY_PROC)
        return;
    for (FW_Cell* c = callee->callee_edges; c; c = c->next) {
        auto* e = static_cast<CGEdge*>(c->value);
        if (valid(e) && is_procedure(e->callee))
            add_fact(p, value, no, e->callee, formal(e->callee, no));
    }
}

void propagate(Propagation& p, const Fact* f)
{
    for_each_valid_site(f->callee, [&](CGCallSite* site, CG_Node* target) {
        for_each_argument(site->Mil, [&](ILNode* a, int32_t no) {
            if (argument_symbol(a) == f->param && holds_address(f->param))
                pass_on(p, f->value, no, target);
        });
        if (target->type == DUMMY_PROC && id_symbol(IL_Op(site->Mil, 2)) == f->param
            && !CG_Find_CGEdge(target, f->value)) {
            FW_AddEdge(target, f->value);
            p.edge_added = true;
            if (FW_COMMON_PART.dump_cg)
                std::printf("@@@ Add Edge %s ->(%s)-> %s\n", f->callee->name, target->name, f->value->name);
        }
    });
}

[[noreturn]] void expansion_error(int line, const char* text)
{
    LogicalError("IP_FRAME/fw_callgraph", line, 1, text, nullptr);
    __builtin_unreachable();
}

/* The symbol a direct call of a target uses: named by the target's function
 * when it is known, else by the node; of the pointer's type class. */
DictSymbol* target_symbol(const CG_Node* target, const DictSymbol* pointer)
{
    char name[FW_NAME_MAX + 1];
    if (target->func && !(target->flags & CGN_ENTRY))
        FW_FunctionName(name, static_cast<const FunctionRecord*>(target->func));
    else
        std::snprintf(name, sizeof name, "%s", target->name);
    DictSymbol t{};
    t.Ident = Dict_NewIdent(name);
    Sym_SetKind(&t, KIND_FUNCTION);
    Sym_SetClass(&t, CLASS_EXTERN_DECL);
    Sym_SetType(&t, Sym_Type(pointer));
    DictSymbol* s = Dict_NewSymbol(&t);
    /* appended to the unit's chain of external symbols */
    if (unit_root) {
        DictSymbol** tail = &unit_root->ExternSymbolList;
        while (*tail)
            tail = &(*tail)->Next;
        *tail = s;
    }
    return s;
}

ILNode* only_call(ILNode* stmt)
{
    ILNode* call = nullptr;
    int32_t calls = 0;
    IL_VisitPostOrder(stmt, [&](ILNode* n) {
        if (IL_Kind(n) == IL_CALL) {
            call = n;
            ++calls;
        }
    });
    if (calls > 1)
        expansion_error(__LINE__, "CALLノードが２つ以上ある");
    return call;
}

void give_site(CGCallSite* site, ILNode* call)
{
    site->Mil = call;
    FW_Hash_Enter_CallSite(site);
}

/* One call through a resolved pointer into a chain of direct calls. */
void expand_call(CG_Node* caller, CGCallSite* site, const std::vector<CG_Node*>& targets, int32_t first_no)
{
    ILNode* call = site->Mil;
    ILNode* callee = IL_Op(call, 2);
    if (!callee || IL_Kind(callee) != IL_ID)
        expansion_error(__LINE__, "CALLの２子がIDでない");
    DictSymbol* pointer = id_symbol(callee);
    if (!pointer)
        expansion_error(__LINE__, "callee symbol == NULL");
    std::vector<CGCallSite*> sites;
    std::vector<DictSymbol*> symbols;
    for (size_t i = 0; i < targets.size(); ++i) {
        CGCallSite* s = FW_Find_CallSite_By_No(caller, first_no + (int32_t)i);
        if (!s || s->edge != CG_Find_CGEdge(caller, targets[i]))
            expansion_error(__LINE__, "正しいコールサイトが見つからない");
        sites.push_back(s);
        symbols.push_back(target_symbol(targets[i], pointer));
    }
    ILNode* head = IL_GetStmtHead(call);
    ILNode* stmt = head ? IL_Op(head, 1) : call;
    only_call(stmt);
    FW_Hash_Remove_CallSite(site);
    site->Mil = nullptr;
    const size_t last = targets.size() - 1;
    if (last > 0) {
        const int32_t stmt_no = head ? IL_Word32(head, IL_WORD_STMT_NO) : 0;
        auto place = [stmt_no](ILNode* s, BBlock* b) {
            BBlock_InsertStmt(nullptr, s, b, 0);
            IL_SetWord32(IL_GetStmtHead(s), IL_WORD_STMT_NO, stmt_no);
        };
        BBlock* block = IL_GetBBlockOfNode(stmt);
        BBlock* join = BBlock_Split(block, stmt);
        stmt = BBLOCK_NODE_EXTRACT(stmt);
        BBlock_DeleteEdge(block, join);
        BBlock* current = block;
        for (size_t i = 0; i < last; ++i) {
            ILNode* target = IL_CopyTree(callee);
            IL_SetWordPtr(target, IL_WORD_SYMBOL, symbols[i]);
            ILNode* address = IL_NewNode(IL_ADDRESS);
            IL_SetNodeType(address, ATTR_POINTER, 0);
            IL_SetOperand(address, 1, target);
            place(Hopt_MakeUnaryNode(IL_IF, Hopt_MakeCompNode(IL_CopyTree(callee), address, 3)), current);
            ILNode* copy = IL_CopyTree(stmt);
            ILNode* copied_call = only_call(copy);
            IL_SetWordPtr(IL_Op(copied_call, 2), IL_WORD_SYMBOL, symbols[i]);
            BBlock* taken = BBlock_New();
            place(copy, taken);
            give_site(sites[i], copied_call);
            BBlock_Connect(current, taken, EDGE_TAKEN);
            BBlock_Connect(taken, join, EDGE_UNCOND);
            BBlock* next = BBlock_New();
            BBlock_Connect(current, next, EDGE_NOT_TAKEN);
            current = next;
        }
        place(stmt, current);
        BBlock_Connect(current, join, EDGE_UNCOND);
    }
    IL_SetWordPtr(callee, IL_WORD_SYMBOL, symbols[last]);
    give_site(sites[last], call);
}

bool any_of_type(int32_t type)
{
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
        if (n->type == type)
            return true;
    return false;
}

} // namespace

void FW_Propagate_FuncParams(void)
{
    if (!any_of_type(DUMMY_PROC))
        return;
    Propagation p;
    CreateMemSection(&p.section, "&DPP_MemSection");
    p.by_param = HashCreate(129, p.section);
    /* what the artificial caller may pass: anything */
    if (CG_Node* root = FW_COMMON_PART.anonym_caller)
        for (FW_Cell* c = root->callee_edges; c; c = c->next) {
            auto* e = static_cast<CGEdge*>(c->value);
            if (!valid(e) || !is_procedure(e->callee))
                continue;
            int32_t count = 0;
            DictSymbol** list = formals(e->callee, &count);
            for (int32_t i = 0; i < count; ++i)
                if (holds_address(list[i])) {
                    CG_Node* any = FW_CreateCGNode(nullptr, "Anonym#Callee", nullptr);
                    any->type = REF_ONLY_PROC;
                    add_fact(p, any, i + 1, e->callee, list[i]);
                }
        }
    /* procedures passed by name */
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all) {
        if (!is_procedure(n))
            continue;
        for_each_valid_site(n, [&](CGCallSite* site, CG_Node* callee) {
            if (!is_procedure(callee))
                return;
            for_each_argument(site->Mil, [&](ILNode* a, int32_t no) {
                DictSymbol* s = argument_symbol(a);
                if (!s || Sym_Kind(s) != KIND_FUNCTION)
                    return;
                CG_Node* value = node_of_function_symbol(s, n->cif);
                /* a procedure kept for callers outside the program is
                 * passed as its clone for the program's own callers */
                if (callee->type != OPT_PROC && value->type == NO_OPT_PROC)
                    if (CG_Node* clone = FW_First_Clone_Of_Reason(value, FW_CLONE_EXTERNAL))
                        value = clone;
                add_fact(p, value, no, callee, formal(callee, no));
            });
        });
    }
    /* until no fact and no pointer target is new: a target found late
     * carries the facts met before it */
    std::vector<Fact*> all;
    do {
        p.edge_added = false;
        while (!p.work.empty()) {
            Fact* f = p.work.back();
            p.work.pop_back();
            all.push_back(f);
            propagate(p, f);
        }
        if (p.edge_added)
            p.work = all;
    } while (p.edge_added);
    HashDestroy(p.by_param);
    DeleteMemSection(p.section);
}

void FW_Resolve_FuncPointers(void)
{
    if (!any_of_type(DUMMY_PROC))
        return;
    if (any_of_type(REF_ONLY_PROC) || !FW_COMMON_PART.main_node) {
        /* every unit in memory for the second propagation */
        for (CIF_INFO* u = FW_COMMON_PART.cif_list; u; u = u->next)
            FW_MapCIFInfo(u);
        FW_Propagate_FuncParams();
        for (CIF_INFO* u = FW_COMMON_PART.cif_list; u; u = u->next)
            FW_Unmap_CIFInfo(u);
    }
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all) {
        if (n->type != DUMMY_PROC)
            continue;
        int32_t targets = 0;
        bool all_bodies = true;
        for (FW_Cell* c = n->callee_edges; c; c = c->next) {
            auto* e = static_cast<CGEdge*>(c->value);
            if (!valid(e))
                continue;
            ++targets;
            all_bodies = all_bodies && e->callee->type == OPT_PROC;
        }
        if (targets && all_bodies)
            n->flags |= CGN_RESOLVED;
    }
    for (CG_Node* caller = FW_COMMON_PART.first_node; caller; caller = caller->next_all) {
        if (caller->type != OPT_PROC)
            continue;
        for (FW_Cell* c = caller->callee_edges; c; c = c->next) {
            auto* e = static_cast<CGEdge*>(c->value);
            CG_Node* pointer = e->callee;
            if (!valid(e) || pointer->type != DUMMY_PROC || !(pointer->flags & CGN_RESOLVED))
                continue;
            e->first_new_site = caller->callsite_count + 1;
            /* the sites in their numbering order, each target in list order */
            std::vector<CGCallSite*> sites;
            for (FW_Cell* s = e->callsites; s; s = s->next)
                if (valid(static_cast<CGCallSite*>(s->value)))
                    sites.insert(sites.begin(), static_cast<CGCallSite*>(s->value));
            for (CGCallSite* site : sites) {
                for (FW_Cell* t = pointer->callee_edges; t; t = t->next) {
                    auto* te = static_cast<CGEdge*>(t->value);
                    if (!valid(te))
                        continue;
                    CGEdge* direct = FW_AddEdge(caller, te->callee);
                    direct->flags |= CGE_RESOLUTION;
                    CGCallSite* made = FW_CreateCallSite(nullptr, direct, ++caller->callsite_count);
                    FW_LinkCallSite(made, direct);
                }
                site->flags |= CGS_INVALID | CGS_EXPAND;
            }
            e->flags |= CGE_INVALID | CGE_EXPANDED;
        }
    }
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
        if (n->type == DUMMY_PROC && (n->flags & CGN_RESOLVED))
            for (FW_Cell* c = n->callee_edges; c; c = c->next) {
                auto* e = static_cast<CGEdge*>(c->value);
                if (valid(e))
                    e->flags |= CGE_INVALID | CGE_EXPANDED;
            }
    if (FW_COMMON_PART.dump_cg)
        CG_Dump_CallGraph("CallGraph.fixup");
}

void FW_Expand_PointerCalls(CG_Node* caller)
{
    if (caller->type != OPT_PROC || !caller->func || (caller->flags & CGN_ENTRY))
        return;
    bool any = false;
    for (FW_Cell* c = caller->callee_edges; c; c = c->next)
        any = any || (static_cast<CGEdge*>(c->value)->flags & CGE_EXPANDED);
    if (!any)
        return;
    /* the new nodes and blocks are the caller's own */
    auto* f = static_cast<FunctionRecord*>(caller->func);
    FunctionRecord* const saved_function = current_function;
    MemSection* const saved_tree = IL_TreeMemSection;
    MemSection* const saved_blocks = BBlockMemSection;
    const bool own_sections = IL_TreeMemTbl && BBlockMemTbl && f->FuncNo >= 0 && f->FuncNo <= MaxFncdfNo
                              && IL_TreeMemTbl[f->FuncNo] && BBlockMemTbl[f->FuncNo];
    current_function = f;
    if (own_sections) {
        IL_TreeMemSection = IL_TreeMemTbl[f->FuncNo];
        BBlockMemSection = BBlockMemTbl[f->FuncNo];
        IL_ClearNodeFreeLists();
    }
    for (FW_Cell* c = caller->callee_edges; c; c = c->next) {
        auto* e = static_cast<CGEdge*>(c->value);
        CG_Node* pointer = e->callee;
        if (!(e->flags & CGE_EXPANDED) || pointer->type != DUMMY_PROC)
            continue;
        std::vector<CG_Node*> targets;
        for (FW_Cell* t = pointer->callee_edges; t; t = t->next)
            if (static_cast<CGEdge*>(t->value)->flags & CGE_EXPANDED)
                targets.push_back(static_cast<CGEdge*>(t->value)->callee);
        /* the sites in their numbering order, as the resolution numbered
         * their direct calls */
        std::vector<CGCallSite*> sites;
        for (FW_Cell* s = e->callsites; s; s = s->next)
            if (static_cast<CGCallSite*>(s->value)->flags & CGS_EXPAND)
                sites.insert(sites.begin(), static_cast<CGCallSite*>(s->value));
        int32_t no = e->first_new_site;
        for (CGCallSite* site : sites) {
            if (site->Mil && !targets.empty())
                expand_call(caller, site, targets, no);
            no += (int32_t)targets.size();
            site->flags |= CGS_INVALID;
        }
        e->flags |= CGE_INVALID;
    }
    if (own_sections)
        IL_ClearNodeFreeLists();
    current_function = saved_function;
    IL_TreeMemSection = saved_tree;
    BBlockMemSection = saved_blocks;
}
