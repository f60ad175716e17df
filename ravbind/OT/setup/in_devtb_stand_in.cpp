// The stand-ins of in_devtb_stand_in.h: each keeps its place and does nothing
// until its work is built.
#include "OT/setup/in_devtb_stand_in.h"

void in_Free_Call_Information_Lists() {}
