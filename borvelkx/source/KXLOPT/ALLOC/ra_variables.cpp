/*
 * Registration of allocator variables.  Every leaf the walk meets maps to a
 * variable through its leaf class and value key: a temporary by its number,
 * a constant by its value, a register by its number and part, so leaves that
 * denote one value share one variable.  A new variable gets its size, type
 * and the VarAttr marks that say where it must be loaded from or stored to
 * memory.  An identifier or address base is keyed by its symbol; its marks
 * follow its storage class, and anything the allocator cannot prove private
 * to the scope (an aggregate part, an aliased or missing data-flow object) is
 * kept in memory.
 */
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_pseudo_vector.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "MD/register_table.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "MD/md_reg_query.h"
#include "Option/kx_option.h"

namespace {

bool is_opt_leaf(const ILNode* n) { return IL_Kind(n) == IL_LIL_OPT_TEMP || IL_Kind(n) == IL_LIL_OPT_ID; }

/* The physical register a register leaf names, as (number, identifier). */
int32_t register_of(const ILNode* leaf, int32_t* identifier)
{
    int32_t code = 0, part = 4;
    if (IL_Kind(leaf) == IL_REG) {
        code = lilGetNodeRegister(leaf);
        part = lilGetNodeRegisterPart(leaf);
    } else {
        const RefPoint* r = RP(leaf);
        code = r ? (int32_t)(r->SymbolWord & 0x3FF) : 0;
        part = r ? (int32_t)((r->SymbolWord >> 10) & 0xF) : 4;
    }
    const int32_t n = regTableRegNoOfCode(code, nullptr);
    *identifier = regTableIdOfNode(part, leaf);
    return n;
}

intptr_t register_key(const ILNode* leaf)
{
    int32_t id = 0;
    const int32_t n = register_of(leaf, &id);
    switch (id) {
    case RA_ID_EVEN: return 4 * n - 175;
    case RA_ID_ODD: return 4 * n - 174;
    case RA_ID_DOUBLE: return 4 * n - 176;
    default: return n + 1;
    }
}

int32_t temp_number(const ILNode* leaf)
{
    if (IL_Kind(leaf) == IL_LIL_TEMP)
        return IL_Word32(leaf, IL_WORD_LIL_TEMP);
    const RefPoint* r = RP(leaf);
    if (!r || !r->Object)
        LOGICAL_ERROR(1, "an optimizer temporary has no data-flow object");
    return r->Object->TempNo;
}

/* A frame offset is revised at each of its statements by the distance the
 * stack pointer has moved there (an argument pushed, a copy's area lowered):
 * two occurrences of one offset are two values, so each gets a variable of
 * its own and is loaded where it is used, never kept in a register from one
 * stack depth to another. */
bool never_shared(const ILNode* leaf)
{
    switch (IL_Kind(leaf)) {
    case IL_IMMEDIATE: return (IL_Word(leaf, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET) != 0;
    case IL_LIL_CONST: return Lil_GetField(leaf, LF_LilConstIsOffsetFromSP) != 0;
    default: return false;
    }
}

uint32_t type_kind(const ILNode* n)
{
    const TypePair t = IL_GetNodeType(n);
    if (t.TypeCode & TYPECODE_IS_POINTER)
        return ATTR_KIND_INTEGER;
    return t.TypeCode & TYPECODE_KIND_MASK;
}
int32_t type_size(const ILNode* n) { return Attr_IntByteSize(IL_GetNodeType(n).Attribute); }

bool is_comparison_destination(const ILNode* leaf)
{
    const ILNode* parent = IL_Parent(leaf);
    if (!parent || IL_Kind(parent) != IL_LIL_ASSIGN || IL_Op(parent, 1) != leaf || !IL_Op(parent, 2))
        return false;
    const int32_t k = IL_Kind(IL_Op(parent, 2));
    return k == IL_INT_COMP || k == IL_FLOAT_COMP;
}

/* An integer LIL_CONST's value, by the ATTR code of its constant. */
intptr_t int_const_value(const ILNode* leaf)
{
    const Csym* c = IL_WordPtr<Csym>(leaf, IL_WORD_SYMBOL);
    if (!c)
        return (intptr_t)leaf;
    uint64_t raw = 0;
    std::memcpy(&raw, c->ConstValue, sizeof raw);
    switch (Attr_ToAttrCode((int32_t)(c->TypeWord & 0x1F), c->Attribute)) {
    case 1: return (int8_t)raw;
    case 2: return (uint8_t)raw;
    case 3: return (int16_t)raw;
    case 4: return (uint16_t)raw;
    case 5: case 6: case 8: case 18: return (intptr_t)(int32_t)(uint32_t)raw;
    default: return (intptr_t)leaf; /* equals no other constant */
    }
}

DictSymbol* symbol_of(const ILNode* leaf)
{
    DictSymbol* s = RA_SymbolOfLeaf(leaf);
    if (!s && IL_Kind(leaf) == IL_LIL_OPT_ID)
        LOGICAL_ERROR(1, "a LIL_OPT_ID without symbol");
    return s;
}

bool extern_class(int32_t c)
{
    return c == CLASS_EXTERN_DEF || c == CLASS_EXTERN_DECL || c == CLASS_FORMAL_EXTERN || c == CLASS_COMMON_DEF;
}

/* The storage class of an identifier's value word: 1 extern, 2 static, 3 auto. */
int32_t storage_class_of(const DictSymbol* s)
{
    const int32_t c = s ? Sym_Class(s) : CLASS_AUTO;
    return extern_class(c) ? 1 : c == CLASS_STATIC ? 2 : 3;
}

/* The object is live at an entry of the scope that another scope leads to.
 * The first scope is entered at the function's start, where a local is
 * defined before it is read, but also from a later scope when a loop begins
 * in the first and its back edge lies in a later one: there the local's
 * value comes from memory like in any later scope. */
bool live_where_entered_from_another_scope(const Object* o)
{
    for (const BBlockListNode* c = current_scope ? current_scope->EntryList : nullptr; c; c = c->next) {
        if (!c->block || BBlock_NumPred(c->block) == 0 || !c->LiveSet)
            continue;
        if ((uint32_t)o->ObjectNo >= BitSet_Size(c->LiveSet) || BitSet_Contains(c->LiveSet, (uint32_t)o->ObjectNo))
            return true;
    }
    return false;
}

/* The VarAttr marks of a new identifier or address base. */
uint32_t identifier_attr(const ILNode* leaf, uint32_t a, int32_t var_type)
{
    const DictSymbol* s = symbol_of(leaf);
    const Object* o = Get_Object_Of_Node(leaf);
    const bool identifier = IL_Kind(leaf) != IL_BASE_ADDRESS;
    const bool member = s && (Sym_Is(s, TI_IS_STRUCT_MEMBER) || Sym_Is(s, TI_IS_UNION_MEMBER));
    if (member) {
        /* a part of an aggregate lives in its aggregate's memory */
        a |= 0x8000 | 0x40000;
    } else if ((var_type == 7 || var_type == 8) && !o) {
        a |= 0x40000;
    }
    if (identifier && !o)
        a |= 0x40000;
    const ILNode* holder = IL_ParentThroughLinks(leaf);
    if (s && Sym_Kind(s) == KIND_PARAMETER && !(holder && IL_Kind(holder) == IL_ENTRY_INFO))
        a |= 0x80;
    const int32_t c = s ? Sym_Class(s) : CLASS_AUTO;
    if (extern_class(c)) {
        a |= 0x3F;
    } else if (c == CLASS_STATIC) {
        a |= 0x3F;
        if (o && !(a & 0x8000)) {
            if (!Is_Object_Live_At_Scope_Exit(o))
                a &= ~0x2u;
            if (!member && !Is_Object_Live_At_Scope_Entry(o))
                a &= ~0x1u;
        }
    } else if (identifier && o && !(a & 0x8000) && !Obj_Is(o, OF_HasAlias) && !Obj_Is(o, OF_IsGlobalObject)) {
        a |= 0x30;
        /* a value that reaches a later scope from an earlier one (a narrowed
         * parameter's copy, a local set before the scope) is in memory there:
         * loaded at the entry whatever its type, or the paths into a join of
         * the scope read a register none of them loaded; in the first scope
         * only where a later scope leads back into it */
        const bool pointer = (IL_GetNodeType(leaf).TypeCode & TYPECODE_IS_POINTER) != 0;
        if (Is_Object_Live_At_Scope_Entry(o) &&
            (pointer || !first_scope || live_where_entered_from_another_scope(o)))
            a |= 0x1;
    } else {
        a |= 0x3D;
        if (o && ((Obj_Is(o, OF_HasAlias) && !opt_lopt_allocate_alias_var) || Obj_Is(o, OF_IsGlobalObject)))
            a |= 0x2;
    }
    if (a & 0x80)
        a |= 0x31;
    /* lopt,allocate_auto_struct_or_union FALSE keeps every member of a
     * structure or union out of registers, whatever the aggregate-part rule
     * above lets in (as it stands it lets none in) */
    if (!opt_lopt_allocate_auto_struct_or_union && member)
        a |= 0x40000;
    return a;
}

/* The temporary is defined in one statement and used only in the next. */
bool defined_once_used_next(const ILNode* leaf)
{
    const Object* o = is_opt_leaf(leaf) && RP(leaf) ? RP(leaf)->Object : nullptr;
    if (!o || !o->RefBlocks || o->RefBlocks->NextRefBlockOfObject)
        return false;
    const RefBlock* b = o->RefBlocks;
    const ILNode* def = b->FirstRefPoint;
    const ILNode* use = def ? RP(def)->NextRef : nullptr;
    if (!def || !use || RP(use)->NextRef || b->LastRefPoint != use)
        return false;
    if (RP_Kind(RP(def)) != REF_DEFINE || RP_Is(RP(def), RF_HasDependenceToOutside))
        return false;
    if (RP_Kind(RP(use)) != REF_USE || RP_Is(RP(use), RF_HasDependenceFromOutside))
        return false;
    const ILNode* def_stmt = IL_GetStmtHead(def);
    return def_stmt && IL_NextElement(def_stmt) == IL_GetStmtHead(use);
}

} // namespace

int32_t RA_VarTypeOf(const ILNode* leaf)
{
    const int32_t kind = IL_Kind(leaf);
    if (kind == IL_REG || kind == IL_OPT_REG) {
        int32_t id = 0;
        const int32_t n = register_of(leaf, &id);
        const uint16_t attribute = RegTable[regTableIndex(n, id)].attribute;
        if (attribute & (MD_ATTR_SINGLE | MD_ATTR_DOUBLE))
            return id == RA_ID_DOUBLE ? 2 : 1;
        if (attribute & (MD_ATTR_DSP_DATA | MD_ATTR_DSP_ACCUM)) {
            /* a data register holds a word whatever its leaf's class says;
             * an untyped accumulator leaf is the whole accumulator */
            if (id == RA_ID_DSP32 || (attribute & MD_ATTR_DSP_DATA))
                return 6;
            const int32_t size = IL_KindTable[kind].typed ? type_size(leaf) : 8;
            if (size == 4)
                return 7;
            if (size == 8)
                return 8;
            LOGICAL_ERROR(1, "the ACCUM type's size is strange");
        }
        return 0;
    }
    switch (type_kind(leaf)) {
    case ATTR_KIND_INTEGER: {
        if (is_comparison_destination(leaf))
            return 3;
        if (kind == IL_LIL_OPT_TEMP && RP(leaf)) {
            const int32_t code = (int32_t)(RP(leaf)->SymbolWord & 0x3FF);
            if (code > 0 && code <= 101 && (mdRegAttributeOf(code) & MD_ATTR_SPECIAL))
                return 5;
        }
        return 0;
    }
    case ATTR_KIND_FLOAT:
        switch (Attr_FloatClass(IL_GetNodeType(leaf).Attribute)) {
        case 0: return 1;
        case 1: return 2;
        default: LOGICAL_ERROR(1, "a 16-byte floating point remains");
        }
    case ATTR_KIND_FIXED:
        return 6;
    case ATTR_KIND_ACCUM:
        if (type_size(leaf) == 4)
            return 7;
        if (type_size(leaf) == 8)
            return 8;
        LOGICAL_ERROR(1, "the ACCUM type's size is strange");
    default:
        LOGICAL_ERROR(1, "a type that is not handled");
    }
}

int32_t RA_RegIdOfVarType(const ILNode* leaf)
{
    switch (RA_VarTypeOf(leaf)) {
    case 0: case 3: case 5: return RA_ID_WHOLE;
    case 1: return regTableIdOfNode(lilGetNodeRegisterPart(leaf), leaf);
    case 2: return RA_ID_DOUBLE;
    case 6: return RA_ID_DSP32;
    case 7: case 8: return RA_ID_DSP_ACCUM;
    default: LOGICAL_ERROR(1, "the register identifier is strange");
    }
}

RA_LeafClass RA_ClassifyLeaf(const ILNode* leaf)
{
    switch (IL_Kind(leaf)) {
    case IL_BASE_ADDRESS:
        return {RA_CLASS_BASE, (intptr_t)symbol_of(leaf), 0};
    case IL_LIL_ID: case IL_LIL_OPT_ID:
        return {RA_CLASS_ID, (intptr_t)symbol_of(leaf), RA_VarTypeOf(leaf)};
    case IL_LIL_CONST:
        return {RA_CLASS_CONST, (intptr_t)IL_Word(leaf, IL_WORD_SYMBOL), RA_VarTypeOf(leaf)};
    case IL_IMMEDIATE:
        return {RA_CLASS_CONST, (intptr_t)IL_Word(leaf, 2), 0};
    case IL_LIL_TEMP: case IL_LIL_OPT_TEMP:
        return {RA_CLASS_TEMP, temp_number(leaf), RA_VarTypeOf(leaf)};
    case IL_REG: case IL_OPT_REG:
        return {RA_CLASS_REG, register_key(leaf), RA_VarTypeOf(leaf)};
    default:
        LOGICAL_ERROR(1, "the node is not of the LEAF class");
    }
}

int32_t RA_LookupVariableOfLeaf(const ILNode* leaf)
{
    const RA_LeafClass c = RA_ClassifyLeaf(leaf);
    return RA_VariableMapFind(c.leaf_class, c.key);
}

int32_t RA_VariableNoOf(ILNode* leaf, uint32_t seed)
{
    const RA_LeafClass c = RA_ClassifyLeaf(leaf);
    const bool shared = !never_shared(leaf);
    if (shared) {
        const int32_t found = RA_VariableMapFind(c.leaf_class, c.key);
        if (found >= 0)
            return found;
    }
    const int32_t v = RA_NewVariableRecord();
    if (shared)
        RA_VariableMapEnter(c.leaf_class, c.key, v);
    RA_Variable& var = RA_VariableTable[v];
    var.type_and_kind = ((uint32_t)c.var_type & 0x1Fu) | (c.leaf_class << 5);
    const int32_t kind = IL_Kind(leaf);
    if (kind != IL_IMMEDIATE && kind != IL_REG)
        var.type = IL_GetNodeType(leaf);
    var.leaf = IL_CopyNode(leaf);
    uint32_t a = seed;
    switch (c.var_type) {
    case 0:
        var.ByteSize = (uint8_t)(c.leaf_class == RA_CLASS_REG || kind == IL_IMMEDIATE ? 4 : type_size(leaf));
        if (kind == IL_IMMEDIATE && opt_lopt_use_64bit_inst && RA_AllocPass == 0 && RA_ImmdSizeOf((uint32_t)c.key, 0))
            var.ByteSize = (uint8_t)RA_ImmdSizeOf((uint32_t)c.key, 0);
        break;
    case 1: var.ByteSize = 4; a |= 0x4000; break;
    case 2:
        var.ByteSize = 8;
        if (RA_AllocPass != 0)
            a |= 0x4000;
        break;
    case 3: case 5: var.ByteSize = 4; break;
    case 6: case 7: case 8: var.ByteSize = (uint8_t)type_size(leaf); break;
    default: LOGICAL_ERROR(1, "the variable's type is strange");
    }
    /* value and value detail */
    switch (kind) {
    case IL_LIL_CONST:
        if (type_kind(leaf) == ATTR_KIND_INTEGER)
            var.value = int_const_value(leaf);
        else if (type_kind(leaf) == ATTR_KIND_FLOAT)
            var.value_detail = (int32_t)(intptr_t)IL_Word(leaf, IL_WORD_SYMBOL);
        else
            LOGICAL_ERROR(1, "a LIL_CONST outside the rules exists");
        break;
    case IL_IMMEDIATE:
        var.value = c.key;
        break;
    case IL_LIL_TEMP: case IL_LIL_OPT_TEMP: {
        var.value = -1;
        var.value_detail = (int32_t)c.key;
        /* a definition the walk marked for recomputation keeps its expression */
        const ILNode* holder = IL_Parent(leaf);
        if (RA_WalkKeepExpression && holder && IL_Kind(holder) == IL_LIL_ASSIGN && IL_Op(holder, 1) == leaf &&
            IL_Op(holder, 2)) {
            var.type_and_kind = (var.type_and_kind & 0x1Fu) | (32u << 5);
            var.value = (intptr_t)IL_CopyTree(IL_Op(holder, 2));
        }
        break;
    }
    case IL_BASE_ADDRESS: case IL_LIL_ID: case IL_LIL_OPT_ID:
        var.value = c.key;
        var.value_detail = storage_class_of(symbol_of(leaf));
        break;
    default: { /* registers */
        int32_t id = 0;
        var.value = register_of(leaf, &id);
        var.value_detail = id & 0xFFFF;
        break;
    }
    }
    switch (c.leaf_class) {
    case RA_CLASS_CONST: a |= 0x11; break;
    case RA_CLASS_TEMP:
        a |= 0x30;
        if (defined_once_used_next(leaf))
            a |= 0x1000;
        break;
    case RA_CLASS_BASE: case RA_CLASS_ID:
        a = identifier_attr(leaf, a, c.var_type);
        break;
    default: break;
    }
    var.VarAttr = a;
    return v;
}

void RA_RefAttrOfKind(const ILNode* leaf, uint32_t ref_kind, int32_t var_no)
{
    RA_Variable& v = RA_VariableTable[var_no];
    switch (IL_Kind(leaf)) {
    case IL_LIL_TEMP:
        if (!(v.VarAttr & 0x80) || !Get_Object_Of_Node(leaf)) {
            if (lilGetNodeRegister(leaf) == 0)
                v.VarAttr |= 0x3;
        }
        break;
    case IL_BASE_ADDRESS: {
        const FunctionRecord* f = current_function;
        if (f && f->FirstScope && f->FirstScope->NextScope)
            v.VarAttr |= 0x3;
        break;
    }
    case IL_LIL_ID:
        if (!(v.VarAttr & 0x80) || !Get_Object_Of_Node(leaf)) {
            if (lilGetNodeRegister(leaf) == 0)
                v.VarAttr |= 0x3;
        } else if (Is_Object_Live_At_Scope_Exit(Get_Object_Of_Node(leaf))) {
            v.VarAttr |= 0x2;
        }
        break;
    case IL_LIL_OPT_ID: {
        const RefPoint* r = RP(leaf);
        if (!r)
            break;
        if (ref_kind & 2u) {
            const bool private_auto = !(v.VarAttr & 0x8000) && (v.value_detail & 0xF) == 3;
            if (RP_Is(r, RF_HasDependenceFromOutside) && !private_auto)
                v.VarAttr |= 0x1;
        } else if (RP_Is(r, RF_HasDependenceToOutside)) {
            v.VarAttr |= 0x2;
        }
        break;
    }
    case IL_LIL_OPT_TEMP: {
        const RefPoint* r = RP(leaf);
        if (!r)
            break;
        if (ref_kind & 2u) {
            if (RP_Is(r, RF_HasDependenceFromOutside))
                v.VarAttr |= 0x1;
        } else if (RP_Is(r, RF_HasDependenceToOutside)) {
            v.VarAttr |= 0x2;
        }
        break;
    }
    default:
        break;
    }
}

void RA_NewReference(ILNode* leaf, uint32_t ref_kind, uint32_t seed)
{
    const int32_t v = RA_VariableNoOf(leaf, seed);
    RA_VariableTable[v].VarAttr |= seed;
    if (raPseudoVectorPosition(leaf) != 0)
        RA_VariableTable[v].type_and_kind |= 64u << 5;
    RA_RefAttrOfKind(leaf, ref_kind, v);
    RA_AddReference(RA_CurrentBBlockNo, RA_CurrentPPointNo, v, ref_kind, leaf);
}

/* --- After the walk ------------------------------------------------------------------ */

void RA_SetUpLayerVariables(void)
{
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        RA_Variable& var = RA_VariableTable[v];
        RA_VarLayer* lv = var.current_layer() ? var.current_layer() : RA_NewLayerVariable(RA_CurrentLayerNo, v);
        const RA_PreferredReg* p = lv->preferred;
        if (p && p->reg_no >= 0 && (var.type_and_kind & 0x1Fu) != 3) {
            const int32_t row = regTableIndex(p->reg_no, (int32_t)(p->type_and_weight & 0xFFFF));
            if (row >= 0 && RegTable[row].attribute == MD_ATTR_STATUS)
                var.type_and_kind = (var.type_and_kind & ~0x1Fu) | 3u;
        }
        if (var.VarAttr & 0x4000000) {
            int32_t defs = 0;
            for (const RA_Reference* r = lv->first_ref; r; r = r->next_of_var)
                if (r->kind_and_attr & 4u)
                    ++defs;
            if (defs != 1) {
                if (((var.type_and_kind >> 5) & 0xFFFu) & 32u)
                    IL_FreeTree(reinterpret_cast<ILNode*>(var.value));
                var.VarAttr &= ~0x4000000u;
                var.value = -1;
                var.type_and_kind = (var.type_and_kind & 0x1Fu) | (8u << 5);
            }
        }
        if (!(((var.type_and_kind >> 5) & 0xFFFu) & 64u) && !RA_LiveRangesAsLists())
            RA_LiveRangeToBitSet(lv);
        const int32_t kind = var.leaf ? IL_Kind(var.leaf) : -1;
        if ((kind == IL_BASE_ADDRESS || kind == IL_LIL_ID || kind == IL_LIL_OPT_ID) && !(lv->var_attr & 0x100)) {
            const Object* o = Get_Object_Of_Node(var.leaf);
            if (o && Obj_Is(o, OF_HasAlias) && o->AliasObjects) {
                lv->var_attr |= 0x100;
                var.VarAttr |= 0x100;
                if (!(opt_lopt_allocate_alias_var && RA_AllocPass == 0))
                    var.VarAttr |= 0x40000;
            }
        }
    }
}

void RA_MarkCallCrossing(bool recursive)
{
    for (int32_t v = 0; v <= RA_VariableTable.last; ++v) {
        RA_Variable& var = RA_VariableTable[v];
        const uint32_t kind = (var.type_and_kind >> 5) & 0xFFFu;
        if ((kind & (RA_CLASS_CONST | RA_CLASS_TEMP | 32u)) || !var.leaf || IL_Kind(var.leaf) == IL_REG ||
            IL_Kind(var.leaf) == IL_IMMEDIATE)
            continue;
        Object* o = Get_Object_Of_Node(var.leaf);
        if (!o)
            continue;
        bool touched = false;
        for (int32_t c = 0; c <= RA_CallTable.last && !touched; ++c) {
            ILNode* head = RA_CallTable[c].call ? IL_GetStmtHead(RA_CallTable[c].call) : nullptr;
            if (head && (Def_Exists_Between_Nodes(o, head, head) || Use_Exists_Between_Nodes(o, head, head)))
                touched = true;
        }
        if (touched)
            var.VarAttr |= 0xC;
        else if (!recursive && !(var.VarAttr & 0x8000))
            var.VarAttr &= ~0xCu;
    }
}

void RA_MarkReturnedValues(const ILNode* ret)
{
    for (const ILNode* r = IL_ListFirst(ret); r; r = IL_NextElement(r)) {
        if (!lilRegOfLeaf(r, nullptr, nullptr))
            continue;
        const int32_t v = RA_LookupVariableOfLeaf(r);
        if (v >= 0)
            RA_VariableTable[v].VarAttr &= ~0x2u;
    }
}

bool RA_TempHasRequiredReg(const ILNode* leaf)
{
    const Object* o = Get_Object_Of_Node(leaf);
    for (const RefBlock* b = o ? o->RefBlocks : nullptr; b; b = b->NextRefBlockOfObject)
        for (const ILNode* n = b->FirstRefPoint; n; n = RP(n)->NextRef)
            if (lilRegOfLeaf(n, nullptr, nullptr))
                return true;
    return false;
}

/* The operand whose value dies at an operation that writes its result over
 * it (the two-address form): offered the destination's register, it saves
 * the copy that would otherwise keep it alive. */
bool RA_LastUseOperand(const ILNode* stmt, int32_t* which, ILNode** node)
{
    ILNode *d = nullptr, *x = nullptr;
    if (!assignParts(stmt, &d, &x) || !d || !x || IL_Kind(d) == IL_REG || IL_Kind(d) == IL_OPT_REG)
        return false;
    int32_t n = 0;
    switch (IL_Kind(x)) {
    case IL_AND: case IL_EXCLUSIVE_OR: case IL_OR: case IL_INT_ADD: case IL_FLOAT_ADD: case IL_FLOAT_SUB:
    case IL_FLOAT_MPY: case IL_FLOAT_DIV: case IL_FLOAT_ABS: case IL_FLOAT_SQRT: case IL_FLOAT_CONVERT:
    case IL_SIGN_EXTEND: case IL_FLOAT_NEG: case IL_LEFT_SHIFT: case IL_RIGHT_SHIFT: case IL_NOT: case IL_INT_MPY:
    case IL_INT_DIV: case IL_BITFIELD_GET: case IL_FLOAT_RECIPROCAL: case IL_RIGHT_ROTATE: case IL_LEFT_ROTATE:
    case IL_CLIP:
        n = 1;
        break;
    case IL_INT_SUB: {
        int64_t v = 1;
        n = intImmediateValue(IL_Op(x, 1), &v) && v == 0 ? 2 : 1;
        break;
    }
    case IL_FLOAT_MPY_ADDSUB: n = 3; break;
    case IL_LIL_DSP:
        switch (Lil_GetField(x, LF_LilDspCode)) {
        case 1: case 6: case 7: case 8: case 9: case 11: case 13: n = 1; break;
        case 2: case 3: case 5: case 10: case 12: case 14: case 15: case 16: case 17: n = 1; break;
        case 4: case 18: case 19: case 20: return false;
        default: LOGICAL_ERROR(1, "the LIL_DSP node's kind is strange");
        }
        break;
    case IL_BIT_OP: {
        const ILNode* a = IL_Op(x, 1);
        if (!a || IL_Kind(a) == IL_LIL_MEM)
            return false;
        int32_t code = 0, part = 0;
        if (lilRegOfLeaf(a, &code, &part) && code == KXREG_SR && regTableIdOfNode(part, a) == 4)
            return false;
        n = 1;
        break;
    }
    default:
        return false;
    }
    ILNode* leaf = IL_Op(x, n);
    if (!leaf || IL_Kind(leaf) == IL_REG || IL_Kind(leaf) == IL_OPT_REG || !IL_IsLilRefLeaf(leaf) || !RP(leaf))
        return false;
    const Object* o = RP(leaf)->Object;
    if (!o || !o->RefBlocks || o->RefBlocks->NextRefBlockOfObject || o->RefBlocks->LastRefPoint != leaf)
        return false;
    *which = n;
    *node = leaf;
    return true;
}
