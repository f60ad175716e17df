/* Interrupt functions: one that only uses scratch registers and the
 * multiplier, one that calls out, and two that run on a stack of their own
 * (a constant address, and an array plus an offset). */
int stackarea[32];
#pragma interrupt(tick)
#pragma interrupt(tock)
#pragma interrupt(onstack(sp=0x1000))
#pragma interrupt(onvar(sp=stackarea+64))
volatile int ticks;
volatile int seen[4];
void note(int v);
void tick(void)
{
    int a = ticks, b = seen[0], c = seen[1], d = seen[2];
    ticks = a + 1;
    seen[3] = a * b + c * d;
}
void tock(void) { note(ticks); }
void onstack(void) { ticks++; }
void onvar(void) { ticks += 2; }
int plain(int a, int b) { return a * b + ticks; }
