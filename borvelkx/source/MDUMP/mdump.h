/*
 * The IL dump of one function on the standard output: its name, parameters,
 * dictionary symbols, blocks and trees.
 */
#ifndef BORVELKX_MDUMP_MDUMP_H
#define BORVELKX_MDUMP_MDUMP_H

struct FunctionRecord;

void MDUMP_DumpFunction(FunctionRecord* f);

#endif
