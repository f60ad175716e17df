/* Calls of the Fortran service subroutines that take a variable number of
 * arguments: the callee learns the count from two trailing arguments. */
#ifndef BORVELKX_PARAMEXPAND_SERVICE_CALLS_H
#define BORVELKX_PARAMEXPAND_SERVICE_CALLS_H

struct ILNode;

/* Whether name is one of the service subroutines. */
bool FortranIO_IsServiceName(const char* name);
/* With param,expand_service_subroutine_var_param on, a CALL of a service
 * subroutine named by an ID gets the arguments -1 and the number of its
 * arguments that are not character values or lengths appended. */
void FortranIO_ExpandServiceCall(ILNode* call);

#endif
