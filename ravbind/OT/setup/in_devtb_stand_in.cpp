// The empty set-up step of in_devtb_stand_in.h.
#include "OT/setup/in_devtb_stand_in.h"

void in_Free_Call_Information_Lists() {}
