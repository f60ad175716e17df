/*
 * Each unit that includes this binds g and c to the same registers.
 */
#pragma global_register(g=R13, c=R12)
int bump(int k);
int readg(void);
int wide(void);
void setg(int v);
void setc(int v);
