/*
 * Stand-ins for the variable information, the modulo variable expansion,
 * renaming before pipelining, the body census and the prefetch hand-over
 * until they are built: no loop has variable information, so none is
 * expanded and every loop keeps its code.
 */
#include "KXLOPT/SWPL/MODULO/swpl_pending.h"

VarInfoTable* VarInfoTable_Build(Loop*) { return nullptr; }
void VarInfoTable_Delete(VarInfoTable*) {}
void VarInfoTable_Dump(FILE*, const VarInfoTable*) {}
int32_t Swpl_ModuloExpand(Schedule*, char, DAG*, Loop*, VarInfoTable*, int32_t, int32_t, PVPRegAllocMap*, BAG*, int32_t,
                          LoadRemovalInfoSet*, SplitDependenceRecord*)
{
    return 0;
}
void Swpl_RenameVariables(Loop*) {}
void Swpl_CountBodyStatements(BBlock*, int32_t census[12])
{
    for (int32_t i = 0; i < 12; ++i) census[i] = 0;
}
void SwplPrefetchInfo_Apply(void) {}
