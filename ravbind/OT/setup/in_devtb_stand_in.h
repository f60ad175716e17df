// The set-up steps and passes of the link-time optimizer that are not built yet:
// stand-ins under their real names, each an empty operation that keeps its place
// in in_main's sequence and in in_Opt_Control's pass order (with its gate, its
// trace labels and its memory frame).  A step is deleted from here when its
// work lands.
#pragma once
#include <cstdint>

// Set-up steps (in_main).
void in_Free_Call_Information_Lists();
