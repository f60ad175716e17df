/* An interrupt function whose general registers the register bank keeps. */
#pragma interrupt(banked(resbank))
volatile int ticks;
void note(int);
void banked(void) { note(ticks); ticks++; }
