/*
 * The expansion context: the function and the statement head that the
 * parameter expansion is working on.  The driver sets the function first for
 * every function and the walk sets the statement head before each statement;
 * the builders read both to know where new symbols and statements belong.
 */
#include "ParamExpand/expand_tools.h"

static FunctionRecord* pe_current_function = nullptr;
static ILNode* pe_current_stmt_head = nullptr;

void SetCurrentFunction(FunctionRecord* function) { pe_current_function = function; }
FunctionRecord* GetCurrentFunction(void) { return pe_current_function; }
void SetCurrentStmtHead(ILNode* statement_head) { pe_current_stmt_head = statement_head; }
ILNode* GetCurrentStmtHead(void) { return pe_current_stmt_head; }
