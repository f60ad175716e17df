/*
 * The callee's region summary re-expressed in the caller's terms at one
 * call site: region sets, the values of scalars at the callee's exit and
 * the callee's modified variables.  A global keeps its object; a formal
 * array's regions go onto the actual array; a formal reached through a
 * non-array parameter covers as many elements of the actual as its own
 * size spans; whatever cannot be said in the caller's terms widens to the
 * whole array (nothing certain, everything possible) or is dropped.
 *
 * One mapping runs at a time: IPA_Begin_Call_Map binds every formal to its
 * argument entry (the lactual word of its IPA_Object_Info) until
 * IPA_End_Call_Map.
 */
#ifndef BORVELKX_IP_AFLOW_IPA_CALLMAP_H
#define BORVELKX_IP_AFLOW_IPA_CALLMAP_H

#include <cstdint>

#include "IP_AFLOW/ar_region.h"

struct CG_Node;
struct CGCallSite;
struct CGEdge;
struct ILNode;
struct IP_Object;
struct IPD_List;
struct MemSection;

namespace ipa {

/* access kinds of the callee's global summary */
enum { IPA_ACCESS_MOD = 2, IPA_ACCESS_USE = 4, IPA_ACCESS_KILL = 6, IPA_ACCESS_EUSE = 7 };

/* What the mapping asks of the interprocedural data flow.  The run uses
 * the data flow's own answers; a test may put its own. */
struct IPA_CallMap_Queries {
    /* the caller's objects that correspond to the callee's object at the
     * site (independently of any call for a null site), definitely (1) or
     * possibly (0); a new sorted list in the section */
    IPD_List* (*corresponding)(IP_Object* object, CG_Node* caller, CGCallSite* site, int definite,
                               MemSection* section);
    /* the node's global summary records the object under the access kind */
    int (*summary_has)(IP_Object* object, int kind, CG_Node* node);
    void (*open_summary)(CG_Node* node);
    void (*close_summary)(CG_Node* node);
    /* the head of the program's list of interprocedural variables */
    IP_Object* (*first_object)();
    /* the data flow made the global summaries of both procedures (not
     * when the interprocedural data flow did not run) */
    int (*has_summaries)(CG_Node* caller, CG_Node* callee);
};
extern IPA_CallMap_Queries IPA_CallMap_Data_Flow;

/* The shape relation of one formal array and its actual array. */
struct IPA_Shape {
    int nA = 0, nF = 0;
    ar_cell* actual_dims = nullptr; /* A's declared bounds, outermost first */
    ar_listdesc formal_dims;        /* F's bounds in the caller's terms (held) */
    ar_listdesc offsets;            /* of the actual element, outermost first (held) */
    int trailing_origin = 0;
    ar_listdesc formal_origin; /* lower bounds of formal_dims (held) */
    int matched = 0;
    int formal_matched = 0;
    ILNode* actual = nullptr;
};

struct IPA_CallMapCtx_T {
    CGCallSite* site = nullptr;
    CGEdge* edge = nullptr;
    CG_Node* caller = nullptr;
    CG_Node* callee = nullptr;
    IPA_Shape shape;
};
extern IPA_CallMapCtx_T IPA_CallMapCtx;

/* Objects with IPA_Object_Info only. */
bool IPA_Is_Global_Object(IP_Object* object);
bool IPA_Is_Ref_Param(IP_Object* object);

void IPA_Begin_Call_Map(CGCallSite* site);
void IPA_End_Call_Map();

/* kind: IPA_ACCESS_KILL, _MOD, _USE or _EUSE */
rgnset* IPA_Map_Callee_Rgnset(rgnset* callee_set, CGCallSite* site, int kind);
reflist* IPA_Map_Callee_Asgn_List(reflist* callee_list, CGCallSite* site);
reflist* IPA_Map_Callee_Var_List(reflist* callee_list, CGCallSite* site);
/* Where the data flow of the function being compiled is at hand: for each
 * of its calls, the analysed scalars whose address the program takes and
 * that the call may define, as the call's dummy references say (a pointer
 * the callee is given, or one kept from before, may reach them).  The
 * mapping of the variables a call changes adds them, also in the
 * propagation, where the data flow is gone. */
void IPA_Note_Calls_Through_Pointers(void);
/* forgets what the calls noted: a new run */
void IPA_Forget_Calls_Through_Pointers(void);
/* inside a running mapping: the caller's expression of one callee
 * variable, normalised, or null */
exp* IPA_Map_Callee_Var(IP_Object* object);
/* the callee's expression in the caller's terms, normalised, or null */
exp* IPA_Map_Exp(exp* e);
/* a region expression that stays on its array, bounds mapped (an
 * unmappable bound becomes open) and normalised under gdimrlulist */
rgnexp* IPA_Map_Rgnexp(rgnexp* e);

/* What a call whose callee has no summary may touch. */
reflist* IPA_All_Global_Scalars();
rgnset* IPA_All_Global_Arrays();

asgn* IPA_Find_Asgn(reflist* asgn_list, void* var);
rgnwid* IPA_Find_Rgnwid(rgnset* set, void* array);
/* nothing certain, every declared element possible */
rgnwid* IPA_Whole_Array_Rgnwid(IP_Object* array);
rgnset* IPA_Whole_Array_Set(IP_Object* array);

/* The elements of the actual array A that a non-array formal F given X
 * covers: none when the callee's summary has no access of the kind to F,
 * the whole of A unless X is an element address. */
rgnset* IPA_Map_Pointer_Formal(IP_Object* A, IP_Object* F, ILNode* X, int kind);

/* The region of formal F (the member W) on the actual array A given as X
 * (null for an array that corresponds to F without an argument). */
rgnwid* IPA_Map_Formal_Array(rgnwid* W, IP_Object* A, ILNode* X);
void IPA_Shape_Setup(IP_Object* A, IP_Object* F, ILNode* X);
void IPA_Shape_Release();
/* The region moved by the vector (add 1, subtract 0): a longer vector
 * gives the region new outer point dimensions, a shorter one leaves its
 * outer dimensions alone. */
rgn* IPA_Shift_Rgn(rgn* r, ar_cell* vector, int add);
/* A region over a multi-dimensional formal as one range of linear
 * offsets; null when a stride is not known. */
rgn* IPA_Linearize_Rgn(rgn* r, ar_cell* dims);
/* ranges innermost first, zero based; dims innermost first */
bool IPA_Rlulist_Contiguous(ar_cell* ranges, ar_cell* dims);

/* the element size in bytes of an array (of a scalar its size), 0 when
 * unknown */
int32_t IPA_Element_Size(IP_Object* object);

} // namespace ipa

#endif
