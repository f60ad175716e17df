/*
 * The record of the variables whose address the program may take.
 */
#include "IP_DFLOW/ipd_address.h"

#include <unordered_set>
#include <vector>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/il_kinds.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "IP_DFLOW/ipd_object_mgr.h"
#include "IP_DFLOW/ipd_summary.h"
#include "IP_FRAME/fw_common.h"

namespace {

// Whenever an object is entered its parents are entered too, so looking up the outermost object
// also answers for a part of it.
std::unordered_set<const IP_Object*> taken;
// Units in which an addressed variable had no IP_Object to record; file and procedure variables of
// such a unit are then answered as possibly addressed.
std::unordered_set<const CIF_INFO*> unknown_units;
/* some code of the run names a function other than to call it */
bool function_address_taken;

/* the symbols the initializers of one unit name, found once per unit */
const CIF_INFO* named_unit;
// Together with named_unit this is the key of the set below, which holds only while both still
// match the current globals.
const FunctionRecord* named_root;
std::unordered_set<const DictSymbol*> named_by_initializers;

// Climbs to the object without a parent, so a member leads to its whole variable; null stays null.
// The overload below does the same for Object.
const IP_Object* outermost(const IP_Object* o)
{
    while (o && o->Key.Parent) o = o->Key.Parent;
    return o;
}

const Object* outermost(const Object* o)
{
    while (o && o->Parent) o = o->Parent;
    return o;
}

void note_initializer(const ILNode* tree)
{
    IL_VisitPreOrder(const_cast<ILNode*>(tree), [](ILNode* n) {
        if (IL_Kind(n) != IL_ID) return;
        if (const DictSymbol* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL)) named_by_initializers.insert(s);
    });
}

// Walks the function records from both the unit's root and the current function, through nested
// and following declarations, and gathers the symbols named in the initializers of their three
// symbol lists.
void collect_initializers(void)
{
    named_by_initializers.clear();
    named_unit = IPD_Current_Unit;
    named_root = unit_root;
    std::vector<const FunctionRecord*> work;
    // The two starting points can reach the same record, which must be handled only once.
    std::unordered_set<const FunctionRecord*> seen;
    if (unit_root) work.push_back(unit_root);
    if (current_function) work.push_back(current_function);
    while (!work.empty()) {
        const FunctionRecord* f = work.back();
        work.pop_back();
        if (!f || !seen.insert(f).second) continue;
        for (const DictSymbol* first : {f->StaticSymbolList, f->StaticInitSymbolList, f->ExternSymbolList})
            for (const DictSymbol* s = first; s; s = s->Next)
                if (s->Init_IL_Tree) note_initializer(static_cast<const ILNode*>(s->Init_IL_Tree));
        // Null links may be pushed, since the test after the pop drops them.
        work.push_back(f->FirstNested);
        work.push_back(f->NextDecl);
    }
}

/* every body of the unit was summarized, so that its addresses are known */
bool unit_summarized(const CIF_INFO* unit)
{
    if (!unit || unknown_units.count(unit)) return false;
    for (const CG_Node* n = unit->first_cg_node; n; n = n->next_in_cif) {
        // A NO_OPT_PROC body makes the whole unit unknown, while other types than OPT_PROC are
        // passed over. A unit without nodes counts as summarized.
        if (n->type == NO_OPT_PROC) return false;
        if (n->type != OPT_PROC) continue;
        const DflowInfo* d = IPD_Dflow_Info(n);
        if (!d || !(d->SummaryFlags & IPD_HAS_LS)) return false;
    }
    return true;
}

} // namespace

void IPD_Clear_Address_Record(void)
{
    taken.clear();
    unknown_units.clear();
    function_address_taken = false;
    named_by_initializers.clear();
    // The key is cleared along with the set, so a later unit at the same address cannot match an
    // old entry.
    named_unit = nullptr;
    named_root = nullptr;
}

void IPD_Note_Address_Taken(const IP_Object* object)
{
    // Noting s.f enters s.f and s. A later question about s.g climbs to s, finds it and gets 1.
    for (const IP_Object* o = object; o; o = o->Key.Parent) taken.insert(o);
}

void IPD_Note_Unit_Addresses_Unknown(const CIF_INFO* unit) { unknown_units.insert(unit); }

namespace {

bool is_function(const DictSymbol* s) { return s && Sym_Kind(s) == KIND_FUNCTION; }

/* a function named in the tree other than as the callee of a call */
bool names_function_value(ILNode* tree)
{
    bool found = false;
    IL_VisitPreOrder(tree, [&found](ILNode* n) {
        // The callback cannot stop the walk, so once a function is found the remaining nodes
        // return at once.
        if (found || IL_Kind(n) != IL_ID || !is_function(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL))) return;
        const ILNode* p = IL_ParentThroughLinks(n);
        // Only operand 2 of a call is the callee. In g(f) the name g does not count, but f, an
        // argument, does.
        const bool callee = p && (IL_Kind(p) == IL_CALL || IL_Kind(p) == IL_LIB_CALL) && IL_Op(p, 2) == n;
        if (!callee) found = true;
    });
    return found;
}

} // namespace

// Works on the function that is current in the globals: it first looks for function names used as
// values, then records the addressed variables among the function's objects.
void IPD_Note_Addresses_Of_Function(void)
{
    if (named_unit != IPD_Current_Unit || named_root != unit_root) collect_initializers();
    // The flag stays set until the record is cleared, so one find spares later functions this
    // search.
    if (!function_address_taken) {
        for (const DictSymbol* s : named_by_initializers)
            if (is_function(s)) function_address_taken = true;
        if (current_function && current_function->Symbol && Sym_Is(current_function->Symbol, TI_ADDRESS_IS_TAKEN))
            function_address_taken = true;
        if (current_function)
            for (BBlock* b : IL_SequenceBlocks(current_function))
                for (ILNode* head : IL_Stmts(b))
                    if (!function_address_taken && names_function_value(IL_Op(head, 1))) function_address_taken = true;
    }
    for (Object* o = Dflow_FirstObject(); o; o = o->Next) {
        const auto* ip = static_cast<const IP_Object*>(o->IP_Object);
        const DictSymbol* s = outermost(o)->Symbol;
        if (!s) continue;
        // The address may show on the outermost symbol, in an initializer, or on the symbol of the
        // part itself; any one of them is enough.
        const bool addressed = Sym_Is(s, TI_ADDRESS_IS_TAKEN) || named_by_initializers.count(s) ||
                               (o->Symbol && Sym_Is(o->Symbol, TI_ADDRESS_IS_TAKEN));
        if (!addressed) continue;
        if (ip)
            IPD_Note_Address_Taken(ip);
        else
            IPD_Note_Unit_Addresses_Unknown(IPD_Current_Unit);
    }
}

// A unit with unknown addresses also counts, because nothing is certain about what it names.
int IPD_Function_Address_May_Be_Taken(void) { return function_address_taken || !unknown_units.empty(); }

// Answers 0 only when the address is known not to be taken; a null object, another name class or a
// missing summary gives 1.
int IPD_Address_May_Be_Taken(const IP_Object* object)
{
    const IP_Object* o = outermost(object);
    if (!o || o->Key.NameClass != IPD_NAME_ID || taken.count(o) || taken.count(object)) return 1;
    switch (o->Key.Scope) {
    // Any body of its file can name a file variable, so all of them must be summarized.
    case IPD_SCOPE_FILE: return unit_summarized(o->Key.File) ? 0 : 1;
    // For a procedure's variable the summary of that procedure suffices, unless its file is among
    // the unknown units.
    case IPD_SCOPE_PROC: {
        const CG_Node* p = o->Key.Proc;
        const DflowInfo* d = p ? IPD_Dflow_Info(p) : nullptr;
        if (!p || p->type != OPT_PROC || !d || !(d->SummaryFlags & IPD_HAS_LS)) return 1;
        return unknown_units.count(o->Key.File) ? 1 : 0;
    }
    default: return 1;
    }
}
