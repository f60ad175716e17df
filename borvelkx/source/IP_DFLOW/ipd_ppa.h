/*
 * The per-procedure analysis of the interprocedural data flow: while the
 * data flow of a function is set up in the first pass, its variables get
 * their interprocedural records and the procedure its local summary.
 * Also the hooks of the later passes, which give a function what the
 * propagation found.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_PPA_H
#define BORVELKX_IP_DFLOW_IPD_PPA_H

struct CG_Node;

void IPD_PPA_For_Function(void);
void IPD_PPA_For_Scope(void);
void IPD_PPA_Terminate(void);
void summarize_Procedure(CG_Node* node);
void summarize_Procedure_Body(CG_Node* node);

struct ILNode;
struct DictSymbol;
struct IPD_GS;
/* what a statement tree of a reachable block defines, uses, calls and
 * returns, into the local summary being made */
void summarize_Tree(ILNode* tree);

struct CGCallSite;
struct ILNode;
struct IPD_Actual;
/* A call of the procedure described in its call-site record: the callee's
 * parameter position when it is called through a parameter, whether the
 * result is used, and the actual arguments in order. */
void summarize_Call(ILNode* call, CGCallSite* site);
void summarize_Args(CGCallSite* site, ILNode* node, int level);
void summarize_Arg_Exp(IPD_Actual* actual, ILNode* expression);

/* The later passes give each function what the propagation found: its
 * data-flow Objects linked to their interprocedural records again, the
 * static aliases, and in the first MIL scope walk the values known on entry
 * and after calls, and the calls' unique return constants. */
void IPD_PPT_For_Function(void);
void IPD_PPT_For_Scope(void);
void IPD_PPT_For_Scope_On_Low(void);
void setUp_CallGraph_Info(void);
void setUp_Object_Info(void);
/* the values of the propagation applied to the current scope */
void IPD_Value_Analysis_For_Scope(void);
/* The constant a variable receives from its only definition in the function
 * (an assignment of a constant; a formal's entry value must be the same);
 * false when there is none. */
bool const_Of_Unique_Definition(const DictSymbol* symbol, const IPD_GS* gs, int32_t* value);
/* The slots of an adjustable shape that became constants are fixed: 2 when
 * the whole shape is known (the symbol, its data-flow Object and its
 * interprocedural record then have the array's size), 1 when part of it
 * changed, 0 otherwise. */
int resolve_Array_Shape_Of_Symbol(DictSymbol* symbol, const IPD_GS* gs);
/* every use the value step replaced in the run */
extern int32_t IPD_Replaced_Uses_In_Run;

/* the value step of the propagation pass */
void IPD_Value_Analysis(void);
struct IPD_LS;
struct IPD_Value;
struct IP_Object;
struct DictSymbol;
/* the constant a defined global starts with, into the local summary */
void IPD_Value_Of_Initializer(IPD_LS* ls, IP_Object* object, const DictSymbol* symbol);
struct MemSection;
/* the value an assignment gives the variable it defines, or null when the
 * variable takes part in no value analysis */
IPD_Value* IPD_Value_Of_Definition(const ILNode* stmt, MemSection* section);

#endif
