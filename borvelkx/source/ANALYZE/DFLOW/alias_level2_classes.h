/*
 * Level 2's alias classes (static and dynamic aliases per Object, the
 * points-to sets of the pointers) and the level-0 aliases they rule out.
 */
#ifndef BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL2_CLASSES_H
#define BORVELKX_ANALYZE_DFLOW_ALIAS_LEVEL2_CLASSES_H

#include <cstdint>
#include <string>

/* Computes the classes of the current function and removes the level-0
 * aliases of accesses through pointers that they show cannot meet.  The
 * number of passes is the result, -1 when the function holds something the
 * classes do not model and its aliases stay as they were.  With a dump, the
 * classes' sets and per-Object tables are written to it; with a table, the
 * pointer table of the classes' records (the level-2 pointer table dump). */
int32_t Alias_Level2_Classes(std::string* dump, std::string* table = nullptr);

#endif
