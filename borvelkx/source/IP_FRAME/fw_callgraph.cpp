/*
 * The call graph over all units: one node per procedure name, one edge per
 * caller and callee, one call site per call.  Nodes are found by name through
 * the framework's name table and call sites by their MIL call node.  The
 * graph outlives the mapping of its units: unmapping clears a node's links
 * into the unit's MIL, the next mapping makes them again by name and by call
 * site number.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/il_walk.h"
#include "IP_FRAME/fw_cfs.h"
#include "IP_FRAME/fw_common.h"
#include "MilGen/cif_unit.h"

namespace {

FW_HASHTABLE* node_table;
FW_HASHTABLE* site_table;
// The second half of the call-site key. The compare callback is given only the MIL node, so the
// caller has to be put here before a lookup or a removal in site_table.
CG_Node* site_search_caller;
int32_t node_serial, edge_serial, site_serial;
CG_Node* free_nodes;
CGEdge* free_edges;

enum : uint32_t {
    FR_ITEM_MAIN = 1u << 16,
    FR_ITEM_RETURNS_TWICE = 1u << 17,
    FR_ITEM_EXTERNAL = 1u << 18,
    FR_ITEM_LOCAL_SCOPE = 1u << 25
};

void print_node(FILE* s, const void* r) { FW_Print_CGNode(s, static_cast<const CG_Node*>(r)); }
void print_edge(FILE* s, const void* r) { FW_Print_CGEdge(s, static_cast<const CGEdge*>(r)); }
void print_site(FILE* s, const void* r) { FW_Print_CallSite(s, static_cast<const CGCallSite*>(r)); }

bool node_compare(const void* key, const void* object)
{
    return std::strcmp(static_cast<const char*>(key), static_cast<const CG_Node*>(object)->name) == 0;
}
void* node_next(const void* o) { return static_cast<const CG_Node*>(o)->hash_next; }
void node_set_next(void* o, void* n) { static_cast<CG_Node*>(o)->hash_next = static_cast<CG_Node*>(n); }

/* The call-site key is the MIL node; its low 32 address bits are hashed. */
uint32_t site_hash(const void* key, const FW_HASHTABLE* table)
{
    const uint32_t word = (uint32_t)(uintptr_t)key;
    return FW_Hash_Int(&word, table);
}
// The MIL node alone does not identify a site: an alternate entry is scanned over the blocks of
// its function, so one call can have a site under the function's node and another under the
// entry's. A site without an edge matches nothing.
bool site_compare(const void* key, const void* object)
{
    const auto* s = static_cast<const CGCallSite*>(object);
    return s->Mil == key && s->edge && s->edge->caller == site_search_caller;
}
void* site_next(const void* o) { return static_cast<const CGCallSite*>(o)->hash_next; }
void site_set_next(void* o, void* n) { static_cast<CGCallSite*>(o)->hash_next = static_cast<CGCallSite*>(n); }

MemSection* graph_section() { return FW_COMMON_PART.callgraph_mem_section; }

bool is_variable(const DictSymbol* s) { return Sym_Kind(s) == KIND_OBJECT || Sym_Kind(s) == KIND_PARAMETER; }

// A record without blocks and without a tree is a mere declaration; FW_CreateCGNode does not count
// it as a definition.
bool has_body(const FunctionRecord* f) { return f && (f->FirstBBlock || f->FuncTree); }

// Everything that is not of static class counts as external. A missing record or symbol gives
// false.
bool is_external(const FunctionRecord* f)
{
    return f && f->Symbol && Sym_Class(f->Symbol) != CLASS_STATIC;
}

const char* symbol_text(const DictSymbol* s) { return s && s->Ident ? s->Ident->text : ""; }

// Cuts at the last slash of either kind: "src/io.c" gives "io.c", and a name without a slash stays
// whole.
std::string unit_base_name(const CIF_INFO* unit)
{
    std::string n = unit->cif_name;
    const size_t cut = n.find_last_of("/\\");
    if (cut != std::string::npos)
        n = n.substr(cut + 1);
    return n;
}

/* A callee among the caller's own names: the caller itself, called by its
 * own name from within a function-local name scope, or a function contained
 * in the caller or in one of its parents, innermost first. */
CG_Node* own_callee(CG_Node* caller, const DictSymbol* s)
{
    // In an entry node func points to the entry's symbol, not to a function record, so it must not
    // be cast here.
    const auto* f = (caller->flags & CGN_ENTRY) ? nullptr : static_cast<const FunctionRecord*>(caller->func);
    if (f && (f->ItemFlags & FR_ITEM_LOCAL_SCOPE) && f->Symbol && std::strcmp(symbol_text(f->Symbol), symbol_text(s)) == 0)
        return caller;
    const size_t own_length = std::strlen(symbol_text(s));
    for (CG_Node* p = caller; p; p = p->parent) {
        // The lengths are tested before joining because joined holds FW_NAME_MAX characters; the 1
        // is for the separator between the two names.
        if ((size_t)p->name_len + 1 + own_length > FW_NAME_MAX)
            continue; /* no node has a name that long */
        char joined[FW_NAME_MAX + 1];
        CG_Node* c = FW_Find_CGNode(FW_JoinNames(joined, p->name, symbol_text(s)));
        // An equal name is not proof enough: enter_call gives a pointer variable's node a name
        // joined in the same way, but no parent. Only a node chained under p is a contained
        // function.
        if (c && c->parent == p)
            return c;
    }
    return nullptr;
}

/* The callee of the caller's calls through an address that an expression
 * computes (an element of a table of pointers, a returned pointer, a member):
 * one node per caller, a pointer whose targets no name tells. */
constexpr const char* kComputedCallee = "Anonym#Callee";

/* The call site of a call: the callee made or found, the site reused on a
 * re-scan or made and linked. */
void enter_call(CG_Node* caller, ILNode* call, ILNode* stmt_head)
{
    ILNode* callee_op = IL_Op(call, 2);
    // A call left here or just below takes no site number, so it does not shift the numbers of the
    // calls after it.
    if (!callee_op)
        return;
    const bool computed = IL_Kind(callee_op) != IL_ID;
    DictSymbol* s = computed ? nullptr : IL_WordPtr<DictSymbol>(callee_op, IL_WORD_SYMBOL);
    if (!s && !computed)
        return;
    char name[FW_NAME_MAX + 1];
    // A variable or parameter as callee means an indirect call. Its node is named by caller and
    // variable, so a parameter "cb" in two procedures gives two nodes, each with its own targets.
    const bool through_pointer = computed || is_variable(s);
    // Nodes are matched by name alone, so a function's name formed here has to agree with the one
    // FW_CreateCGNodesOfUnit gives its definition; otherwise calls and definition would part into
    // two nodes. A static function without a record is therefore also joined to its unit's base
    // name.
    if (computed)
        FW_JoinNames(name, caller->name, kComputedCallee);
    else if (through_pointer)
        FW_JoinNames(name, caller->name, symbol_text(s));
    else if (Sym_Kind(s) == KIND_FUNCTION && s->Func)
        FW_NodeNameOfFunction(name, static_cast<FunctionRecord*>(s->Func), caller->cif);
    else if (Sym_Kind(s) == KIND_FUNCTION && Sym_Class(s) == CLASS_STATIC && caller->cif)
        FW_JoinNames(name, unit_base_name(caller->cif).c_str(), symbol_text(s));
    else
        FW_SymbolName(name, s);
    CG_Node* own = IL_Kind(call) == IL_CALL && !through_pointer ? own_callee(caller, s) : nullptr;
    // Without a record the call only looks the node up or makes a REF_ONLY_PROC one. The type
    // becomes OPT_PROC when a unit with the body is entered, before or after this call.
    CG_Node* callee = own ? own : FW_CreateCGNode(nullptr, name, nullptr);
    if (IL_Kind(call) == IL_LIB_CALL)
        callee->type = LIB_PROC;
    if (computed) {
        /* no parameter names it, so no propagation gives it its targets */
        callee->type = FUNC_POINTER;
    } else if (through_pointer) {
        // In a C unit the callee stays a function pointer. In other languages it is a dummy
        // procedure, and for a partial graph it gets an edge to one leaf that all such callees
        // share.
        callee->type = caller->cif && caller->cif->language == 1 ? FUNC_POINTER : DUMMY_PROC;
        if (callee->type == DUMMY_PROC && FW_COMMON_PART.build_partial_cg) {
            CG_Node* leaf = FW_CreateCGNode(nullptr, "Anonym#Callee", nullptr);
            leaf->type = ANONYM_LEAF_PROC;
            FW_AddEdge(callee, leaf);
        }
    }
    // Only a node still without a definition is turned into a library procedure; a program's own
    // procedure with a library name keeps its type.
    if (s && callee->type == REF_ONLY_PROC && Symbol_InNameList(FW_COMMON_PART.library_function_list, s))
        callee->type = LIB_PROC;
    // The number is the call's place in the scan. FW_ScanCallSites starts again from 0, so the
    // third call met after a new mapping gets 3 and finds its old site. This holds as long as the
    // calls come up in the same order.
    const int32_t site_no = ++caller->callsite_count;
    CGCallSite* site = FW_Find_CallSite_By_No(caller, site_no);
    if (site) {
        // An unmapped site has no MIL node and is in no hash chain. It gets the new node first and
        // is entered after that, since the node is the key.
        if (!site->Mil) {
            site->Mil = call;
            FW_Hash_Enter_CallSite(site);
        }
    } else {
        CGEdge* edge = FW_AddEdge(caller, callee);
        // Made with a null MIL node, so FW_CreateCallSite does not hash it; that is done below,
        // once edge and key are both set.
        site = FW_CreateCallSite(nullptr, edge, site_no);
        FW_LinkCallSite(site, edge);
        site->Mil = call;
        FW_Hash_Enter_CallSite(site);
    }
    site->StmtNo = stmt_head ? IL_Word32(stmt_head, IL_WORD_STMT_NO) : 0;
    if (std::strcmp(callee->name, "longjmp") == 0)
        caller->flags |= CGN_LONGJMP;
    else
        caller->flags &= ~CGN_LONGJMP;
    if (!(callee->flags & CGN_ENTRY) && callee->func) {
        const auto* f = static_cast<const FunctionRecord*>(callee->func);
        if (f->ItemFlags & FR_ITEM_RETURNS_TWICE)
            caller->flags |= CGN_SETJMP;
        else
            caller->flags &= ~CGN_SETJMP;
    }
}

void scan_node(ILNode* n, ILNode* stmt_head, void* arg)
{
    auto* caller = static_cast<CG_Node*>(arg);
    const int32_t k = IL_Kind(n);
    if (k == IL_RETURN)
        caller->flags |= CGN_RETURN_USED;
    else if (k == IL_CALL || k == IL_LIB_CALL)
        enter_call(caller, n, stmt_head);
}

// Turns the links round in place and makes no cells. The old head becomes the last cell, so the
// caller has to go on with the returned one.
FW_Cell* reverse_cells(FW_Cell* list)
{
    FW_Cell* r = nullptr;
    while (list) {
        FW_Cell* next = list->next;
        list->next = r;
        r = list;
        list = next;
    }
    return r;
}

// The node is made at the first request and kept in FW_COMMON_PART. That the field is null is
// later the sign that the graph needed no artificial caller.
CG_Node* artificial_root()
{
    if (!FW_COMMON_PART.anonym_caller) {
        CG_Node* r = FW_CreateCGNode(nullptr, "Anonym#Caller", nullptr);
        r->type = ANONYM_PROC;
        FW_COMMON_PART.anonym_caller = r;
    }
    return FW_COMMON_PART.anonym_caller;
}

} // namespace

// A module is a static symbol whose initializer list names the function, and the first such symbol
// wins. Null comes back when no list names it, when the unit is a C unit, or when the unit has no
// root at hand.
DictSymbol* FW_ModuleOfFunction(const FunctionRecord* f, const CIF_INFO* unit)
{
    /* In a C unit such a list is a table of function addresses, no module:
     * naming the function by it would part its node from the calls of the
     * function by its own name. */
    if (!f || !f->Symbol || !unit || unit->language == 1)
        return nullptr;
    /* the unit's root: the current one, or the one its context keeps */
    const FunctionRecord* root = unit == FW_COMMON_PART.current_cif_info ? unit_root
                                 : unit->context.saved                  ? unit->context.root
                                                                        : nullptr;
    for (DictSymbol* s = root ? root->StaticInitSymbolList : nullptr; s; s = s->Next) {
        const auto* init = static_cast<const ILNode*>(s->Init_IL_Tree);
        if (!init || IL_Kind(init) != IL_INIT_LIST)
            continue;
        for (ILNode* e : IL_Elements(init)) {
            // Only an element whose value is directly an identifier counts; an address wrapped in
            // another expression is passed over.
            ILNode* value = IL_Kind(e) == IL_INIT ? IL_Op(e, 1) : nullptr;
            if (value && IL_Kind(value) == IL_ID && IL_WordPtr<DictSymbol>(value, IL_WORD_SYMBOL) == f->Symbol)
                return s;
        }
    }
    return nullptr;
}

// The module is tried first, then the unit for a static function, and the plain name is left for
// the rest. A static "init" in "src/io.c" is joined to "io.c", so it stays apart from an "init" in
// "main.c". The buffer needs FW_NAME_MAX + 1 bytes, as do the ones here.
char* FW_NodeNameOfFunction(char* buffer, const FunctionRecord* f, const CIF_INFO* unit)
{
    if (const DictSymbol* module = FW_ModuleOfFunction(f, unit)) {
        char own[FW_NAME_MAX + 1], prefix[FW_NAME_MAX + 1];
        return FW_JoinNames(buffer, FW_SymbolName(prefix, module), FW_FunctionName(own, f));
    }
    /* a function of file scope is one of its unit: its unit's name joins it */
    if (unit && f && f->Symbol && Sym_Class(f->Symbol) == CLASS_STATIC) {
        char own[FW_NAME_MAX + 1];
        return FW_JoinNames(buffer, unit_base_name(unit).c_str(), FW_FunctionName(own, f));
    }
    return FW_FunctionName(buffer, f);
}

/* ---- lists ----------------------------------------------------------- */

FW_Cell* FW_NewCell(void* value, FW_Cell* next)
{
    // Freed cells are used before new memory is taken. Both fields are overwritten, so nothing of
    // the old use remains. With a list's head as next, the result is the list's new head.
    FW_Cell* c = FW_COMMON_PART.free_cells;
    if (c)
        FW_COMMON_PART.free_cells = c->next;
    else
        c = static_cast<FW_Cell*>(AllocSectionMemZero(FW_COMMON_PART.list_mem_section, (int32_t)sizeof(FW_Cell)));
    c->value = value;
    c->next = next;
    return c;
}

// Frees the whole chain from the given cell on, so a single cell must be cut off from its list
// before. The objects the cells point to are not touched.
void FW_FreeCells(FW_Cell* list)
{
    while (list) {
        // The next pointer is read first because the line after it links the cell into the free
        // list.
        FW_Cell* next = list->next;
        list->next = FW_COMMON_PART.free_cells;
        list->value = nullptr;
        FW_COMMON_PART.free_cells = list;
        list = next;
    }
}

/* ---- hash tables ----------------------------------------------------- */

void FW_InitHashTables(void)
{
    node_table = FW_CreateHashTable(FW_COMMON_PART.hashtable_mem_section, 64, node_compare, node_next, node_set_next,
                                    FW_Hash_String);
    site_table = FW_CreateHashTable(FW_COMMON_PART.hashtable_mem_section, 64, site_compare, site_next, site_set_next,
                                    site_hash);
    // Serial numbers start again with the tables; as they are raised before use, the first one
    // given is 1.
    node_serial = edge_serial = site_serial = 0;
    free_nodes = nullptr;
    free_edges = nullptr;
    FW_Reset_CloneRecords();
}

CG_Node* FW_Hash_Find_CGNode(const char* name)
{
    return node_table ? static_cast<CG_Node*>(FW_GetHashTable(name, node_table)) : nullptr;
}
void FW_Hash_Enter_CGNode(CG_Node* node) { FW_SetHashTable(node->name, node, node_table); }
int32_t FW_CGNode_Count(void) { return node_table ? node_table->count : 0; }

CGCallSite* FW_Hash_Find_CallSite(CG_Node* caller, ILNode* mil)
{
    site_search_caller = caller;
    return static_cast<CGCallSite*>(FW_GetHashTable(mil, site_table));
}
// The site is filed under its present MIL node. Mil must therefore be set before this call and
// must not change until the site is removed again.
void FW_Hash_Enter_CallSite(CGCallSite* site) { FW_SetHashTable(site->Mil, site, site_table); }
void FW_Hash_Remove_CallSite(CGCallSite* site)
{
    if (!site->Mil)
        return;
    // The compare callback needs the caller to recognise the site, so both Mil and edge must still
    // be in place here. A site without Mil is not in the table and was left out above.
    site_search_caller = site->edge ? site->edge->caller : nullptr;
    FW_UnsetHashTable(site->Mil, site, site_table);
}
void FW_Hash_Walk_CallSites(void (*proc)(void* site, void* arg), void* arg) { FW_WalkHashTable(proc, site_table, arg); }

/* ---- nodes, edges, sites --------------------------------------------- */

CG_Node* FW_Find_CGNode(const char* name) { return FW_Hash_Find_CGNode(name); }

// Give one argument and leave the other null: an entry node is compared with the entry symbol, any
// other node with the function record. The list is searched in order of creation.
CG_Node* CG_Find_CGNode_By_Symbol(const FunctionRecord* func, const DictSymbol* entry)
{
    /* A node whose link into an unmapped unit was cleared has no func; it
     * must not answer for the argument that was not given. */
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all) {
        if (!n->func)
            continue;
        if (n->flags & CGN_ENTRY) {
            if (n->func == entry)
                return n;
        } else if (n->func == func) {
            return n;
        }
    }
    return nullptr;
}

// Finds or makes the node of a name, and may be called many times for it. A call without a record
// makes a placeholder; a later one with a body turns the same node into a definition, so edges
// made in between stay valid.
CG_Node* FW_CreateCGNode(FunctionRecord* func, const char* name, DictSymbol* entry)
{
    CG_Node* n = FW_Hash_Find_CGNode(name);
    if (!n) {
        n = free_nodes;
        if (n) {
            free_nodes = n->next_all;
            *n = CG_Node{};
        } else {
            n = static_cast<CG_Node*>(AllocSectionMemZero(graph_section(), (int32_t)sizeof(CG_Node)));
        }
        n->print = print_node;
        n->serial_no = ++node_serial;
        n->type = REF_ONLY_PROC;
        n->name_len = (int32_t)std::strlen(name);
        // The memory comes zeroed, and the extra byte serves as the end of the copied name.
        n->name = static_cast<char*>(AllocSectionMemZero(graph_section(), n->name_len + 1));
        std::memcpy(n->name, name, (size_t)n->name_len);
        if (func) {
            n->func = func;
            if (is_external(func))
                n->flags |= CGN_EXT;
        } else if (entry) {
            n->func = entry;
            n->flags |= CGN_ENTRY;
        }
        // New nodes go to the end of the list. FW_Build_CallGraph depends on this, as it adds
        // nodes while it walks the list.
        if (FW_COMMON_PART.last_node)
            FW_COMMON_PART.last_node->next_all = n;
        else
            FW_COMMON_PART.first_node = n;
        FW_COMMON_PART.last_node = n;
        FW_Hash_Enter_CGNode(n);
    }
    if (func) {
        // Restores the link that unmapping cleared, also for a function that is only declared.
        if (!n->func)
            n->func = func;
        // A body outweighs what the node was before: record, entry flag, and external flag are set
        // anew from this function. A declaration changes none of these.
        if (has_body(func)) {
            n->type = OPT_PROC;
            n->func = func;
            n->flags &= ~CGN_ENTRY;
            n->flags |= CGN_DEF;
            n->flags = is_external(func) ? n->flags | CGN_EXT : n->flags & ~CGN_EXT;
            n->func_no = func->FuncNo;
        }
    } else if (entry) {
        n->type = OPT_PROC;
        n->func = entry;
        n->flags |= CGN_ENTRY | CGN_DEF | CGN_EXT;
    }
    return n;
}

CGEdge* CG_Find_CGEdge(CG_Node* caller, CG_Node* callee)
{
    if (!caller)
        LogicalError("IP_FRAME/fw_find", __LINE__, 1, "!!Null CGNode(caller)[CG_Find_CGEdge]", nullptr);
    if (!callee)
        LogicalError("IP_FRAME/fw_find", __LINE__, 1, "!!Null CGNode(callee)[CG_Find_CGEdge]", nullptr);
    // Each edge is in two lists, the caller's callee_edges and the callee's caller_edges;
    // searching the second is enough.
    for (FW_Cell* c = callee->caller_edges; c; c = c->next) {
        auto* e = static_cast<CGEdge*>(c->value);
        if (e->caller == caller)
            return e;
    }
    return nullptr;
}

// There is one edge per pair. Asking again returns the existing edge, and further calls of the
// same callee only add call sites to it.
CGEdge* FW_AddEdge(CG_Node* caller, CG_Node* callee)
{
    if (CGEdge* e = CG_Find_CGEdge(caller, callee))
        return e;
    CGEdge* e = free_edges;
    if (e) {
        free_edges = reinterpret_cast<CGEdge*>(e->callsites);
        *e = CGEdge{};
    } else {
        e = static_cast<CGEdge*>(AllocSectionMemZero(graph_section(), (int32_t)sizeof(CGEdge)));
    }
    if (!e)
        LogicalError("IP_FRAME/fw_cg_mem", __LINE__, 1, "CGエッジがない", nullptr);
    e->print = print_edge;
    e->serial_no = ++edge_serial;
    e->caller = caller;
    e->callee = callee;
    // Both lists grow at the front, so the newest edge comes first. The two cells must be added
    // and removed together, as lookups use one list or the other.
    caller->callee_edges = FW_NewCell(e, caller->callee_edges);
    callee->caller_edges = FW_NewCell(e, callee->caller_edges);
    FW_COMMON_PART.cg_modified = 1;
    return e;
}

namespace {
void unlink_cell(FW_Cell** list, void* value)
{
    // Walks over the pointers to the cells rather than the cells, so the head needs no special
    // case. A value that is not in the list changes nothing.
    for (FW_Cell** p = list; *p; p = &(*p)->next)
        if ((*p)->value == value) {
            FW_Cell* c = *p;
            *p = c->next;
            // FW_FreeCells frees a whole chain; without this cut it would take the rest of the
            // list too.
            c->next = nullptr;
            FW_FreeCells(c);
            return;
        }
}
} // namespace

// Gives the edge's cells back to the free list. A caller walking one of the two lists must have
// read the next cell before, because a freed cell's next leads into the free list.
void FW_RemoveEdge(CGEdge* edge)
{
    FW_FreeCells(edge->callsites);
    edge->callsites = nullptr;
    unlink_cell(&edge->caller->callee_edges, edge);
    unlink_cell(&edge->callee->caller_edges, edge);
    FW_COMMON_PART.cg_modified = 1;
}

// The site gets its edge but is not yet in that edge's list; FW_LinkCallSite has to follow. With a
// null MIL node it is not hashed either, and only its number can find it.
CGCallSite* FW_CreateCallSite(ILNode* mil, CGEdge* edge, int32_t site_no)
{
    auto* s = static_cast<CGCallSite*>(AllocSectionMemZero(graph_section(), (int32_t)sizeof(CGCallSite)));
    s->print = print_site;
    s->serial_no = ++site_serial;
    s->site_no = site_no;
    s->Mil = mil;
    s->edge = edge;
    if (mil)
        FW_Hash_Enter_CallSite(s);
    FW_COMMON_PART.cg_modified = 1;
    return s;
}

void FW_LinkCallSite(CGCallSite* site, CGEdge* edge)
{
    edge->callsites = FW_NewCell(site, edge->callsites);
    site->edge = edge;
    FW_COMMON_PART.cg_modified = 1;
}

CGCallSite* FW_Find_CallSite(CG_Node* caller, ILNode* mil) { return FW_Hash_Find_CallSite(caller, mil); }

// Sites have no table by serial number, so all edges of all nodes are searched. Going over
// callee_edges alone meets each site under its caller.
CGCallSite* FW_Find_CallSite_By_Serial(int32_t serial_no)
{
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
        for (FW_Cell* c = n->callee_edges; c; c = c->next)
            for (FW_Cell* s = static_cast<CGEdge*>(c->value)->callsites; s; s = s->next)
                if (static_cast<CGCallSite*>(s->value)->serial_no == serial_no)
                    return static_cast<CGCallSite*>(s->value);
    return nullptr;
}

// Lets a re-scan find the site of a call whose MIL node is gone. Sites flagged CGS_DYNAMIC are
// passed over even if the number agrees, so a scanned call is not tied to one of them.
CGCallSite* FW_Find_CallSite_By_No(CG_Node* caller, int32_t site_no)
{
    for (FW_Cell* c = caller->callee_edges; c; c = c->next)
        for (FW_Cell* s = static_cast<CGEdge*>(c->value)->callsites; s; s = s->next)
            if (static_cast<CGCallSite*>(s->value)->site_no == site_no
                && !(static_cast<CGCallSite*>(s->value)->flags & CGS_DYNAMIC))
                return static_cast<CGCallSite*>(s->value);
    return nullptr;
}

// Counts the elements of the call's argument operand. An unmapped site also gives 0, so 0 does not
// prove a call without arguments.
int32_t FW_CallSite_ActualArgs(const CGCallSite* site)
{
    if (!site || !site->Mil)
        return 0;
    ILNode* args = IL_Op(site->Mil, 1);
    if (!args)
        return 0;
    int32_t n = 0;
    for (ILNode* a : IL_Elements(args)) {
        (void)a;
        ++n;
    }
    return n;
}

// Gives 0 for a node that has no record or is unmapped, so 0 can also mean "not known".
int32_t FW_Node_FormalCount(const CG_Node* node)
{
    if (!node || !node->func || node->unmapped)
        return 0;
    // An entry node holds only the entry's symbol. The count is in the entry list of the function
    // it belongs to, reached through primary, which must still be mapped.
    if (node->flags & CGN_ENTRY) {
        /* the entry's own parameter list */
        const auto* f = node->primary ? static_cast<const FunctionRecord*>(node->primary->func) : nullptr;
        for (const DictEntry* e = f ? f->FirstEntry : nullptr; e; e = e->Next)
            if (e->EntrySymbol == node->func)
                return e->NumOfParams;
        return 0;
    }
    return static_cast<const FunctionRecord*>(node->func)->NumOfParams;
}

int32_t FW_CallSite_FormalArgs(const CGCallSite* site)
{
    if (!site)
        LogicalError("IP_FRAME/fw_callsite", __LINE__, 1, "Error:callsite is NULL", nullptr);
    return site->edge ? FW_Node_FormalCount(site->edge->callee) : 0;
}

namespace {
CG_Node* unhashed_check_node;
void check_unhashed(void* object, void*)
{
    auto* s = static_cast<CGCallSite*>(object);
    if (s->edge && s->edge->caller == unhashed_check_node) {
        FW_Print_CallSite(stdout, s);
        LogicalError("IP_FRAME/fw_callgraph", __LINE__, 1, "CGコールサイトがハッシュから登録解除されていない", nullptr);
    }
}
} // namespace

// Run after a node's sites were taken out of the hash table. A site left there would keep a MIL
// node of an unmapped unit as its key, so finding one is reported as a logical error.
void FW_Check_CallSites_Unhashed(CG_Node* node)
{
    unhashed_check_node = node;
    FW_WalkHashTable(check_unhashed, site_table, nullptr);
}

// The copies keep their site numbers but have no MIL nodes, so they are not hashed. A later scan
// of the new node finds them by number and fills in its own calls. Edge flags are not copied.
void FW_CopyCalleeEdges(CG_Node* from, CG_Node* to)
{
    for (FW_Cell* c = from->callee_edges; c; c = c->next) {
        auto* e = static_cast<CGEdge*>(c->value);
        CGEdge* copy = FW_AddEdge(to, e->callee);
        for (FW_Cell* s = e->callsites; s; s = s->next)
            FW_LinkCallSite(FW_CreateCallSite(nullptr, copy, static_cast<CGCallSite*>(s->value)->site_no), copy);
    }
}

/* ---- the call graph seen from a control-flow structure ---------------- */

CFS_NODELIST* FW_Find_CFSEdge_From(const CFS_NODE* from, const CFS_NODE* to)
{
    for (CFS_NODELIST* l = from->succ; l; l = l->next)
        if (l->CFSNode == to)
            return l;
    return nullptr;
}

// Finds the same edge as FW_Find_CFSEdge_From, but from the other end: the cell returned belongs
// to the target's pred list, not to the source's succ list.
CFS_NODELIST* FW_Find_CFSEdge_To(const CFS_NODE* from, const CFS_NODE* to)
{
    for (CFS_NODELIST* l = to->pred; l; l = l->next)
        if (l->CFSNode == from)
            return l;
    return nullptr;
}

// A structure node with a call site belongs to the procedure that makes the call, so the caller is
// preferred and the callee taken only without one. Nodes without a call site or edge use their own
// link.
CG_Node* FW_CFSNode_CGNode(const CFS_NODE* node)
{
    const CGEdge* edge = node->callsite ? node->callsite->edge : nullptr;
    if (edge)
        return edge->caller ? edge->caller : edge->callee;
    return node->cg_node;
}

int32_t FW_CFSNode_CGSerial(const CFS_NODE* node)
{
    const CG_Node* n = FW_CFSNode_CGNode(node);
    return n ? n->serial_no : 0;
}

/* ---- building -------------------------------------------------------- */

namespace {
/* The nodes of the functions contained in f, whose node is n, at every depth:
 * each named by its parent's node name, "#" and its own name. */
void contained_nodes(CG_Node* n, FunctionRecord* f, CIF_INFO* unit)
{
    for (FunctionRecord* c = f->FirstNested; c; c = c->NextDecl) {
        char inner[FW_NAME_MAX + 1], joined[FW_NAME_MAX + 1];
        FW_FunctionName(inner, c);
        // The parent's full node name is the prefix, so the parent must have its node already.
        // With h inside g inside f the names are "f#g" and "f#g#h".
        CG_Node* cn = FW_CreateCGNode(c, FW_JoinNames(joined, n->name, inner), nullptr);
        cn->cif = unit;
        cn->unmapped = 0;
        cn->module = n->module;
        // A later mapping finds the same nodes again; those that have a parent are chained
        // already, and a second insertion would spoil the list.
        if (!cn->parent) {
            cn->parent = n;
            cn->next_contained = n->contained;
            n->contained = cn;
        }
        contained_nodes(cn, c, unit);
    }
}
} // namespace

// Enters the functions of the unit that is mapped now, so unit_root must be this unit's root. It
// is called at each mapping: nodes are found again by name and their links into the MIL renewed.
void FW_CreateCGNodesOfUnit(CIF_INFO* unit)
{
    FW_COMMON_PART.making_cif = unit;
    for (FunctionRecord* f = unit_root ? unit_root->NextDecl : nullptr; f; f = f->NextDecl) {
        char name[FW_NAME_MAX + 1];
        FW_NodeNameOfFunction(name, f, unit);
        CG_Node* n = FW_CreateCGNode(f, name, nullptr);
        // A name that another unit has entered before stays with that unit; its chain, unit and
        // module are left alone.
        if (!n->cif || n->cif == unit) {
            // cif is still null only the first time, as unmapping does not clear it, so a node
            // enters the unit's chain once.
            if (!n->cif) {
                /* chained once, in dictionary order */
                CG_Node** tail = &unit->first_cg_node;
                while (*tail)
                    tail = &(*tail)->next_in_cif;
                *tail = n;
            }
            n->cif = unit;
            n->unmapped = 0;
            n->module = FW_ModuleOfFunction(f, unit);
        }
        contained_nodes(n, f, unit);
        /* the alternate entries, chained behind the function's node in
         * their order (the same nodes again at every mapping) */
        CG_Node** entry_tail = &n->next_entry;
        for (DictEntry* e = f->FirstEntry; e; e = e->Next) {
            char entry_name[FW_NAME_MAX + 1];
            CG_Node* x = FW_CreateCGNode(nullptr, FW_EntryName(entry_name, e->EntrySymbol), e->EntrySymbol);
            x->cif = unit;
            x->unmapped = 0;
            // The link from an entry to its function. The scan and the parameter count get from
            // the entry's symbol to the function record through it.
            x->primary = n;
            *entry_tail = x;
            entry_tail = &x->next_entry;
        }
        *entry_tail = nullptr;
        if (f->ItemFlags & FR_ITEM_MAIN) {
            FW_COMMON_PART.main_node = n;
            n->is_main = 1;
        }
    }
    FW_COMMON_PART.making_cif = nullptr;
}

namespace {
/* The prolog block of an alternate entry of a function. */
BBlock* entry_block(const FunctionRecord* f, const void* entry_symbol)
{
    // In an entry prolog block the Func field holds the dictionary entry, hence the cast; the
    // block kind must be tested before it. Null means that the entry has no such block, and its
    // scan is skipped.
    for (BBlock* b : IL_SequenceBlocks(f))
        if (b->Kind == BB_ENTRY_PRO && b->Func
            && reinterpret_cast<const DictEntry*>(b->Func)->EntrySymbol == entry_symbol)
            return b;
    return nullptr;
}
} // namespace

// Makes or renews the call sites of one procedure. A node without a record, such as a library
// procedure or an unmapped one, is left as it is.
void FW_ScanCallSites(CG_Node* node)
{
    if (!node->func)
        return;
    /* an entry node's calls are those reached from its own prolog in the
     * body of its function */
    const bool entry = node->flags & CGN_ENTRY;
    auto* f = static_cast<FunctionRecord*>(entry ? (node->primary ? node->primary->func : nullptr) : node->func);
    BBlock* first = !f ? nullptr : entry ? entry_block(f, node->func) : f->FirstBBlock;
    if (!first)
        return;
    // Numbering has to start at 0 for each scan, or the calls would not find the sites of the last
    // mapping and would get new ones.
    node->callsite_count = 0;
    FW_COMMON_PART.scanning_node = node;
    // In a partial graph a caller may lie outside the units given, so each external procedure
    // except the main one is also called by the artificial root.
    if (FW_COMMON_PART.build_partial_cg && (node->flags & CGN_EXT) && !node->is_main)
        FW_AddEdge(artificial_root(), node);
    // The walk runs between setting its function and closing the holders; scan_node is called back
    // for the nodes met and enters the calls under this node.
    FW_SetWalkFunction(f);
    FW_Holders_Open();
    FW_WalkBlocks(first, nullptr, scan_node, node);
    FW_Holders_Close();
    FW_COMMON_PART.scanning_node = nullptr;
    node->type = OPT_PROC;
    for (FW_Cell* c = node->callee_edges; c; c = c->next) {
        auto* e = static_cast<CGEdge*>(c->value);
        // Cloned edges keep their state. So do edges without call sites, such as those
        // FW_Build_CallGraph draws from the main procedure and marks CGE_INVALID.
        if ((e->flags & CGE_CLONED) || !e->callsites)
            continue;
        e->flags &= ~CGE_INVALID;
        for (FW_Cell* s = e->callsites; s; s = s->next)
            static_cast<CGCallSite*>(s->value)->flags &= ~CGS_INVALID;
    }
}

void FW_UnmapCGNode(CG_Node* node)
{
    // A second call does nothing, which also ends the repeated visits that the entry chain brings
    // about below.
    if (node->unmapped)
        return;
    node->func = nullptr;
    node->module = nullptr;
    node->unmapped = 1;
    node->cfs = nullptr;
    /* the structures of the node no longer refer to its unit's IL */
    FW_Detach_CFS_Of_CGNode(node);
    for (FW_Cell* c = node->callee_edges; c; c = c->next) {
        auto* e = static_cast<CGEdge*>(c->value);
        e->cloneFuncSymbol = nullptr;
        for (FW_Cell* s = e->callsites; s; s = s->next) {
            auto* site = static_cast<CGCallSite*>(s->value);
            // The removal comes before Mil is cleared, because the MIL node is the key under which
            // the site is filed. The number stays and ties the site to its call at the next
            // mapping.
            FW_Hash_Remove_CallSite(site);
            site->Mil = nullptr;
            // A callee that belongs to no unit may have its record from the unit now going away,
            // so the link is dropped. A callee with a unit keeps its link until that unit is
            // unmapped.
            if (!e->callee->cif)
                e->callee->func = nullptr;
            if (site->flags & CGS_DYNAMIC)
                site->flags |= CGS_INVALID;
        }
    }
    FW_Check_CallSites_Unhashed(node);
    // The first entry already passes the call on to the entries behind it; the loop then finds
    // them unmapped and returns at once.
    for (CG_Node* x = node->next_entry; x; x = x->next_entry)
        FW_UnmapCGNode(x);
}

// Works in a fixed order: scan the calls of all nodes, propagate function parameters, settle which
// procedures are unresolved, choose the root, then attach the procedures that can be called from
// outside.
void FW_Build_CallGraph(void)
{
    /* the root exists before the scans when a partial graph is asked for */
    if (FW_COMMON_PART.build_partial_cg)
        artificial_root();
    // Scanning appends nodes for callees not seen before, and this same loop reaches them too.
    // Those without a record return at once.
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all) {
        FW_ScanCallSites(n);
        if (FW_COMMON_PART.dump_mil == 1 && n->func && !(n->flags & CGN_ENTRY))
            FW_DumpMilOfFunction(static_cast<FunctionRecord*>(n->func), "_at_CallGraph");
    }
    // Runs once all calls are entered and before undefined procedures are looked for, so whatever
    // it changes in the graph counts in that test.
    FW_Propagate_FuncParams();
    bool unresolved = false;
    // A node still REF_ONLY_PROC is called but neither defined nor known as a library procedure.
    // It is either taken for a library call or makes the artificial caller necessary.
    for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
        if (n->type == REF_ONLY_PROC) {
            if (FW_COMMON_PART.assume_library_call)
                n->type = LIB_PROC;
            else
                unresolved = true;
        }
    CG_Node* main = FW_COMMON_PART.main_node;
    // Without a main procedure the artificial caller becomes the root, so cg_root is never null
    // below.
    if (unresolved || !main)
        artificial_root();
    CG_Node* anonym = FW_COMMON_PART.anonym_caller;
    FW_COMMON_PART.cg_root = main ? main : anonym;
    CG_Node* root = FW_COMMON_PART.cg_root;
    for (FW_Cell* c = root->callee_edges; c;) {
        auto* e = static_cast<CGEdge*>(c->value);
        // The step to the next cell comes before the removal, which puts the current cell on the
        // free list.
        c = c->next;
        if (e->flags & CGE_ROOT_TEMPORARY)
            FW_RemoveEdge(e);
    }
    // No artificial caller means that there is a main procedure and nothing is unresolved.
    // External procedures that nobody calls are hung below main to be reachable from the root;
    // CGE_INVALID marks that no real call stands behind the edge.
    if (!anonym) {
        for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
            if ((n->flags & CGN_EXT) && (n->flags & CGN_DEF) && n != main && !n->caller_edges)
                FW_AddEdge(main, n)->flags |= CGE_INVALID;
    } else {
        // Otherwise code outside may call any external procedure, so each defined one except main
        // gets an edge from the artificial caller. The traversal state is reset first, since the
        // numbering starts from the root.
        FW_Reset_CGNode_Traversal();
        FW_Cell* external = nullptr;
        for (CG_Node* n = FW_Number_CGNodes(1) ? FW_COMMON_PART.cg_root : nullptr; n; n = n->num_next)
            if ((n->flags & CGN_EXT) && (n->flags & CGN_DEF) && n != main) {
                FW_AddEdge(anonym, n);
                external = FW_NewCell(n, external);
            }
        /* nodes the numbering did not reach (no caller at all) */
        for (CG_Node* n = FW_COMMON_PART.first_node; n; n = n->next_all)
            if ((n->flags & CGN_EXT) && (n->flags & CGN_DEF) && n != main && n->type == OPT_PROC
                && !CG_Find_CGEdge(anonym, n)) {
                FW_AddEdge(anonym, n);
                external = FW_NewCell(n, external);
            }
        /* callers outside the program keep the procedure; those inside call
         * its clone, which the interprocedural steps may change */
        if (FW_COMMON_PART.do_clone) {
            int32_t made = 0;
            // Cells were added at the front, so the list is turned round to clone the procedures
            // in the order they were collected.
            external = reverse_cells(external);
            for (FW_Cell* c = external; c; c = c->next, ++made)
                FW_Clone_External_Proc(static_cast<CG_Node*>(c->value));
            if (made && std::getenv("IP_FRAME_CLONING_TEST"))
                FW_Cloning_Test();
        }
        // Only the cells of the working list are freed; the nodes stay in the graph.
        FW_FreeCells(external);
        if (main)
            main->extra_succ = anonym;
    }
    FW_Reset_CGNode_Traversal();
    if (FW_COMMON_PART.dump_cg)
        CG_Dump_CallGraph("CallGraph.out");
}
