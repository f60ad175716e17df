/*
 * Interprocedural value records: what is known about the values of
 * variables at a point of a procedure, as a list of records "X equals E",
 * E a constant, another variable's value at the start of the list's region,
 * or that value combined with a constant.  The list operations every value
 * analysis uses: copying, sorting and normalisation, the meet of two lists,
 * the transfer over a node or edge, and the folding of arithmetic on
 * constants.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_VALUE_MGR_H
#define BORVELKX_IP_DFLOW_IPD_VALUE_MGR_H

#include <cstdint>

#include "Dict/dict_mgr.h"

struct IP_Object;
struct IPD_List;
struct MemSection;
struct CG_Node;
struct CGCallSite;
struct IPD_CFS_Loop;

enum IPD_ExpKind {
    IPD_EXP_UNKNOWN = 0,
    IPD_EXP_CONST = 1,
    IPD_EXP_OBJECT = 2,
    IPD_EXP_OBJECT_BINOP_CONST = 3,
    IPD_EXP_OTHER_CONST = 4,
    IPD_EXP_OTHER_RVALUE = 5,
    IPD_EXP_PROC = 6
};

enum IPD_RelOp { IPD_REL_EQ, IPD_REL_NE, IPD_REL_LT, IPD_REL_LE, IPD_REL_GT, IPD_REL_GE, IPD_REL_UNKNOWN };

/* the operators of a variable-with-constant expression, as MIL node kinds */
enum { IPD_BINOP_ADD = 2, IPD_BINOP_DIV = 32, IPD_BINOP_MUL = 71, IPD_BINOP_SUB = 95 };

/* a constant held by value: the leading part of a dictionary constant with
 * room for every value byte of the widest constant */
struct IPD_Const {
    Csym head;
    unsigned char more[24];
};

/* the expression part; an actual argument's expression has the same layout */
struct IPD_ValueExp {
    int32_t ExpKind;
    int32_t BinOpCode;
    IPD_Const Const;
    IP_Object* RhsObject;
    CG_Node* Proc;
};

struct IPD_Value {
    IPD_Value* Next;
    IP_Object* Object;
    int32_t RelOp;
    IPD_ValueExp Exp;
    CGCallSite* CallSite;
};

/* the work section of the value analysis; the operations that use it find
 * it empty on entry and flush it before they return */
extern MemSection* ipd_Value_Work;

IPD_Value* IPD_New_Values(MemSection* section, int32_t n);
IPD_Value* IPD_Copy_Value(const IPD_Value* value, MemSection* section);
IPD_Value* IPD_Copy_Value_List(const IPD_Value* list, MemSection* section);
IPD_Value* IPD_Select_Const_Values(const IPD_Value* list, MemSection* section);
IPD_Value* IPD_Sort_Values(IPD_Value* list);
int IPD_Is_Value_Candidate(const IP_Object* object);
int IPD_Value_Covers_Object(const IPD_Value* value, const IP_Object* object);
int IPD_Equal_Values(const IPD_Value* a, const IPD_Value* b);
int IPD_Const_To_Int(const Csym* constant, int64_t* out);
int IPD_Int_To_Const(Csym* constant, int64_t value);
void IPD_Set_Const(IPD_Const* to, const Csym* from);
IPD_Value* IPD_Normalize_Values(IPD_Value* list);
IPD_Value* IPD_Meet_Values(IPD_Value* a, IPD_Value* b);
IPD_Value* IPD_Transfer_Values(const IPD_Value* in, const IPD_List* modified, const IPD_Value* gen,
                               const IPD_List* kill, const IPD_List* mod, MemSection* section);
void IPD_Fold_Binop_Value(IPD_ValueExp* part, const IPD_ValueExp* saved);
void IPD_Resolve_Value(IPD_Value* r, const IPD_Value* entry);
/* The values a loop generates, from its header and body lists (a real loop
 * only: the procedure's main part is left alone), into the loop's ValueGen. */
void IPD_Make_Loop_Value_Gen(IPD_CFS_Loop* loop, MemSection* section);
/* The values holding at the loop header on every entry, given those on
 * entering the loop. */
IPD_Value* IPD_Loop_Entry_Values(IPD_Value* in, IPD_CFS_Loop* loop, MemSection* section);

struct IPD_Actual;
struct IPD_GS;

/* the variables of a procedure a value may reach it through: its uses, or its
 * exposed uses when the reference analysis is flow-sensitive */
const IPD_List* IPD_Used_Set(const IPD_GS* gs);
struct ILNode;
/* Values across a call.  Into the callee: the values that hold in the
 * caller just before the call, as values of the callee's formals and of
 * the variables it uses (the call site's ValueIn, in the target section).
 * Out of it: the values the callee leaves (its ValueGen), as values the
 * caller can rely on after the call.  Both normalized. */
IPD_Value* IPD_Values_Into_Callee(const IPD_Value* in, CG_Node* callee, CGCallSite* site, MemSection* target);
IPD_Value* IPD_Value_Of_Actual(const IPD_Value* in, const IPD_Actual* actual, CG_Node* callee, MemSection* section);
IPD_Value* IPD_Value_Into_Callee(const IPD_Value* r, const IPD_GS* callee_gs, CGCallSite* site, MemSection* section);
IPD_Value* IPD_Values_Out_Of_Call(const IPD_Value* gen, CG_Node* caller, CGCallSite* site, MemSection* target);
IPD_Value* IPD_Value_Out_Of_Call(const IPD_Value* r, const IPD_GS* caller_gs, CGCallSite* site, MemSection* section);
/* 1 and the 32-bit value when the kept argument tree folds to an integer
 * with the constants the caller knows */
int IPD_Fold_Actual_Tree(int32_t* out, const IPD_Value* in, const ILNode* node);

#endif
