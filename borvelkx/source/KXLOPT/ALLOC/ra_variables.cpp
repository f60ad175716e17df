/*
 * Registration of allocator variables.  Every leaf the walk meets maps to a
 * variable through its leaf class and value key: a temporary by its number,
 * a constant by its value, a register by its number and part, so leaves that
 * denote one value share one variable.  A new variable gets its size, type
 * and the VarAttr marks that say where it must be loaded from or stored to
 * memory.  Identifiers and address bases need the dictionary's storage and
 * aggregate rules, which are not built: registering one is refused with an
 * internal error instead of guessing where it lives.
 */
#include <cstring>

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/register_table.h"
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

bool never_shared(const ILNode* leaf)
{
    return IL_Kind(leaf) == IL_IMMEDIATE && (IL_Word(leaf, LIL_WORD_IMM_MARKS) & IMM_SP_OFFSET);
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

[[noreturn]] void identifiers_not_available(void)
{
    LogicalErrorFinal(__FILE__, __LINE__,
                      "register allocation of identifiers and address bases is not available");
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
            if (id == RA_ID_DSP32)
                return 6;
            const int32_t size = type_size(leaf);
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
    case IL_BASE_ADDRESS: case IL_LIL_ID: case IL_LIL_OPT_ID:
        identifiers_not_available();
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
    case IL_LIL_TEMP: case IL_LIL_OPT_TEMP:
        var.value = -1;
        var.value_detail = (int32_t)c.key;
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
    RA_RefAttrOfKind(leaf, ref_kind, v);
    RA_AddReference(RA_CurrentBBlockNo, RA_CurrentPPointNo, v, ref_kind, leaf);
}
