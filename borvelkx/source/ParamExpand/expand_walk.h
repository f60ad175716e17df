/*
 * The first pass of the parameter expansion: a top-down walk of every statement
 * that checks each node's required children, expands the children, and applies
 * the rewrites of calls, arguments and results that the node kind calls for.
 */
#ifndef BORVELKX_PARAMEXPAND_EXPAND_WALK_H
#define BORVELKX_PARAMEXPAND_EXPAND_WALK_H

struct ILNode;
struct FunctionRecord;

void PE_ExpandStmtList(ILNode* stmt_list);
void PE_ExpandStmtHead(ILNode* head);
void PE_ExpandStmt(ILNode* stmt);
void PE_ExpandExp(ILNode* node);
void PE_ExpandName(ILNode* node);
void PE_ExpandCondition(ILNode* node);
void PE_ExpandRef(ILNode* node);
void PE_ExpandId(ILNode* id);
void PE_ExpandCall(ILNode* call);
void PE_ExpandLibCall(ILNode* lib_call);
void PE_ExpandArgList(ILNode* arg_list);
void PE_ExpandArg(ILNode* arg);
void PE_ExpandParamList(ILNode* param_list);
void PE_ExpandAddress(ILNode* address);

/* The phase entry and one function's expansion. */
void ParamExpand(void);
void ParamExpandMain(FunctionRecord* function);
void PE_LateNode(ILNode* node);
/* The automatic allocations PE_LateNode met, rewritten after the walk of their statement. */
void PE_ExpandLateAutoAllocs(void);

#endif
