// The deleted-symbol report: the routines that a pass deletes are collected
// while it works and told to the user (message 4) when it has finished.
#pragma once
#include "CM/cm_list.h"

struct DELSYM {
    CMPosition delsym_posp;
    DELSYM* delsym_nextp;
};

// Puts a symbol (its definition, for a reference) once on the list whose
// head (null when empty) the pass keeps for its run.
void oc_MakeDelSym(DELSYM*& head, CMPosition symbol);
// Message 4 for every listed symbol that the optimizer deleted, in list order.
void oc_delmsg(DELSYM* first);
void oc_FreeDelSym(DELSYM* first);
