/*
 * The small node builders and tree queries that the allocator's walk and its
 * later phases share: the register a leaf must be given, register leaves and
 * register copies, assignments, the values of immediates and constants, the
 * placement of new statements beside the one being walked, and the sizing of
 * the allocator's tables for a scope.  Every leaf and statement the
 * allocator makes goes through these, so a register is always named the same
 * way: a register number and identifier, turned into a register code through
 * the register table.
 */
#include <cstring>

#include "ANALYZE/CFLOW/cflow_mgr.h"
#include "ANALYZE/CFLOW/loop.h"
#include "ANALYZE/DFLOW/dflow_mgr.h"
#include "BBlock/bblock_mgr.h"
#include "BackMain/function_record.h"
#include "BackMain/logical_error.h"
#include "Dict/dict_mgr.h"
#include "IL_Tree/node_mgr.h"
#include "KXLOPT/ALLOC/alloc_main.h"
#include "KXLOPT/ALLOC/cntl_flow.h"
#include "KXLOPT/ALLOC/ra_walk.h"
#include "KXLilGen/lil_gen.h"
#include "MD/md_cpu.h"
#include "MD/md_lil_fields.h"
#include "MD/md_reg_query.h"
#include "MD/register_table.h"
#include "Option/kx_option.h"

namespace {

bool is_float_attribute(uint32_t a) { return (a & (MD_ATTR_SINGLE | MD_ATTR_DOUBLE)) != 0; }
bool is_dsp_attribute(uint32_t a) { return (a & (MD_ATTR_DSP_DATA | MD_ATTR_DSP_ACCUM)) != 0; }

ILNode* bind(ILNode* parent, int i, ILNode* child)
{
    IL_SetOp(parent, i, child);
    if (child)
        IL_SetParent(child, parent);
    return parent;
}

} // namespace

bool lilRegOfLeaf(const ILNode* leaf, int32_t* code, int32_t* part)
{
    int32_t c = 0, p = KXREG_PART_WHOLE;
    switch (IL_Kind(leaf)) {
    case IL_OPT_REG: {
        const RefPoint* r = RP(leaf);
        c = r ? (int32_t)(r->SymbolWord & 0x3FF) : 0;
        p = r ? (int32_t)((r->SymbolWord >> 10) & 0xF) : KXREG_PART_WHOLE;
        break;
    }
    case IL_LIL_OPT_ID: case IL_LIL_OPT_TEMP: case IL_LIL_ID: case IL_LIL_TEMP: case IL_LIL_CONST: case IL_REG:
        c = lilGetNodeRegister(leaf);
        p = lilGetNodeRegisterPart(leaf);
        break;
    default:
        break;
    }
    if (code)
        *code = c;
    if (part)
        *part = p;
    return c != 0;
}

void lilSetRegOfLeaf(ILNode* leaf, int32_t code, int32_t part)
{
    if (IL_Kind(leaf) == IL_REG) {
        Lil_SetField(leaf, LF_RegNo, code);
        Lil_SetField(leaf, LF_RegPart, part);
        return;
    }
    lilSetNodeRegister(leaf, code);
    if (code == 0)
        return;
    /* the setter puts the whole register's part; keep the part asked for */
    const int32_t kind = IL_Kind(leaf);
    if (kind == IL_LIL_OPT_TEMP || kind == IL_LIL_OPT_ID) {
        RefPoint* r = RP(leaf);
        const uint32_t w = (uint32_t)r->SymbolWord;
        if (kind == IL_LIL_OPT_TEMP)
            r->SymbolWord = (w & ~(0xFu << 13)) | ((uint32_t)part << 13);
        else
            r->SymbolWord = (w & ~(0xFu << 10)) | ((uint32_t)part << 10);
    } else if (kind == IL_LIL_TEMP) {
        Lil_SetField(leaf, LF_LilTempRequiredRegPart, part);
    } else if (kind == IL_LIL_ID) {
        Lil_SetField(leaf, LF_LilIdRequiredRegPart, part);
    } else if (kind == IL_LIL_CONST) {
        Lil_SetField(leaf, LF_LilConstRequiredRegPart, part);
    }
}

void clearAllocMaps(void) { RA_ClearTablesAndMaps(); }

void resetPPointTable(void) { RA_StartLayerPPoints(); }

/* The increments of the tables for the current scope: the loops of the
 * function, the scope's blocks and calls, and an estimate of its program
 * points (two per block and one per statement, plus three per call).  Only
 * the capacities follow from them (a table still grows at least double), so
 * the scope's blocks are counted, not the whole function's: a walk over every
 * statement of the function at each scope was quadratic in a large one. */
void estimateTableSizes(void)
{
    int32_t blocks = 0, statements = 0, calls = 0, loops = 0;
    const FunctionRecord* f = current_function;
    const bool by_scope = current_scope && current_scope->DFN_FirstBB;
    auto next = [by_scope](const BBlock* b) { return by_scope ? Cflow_Ext(b)->DFN_Next : b->Sequence; };
    for (const BBlock* b = by_scope ? current_scope->DFN_FirstBB : f ? f->FirstBBlock : nullptr; b; b = next(b)) {
        ++blocks;
        if (b->Ext)
            calls += b->Ext->NumOfCalls;
        for (const ILNode* h = b->Stmt ? IL_ListFirst(b->Stmt) : nullptr; h; h = IL_NextElement(h))
            ++statements;
    }
    for (const Scope* s = f ? f->FirstScope : nullptr; s; s = s->NextScope) {
        /* every loop of the scope's tree, depth first */
        const Loop* stack[256];
        int32_t top = 0;
        if (s->RootLoop)
            stack[top++] = s->RootLoop;
        while (top > 0) {
            const Loop* l = stack[--top];
            ++loops;
            for (const Loop* c = l->FirstChildLoop; c && top < 256; c = c->NextLoop)
                stack[top++] = c;
        }
    }
    RA_LoopIncrement = loops + 1;
    RA_BBlockIncrement = blocks + 1;
    RA_CallIncrement = calls + 1;
    RA_PPointIncrement = 2 * blocks + statements + 3 * calls + 16;
}

int32_t RA_MemAccessSize(const ILNode* memory)
{
    if (!memory)
        return 4;
    if (IL_Kind(memory) == IL_LOAD)
        return Lil_GetField(memory, LF_LoadByteSize);
    if (IL_Kind(memory) == IL_STORE)
        return Lil_GetField(memory, LF_StoreByteSize);
    if (IL_KindTable[IL_Kind(memory)].typed) {
        const int32_t size = Attr_IntByteSize(IL_GetNodeType(memory).Attribute);
        return size > 0 ? size : 4;
    }
    return 4;
}

ILNode* raOptRegRef(bool is_def, int32_t code, int32_t part)
{
    ILNode* n = Make_Ref_Node_Of_Register(is_def ? 1 : 0, code, part);
    if (code == KXREG_SR && part >= 0 && part < DFLOW_WHOLE_REGISTER)
        RP(n)->SymbolWord |= (uintptr_t)(part & 3) << 14;
    return n;
}

ILNode* makeRegLeaf(bool is_def, int32_t reg_no, int32_t identifier)
{
    const int32_t row = regTableIndex(reg_no, identifier);
    const uint32_t attribute = row >= 0 ? RegTable[row].attribute : 0;
    if (row >= 0 && !MD_CpuHasFpu() && is_float_attribute(attribute))
        LOGICAL_ERROR(1, "a floating-point register on a processor without FPU");
    const int32_t code = row >= 0 ? regTableCodeOfIndex(row) : 0;
    /* SR names its parts by the class too: 0 is T, 1 is S, and the whole
     * register (the saturation mode's read-modify-write) is class 4 */
    const bool status_part = row >= 0 && code == KXREG_SR;
    const bool by_class = is_float_attribute(attribute) || is_dsp_attribute(attribute) || status_part;
    /* a function compiled without the data flow (without optimization)
     * has no Objects for its registers: its leaves stay plain */
    if (opt_lopt_opt_reg && DflowMemSectionForObject) {
        /* the data flow follows the register: a reference of its Object, the
         * whole register unless the class names a part */
        ILNode* n = raOptRegRef(is_def, code, by_class ? regTableCheckId(identifier) : DFLOW_WHOLE_REGISTER);
        TypePair t = RA_TypeInt32;
        if (is_float_attribute(attribute))
            t = identifier == RA_ID_DOUBLE ? RA_TypeDouble : RA_TypeFloat;
        else if (is_dsp_attribute(attribute))
            t = identifier == RA_ID_DSP_ACCUM ? RA_TypeAccum64 : identifier == RA_ID_DSP_CLASS0 ? RA_TypeAccum32
                                                                                              : RA_TypeFixed32;
        else if (MD_GeneralRegisterBits() == 64)
            t = RA_TypeInt64;
        IL_SetNodeType(n, t.Attribute, t.TypeCode);
        return n;
    }
    ILNode* n = IL_NewNode(IL_REG);
    Lil_SetField(n, LF_RegNo, code);
    Lil_SetField(n, LF_RegPart, by_class ? regTableCheckId(identifier) : 0);
    return n;
}

ILNode* makeAssign(ILNode* destination, ILNode* source)
{
    ILNode* a = IL_NewNode(IL_LIL_ASSIGN);
    bind(a, 1, destination);
    bind(a, 2, source);
    return a;
}

ILNode* makeUnaryAssign(ILNode* destination, ILNode* source, int32_t kind)
{
    ILNode* op = IL_NewNode(kind);
    if (IL_KindTable[kind].typed)
        IL_SetNodeType(op, RA_TypeInt32.Attribute, RA_TypeInt32.TypeCode);
    bind(op, 1, source);
    return makeAssign(destination, op);
}

ILNode* makeRegCopy(int32_t source_no, int32_t source_id, int32_t dest_no, int32_t dest_id, ILNode** source_leaf,
                    ILNode** dest_leaf)
{
    ILNode* s = makeRegLeaf(false, source_no, source_id);
    ILNode* d = makeRegLeaf(true, dest_no, dest_id);
    const int32_t rs = regTableIndex(source_no, source_id), rd = regTableIndex(dest_no, dest_id);
    const uint32_t S = rs >= 0 ? RegTable[rs].attribute : 0, D = rd >= 0 ? RegTable[rd].attribute : 0;
    const int32_t cs = rs >= 0 ? RegTable[rs].code : 0, cd = rd >= 0 ? RegTable[rd].code : 0;
    auto special_code = [](int32_t c) {
        return c == KXREG_SR || c == KXREG_MACH || c == KXREG_MACL || c == KXREG_FPSCR || c == KXREG_FPUL ||
               c == KXREG_DSR || c == KXREG_TBR;
    };
    int32_t kind;
    TypePair type = RA_TypeInt32;
    if ((S | D) & 0x190 || special_code(cs) || special_code(cd) || (is_dsp_attribute(S) && (D & MD_ATTR_GENERAL))) {
        kind = IL_SPECIAL_COPY;
    } else if (!is_dsp_attribute(D) && (S & MD_ATTR_GENERAL)) {
        kind = IL_INT_COPY;
    } else if (is_dsp_attribute(D) && (S & MD_ATTR_GENERAL)) {
        kind = IL_SPECIAL_COPY;
        type = (D & MD_ATTR_DSP_ACCUM) ? RA_TypeAccum64 : RA_TypeFixed32;
    } else if (!is_dsp_attribute(S)) {
        kind = IL_FLOAT_COPY;
        type = source_id == RA_ID_DOUBLE ? RA_TypeDouble : RA_TypeFloat;
    } else {
        /* between two DSP registers the copy is the DSP unit's own, which
         * also writes DSR */
        if (source_leaf)
            *source_leaf = s;
        if (dest_leaf)
            *dest_leaf = d;
        return makeDspCopy(d, s, (D & MD_ATTR_DSP_ACCUM) ? RA_TypeAccum64 : RA_TypeFixed32);
    }
    ILNode* copy = IL_NewNode(kind);
    IL_SetNodeType(copy, type.Attribute, type.TypeCode);
    if (kind == IL_SPECIAL_COPY && (S & MD_ATTR_STATUS) && (D & MD_ATTR_STATUS))
        Lil_SetField(copy, LF_SpecialCopyForm, 1);
    bind(copy, 1, s);
    if (source_leaf)
        *source_leaf = s;
    if (dest_leaf)
        *dest_leaf = d;
    return makeAssign(d, copy);
}

ILNode* makeDspAssign(int32_t code, ILNode* destination, ILNode* op1, ILNode* op2, bool with_dsr, TypePair type)
{
    ILNode* op = IL_NewNode(IL_LIL_DSP);
    IL_SetNodeType(op, type.Attribute | ATTRIB_IS_SIGNED, type.TypeCode);
    Lil_SetField(op, LF_LilDspCode, code);
    if (op1)
        bind(op, 1, op1);
    if (op2)
        bind(op, 2, op2);
    ILNode* d = destination;
    if (with_dsr) {
        d = IL_NewNode(IL_PAIR);
        IL_ListAppend(d, destination);
        IL_ListAppend(d, makeRegLeaf(true, 75, 16));
    }
    return makeAssign(d, op);
}

ILNode* makeDspCopy(ILNode* destination, ILNode* source, TypePair type)
{
    return makeDspAssign(6, destination, source, nullptr, true, type);
}

ILNode* raUseOfLeaf(const ILNode* o)
{
    ILNode* u = Make_Ref_Node_Of_Object(Get_Object_Of_Node(o), REF_USE);
    const TypePair type = IL_GetNodeType(o);
    IL_SetNodeType(u, type.Attribute, type.TypeCode);
    int32_t code = 0, part = 0;
    if (lilRegOfLeaf(o, &code, &part))
        lilSetRegOfLeaf(u, code, part);
    return u;
}

bool assignParts(const ILNode* node, ILNode** destination, ILNode** source)
{
    if (!node || IL_Kind(node) != IL_LIL_ASSIGN)
        return false;
    if (destination)
        *destination = IL_Op(node, 1);
    if (source)
        *source = IL_Op(node, 2);
    return true;
}

bool isRegCopyStmt(const ILNode* node)
{
    ILNode* s = nullptr;
    if (!assignParts(node, nullptr, &s) || !s)
        return false;
    const int32_t k = IL_Kind(s);
    return k == IL_INT_COPY || k == IL_FLOAT_COPY || (k == IL_LIL_DSP && Lil_GetField(s, LF_LilDspCode) == 6);
}

bool intImmediateValue(const ILNode* node, int64_t* value)
{
    if (!node || IL_Kind(node) != IL_IMMEDIATE || ((IL_Header(node) >> 10) & 0x7F) != 0)
        return false;
    if (value)
        *value = Lil_ImmediateValue(node);
    return true;
}

bool RA_IntValueOf(const ILNode* node, int64_t* value)
{
    if (intImmediateValue(node, value))
        return true;
    if (!node || IL_Kind(node) != IL_LIL_CONST)
        return false;
    const Csym* c = IL_WordPtr<Csym>(node, LIL_WORD_CONST_CSYM);
    if (!c || c->BaseSymbol)
        return false;
    int32_t v = 0;
    if (!lilIsPlainIntConst(node) || !lilGetIntConstValue(node, &v))
        return false;
    if (value)
        *value = v;
    return true;
}

void RA_InsertBefore(ILNode* stmt, ILNode* new_stmt)
{
    BBlock_InsertStmt(stmt, new_stmt, IL_GetBBlockOfNode(stmt), 1);
}

void RA_InsertAfter(ILNode* stmt, ILNode* new_stmt)
{
    BBlock_InsertStmt(stmt, new_stmt, IL_GetBBlockOfNode(stmt), 0);
}

DictSymbol* RA_SymbolOfLeaf(const ILNode* leaf)
{
    if (!leaf)
        return nullptr;
    if (IL_Kind(leaf) == IL_LIL_ID || IL_Kind(leaf) == IL_BASE_ADDRESS)
        return IL_WordPtr<DictSymbol>(leaf, LIL_WORD_ID_SYMBOL);
    if (IL_Kind(leaf) == IL_LIL_OPT_ID) {
        const Object* o = Lil_OptObject(leaf);
        return o ? o->Symbol : nullptr;
    }
    return nullptr;
}
