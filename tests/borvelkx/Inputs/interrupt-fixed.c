/* An interrupt function that runs on a stack placed by #pragma address. */
#pragma address stackarea=0x00001000
int stackarea[32];
#pragma interrupt(onfixed(sp=stackarea+64))
volatile int ticks;
void onfixed(void) { ticks += 2; }
