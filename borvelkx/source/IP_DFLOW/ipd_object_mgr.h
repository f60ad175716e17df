/*
 * The interprocedural variable table: one run-wide IP_Object per variable
 * that matters across procedures, found again by its identity key (location
 * class, scope class, name and type) from any function of any unit.  The
 * records, their table and the interned array shapes live in one section
 * from the data flow's start to its end.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_OBJECT_MGR_H
#define BORVELKX_IP_DFLOW_IPD_OBJECT_MGR_H

#include <cstdint>

struct CG_Node;
struct CIF_INFO;
struct Object;
struct ArrayDict;
struct IPD_List;
struct MemSection;
struct CGCallSite;

enum IPD_Location { IPD_LOC_UNKNOWN, IPD_LOC_STATIC, IPD_LOC_STACK, IPD_LOC_HEAP, IPD_LOC_REF_PARAM, IPD_LOC_REGISTER };
enum IPD_Scope { IPD_SCOPE_UNKNOWN, IPD_SCOPE_PROGRAM, IPD_SCOPE_FILE, IPD_SCOPE_MODULE, IPD_SCOPE_PROC, IPD_SCOPE_BLOCK };
enum IPD_NameClass {
    IPD_NAME_UNKNOWN,
    IPD_NAME_ID,
    IPD_NAME_COMPGEN,
    IPD_NAME_TEMP,
    IPD_NAME_INDIRECT,
    IPD_NAME_MEMBER,
    IPD_NAME_ARRAY_CAST,
    IPD_NAME_SUBSCRIPT
};

struct IPD_ArrayShapeDim {
    uint32_t Flags; /* bit 0 multiplier, 1 upper bound, 2 lower bound unknown */
    intptr_t Multiplier;
    intptr_t UpperBound;
    intptr_t LowerBound;
    intptr_t Extent;
};

struct IPD_ArrayShape {
    IPD_ArrayShape* Next;
    int32_t NumOfDims;
    IPD_ArrayShapeDim Dims[1]; /* NumOfDims entries */
};

struct IP_Object;

struct IPD_ObjectKey {
    int32_t Location;
    int32_t Scope;
    int32_t NameClass;
    IP_Object* Parent;
    uintptr_t Name;          /* pooled string, number, or base record by name class */
    const char* MemberName;  /* the member reached through a pointer */
    CIF_INFO* File;
    CG_Node* Proc;
    uint32_t Type;
    uint32_t Attr;
    int32_t Size;
    int32_t Offset;
    int32_t BitSize;
    int32_t BitOffset;
    uint32_t HasArrayShape;
    IPD_ArrayShape* ArrayShape;
};

enum : uint32_t {
    IPO_IsBitField = 1u << 0,
    IPO_IsCompilerGen = 1u << 1,
    IPO_IsArray = 1u << 2,
    IPO_IsTempArray = 1u << 3,
    IPO_IsParameter = 1u << 4,
    IPO_IsOmittableArg = 1u << 5,
    IPO_IsDummyProc = 1u << 6,
    IPO_IsProcPointer = 1u << 7,
    IPO_IsConst = 1u << 8,
    IPO_IsPointer = 1u << 9,
    IPO_IsTarget = 1u << 10,
    IPO_IsDeref = 1u << 11,
    IPO_IsOptimizable = 1u << 12,
    IPO_IsTemp = 1u << 13,
    IPO_IsUserDefined = 1u << 14,
    IPO_FLAG_MASK = (1u << 15) - 1
};

struct IP_Object {
    int32_t GlobalNo;
    IP_Object* Next;
    int32_t LocalNo;
    IPD_ObjectKey Key;
    Object* DflowObject;
    IP_Object* SameStructChain;
    IP_Object* Present;
    uint32_t Flags;
    int32_t ParamNo;
    /* owned by the clients of the record: the array-region analysis hangs
     * its per-variable information here */
    void* IPAInfo;
};

/* The run state: the procedure and unit being handled. */
extern CG_Node* IPD_Current_Proc;
extern CIF_INFO* IPD_Current_Unit;
/* 1 while the post-pass compiles the units */
extern int IPD_In_Post_Pass;
/* the procedure that a secondary entry belongs to; the entry itself
 * otherwise (given by the framework) */
extern CG_Node* (*IPD_Primary_Of)(CG_Node* node);
/* the number of Objects the data-flow set-up of the current function made;
 * Objects made later get no record */
extern int32_t IPD_Setup_Object_Count;

void IPD_Init_Record_Pools(void);
void IPD_Init_Object_Table(void);
void IPD_Term_Object_Table(void);
MemSection* IPD_Object_Section(void);

IP_Object* IPD_Alloc_IP_Object(void);
int IPD_Is_IP_Object_Candidate(const Object* object);
int IPD_Make_Object_Key(IPD_ObjectKey* key, Object* object, int create);
IP_Object* IPD_Get_IP_Object(Object* object, int create);
IP_Object* IPD_Lookup_IP_Object(const IPD_ObjectKey* key, int create);
int IPD_Equal_Object_Keys(const IPD_ObjectKey* a, const IPD_ObjectKey* b);
IP_Object* IPD_New_IP_Object(Object* object);
IP_Object* IPD_New_IP_Object_From_Key(const IPD_ObjectKey* key);
void IPD_Enter_IP_Object(IP_Object* record);
/* After its key changed: the record leaves the bucket of the old key. */
void IPD_Rehash_Object(IP_Object* record, const IPD_ObjectKey* old_key);
Object* IPD_Find_Dflow_Object(const IP_Object* record);
int IPD_Object_Has_Key(const IPD_ObjectKey* key, Object* object);
void IPD_Copy_Object_Flags(IP_Object* to, const IP_Object* from);
void IPD_Link_Struct_Member(IP_Object* parent, IP_Object* member);
int IPD_Members_Overlap(const IP_Object* a, const IP_Object* b);
int IPD_Member_Relation(const IP_Object* a, const IP_Object* b, int mode);
void IPD_Add_Struct_Relatives(IPD_List* list, int mode);
/* Calls f on every other member of x's structure (the members of x's parent,
 * or x's own when it has no parent) that take(member) admits and that the
 * member relation of the mode relates to x. */
template <typename Take, typename F> void IPD_For_Each_Struct_Relative(const IP_Object* x, int mode, Take take, F f)
{
    IP_Object* first = x->Key.Parent ? x->Key.Parent->SameStructChain : x->SameStructChain;
    for (IP_Object* y = first; y; y = y->SameStructChain)
        if (y != x && take(y) && IPD_Member_Relation(x, y, mode) == 1) f(y);
}
int IPD_Is_User_Object(const Object* object);
/* the record that stands for the variable in a clone of its procedure */
IP_Object* IPD_Map_Object_To_Clone(IP_Object* record, CG_Node* clone, int create);
/* The clone's counterpart of a variable of its origin, made from the
 * origin's record when missing and create is 1; without create a missing
 * counterpart is none.  Variables the clone shares are their own; what is
 * reached through a pointer, array cast or subscript is the clone's own when
 * the variable it is reached through is. */
IP_Object* IPD_Counterpart_Object(IP_Object* object, CG_Node* clone, int create);
/* A set of the callee's variables as the caller sees them (through the
 * by-reference arguments of the call site, and the program-wide ones), or
 * a set of the caller's variables as the callee sees them; mode 0, 1 or 2
 * as for the member relation.  The result is a new list in the section,
 * restricted to the variables the target's global summary speaks about. */
IPD_List* IPD_Map_Callee_Summary(const IPD_List* set, CG_Node* caller, CGCallSite* site, int mode, MemSection* section);
IPD_List* IPD_Map_Caller_Set(const IPD_List* set, CG_Node* callee, CGCallSite* site, int mode, MemSection* section);
IPD_List* IPD_Map_Callee_Object(IP_Object* object, CG_Node* caller, CGCallSite* site, int mode, MemSection* section);
IPD_List* IPD_Map_Caller_Object(IP_Object* object, CG_Node* callee, CGCallSite* site, int mode, MemSection* section);
IPD_ArrayShape* IPD_Get_Array_Shape(const ArrayDict* array);
IPD_ArrayShape* IPD_Intern_Array_Shape(const IPD_ArrayShape* shape);
void IPD_Analyze_Objects(void);

/* the chain of all records, newest first until the classification reverses it */
IP_Object* IPD_First_IP_Object(void);
/* the classification lists of the last IPD_Analyze_Objects */
enum IPD_ObjectClass {
    IPD_CLASS_GLOBAL,
    IPD_CLASS_GLOBAL_COPY,
    IPD_CLASS_PARAMETER,
    IPD_CLASS_ARRAY,
    IPD_CLASS_POINTER,
    IPD_CLASS_TARGET,
    IPD_CLASS_DEREF,
    IPD_CLASS_COMPGEN,
    IPD_CLASS_COUNT
};
IPD_List* IPD_Object_Class_List(int object_class);

#endif
