/*
 * An Object that the low-level passes start to use after the data flow was
 * set up (a free register no reference named yet) becomes global: every
 * reference of the side-effect variable, at the calls and the code the data
 * flow does not see into, also defines it, so that the value counts as
 * destroyed there.
 */
#include "ANALYZE/DFLOW/dflow_mgr.h"

void Make_Object_Global(Object* object)
{
    if (object)
        Add_Side_Effect_Refs_Of_Object(object);
}
