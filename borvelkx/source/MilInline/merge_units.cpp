/*
 * The other-unit half of the dictionary merge: a callee of another unit
 * refers to records of its own unit (global variables, the functions it
 * calls, constants), and its body copied into the caller must refer to
 * records of the caller's unit instead.  With the caller's unit current:
 *
 * - an external variable is matched by name (and kind, type, size) among the
 *   caller unit's globals; missing there, it is declared in the caller's
 *   unit (a copy of class EXTERN_DECL at the front of its extern list);
 * - a static (of the unit or of a function) or a static function is made
 *   global in its own unit under a new name (count becomes count___0, the
 *   number from a run-wide counter), that unit is marked for writing back,
 *   and the caller's unit declares it;
 * - a called function is the caller unit's of that name, or declared there;
 * - a structure type reached through a pointer is matched among the caller
 *   unit's types, or copied there, and its members map pairwise; so is the
 *   unbounded array type through which a pointer (to structures too) is
 *   subscripted, when its bounds name no symbol;
 * - an integer or floating-point constant is looked up (or made) among the
 *   caller unit's constants; a string or an aggregate literal gets its bytes
 *   from the callee unit's initial-value file, an aggregate literal its
 *   initializer too; the addresses an aggregate literal holds (of globals,
 *   strings, other literals) name the caller unit's records they map to;
 * - an aggregate literal that belongs to a symbol (a local's initial value)
 *   belongs to that symbol's copy in the caller.
 *
 * The globals are mapped all at once, at the first inlining from a unit, and
 * the map is kept in the caller unit's record for the next ones; constants
 * are mapped as a body names them; an address constant of a global stands
 * for the caller unit's record of that global with the same offset.  A
 * global the caller's unit declares otherwise is reported (message 1800) and
 * declared there as the callee's unit declares it.  What the merge cannot
 * carry (an address constant of anything else, adjustable arrays, loop
 * information that names another kind of record) leaves the call as it is:
 * Inline_CanMergeAcrossUnits says no before the edge becomes a candidate.
 */
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "BackMain/back_cominf.h"
#include "BackMain/back_exit.h"
#include "BackMain/function_record.h"
#include "BackMain/hash_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "Dict/init_data.h"
#include "IL_Tree/il_walk.h"
#include "IL_Tree/node_mgr.h"
#include "MEM/mem_mgr.h"
#include "MilGen/cif_unit.h"
#include "MilGen/cil_rewrites.h"
#include "MilInline/inline_graph.h"
#include "MilInline/inline_main.h"
#include "MilInline/inline_map.h"
#include "MilInline/inline_unit_state.h"
#include "MilInline/inline_walk.h"
#include "Option/kx_option.h"
#include "cmn/cmnfile.h"
#include "cmn/cominf.h"
#include "cmn/message.h"
#include "platform/fs.h"

namespace {

[[noreturn]] void merge_error(int line, const char* text) { LogicalError("MilInline/merge_dict", line, 1, text, nullptr); }

/* The number of the next static made global: run-wide, so that two statics
 * of one name from two units never meet under one new name. */
int32_t renamed_statics;

template <class F> void each_node(FunctionRecord* f, F&& visit)
{
    for (BBlock* b : IL_SequenceBlocks(f))
        InlineEachStmt(b, [&](ILNode* h) {
            InlineWalkTree(IL_Op(h, 1), 2422, [](int line, const char* text) { merge_error(line, text); }, visit);
        });
}

std::string name_of(const DictSymbol* s)
{
    return s && s->Ident ? std::string(s->Ident->text, (size_t)s->Ident->length) : std::string();
}

DictSymbol* outermost(DictSymbol* s)
{
    for (int depth = 0; s && s->Parent && depth < 1000; ++depth)
        s = s->Parent;
    return s;
}

bool is_aggregate(const DictSymbol* s) { return (s->TypeInfo & (TI_IS_STRUCT | TI_IS_UNION)) != 0; }

bool is_extern_class(int32_t c)
{
    return c == CLASS_EXTERN_DEF || c == CLASS_EXTERN_DECL || c == CLASS_FORMAL_EXTERN || c == CLASS_COMMON_DEF;
}

/* The callee's own symbols, which the local half of the merge copies. */
std::unordered_set<const DictSymbol*> locals_of(const FunctionRecord* c)
{
    std::unordered_set<const DictSymbol*> locals;
    for (const DictSymbol* s = c->AutoSymbolList; s; s = s->Next)
        if (Sym_Class(s) == CLASS_AUTO || Sym_Class(s) == CLASS_REGISTER)
            locals.insert(s);
    for (int32_t i = 0; c->DefParams && i < c->NumOfParams; ++i)
        if (const DictSymbol* p = c->DefParams[i]) {
            locals.insert(p);
            if (Sym_Kind(p) == KIND_DEFINED && p->DefinedSymbol)
                locals.insert(p->DefinedSymbol);
        }
    for (const DictSymbol* p = c->DeclParamList; p; p = p->Next)
        locals.insert(p);
    return locals;
}

/* The symbols and constants of a unit held in its saved state. */
struct UnitRecords {
    std::unordered_set<const void*> symbols, constants;
    explicit UnitRecords(const InlineUnit* unit)
    {
        if (!unit || !unit->state)
            return;
        for (const DictSymbol* s = unit->state->first_symbol; s; s = s->next_dict)
            symbols.insert(s);
        for (const Csym* c = unit->state->first_csym; c; c = c->next_csym)
            constants.insert(c);
    }
};

bool array_is_fixed(const DictSymbol* s)
{
    if (!Sym_Is(s, TI_IS_ARRAY) || !s->Array)
        return true;
    if ((s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) || (s->Array->Flags & 3u))
        return false;
    for (int32_t d = 0; d < s->Array->NumOfDims; ++d)
        if (s->Array->Dims[d].Flags & 7u)
            return false;
    return true;
}

/* An array type of no fixed bound that names no symbol for its bounds or
 * sizes (the view of a pointer's target that subscripting a pointer uses):
 * a copy in another unit means the same.  The view of structures or unions
 * carries their members, each of a fixed size. */
bool is_unbounded_view(const DictSymbol* s)
{
    const ArrayDict* a = s->Array;
    if (!Sym_Is(s, TI_IS_ARRAY) || (s->MemberList && !is_aggregate(s)) || !a || a->ArrayDescriptorSymbol ||
        (s->SymbolFlags & SF_IS_ADJUSTABLE_TOTAL_LENGTH) || a->NumOfDims < 1)
        return false;
    for (const DictSymbol* m = s->MemberList; m; m = m->Next)
        if (!array_is_fixed(m) || (m->MemberList && !is_aggregate(m)))
            return false;
    if (((a->Flags & 1u) && a->RelativeVirtualOrigin) || ((a->Flags & 2u) && a->TotalNumOfElems))
        return false;
    for (int32_t d = 0; d < a->NumOfDims; ++d) {
        const ArrayDimension& x = a->Dims[d];
        if (((x.Flags & 1u) && x.Multiplier) || ((x.Flags & 2u) && x.UpperBound) || ((x.Flags & 4u) && x.LowerBound) ||
            ((x.Flags & 7u) && x.ExtentSize))
            return false;
    }
    return true;
}

/* The symbol of an external function of the caller's unit (defined or
 * declared) under the name. */
DictSymbol* caller_function_named(const std::string& name)
{
    for (FunctionRecord* list :
         {unit_root ? unit_root->NextDecl : nullptr, unit_root ? unit_root->FuncDeclList : nullptr})
        for (FunctionRecord* f = list; f; f = f->NextDecl)
            if (f->Symbol && name_of(f->Symbol) == name && !Inline_IsStaticFunc(f))
                return f->Symbol;
    for (DictSymbol* list : {unit_root ? unit_root->ExternSymbolList : nullptr,
                             unit_root ? unit_root->StaticSymbolList : nullptr})
        for (DictSymbol* s = list; s; s = s->Next)
            if (Sym_Kind(s) == KIND_FUNCTION && Sym_Class(s) != CLASS_STATIC && name_of(s) == name)
                return s;
    /* a function the unit only calls has a symbol of no list */
    for (DictSymbol* s = Dict_FirstSymbol; s; s = s->next_dict)
        if (Sym_Kind(s) == KIND_FUNCTION && Sym_Class(s) != CLASS_STATIC && !s->Parent && name_of(s) == name)
            return s;
    return nullptr;
}

bool supported_int_code(int32_t code)
{
    switch (code) {
    case ATTR_SIGNED_INT_1: case ATTR_UNSIGNED_INT_1: case ATTR_SIGNED_INT_2: case ATTR_UNSIGNED_INT_2:
    case ATTR_SIGNED_INT_4: case ATTR_UNSIGNED_INT_4: case ATTR_SIGNED_INT_8: case ATTR_UNSIGNED_INT_8:
        return true;
    default:
        return false;
    }
}

/* The string constants and aggregate literals of a unit keep their bytes in
 * the initial-value file of that unit: beside its unit file under the name
 * with ".int", or, where the compiler driver gave every unit one file
 * (numbering their records apart), the compilation's own, or else the one
 * the record of the unit's own compilation names, wherever it lies.  A constant copied
 * into the caller's unit takes the same record when the file is the caller's
 * too, else a record given to the caller's unit: numbered apart from every
 * record of the run, kept with the unit's values (so that a body inlined on
 * from there carries it again), written to the unit's file when the unit is
 * written back, and handed to this compilation's output when the unit is the
 * one compiled. */
struct UnitValues {
    std::string path;
    /* path is this compilation's own initial-value file */
    bool shared = false;
    std::unordered_map<int32_t, std::vector<InitPlainItem>> records;
    /* the unit's symbols and constants by the front end's number, which the
     * address items of its records name */
    std::unordered_map<int32_t, DictSymbol*> symbols;
    std::unordered_map<int32_t, Csym*> constants;
    /* the numbers of the records given in this run, in the order given:
     * none of them is in the file yet */
    std::vector<int32_t> given;
    std::unordered_set<int32_t> given_set;
};

std::unordered_map<const InlineUnit*, UnitValues> unit_values;
std::unordered_set<int32_t> caller_numbers;
const InlineUnit* caller_numbers_of = nullptr;

/* The strings and aggregate literals already given to a caller's unit, so
 * that a callee inlined twice gives them once. */
std::map<std::pair<const Csym*, const InlineUnit*>, Csym*> constants_given;

/* The unit whose function a body of another unit is merged into. */
InlineUnit* merge_caller;

/* The next number of a given record; 0 until the run's numbers are counted. */
int32_t next_given_number;

/* What is kept above belongs to one inlining run: its units are records of
 * the run's section, and the next run's section may take the same header
 * and pages, so only the section's number tells a new run from the last. */
uint32_t kept_run = 0;

void settle_run()
{
    if (kept_run == MemSectionSerial(Inline_MemSection))
        return;
    kept_run = MemSectionSerial(Inline_MemSection);
    unit_values.clear();
    caller_numbers.clear();
    caller_numbers_of = nullptr;
    constants_given.clear();
    next_given_number = 0;
}

bool is_target(const InlineUnit* unit) { return unit && !unit->prev; }

void numbers_of(const InlineUnit* unit, std::unordered_set<int32_t>& out)
{
    for (const DictSymbol* s = unit && unit->state ? unit->state->first_symbol : nullptr; s; s = s->next_dict)
        if (s->Frt_No)
            out.insert(s->Frt_No);
    for (const Csym* c = unit && unit->state ? unit->state->first_csym : nullptr; c; c = c->next_csym)
        if (c->Word13)
            out.insert((int32_t)c->Word13);
}

/* Did the driver's front ends write the unit's records into this
 * compilation's own file?  They did for the files its file-level inlining
 * names, which the compilation's record lists (by source, and by unit
 * file where the record keeps it); another unit
 * without a file beside its unit file had one of its own elsewhere, whose
 * numbers name other values in this one. */
bool written_with_own(const InlineUnit* unit)
{
    for (const CominfFileInline* e = KX_Cominf ? KX_Cominf->file_inline : nullptr; e; e = e->next)
        if ((e->second && *e->second && Plat_SameFile(e->second, unit->cif_name)) ||
            (e->name && std::strcmp(e->name, unit->source_name) == 0))
            return true;
    return false;
}

std::string with_suffix(const std::string& name, const char* suffix)
{
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    const bool has_dot = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_dot ? name.substr(0, dot) : name) + suffix;
}

/* The initial-value file that the unit's own compilation reads: named by its
 * record, which lies beside the unit file or beside the unit's source under
 * its name with ".cmn".  A record of another unit (one that names another
 * unit file) or one naming no file that exists names nothing here. */
std::string recorded_values_file(const InlineUnit* unit)
{
    for (const std::string& stem : {std::string(unit->cif_name), std::string(unit->source_name)}) {
        if (stem.empty())
            continue;
        const std::string name = with_suffix(stem, ".cmn");
        if (!Plat_FileExists(name.c_str()))
            continue;
        COMINF* record = Cominf_Peek(name.c_str());
        std::string path;
        if (record && record->unit_file_name && Plat_SameFile(record->unit_file_name, unit->cif_name) &&
            record->initial_file_name && Plat_FileExists(record->initial_file_name))
            path = record->initial_file_name;
        Cominf_Free(record);
        if (!path.empty())
            return path;
    }
    return "";
}

UnitValues& values_of(const InlineUnit* unit)
{
    settle_run();
    auto found = unit_values.find(unit);
    if (found != unit_values.end())
        return found->second;
    UnitValues& u = unit_values[unit];
    const char* own = KX_Cominf && KX_Cominf->initial_file_name ? KX_Cominf->initial_file_name : "";
    std::string path(unit->cif_name);
    if (path.size() > 4)
        path = path.substr(0, path.size() - 4) + ".int";
    if (!Plat_FileExists(path.c_str()))
        path = is_target(unit) || written_with_own(unit) ? own : recorded_values_file(unit);
    u.shared = *own && (path == own || Plat_SameFile(path.c_str(), own));
    if (!path.empty() && InitData_ReadPlainRecords(path.c_str(), u.records))
        u.path = path;
    for (DictSymbol* s = unit->state ? unit->state->first_symbol : nullptr; s; s = s->next_dict)
        if (s->Frt_No && !s->Parent)
            u.symbols.emplace(s->Frt_No, s);
    for (Csym* c = unit->state ? unit->state->first_csym : nullptr; c; c = c->next_csym)
        if (c->Word13)
            u.constants.emplace((int32_t)c->Word13, c);
    return u;
}

/* The numbers of the front end that the caller's unit gives its own records. */
const std::unordered_set<int32_t>& numbers_of_caller(const InlineUnit* unit)
{
    settle_run();
    if (caller_numbers_of != unit) {
        caller_numbers.clear();
        caller_numbers_of = unit;
        /* the records the unit was read with, which its saved state holds */
        numbers_of(unit, caller_numbers);
    }
    return caller_numbers;
}

bool same_file(const UnitValues& a, const UnitValues& b)
{
    return !a.path.empty() && !b.path.empty() && (a.path == b.path || Plat_SameFile(a.path.c_str(), b.path.c_str()));
}


/* A number above every number of the run's units and of their files: no
 * record or symbol of any of them has it. */
int32_t given_number(const InlineUnit* unit)
{
    settle_run();
    if (!next_given_number) {
        int32_t top = 0;
        const InlineUnit* first = unit;
        while (first->prev)
            first = first->prev;
        for (const InlineUnit* u = first; u; u = u->next) {
            for (const auto& [number, items] : values_of(u).records)
                top = number > top ? number : top;
            for (const DictSymbol* s = u->state ? u->state->first_symbol : nullptr; s; s = s->next_dict)
                top = s->Frt_No > top ? s->Frt_No : top;
            for (const Csym* c = u->state ? u->state->first_csym : nullptr; c; c = c->next_csym)
                top = (int32_t)c->Word13 > top ? (int32_t)c->Word13 : top;
        }
        next_given_number = top + 1;
    }
    return next_given_number++;
}

/* Can a record be given to the unit?  Its file takes it when the unit is
 * written back (the target under cif_gen_mode 1 and 2, another unit under 2),
 * and one never written back keeps its records in memory for the bodies
 * inlined on from it.  A unit other than the target whose file is this
 * compilation's own (the one file the driver's front ends wrote for every
 * unit, which that unit's compilation reads too) appends its records there:
 * their numbers are above every number of the run, so the compilations of
 * the other units sharing the file find no symbol or constant of theirs in
 * them and leave them, as they leave the records of each other's own. */
bool records_can_be_given(const InlineUnit* unit)
{
    const UnitValues& v = values_of(unit);
    if (is_target(unit))
        return !v.path.empty() || (opt_inline_cif_gen_mode == 0 && opt_inline_object_gen_mode != 0);
    return opt_inline_cif_gen_mode != 2 || !v.path.empty();
}

bool is_string(const Csym* k) { return Csym_Kind(k) == CSYM_CONST_VALUE && Csym_AttrCode(k) == ATTR_STRING; }
bool is_aggregate_literal(const Csym* k) { return Csym_Kind(k) == CSYM_AGGREGATE_LITERAL; }

/* The initial value of the callee unit's constant k: its record's items,
 * none when the file has no such record or it names other records. */
const std::vector<InitPlainItem>* record_of(const Csym* k, const InlineUnit* unit)
{
    if (!k->Word13)
        return nullptr;
    const UnitValues& u = values_of(unit);
    auto found = u.records.find((int32_t)k->Word13);
    if (found == u.records.end())
        return nullptr;
    const std::vector<InitPlainItem>& items = found->second;
    if (is_string(k))
        return items.size() == 1 && items[0].core_type == INIT_CORE_STRING && items[0].bytes.size() == (size_t)k->ByteSize
                   ? &items
                   : nullptr;
    /* a record of another constant's number would not fill the literal exactly */
    int64_t bytes = 0;
    for (const InitPlainItem& i : items)
        bytes += i.core_type == INIT_CORE_STRING    ? (int64_t)i.bytes.size()
                 : i.core_type == INIT_CORE_GAP     ? (int64_t)(uint32_t)i.value
                 : i.core_type == INIT_CORE_ADDRESS ? (int64_t)InitData_CoreTypeSize(INIT_CORE_ADDRESS)
                                                    : (int64_t)i.width;
    return bytes == k->ByteSize ? &items : nullptr;
}

bool holds_addresses(const std::vector<InitPlainItem>& items)
{
    for (const InitPlainItem& i : items)
        if (i.core_type == INIT_CORE_ADDRESS)
            return true;
    return false;
}

/* Does the record of the callee unit's constant k, as it is, serve the
 * caller's unit?  It does when it is in the caller unit's file (the two
 * units share it, their records numbered apart) and names no record:
 * addresses name the caller unit's records in a record of its own. */
bool record_serves(const Csym* k, const InlineUnit* callee_unit, const InlineUnit* caller_unit)
{
    const UnitValues& callee = values_of(callee_unit);
    const std::vector<InitPlainItem>* record = record_of(k, callee_unit);
    return record && !callee.given_set.count((int32_t)k->Word13) && same_file(callee, values_of(caller_unit)) &&
           !holds_addresses(*record) && !numbers_of_caller(caller_unit).count((int32_t)k->Word13);
}

/* Can the record of the callee unit's constant k serve the caller's unit, as
 * it is or as a record given to that unit? */
bool record_mappable(const Csym* k, const InlineUnit* callee_unit, const InlineUnit* caller_unit)
{
    if (!record_of(k, callee_unit))
        return false;
    return record_serves(k, callee_unit, caller_unit) || records_can_be_given(caller_unit);
}

bool constant_mappable(const Csym* k)
{
    if (Csym_Kind(k) != CSYM_CONST_VALUE || k->BaseSymbol || k->Init_IL_Tree)
        return false;
    const int32_t code = Csym_AttrCode(k);
    return supported_int_code(code) || code == ATTR_FLOAT_4 || code == ATTR_FLOAT_8;
}

bool symbol_mappable(const DictSymbol* s, const std::unordered_set<const DictSymbol*>& locals);

/* Can the callee unit's global s, named by an initializer, be given to the
 * caller's unit? */
bool global_mappable(const DictSymbol* s)
{
    static const std::unordered_set<const DictSymbol*> none;
    return s && symbol_mappable(s, none);
}

/* An address constant: the address of its symbol plus its value, the
 * offset (the form the dictionary's lookup of such constants makes). */
bool is_address_constant(const Csym* k)
{
    return Csym_Kind(k) == CSYM_CONST_VALUE && k->BaseSymbol && !k->Init_IL_Tree &&
           Csym_AttrCode(k) == ATTR_UNSIGNED_INT_4 && k->ByteSize == 4;
}

/* It stands for the caller unit's record of its symbol with the same offset
 * when that symbol is a global the caller's unit can be given (a local's
 * address is no constant); a member has no record of its own. */
bool address_constant_mappable(const Csym* k)
{
    return is_address_constant(k) && !k->BaseSymbol->Parent && global_mappable(k->BaseSymbol);
}

/* Can the callee unit's constant k (of any kind) be given to the caller's
 * unit?  An aggregate literal may belong to a symbol the body has, which
 * locals holds when k comes from the body. */
bool any_constant_mappable(const Csym* k, const InlineUnit* callee_unit, const InlineUnit* caller_unit, int depth = 0,
                           const std::unordered_set<const DictSymbol*>* locals = nullptr)
{
    if (depth > 100)
        return false;
    /* in a body only: an initializer maps its constants by value */
    if (is_address_constant(k))
        return depth == 0 && address_constant_mappable(k);
    if (k->BaseSymbol && !(is_aggregate_literal(k) && locals && symbol_mappable(k->BaseSymbol, *locals)))
        return false;
    if (is_string(k)) {
        if (k->Init_IL_Tree)
            return false;
        /* a string within an initializer has its bytes with it and no record */
        return k->Word13 ? record_mappable(k, callee_unit, caller_unit) : depth > 0;
    }
    if (is_aggregate_literal(k)) {
        if (!k->Init_IL_Tree || !record_mappable(k, callee_unit, caller_unit))
            return false;
        /* its record: each address names a global or a constant that the
         * caller's unit can be given */
        const UnitValues& values = values_of(callee_unit);
        for (const InitPlainItem& i : *record_of(k, callee_unit)) {
            if (i.core_type != INIT_CORE_ADDRESS || !i.symt_no)
                continue;
            auto symbol = values.symbols.find(i.symt_no);
            auto constant = values.constants.find(i.symt_no);
            if (symbol != values.symbols.end()) {
                if (!global_mappable(symbol->second))
                    return false;
            } else if (constant == values.constants.end() || !constant->second->Word13 ||
                       (!is_string(constant->second) && !is_aggregate_literal(constant->second)) ||
                       !any_constant_mappable(constant->second, callee_unit, caller_unit, depth + 1)) {
                return false;
            }
        }
        /* its initializer: integer, floating-point and string constants by
         * offset, and the addresses of globals and constants */
        bool ok = true;
        InlineWalkTree(
            static_cast<ILNode*>(k->Init_IL_Tree), 2821, [&](int, const char*) { ok = false; },
            [&](ILNode* n) {
                const int32_t kind = IL_Kind(n);
                if (kind == IL_CONST) {
                    const auto* x = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
                    ok = ok && x && any_constant_mappable(x, callee_unit, caller_unit, depth + 1);
                } else if (kind == IL_ID) {
                    const auto* x = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
                    ok = ok && global_mappable(x);
                } else if (kind != IL_INIT_LIST && kind != IL_INIT && kind != IL_ARRAY_INIT && kind != IL_ADDRESS &&
                           kind != IL_ADD) {
                    ok = false;
                }
            });
        return ok;
    }
    return constant_mappable(k);
}

DictSymbol* find_match(const DictSymbol* s);

/* A static of another unit is made global there only where that unit is
 * written back (cif_gen_mode 2) for its object to be made from: otherwise
 * its object keeps the static and the caller's would name what nothing
 * defines (the driver's file-level inlining writes no unit). */
bool statics_may_go_global()
{
    return !opt_inline_not_inline_func_with_static_variables && opt_inline_cif_gen_mode == 2;
}

/* Does the caller's unit have a variable or function of the name, of any
 * class but a local one? */
bool caller_has_global_named(const std::string& name)
{
    for (const DictSymbol* a = Dict_FirstSymbol; a; a = a->next_dict)
        if (!a->Parent && (Sym_Kind(a) == KIND_OBJECT || Sym_Kind(a) == KIND_FUNCTION) &&
            Sym_Class(a) != CLASS_AUTO && Sym_Class(a) != CLASS_REGISTER && name_of(a) == name)
            return true;
    return false;
}

bool symbol_mappable(const DictSymbol* s, const std::unordered_set<const DictSymbol*>& locals)
{
    const DictSymbol* top = outermost(const_cast<DictSymbol*>(s));
    if (locals.count(s) || locals.count(top))
        return true;
    switch (Sym_Kind(top)) {
    case KIND_OBJECT:
        /* a symbol placed within another one has no name of its own to declare */
        if (!array_is_fixed(top) || !top->Ident || (top->StorageFlags & SYM_HAS_BASE_SYMBOL))
            return false;
        /* one the caller's unit declares otherwise (message 1800) is declared
         * there as the callee's unit declares it */
        if (is_extern_class(Sym_Class(top)))
            return true;
        /* a static, of the unit or of a function, is made global under a new name */
        return Sym_Class(top) == CLASS_STATIC && statics_may_go_global();
    case KIND_FUNCTION: {
        const auto* f = static_cast<const FunctionRecord*>(top->Func);
        if (!top->Ident)
            return false;
        if (Sym_Class(top) == CLASS_STATIC || (f && Inline_IsStaticFunc(f)))
            return statics_may_go_global() && f && f->Symbol == top;
        /* declared in the caller's unit unless a static of the name lives there */
        return caller_function_named(name_of(top)) || !caller_has_global_named(name_of(top));
    }
    case KIND_TYPE_MEMBER:
        /* a structure type reached through a pointer, or the unbounded array
         * through which a pointer is subscripted: matched or declared */
        return (is_aggregate(top) && array_is_fixed(top)) || is_unbounded_view(top);
    default:
        return false;
    }
}

void register_members(HashTable* map, const DictSymbol* a, const DictSymbol* b)
{
    if (!is_aggregate(a) || !is_aggregate(b))
        return;
    const DictSymbol* m = a->MemberList;
    const DictSymbol* n = b->MemberList;
    for (; m && n; m = m->Next, n = n->Next) {
        InlineMapRegister(map, m, n);
        register_members(map, m, n);
    }
    if (m && a->MemberList && b->MemberList)
        merge_error(788, "copyメンバの方が少ない");
    if (n && a->MemberList && b->MemberList)
        merge_error(792, "copyメンバの方が多い");
}

bool symbols_match(const DictSymbol* a, const DictSymbol* b);

/* Does the caller unit's symbol a stand for the callee unit's b? */
bool symbols_match_as_declared(const DictSymbol* a, const DictSymbol* b)
{
    if (!a && !b)
        merge_error(1925, "シンボル辞書がNULL");
    if (!a || !b)
        return false;
    if (Sym_Kind(a) == KIND_OBJECT && Sym_Kind(b) == KIND_OBJECT &&
        ((is_extern_class(Sym_Class(a)) && Sym_Class(b) == CLASS_STATIC) ||
         (is_extern_class(Sym_Class(b)) && Sym_Class(a) == CLASS_STATIC)))
        return false;
    if ((a->Ident || b->Ident) && name_of(a) != name_of(b))
        return false;
    const uint32_t flags = TI_IS_STRUCT | TI_IS_UNION | TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER | TI_IS_ARRAY |
                           TI_IS_BIT_FIELD;
    if (Sym_Kind(a) != Sym_Kind(b) || (a->TypeInfo & flags) != (b->TypeInfo & flags))
        return false;
    const TypePair ta = Dict_GetSymbolType(&a->Attribute), tb = Dict_GetSymbolType(&b->Attribute);
    if (Attr_CodeOfType(ta) != Attr_CodeOfType(tb) || (ta.TypeCode & TYPECODE_IS_POINTER) != (tb.TypeCode & TYPECODE_IS_POINTER))
        return false;
    if ((a->TypeInfo & (TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER)) && a->Location != b->Location)
        return false;
    if (a->Boundary != b->Boundary)
        return false;
    if (Sym_Is(a, TI_IS_ARRAY)) {
        if (!a->Array != !b->Array)
            return false;
        if (a->Array) {
            if (a->ByteOrBitSize != b->ByteOrBitSize || a->Array->NumOfDims != b->Array->NumOfDims)
                return false;
            for (int32_t d = 0; d < a->Array->NumOfDims; ++d) {
                const ArrayDimension &x = a->Array->Dims[d], &y = b->Array->Dims[d];
                if (x.Multiplier != y.Multiplier || x.UpperBound != y.UpperBound || x.ExtentSize != y.ExtentSize)
                    return false;
            }
        }
    } else if (a->ByteOrBitSize != b->ByteOrBitSize) {
        return false;
    }
    if (is_aggregate(a)) {
        const DictSymbol* m = a->MemberList;
        const DictSymbol* n = b->MemberList;
        if (!m || !n)
            return !n;
        for (; m && n; m = m->Next, n = n->Next)
            if (!symbols_match(m, n))
                return false;
        return !m && !n;
    }
    return true;
}

/* The caller unit's source file, named by the messages of a merge, and the
 * pairs of globals reported (each once). */
const char* merge_source;
std::set<std::pair<const DictSymbol*, const DictSymbol*>> reported_pairs;

/* Two globals of one name declared differently in the two units are not one
 * symbol to the merge: the user is told, and the callee's is declared in the
 * caller's unit as its own unit declares it. */
bool symbols_match(const DictSymbol* a, const DictSymbol* b)
{
    const uint32_t member = TI_IS_STRUCT_MEMBER | TI_IS_UNION_MEMBER;
    const bool named = a && b && a->Ident && b->Ident && name_of(a) == name_of(b) &&
                       !((a->TypeInfo & b->TypeInfo & member));
    const bool match = symbols_match_as_declared(a, b);
    if (!match && named && Sym_Kind(a) == Sym_Kind(b) && reported_pairs.insert({a, b}).second)
        Msg_Output(merge_source, 0, 1800, name_of(a).c_str());
    return match;
}

DictSymbol* find_match(const DictSymbol* s)
{
    for (DictSymbol* list : {unit_root->StaticInitSymbolList, unit_root->StaticSymbolList, unit_root->ExternSymbolList})
        for (DictSymbol* a = list; a; a = a->Next)
            if (symbols_match(a, s))
                return a;
    return nullptr;
}

void set_members_func_no(DictSymbol* s, int32_t func_no)
{
    s->FuncNo = func_no;
    if (is_aggregate(s))
        for (DictSymbol* m = s->MemberList; m; m = m->Next)
            set_members_func_no(m, func_no);
}


DictIdent* copy_name(const DictIdent* from)
{
    return Dict_NewIdent(std::string(from->text, (size_t)from->length).c_str());
}

ArrayDict* copy_dims(const ArrayDict* from)
{
    const size_t bytes = offsetof(ArrayDict, Dims) + (size_t)(from->NumOfDims > 0 ? from->NumOfDims : 1) * sizeof(ArrayDimension);
    auto* dims = static_cast<ArrayDict*>(AllocSectionMemZero(DictMemSection, (int32_t)bytes));
    Dict_CopyType(dims, from);
    ++Dict_ArrayCounter;
    return dims;
}

/* A copy made in the caller's unit refers to records of that unit only: its
 * names and dimension descriptors (and its members') are copied there, and
 * the front end's numbers, which are the callee unit's, are dropped. */
void localize(DictSymbol* copy, const DictSymbol* from)
{
    copy->Frt_No = 0;
    copy->Init_IL_Tree = nullptr;
    copy->StorageFlags &= ~(uint32_t)(SYM_HAS_BASE_SYMBOL | SYM_IS_ALLOCATED);
    if (from->Ident)
        copy->Ident = copy_name(from->Ident);
    if (Sym_Is(from, TI_IS_ARRAY) && from->Array)
        copy->Array = copy_dims(from->Array);
    if (is_aggregate(from) && is_aggregate(copy)) {
        DictSymbol* c = copy->MemberList;
        for (const DictSymbol* m = from->MemberList; m && c; m = m->Next, c = c->Next)
            localize(c, m);
    }
}

/* A copy of the callee unit's symbol s made the caller unit's own, at the
 * front of the caller unit's list, with its members mapped to the copy's. */
DictSymbol* copy_to_front(const DictSymbol* s, DictSymbol** list, HashTable* map)
{
    DictSymbol* copy = Dict_CopySymbol(s);
    copy->FuncNo = 0;
    localize(copy, s);
    copy->Next = *list;
    *list = copy;
    InlineMapRegister(map, s, copy);
    register_members(map, s, copy);
    return copy;
}

/* A declaration of the callee unit's global s in the caller's unit. */
DictSymbol* declare_in_caller(const DictSymbol* s, HashTable* map)
{
    DictSymbol* copy = copy_to_front(s, &unit_root->ExternSymbolList, map);
    Sym_SetClassDeep(copy, CLASS_EXTERN_DECL);
    copy->TypeInfo &= ~(uint32_t)TI_HAS_INIT_VALUE;
    return copy;
}

/* A declaration of the callee unit's function s in the caller's unit: a
 * function record of number 0 marked external, at the end of the unit's
 * declared functions. */
DictSymbol* declare_function_in_caller(const DictSymbol* s)
{
    DictSymbol* copy = Dict_CopySymbol(s);
    Sym_SetClass(copy, CLASS_EXTERN_DECL);
    copy->FuncNo = 0;
    localize(copy, s);
    const auto* from = static_cast<const FunctionRecord*>(s->Func);
    auto* f = static_cast<FunctionRecord*>(AllocSectionMemZero(DictMemSection, (int32_t)sizeof(FunctionRecord)));
    f->ItemFlags = FR_ITEM_EXTERNAL | (from ? from->ItemFlags & ((1u << 19) | FR_ITEM_VARIADIC) : 0u);
    f->dict_no = ++Dict_FunctionCounter;
    f->Flags2 = (uint32_t)f->dict_no;
    f->Symbol = copy;
    if (Dict_LastFunction)
        Dict_LastFunction->next_dict = f;
    else
        Dict_FirstFunction = f;
    Dict_LastFunction = f;
    FunctionRecord** link = &unit_root->FuncDeclList;
    while (*link)
        link = &(*link)->NextDecl;
    *link = f;
    copy->Func = f;
    return copy;
}

/* A structure type of the callee's unit, as the caller's unit has it or as a
 * copy at the front of its types. */
void map_type(DictSymbol* s, HashTable* map)
{
    for (DictSymbol* a = unit_root->TypeSymbolList; a; a = a->Next)
        if (symbols_match(a, s)) {
            InlineMapRegister(map, s, a);
            register_members(map, s, a);
            return;
        }
    Sym_SetClassDeep(copy_to_front(s, &unit_root->TypeSymbolList, map), Sym_Class(s));
}

/* A label of the callee unit's level, copied to the front of the caller
 * unit's labels. */
void map_label(DictSymbol* s, HashTable* map)
{
    if (HashLookup(map, InlineMapKey(s)))
        return;
    Sym_SetClass(copy_to_front(s, &unit_root->LabelSymbolList, map), Sym_Class(s));
}

/* A new name record in the (not current) unit of the symbol, edited through
 * the unit's saved state. */
DictIdent* new_name_in(InlineUnit* unit, const std::string& text)
{
    InlineUnitState* st = unit->state;
    const size_t bytes = offsetof(DictName, Ident) + offsetof(DictIdent, text) + text.size() + 1;
    auto* name = static_cast<DictName*>(AllocSectionMemZero(DictMemSection, (int32_t)bytes));
    name->Ident.length = (int32_t)text.size();
    std::memcpy(name->Ident.text, text.c_str(), text.size() + 1);
    name->Number = ++st->name_counter;
    if (st->last_name)
        st->last_name->Next = name;
    else
        st->first_name = name;
    st->last_name = name;
    return &name->Ident;
}

/* A static of the callee's unit (a variable, of the unit or of a function,
 * or a function) becomes a global of its own unit under a name no other unit
 * uses; that unit is written back. */
void make_global(DictSymbol* s, InlineUnit* callee_unit)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", renamed_statics++);
    s->Ident = new_name_in(callee_unit, name_of(s) + "___" + number);
    if (Sym_Kind(s) == KIND_FUNCTION)
        Sym_SetClass(s, CLASS_EXTERN_DEF);
    else
        Sym_SetClassDeep(s, CLASS_EXTERN_DEF);
    callee_unit->flags |= 1u;
}

void map_global(DictSymbol* s, InlineUnit* callee_unit, HashTable* map)
{
    if (HashLookup(map, InlineMapKey(s)))
        return;
    if (Sym_Kind(s) == KIND_FUNCTION) {
        if (Sym_Class(s) == CLASS_STATIC) {
            if (!statics_may_go_global())
                merge_error(1597, "これらのClassは来ないはず");
            make_global(s, callee_unit);
        }
        DictSymbol* g = caller_function_named(name_of(s));
        if (!g)
            g = declare_function_in_caller(s);
        InlineMapRegister(map, s, g);
        const auto* f = static_cast<const FunctionRecord*>(s->Func);
        const auto* h = static_cast<const FunctionRecord*>(g->Func);
        if (f && h && f->ReturnSymbol && h->ReturnSymbol)
            InlineMapRegister(map, f->ReturnSymbol, h->ReturnSymbol);
        return;
    }
    if (Sym_Kind(s) == KIND_TYPE_MEMBER) {
        map_type(s, map);
        return;
    }
    if (Sym_Kind(s) != KIND_OBJECT)
        merge_error(1622, "このシンボル種別は来ないはず");
    if (is_extern_class(Sym_Class(s))) {
        if (DictSymbol* a = find_match(s)) {
            InlineMapRegister(map, s, a);
            register_members(map, s, a);
            return;
        }
        declare_in_caller(s, map);
        return;
    }
    if (Sym_Class(s) != CLASS_STATIC || !statics_may_go_global())
        merge_error(1597, "これらのClassは来ないはず");
    /* A static of a function moves to its unit's level, where a global lives;
     * the function's own code in that unit keeps referring to the one object. */
    set_members_func_no(s, 0);
    make_global(s, callee_unit);
    declare_in_caller(s, map);
}

Csym* map_constant(const Csym* k);

/* The caller unit's number of its symbol or constant, named by an address
 * item of a record given to that unit; a copy the merge made has none and
 * gets one that no record has. */
int32_t caller_number(DictSymbol* s)
{
    if (!s->Frt_No) {
        s->Frt_No = given_number(merge_caller);
        values_of(merge_caller).symbols.emplace(s->Frt_No, s);
    }
    return s->Frt_No;
}

int32_t caller_number(Csym* c)
{
    if (!c->Word13) {
        c->Word13 = (uint32_t)given_number(merge_caller);
        values_of(merge_caller).constants.emplace((int32_t)c->Word13, c);
    }
    return (int32_t)c->Word13;
}

/* A copy of the callee unit's string or aggregate literal k in the caller's
 * unit; map holds the callee unit's globals and their caller-side records. */
Csym* map_valued(const Csym* k, InlineUnit* callee_unit, HashTable* map)
{
    settle_run();
    InlineUnit* const caller_unit = merge_caller;
    auto given = constants_given.find({k, caller_unit});
    if (given != constants_given.end())
        return given->second;
    const bool aggregate = is_aggregate_literal(k);
    Csym** chain = aggregate ? &Dict_CurrentUnit->aggregate_csym_chain : &Dict_CurrentUnit->string_csym_chain;
    const std::vector<InitPlainItem>* record = k->Word13 ? record_of(k, callee_unit) : nullptr;
    if (k->Word13 && !record)
        merge_error(2595, "定数の種類が変");
    const bool shared = k->Word13 && record_serves(k, callee_unit, caller_unit);
    if (shared)
        for (Csym* c = *chain; c; c = c->Next)
            if (c->Word13 == k->Word13)
                return c;
    Csym* c = Dict_NewCsym(ATTR_STRING, k->ByteSize);
    c->Attribute = k->Attribute;
    c->TypeWord = k->TypeWord;
    c->ByteSize = k->ByteSize;
    c->Location = k->Location;
    c->CsymFlags = k->CsymFlags;
    c->Word13 = k->Word13;
    c->Word14 = k->Word14;
    c->Word15 = k->Word15;
    c->Word16 = k->Word16;
    std::memcpy(c->ConstValue, k->ConstValue, (size_t)(k->ByteSize > 8 ? k->ByteSize : 8));
    auto mapped_symbol = [&](const DictSymbol* x) {
        auto* to = reinterpret_cast<DictSymbol*>((uintptr_t)HashLookup(map, InlineMapKey(x)));
        if (!to)
            merge_error(2821, "初期値のシンボルが写像されていない");
        return to;
    };
    if (aggregate) {
        /* the initializer in the caller's static trees, its constants and
         * globals the caller unit's */
        auto* tree = IL_CopyTreeToStatic(static_cast<const ILNode*>(k->Init_IL_Tree));
        InlineWalkTree(tree, 2821, [](int line, const char* text) { merge_error(line, text); }, [&](ILNode* n) {
            if (IL_Kind(n) == IL_CONST) {
                if (const auto* x = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL))
                    IL_SetWordPtr(n, IL_WORD_SYMBOL,
                                  is_string(x) || is_aggregate_literal(x) ? map_valued(x, callee_unit, map)
                                                                          : map_constant(x));
            } else if (IL_Kind(n) == IL_ID) {
                IL_SetWordPtr(n, IL_WORD_SYMBOL, mapped_symbol(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL)));
            }
        });
        c->Init_IL_Tree = tree;
    }
    if (record && !shared) {
        /* the record given to the caller's unit: its addresses name the
         * caller unit's records that the callee unit's map to */
        std::vector<InitPlainItem> items = *record;
        for (InitPlainItem& i : items) {
            if (i.core_type != INIT_CORE_ADDRESS || !i.symt_no)
                continue;
            const UnitValues& values = values_of(callee_unit);
            auto symbol = values.symbols.find(i.symt_no);
            if (symbol != values.symbols.end()) {
                i.symt_no = caller_number(mapped_symbol(symbol->second));
            } else {
                auto constant = values.constants.find(i.symt_no);
                if (constant == values.constants.end())
                    merge_error(2595, "定数の種類が変");
                i.symt_no = caller_number(map_valued(constant->second, callee_unit, map));
            }
        }
        const int32_t number = given_number(caller_unit);
        c->Word13 = (uint32_t)number;
        UnitValues& values = values_of(caller_unit);
        values.records[number] = std::move(items);
        values.constants[number] = c;
        values.given.push_back(number);
        values.given_set.insert(number);
    }
    /* the address items of a record given to the caller's unit name it by
     * its number there, for a body inlined on from that unit */
    if (c->Word13)
        values_of(caller_unit).constants.emplace((int32_t)c->Word13, c);
    c->Next = *chain;
    *chain = c;
    /* a literal of a symbol is the copy of one expansion (its symbol is that
     * expansion's copy of the symbol) */
    if (!k->BaseSymbol)
        constants_given.emplace(std::make_pair(k, caller_unit), c);
    return c;
}

Csym* map_constant(const Csym* k)
{
    const int32_t code = Csym_AttrCode(k);
    if (supported_int_code(code))
        return Dict_LookupIntConst(code, Csym_Low(k), Csym_High(k));
    if (code == ATTR_FLOAT_4) {
        float f;
        std::memcpy(&f, k->ConstValue, sizeof f);
        return Dict_LookupFloatConst(code, (double)f);
    }
    if (code == ATTR_FLOAT_8) {
        double d;
        std::memcpy(&d, k->ConstValue, sizeof d);
        return Dict_LookupFloatConst(code, d);
    }
    merge_error(2566, "これらの型は未サポート");
}

/* The global-symbol map of (the caller's unit, the callee's unit): every
 * global of the callee's unit (its unit-level lists, then its declared and
 * defined functions) found in or declared in the caller's unit, made once and
 * kept in the caller unit's record.  What cannot be carried is left out: a
 * body that names it stays a call. */
HashTable* global_map(InlineUnit* caller_unit, InlineUnit* callee_unit)
{
    if (!caller_unit->symbol_map_cache)
        caller_unit->symbol_map_cache = HashCreate(30, Inline_MemSection);
    if (HashWord w = HashLookup(caller_unit->symbol_map_cache, InlineMapKey(callee_unit)))
        return reinterpret_cast<HashTable*>((uintptr_t)w);
    FunctionRecord* q = callee_unit->state->root;
    if (!q)
        merge_error(__LINE__, "calleeのユニットにFunc0がない");
    if (q->Symbol)
        merge_error(1267, "Func0のFuncSymbolはNULLのはず");
    if (q->ReturnSymbol)
        merge_error(1269, "Func0のReturnSymbolはNULLのはず");
    if (q->DeclParamList)
        merge_error(1271, "Func0のDeclParamListはNULLのはず");
    if (q->AutoSymbolList)
        merge_error(1273, "Func0のAutoSymbolListはNULLのはず");
    if (q->TotalDefParamList)
        merge_error(1275, "Func0のTotalDefParamListはNULLのはず");
    HashTable* map = HashCreate(Inline_UnitMapSize(callee_unit), Inline_MemSection);
    /* collected first: mapping puts copies at the front of the caller's lists */
    std::vector<DictSymbol*> globals;
    for (DictSymbol* list : {q->StaticSymbolList, q->StaticInitSymbolList, q->ExternSymbolList, q->TypeSymbolList,
                             q->LabelSymbolList})
        for (DictSymbol* x = list; x; x = x->Next)
            globals.push_back(x);
    for (FunctionRecord* f = q->FuncDeclList; f; f = f->NextDecl)
        if (f->Symbol)
            globals.push_back(f->Symbol);
    for (FunctionRecord* f = callee_unit->state->first_function; f; f = f->next_dict)
        if (f->Symbol && f != q)
            globals.push_back(f->Symbol);
    for (DictSymbol* x : globals)
        if (Sym_Kind(x) == KIND_LABEL)
            map_label(x, map);
        else if (global_mappable(x))
            map_global(x, callee_unit, map);
    InlineMapRegister(caller_unit->symbol_map_cache, callee_unit, map);
    return map;
}

} // namespace

bool Inline_CanMergeAcrossUnits(const CallGraphEdge* edge)
{
    merge_source = edge->caller->entry->unit->source_name;
    FunctionRecord* c = edge->callee->entry->function;
    const std::unordered_set<const DictSymbol*> locals = locals_of(c);
    const UnitRecords records(edge->callee->entry->unit);
    bool ok = true;
    each_node(c, [&](ILNode* n) {
        const int32_t k = IL_Kind(n);
        if (k == IL_ID || k == IL_ARRAY_BASE) {
            const auto* s = IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL);
            if (s && !symbol_mappable(s, locals))
                ok = false;
        } else if (k == IL_CONST) {
            const auto* x = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
            if (x && !any_constant_mappable(x, edge->callee->entry->unit, edge->caller->entry->unit, 0, &locals))
                ok = false;
        } else if (k == IL_INFO_LIST) {
            /* loop information: a constant or a symbol of the callee's unit, or none */
            for (int w = 2; w <= 3; ++w) {
                const void* p = IL_WordPtr<void>(n, w);
                if (!p)
                    continue;
                if (records.constants.count(p))
                    ok = ok && constant_mappable(static_cast<const Csym*>(p));
                else if (records.symbols.count(p))
                    ok = ok && symbol_mappable(static_cast<const DictSymbol*>(p), locals);
                else
                    ok = false;
            }
        }
    });
    for (const DictSymbol* s : locals)
        if (!array_is_fixed(s) || (s->StorageFlags & SYM_HAS_BASE_SYMBOL))
            ok = false;
    return ok;
}

void Inline_MergeOtherUnit(CallGraphEdge* edge, HashTable* map)
{
    FuncListEntry* callee = edge->callee->entry;
    FunctionRecord* c = callee->function;
    InlineUnit* unit = callee->unit;
    if (!unit || !unit->state)
        merge_error(__LINE__, "calleeのユニットが読まれていない");
    const std::unordered_set<const DictSymbol*> locals = locals_of(c);
    const UnitRecords records(unit);
    InlineUnit* caller_unit = edge->caller->entry->unit;
    merge_source = caller_unit->source_name;
    merge_caller = caller_unit;
    HashTable* globals = global_map(caller_unit, unit);
    for (uint32_t b = 0; b < globals->bucket_count; ++b)
        for (HashEntry* e = static_cast<HashEntry*>(globals->buckets[b]); e; e = e->next)
            if (!HashLookup(map, e->key))
                HashInsert(map, e->key, e->value);
    auto symbol = [&](DictSymbol* s) {
        DictSymbol* top = s ? outermost(s) : nullptr;
        if (top && !locals.count(s) && !locals.count(top))
            map_global(top, unit, map);
    };
    auto constant = [&](const Csym* x) {
        if (x && !HashLookup(map, InlineMapKey(x))) {
            if (is_string(x) || is_aggregate_literal(x)) {
                InlineMapRegister(map, x, map_valued(x, unit, map));
                return;
            }
            if (is_address_constant(x)) {
                /* never a plain integer: the symbol would be lost */
                symbol(x->BaseSymbol);
                auto* base = reinterpret_cast<DictSymbol*>((uintptr_t)HashLookup(map, InlineMapKey(x->BaseSymbol)));
                if (!base)
                    merge_error(2595, "定数の種類が変");
                InlineMapRegister(map, x, Dict_LookupIntConstAlt(base, (int32_t)Csym_Low(x)));
                return;
            }
            if (!constant_mappable(x))
                merge_error(2595, "定数の種類が変");
            InlineMapRegister(map, x, map_constant(x));
        }
    };
    each_node(c, [&](ILNode* n) {
        const int32_t k = IL_Kind(n);
        if (k == IL_ID || k == IL_ARRAY_BASE) {
            symbol(IL_WordPtr<DictSymbol>(n, IL_WORD_SYMBOL));
        } else if (k == IL_CONST) {
            constant(IL_WordPtr<Csym>(n, IL_WORD_SYMBOL));
        } else if (k == IL_INFO_LIST) {
            for (int w = 2; w <= 3; ++w) {
                void* p = IL_WordPtr<void>(n, w);
                if (records.constants.count(p))
                    constant(static_cast<const Csym*>(p));
                else if (records.symbols.count(p))
                    symbol(static_cast<DictSymbol*>(p));
            }
        }
    });
    /* the caller's unit has changed: maps made from it into the others are stale */
    InlineUnit* first = caller_unit;
    while (first->prev)
        first = first->prev;
    for (InlineUnit* u = first; u; u = u->next)
        if (u->symbol_map_cache && u != caller_unit)
            HashRemove(u->symbol_map_cache, InlineMapKey(caller_unit));
}

void Inline_TieLiteralsToSymbols(CallGraphEdge* edge, HashTable* map)
{
    each_node(edge->callee->entry->function, [&](ILNode* n) {
        if (IL_Kind(n) != IL_CONST)
            return;
        const auto* x = IL_WordPtr<Csym>(n, IL_WORD_SYMBOL);
        if (!x || !x->BaseSymbol)
            return;
        auto* to = reinterpret_cast<Csym*>((uintptr_t)HashLookup(map, InlineMapKey(x)));
        auto* owner = reinterpret_cast<DictSymbol*>((uintptr_t)HashLookup(map, InlineMapKey(x->BaseSymbol)));
        if (to && owner && is_aggregate_literal(to))
            to->BaseSymbol = owner;
    });
}

int32_t Inline_UnitMapSize(const InlineUnit* unit)
{
    const InlineUnitState* st = unit ? unit->state : nullptr;
    int32_t v = st ? (st->function_counter + st->csym_counter + st->array_counter + st->symbol_counter) / 5 : 0;
    if (v < 10)
        v = 10;
    if (v > opt_inline_max_hash_size_for_dict_mapping)
        v = opt_inline_max_hash_size_for_dict_mapping;
    return v;
}

void Inline_KeepGivenRecords(const InlineUnitList& list, InlineUnit* target)
{
    settle_run();
    for (InlineUnit* u = list.first; u; u = u->next) {
        auto found = unit_values.find(u);
        if (found == unit_values.end() || found->second.given.empty())
            continue;
        UnitValues& values = found->second;
        const bool written = (opt_inline_cif_gen_mode == 1 && u == target) || (opt_inline_cif_gen_mode == 2 && (u->flags & 1u));
        bool in_own_file = false;
        if (written) {
            std::vector<std::pair<int32_t, std::vector<InitPlainItem>>> records;
            for (int32_t number : values.given)
                records.emplace_back(number, values.records[number]);
            if (values.path.empty() || !InitData_AppendPlainRecords(values.path.c_str(), records))
                Back_FatalMessage(3303, values.path.empty() ? u->cif_name : values.path.c_str());
            in_own_file = values.shared;
        }
        if (u != target || opt_inline_object_gen_mode == 0 || in_own_file)
            continue;
        /* the compilation's output takes them from its own file otherwise */
        for (int32_t number : values.given) {
            std::vector<MadeInitItem> items;
            for (const InitPlainItem& i : values.records[number]) {
                MadeInitItem m{};
                m.core_type = i.core_type;
                m.width = i.width;
                m.value = i.value;
                m.bytes = reinterpret_cast<const uint8_t*>(i.bytes.data());
                m.length = (uint16_t)i.bytes.size();
                m.flags = i.flags;
                m.data_type = i.data_type;
                m.cast_type = i.cast_type;
                m.symt_no = i.symt_no;
                m.offset = i.offset;
                items.push_back(m);
            }
            InitData_AddMadeConstantAs(values.constants[number], number, items.data(), (int32_t)items.size());
        }
    }
}
