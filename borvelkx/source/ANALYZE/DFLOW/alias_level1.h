/*
 * Level 1 of the alias analysis beside its points-to sets.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL1_H
#define BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL1_H

#include <cstdio>
#include <vector>

struct Object;

/* The level's sets (the targets and the accesses through pointers at dump
 * level 2, the pointers and the global Objects), then the static and the
 * other aliases of every Object that has some. */
void al1_DumpGeneratedAliases(FILE* file, std::vector<const Object*> pointers);

#endif
