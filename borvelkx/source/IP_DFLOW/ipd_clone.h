/*
 * The data flow's records of procedure clones: a new clone gets its
 * origin's summaries and call-site records in terms of its own variables;
 * the value propagation asks for clones of procedures whose callers pass
 * constants that steer their subscripts, loops or branches.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_CLONE_H
#define BORVELKX_IP_DFLOW_IPD_CLONE_H

struct CG_Node;
struct ILNode;

void IPD_Clone_Procedure(CG_Node* clone);
/* the variables a copied argument tree names become the clone's, during a
 * transfer; a variable the origin does not know is an internal error */
void IPD_Map_Expression_Objects(ILNode* expression);
/* the origin's static locals become program-wide under their externalized
 * names, the ones the clones' functions will declare */
void IPD_Externalize_Static_Objects(CG_Node* origin);
/* makes the framework hand each new clone to IPD_Clone_Procedure */
void IPD_Install_Clone_Hook(void);
/* the clones of the procedure for the groups of its call sites that pass
 * the same relevant constants; the first group stays with it */
void IPD_Value_Cloning(CG_Node* node);
/* not for a value clone itself, nor inside a recursion cycle, whose calls
 * a clone cannot take over */
bool IPD_Value_Cloning_Applies(const CG_Node* node);

#endif
