/*
 * Privatization of an array in a loop: whether every element an iteration
 * reads was written earlier in the same iteration, so that each iteration
 * may work on its own copy, and whether that copy needs the array's values
 * from before the loop.
 */
#ifndef BORVELKX_ANALYZE_AFLOW_AFLOW_PRIVATE_H
#define BORVELKX_ANALYZE_AFLOW_AFLOW_PRIVATE_H

struct Loop;
struct Object;

/* True when the Object can be made private to the loop; *needs_initial is
 * set when the private copy must start from the array's values. */
bool Privatization_Query(Loop* loop, Object* object, int* needs_initial);
/* 1, with *answer whether an element of the Object is read in the loop before
 * the same iteration writes it (1) or not (0); 0 when the analysis cannot
 * tell, which it cannot for an Object that no private copy could serve. */
int Aflow_Has_Exposed_Use_In_Loop(Loop* loop, Object* object, int* answer);
bool Privatization_Analysis(Loop* loop, Object* object, int* needs_initial);
bool Privatization_Analysis_Inequality(Loop* loop, Object* object, int* needs_initial);

void AFLOW_Stand_Alone_Test_For_Privatization(void);

#endif
