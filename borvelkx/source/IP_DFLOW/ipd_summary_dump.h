/*
 * The per-procedure summary dumps: one file per procedure and kind, the
 * first dump of a run making it and later ones appending their blocks.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_SUMMARY_DUMP_H
#define BORVELKX_IP_DFLOW_IPD_SUMMARY_DUMP_H

struct CG_Node;

void IPD_Dump_Local_Summary(CG_Node* node, const char* title);
void IPD_Dump_Global_Summary(CG_Node* node, const char* title);

#endif
