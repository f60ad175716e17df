/*
 * What the allocator's control-flow walk records of each statement: a
 * numbered program point (also one at the entry and one at the exit of every
 * block), a call record for every call, and the references of variables at
 * program points, kept in order in the variable's layer list and block range.
 */
#ifndef BORVELKX_KXLOPT_ALLOC_CNTL_FLOW_H
#define BORVELKX_KXLOPT_ALLOC_CNTL_FLOW_H

#include <cstdint>

#include "KXLOPT/ALLOC/ra_records.h"

extern uint32_t RA_ReturnNodeType;

void RA_NewPPoint(ILNode* stmt, uint32_t kind, const ILNode* type_node);
uint32_t RA_NodeTypeOf(const ILNode* node);
int32_t RA_NewCall(int32_t layer_no, int32_t ppoint_no, ILNode* call, int32_t first_extra, int32_t second_extra);
void RA_AddReference(int32_t block_no, int32_t ppoint_no, int32_t var_no, uint32_t ref_kind, ILNode* leaf);
void RA_AppendPPointRef(RA_PPoint* ppoints, int32_t ppoint_no, RA_Reference* ref);
void RA_InsertVarRef(int32_t layer_no, RA_PPoint* ppoints, int32_t var_no, RA_Reference* ref);
RA_PreferredReg* RA_PreferBoundRegister(RA_PreferredReg* list, const RA_Reference* ref);
uint32_t RA_RefDSPMask(const ILNode* leaf);
bool RA_LoopHasCall(const Loop* loop);
/* Whether two leaves denote one allocatable value: optimizer leaves of one
 * Object, register leaves of one register, equal immediates. */
bool isSameLeaf(const ILNode* a, const ILNode* b);

#endif

/* --- Variable registration ---------------------------------------------------- */

/* Leaf classes (the VarKind of a new variable). */
enum : uint32_t { RA_CLASS_BASE = 1, RA_CLASS_CONST = 2, RA_CLASS_ID = 4, RA_CLASS_TEMP = 8, RA_CLASS_REG = 16 };

struct RA_LeafClass {
    uint32_t leaf_class;
    intptr_t key;
    int32_t var_type;
};

RA_LeafClass RA_ClassifyLeaf(const ILNode* leaf);
int32_t RA_VarTypeOf(const ILNode* leaf);
int32_t RA_RegIdOfVarType(const ILNode* leaf);
int32_t RA_VariableNoOf(ILNode* leaf, uint32_t seed);
int32_t RA_LookupVariableOfLeaf(const ILNode* leaf);
void RA_NewReference(ILNode* leaf, uint32_t ref_kind, uint32_t seed);
void RA_RefAttrOfKind(const ILNode* leaf, uint32_t ref_kind, int32_t var_no);
