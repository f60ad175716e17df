/*
 * Declares its variables once per unit however often it is included, level_two only when LEVEL
 * exceeds 1.
 */
#ifndef PP_GUARD_H
#define PP_GUARD_H
int guarded_once;
#if LEVEL > 1
int level_two;
#endif
#endif
