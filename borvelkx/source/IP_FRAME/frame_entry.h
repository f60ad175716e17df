/*
 * The interprocedural framework's entries.  The framework is not built: its
 * entries are stand-ins (frame_entry.cpp), and an interprocedural run ends
 * with a message that says so.
 */
#ifndef BORVELKX_IP_FRAME_FRAME_ENTRY_H
#define BORVELKX_IP_FRAME_FRAME_ENTRY_H

void FW_Initialize(void);
void FW_Terminate(void);
void FW_FinishCallGraph(void);
void FW_FinishUp_CIFtable(void);
void FW_ConnectCallSites(void);
void FW_MakeCallGraphEdges(void);

#endif
