/*
 * The options of the interprocedural data flow: their consistency check at
 * start-up and their printing under trace.
 */
#ifndef BORVELKX_IP_DFLOW_IPD_OPTIONS_H
#define BORVELKX_IP_DFLOW_IPD_OPTIONS_H

#include <cstdio>

/* kill information is computed: reference or value analysis above level 1 */
extern int needs_Kill_Info;

void IPD_Check_Options(void);
void IPD_Print_Options(const char* title, FILE* stream);

#endif
