/*
 * Extension marks of byte and halfword integers held in registers.  The
 * machine computes in whole 32-bit registers, so a narrow variable whose value
 * came from a wider operation (an unsigned char result of an add, say) still
 * carries high bits that a later compare, shift or widening copy would read.
 * Reference by reference we decide where the value has to be sign- or
 * zero-extended and leave the mark E on that reference; the rewriting after
 * allocation turns the marks into extension statements.  Only the E bits of
 * the references are written here: the data flow is read, never changed.
 */
#include "KXLOPT/ALLOC/physical_alloc.h"

#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BackMain/logical_error.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_lil_fields.h"
#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "BackMain/back_cominf.h"
#include "Option/kx_option.h"

namespace {

const char* const extend_source = "KXLOPT/ALLOC/physical_alloc";

[[noreturn]] void extendError(int line, const char* text) { LogicalError(extend_source, line, 1, text, nullptr); }

/* The node type of a program point: the width and signedness of the
 * operation there. */
uint32_t pointNodeType(const RA_Reference* r)
{
    return (raPointsOfBlock(r->block_no)[r->ppoint_no].kind_and_type >> 12) & 0xFFFu;
}

/* The statement node right above an operand, through one list link. */
ILNode* statementOf(const ILNode* operand) { return operand ? IL_ParentThroughLinks(operand) : nullptr; }

ILNode* assignSource(const ILNode* stmt) { return stmt && IL_Kind(stmt) == IL_LIL_ASSIGN ? IL_Op(stmt, 2) : nullptr; }
ILNode* assignTarget(const ILNode* stmt) { return stmt && IL_Kind(stmt) == IL_LIL_ASSIGN ? IL_Op(stmt, 1) : nullptr; }

bool isKind(const ILNode* n, int32_t kind) { return n && IL_Kind(n) == kind; }

bool signedNode(const ILNode* n) { return n && (IL_GetNodeType(n).Attribute & ATTRIB_IS_SIGNED) != 0; }

/* The constant of a LOAD_CONSTANT whose operand is an immediate with nothing
 * in its header but the kind. */
bool plainConstant(const ILNode* source, int64_t* value)
{
    if (!isKind(source, IL_LOAD_CONSTANT))
        return false;
    const ILNode* imm = IL_Op(source, 1);
    if (!isKind(imm, IL_IMMEDIATE) || IL_Header(imm) != (uint32_t)IL_Kind(imm))
        return false;
    *value = Lil_ImmediateValue(imm);
    return true;
}

/* The attribute code as the multiply/compare table reads it: a pointer type
 * counts as a pointer and a structure type as a structure, whatever their
 * attribute word holds (its byte-size field is no type flag). */
int32_t tableAttrCode(const ILNode* n)
{
    const uint32_t type = IL_GetNodeType(n).TypeCode;
    if (type & TYPECODE_IS_POINTER)
        return ATTR_POINTER;
    if (type & TYPECODE_IS_STRUCTURE)
        return ATTR_STRUCTURE;
    return lilGetNodeAttr(n);
}

bool pointerOrStructure(const ILNode* n)
{
    return (IL_GetNodeType(n).TypeCode & (TYPECODE_IS_POINTER | TYPECODE_IS_STRUCTURE)) != 0;
}

/* A narrow definition feeding a multiply or a self-test whose width the
 * target's type does not cover still needs its extension. */
bool narrowerOperation(int32_t target_code, int32_t parent_code)
{
    switch (target_code) {
    case 1: return parent_code == 3 || parent_code == 5;
    case 2: return parent_code >= 3 && parent_code <= 6;
    case 3: return parent_code == 5;
    case 4: return parent_code == 5 || parent_code == 6;
    default: return false;
    }
}

bool sameLeaf(const ILNode* a, const ILNode* b)
{
    if (!a || !b || IL_Kind(a) != IL_Kind(b))
        return false;
    if (Dflow_IsRefNode(a) && RP(a) && RP(b))
        return RP(a)->Object == RP(b)->Object;
    if (IL_Kind(a) == IL_IMMEDIATE)
        return Lil_ImmediateValue(a) == Lil_ImmediateValue(b);
    return false;
}

} // namespace

uint32_t extensionClassOf(const RA_Variable& var)
{
    return var.leaf ? RA_NodeTypeOf(var.leaf) & 0x77u : 0;
}

bool usesNeedNoExtension(const RA_Reference* r, int32_t reg_no, uint16_t reg_kind, int32_t byte_size)
{
    const ILNode* operand = r->node;
    if (!operand || isKind(operand, IL_LIL_ID) || isKind(operand, IL_LIL_TEMP) || !Dflow_IsRefNode(operand) ||
        !RP(operand) || !RP(operand)->Object)
        return false;
    const Object* object = RP(operand)->Object;
    if (Obj_Is(object, OF_IsInvalid))
        return false;
    if (object->Kind == OBJ_DUMMY)
        extendError(__LINE__, "a dummy variable has no dependence");
    bool any = false;
    for (const Dependence* d = RP(operand)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE)
            continue;
        any = true;
        const ILNode* target = d->OppositeSide;
        if (!target || !RP(target) || RP_Type(RP(target)) != TRUE_REF)
            continue;
        const ILNode* stmt = statementOf(target);
        const ILNode* stored = assignTarget(stmt);
        if (isKind(stored, IL_STORE)) {
            if (Lil_GetField(stored, LF_StoreByteSize) != byte_size)
                return false;
            continue;
        }
        const ILNode* parent = stmt;
        const bool multiply = isKind(parent, IL_INT_MPY);
        const bool self_test = isKind(parent, IL_INT_COMP) && Lil_GetField(parent, LF_IntCompType) == COND_TST &&
                               sameLeaf(IL_Op(parent, 1), IL_Op(parent, 2));
        if (!multiply && !self_test)
            return false;
        const ILNode* defined = assignTarget(statementOf(operand));
        if (!isKind(defined, IL_LIL_OPT_ID) && !isKind(defined, IL_LIL_OPT_TEMP))
            return false;
        if (!pointerOrStructure(parent) &&
            narrowerOperation(tableAttrCode(defined), tableAttrCode(parent)))
            return false;
    }
    if (any)
        return true;
    if (raRefHas(r, RA_ATTR_STORE))
        return true;
    return reg_no != -1 && isCallClobberedFor(r->var_no, reg_no, reg_kind) && raRefHas(r, RA_ATTR_SAVE);
}

void markExtensions(int32_t var_no, RA_VarLayer* record, uint32_t ext_class)
{
    const RA_Variable& var = RA_VariableTable[var_no];
    const int32_t reg_no = record->reg_no;
    const uint16_t reg_kind = record->reg_type;
    const bool clobbered = reg_no != -1 && isCallClobberedFor(var_no, reg_no, reg_kind);
    for (RA_Reference* r = record->first_ref; r; r = r->next_of_var) {
        raRefClear(r, RA_ATTR_EXTEND);
        if (!(raRefKind(r) & 2u)) {
            const ILNode* source = r->node ? assignSource(statementOf(r->node)) : nullptr;
            if (isKind(source, IL_SIGN_EXTEND) && signedNode(source) == signedNode(r->node))
                continue;
            if (usesNeedNoExtension(r, reg_no, reg_kind, var.ByteSize))
                continue;
            const uint32_t type = pointNodeType(r);
            bool wide = false;
            int64_t low = 0, high = 0;
            switch (ext_class) {
            case 1: wide = type == 2 || type == 4 || type == 16 || type == 32 || type == 64; high = 255; break;
            case 0x10: wide = type == 2 || type == 4 || type == 16 || type == 32 || type == 64; low = -128; high = 127; break;
            case 2: wide = type == 4 || type == 32 || type == 64; high = 65535; break;
            case 0x20: wide = type == 4 || type == 32 || type == 64; low = -32768; high = 32767; break;
            default: break;
            }
            int64_t value = 0;
            if (wide && type != ext_class && plainConstant(source, &value) && value >= low && value <= high)
                wide = false;
            if (wide || ((ext_class == 1 || ext_class == 2) && isKind(source, IL_LOAD)))
                raRefSet(r, RA_ATTR_EXTEND);
        } else {
            if (((ext_class & 0x30) && reg_no == -1) || raRefHas(r, RA_ATTR_LOAD) ||
                (clobbered && raRefHas(r, RA_ATTR_RESTORE)))
                raRefSet(r, RA_ATTR_EXTEND);
        }
    }
}

namespace {

bool returnsExtended(void) { return KX_Option_Is_ReturnExt() != 0; }

/* A right shift whose operand is a member read back from a definition that
 * was itself a right shift: its value is already as narrow as the shift. */
bool shiftOfShiftedMember(const ILNode* operand)
{
    if (!operand || !Dflow_IsRefNode(operand) || !RP(operand) || !RP(operand)->Object)
        return false;
    Object* object = RP(operand)->Object;
    if (Obj_Is(object, OF_IsInvalid))
        Reanalyze_Object_Now(object);
    if (object->Kind != OBJ_MEMBER)
        return false;
    ILNode* def = nullptr;
    if (!Get_Flow_Dep_Chain(const_cast<ILNode*>(operand), &def) || !def || !RP(def))
        return false;
    if (RP_Type(RP(def)) != TRUE_REF || (RP(def)->RefFlagWord & RF_HasDependenceToOutside))
        return false;
    return isKind(assignSource(statementOf(def)), IL_RIGHT_SHIFT);
}

/* The width the value of a reference is read or written in, from its
 * operation; `w` keeps the width of the reference before when the operation
 * says nothing. */
uint32_t economicalWidth(const RA_Reference* r, uint32_t w)
{
    const ILNode* parent = statementOf(r->node);
    const uint32_t type = pointNodeType(r);
    if (isKind(parent, IL_LOAD) || isKind(parent, IL_STORE))
        return 4;
    if (isKind(parent, IL_LEFT_ROTATE) || isKind(parent, IL_LEFT_SHIFT) || isKind(parent, IL_RIGHT_SHIFT)) {
        if (type == 1 || type == 2 || type == 4)
            return isKind(parent, IL_RIGHT_SHIFT) && shiftOfShiftedMember(r->node) ? type : 4;
        if (type == 16 || type == 32 || type == 64)
            return 64;
        return w;
    }
    if (returnsExtended() && isKind(parent, IL_LIL_RETURN))
        return 4;
    return type;
}

/* A call whose result the callee has already extended. */
bool extendedCallResult(const ILNode* source)
{
    return returnsExtended() && isKind(source, IL_MACHINE_CALL) &&
           !(IL_Word(source, LIL_WORD_CALL_FLAGS) & 0x1000u);
}

RA_Reference* referenceOfNode(RA_VarLayer* record, const ILNode* node)
{
    for (RA_Reference* u = record->first_ref; u; u = u->next_of_var)
        if (u->node == node)
            return u;
    return nullptr;
}

int32_t loopDepthOf(const RA_Reference* r)
{
    BBlock* block = RA_BBlockTable[r->block_no].block;
    if (!block || !Cflow_Ext(block))
        extendError(__LINE__, "the block to which a reference belongs is not found");
    int32_t depth = 0;
    for (const Loop* l = Cflow_Ext(block)->BelongingLoop; l && l->ParentLoop; l = l->ParentLoop)
        ++depth;
    return depth;
}

/* Whether the only definition the use's value can come from is `def`. */
bool reachedOnlyFrom(const ILNode* use, const ILNode* def)
{
    for (const Dependence* d = RP(use)->DependenceList; d; d = d->Next)
        if (Dep_Kind(d) == REVERSE_FLOW_DEPENDENCE && d->OppositeSide != def)
            return false;
    return true;
}

/* The uses a definition reaches that all want an extension: the extension is
 * made once at the definition instead of at each of them. */
void moveExtensionsToDefinition(RA_VarLayer* record, RA_Reference* r)
{
    ILNode* operand = r->node;
    if (!operand || !Dflow_IsRefNode(operand) || !RP(operand) || !RP(operand)->Object)
        return;
    if (RP(operand)->Object->Kind == OBJ_DUMMY)
        extendError(__LINE__, "a dummy variable has no dependence");
    RA_Reference* uses[30];
    int count = 0;
    for (const Dependence* d = RP(operand)->DependenceList; d; d = d->Next) {
        if (Dep_Kind(d) != FLOW_DEPENDENCE)
            continue;
        const ILNode* target = d->OppositeSide;
        if (!target || !RP(target))
            continue;
        RA_Reference* u = referenceOfNode(record, target);
        if (!u)
            continue;
        const bool reloaded = raRefHas(u, RA_ATTR_LOAD | RA_ATTR_RESTORE);
        if (reloaded) {
            if (!raRefHas(u, RA_ATTR_EXTEND)) {
                count = 0;
                break;
            }
            continue;
        }
        if (raRefHas(u, RA_ATTR_EXTEND) && !(RP(target)->RefFlagWord & RF_HasDependenceFromOutside) &&
            reachedOnlyFrom(target, operand) && count < 30)
            uses[count++] = u;
    }
    if (count == 0)
        return;
    const ILNode* source = assignSource(statementOf(operand));
    const bool extended_call = extendedCallResult(source);
    if (count == 1 && !extended_call &&
        !(opt_lopt_alloc_move_extend_from_use && loopDepthOf(uses[0]) - loopDepthOf(r) >= 1))
        return;
    for (int i = 0; i < count; ++i) {
        raRefClear(uses[i], RA_ATTR_EXTEND);
        raRefSet(uses[i], RA_ATTR_EXTEND_MOVED);
    }
    if (!extended_call)
        raRefSet(r, RA_ATTR_EXTEND);
}

} // namespace

void markExtensionsEconomical(int32_t var_no, RA_VarLayer* record, uint32_t ext_class)
{
    const RA_Variable& var = RA_VariableTable[var_no];
    const int32_t reg_no = record->reg_no;
    const uint16_t reg_kind = record->reg_type;
    uint32_t w = ext_class;
    for (RA_Reference* r = record->first_ref; r; r = r->next_of_var) {
        raRefClear(r, RA_ATTR_EXTEND);
        w = economicalWidth(r, w);
        const ILNode* stmt = statementOf(r->node);
        if (!(raRefKind(r) & 2u)) {
            const ILNode* source = assignSource(stmt);
            if ((isKind(source, IL_SIGN_EXTEND) && signedNode(source) == signedNode(r->node)) ||
                isKind(source, IL_BITFIELD_GET) || usesNeedNoExtension(r, reg_no, reg_kind, var.ByteSize))
                continue;
            if (isKind(source, IL_LOAD))
                w = 64;
            if (((w == 1 || w == 16) && (ext_class & 0x66u)) || ((w == 2 || w == 32) && (ext_class & 0x44u)))
                raRefSet(r, RA_ATTR_EXTEND);
        } else {
            const ILNode* stored = assignTarget(stmt);
            if (isKind(stored, IL_STORE)) {
                const int32_t size = Lil_GetField(stored, LF_StoreByteSize);
                if (size != 1 && size != 2 && size != 4)
                    extendError(__LINE__, "store byte count is strange");
                w = (uint32_t)size * (signedNode(stored) ? 16u : 1u);
            }
            if (((ext_class == 1 || ext_class == 0x10) && (w & 0x66u)) ||
                ((ext_class == 2 || ext_class == 0x20) && (w & 0x44u)))
                raRefSet(r, RA_ATTR_EXTEND);
        }
    }
    if (RA_AllocPass != 0)
        return;
    for (RA_Reference* r = record->first_ref; r; r = r->next_of_var)
        if (!(raRefKind(r) & 2u) && !raRefIsDummy(r) && !raRefHas(r, RA_ATTR_EXTEND) && r->node)
            moveExtensionsToDefinition(record, r);
}

void markNarrowExtensions(int32_t var_no, RA_VarLayer* record, uint32_t ext_class)
{
    if (opt_lopt_not_generate_unnecessary_zero_sign_extend)
        markExtensionsEconomical(var_no, record, ext_class);
    else
        markExtensions(var_no, record, ext_class);
}

void markVariableExtensions(int32_t var_no, RA_VarLayer* record)
{
    if (!record)
        return;
    const RA_Variable& var = RA_VariableTable[var_no];
    const uint32_t ext_class = extensionClassOf(var);
    if (raVarType(var) != 0 || !(ext_class & 0x33u))
        return;
    markNarrowExtensions(var_no, record, ext_class);
}
