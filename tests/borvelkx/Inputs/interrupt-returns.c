/* Handlers that leave in each way an interrupt function can, beside an
 * ordinary function; the rts and sr_rts clauses exist on the later
 * kinds only, so kxb compiles the unit without them. */
#ifdef LATER
#pragma interrupt(h_rts(rts), h_srrts(sr_rts))
void h_rts(void) { }
void h_srrts(void) { }
#endif
#pragma interrupt(h_plain, h_trap(tn=37))
int g;
void h_plain(void) { g = 1; }
void h_trap(void) { g = 2; }
int f(int a, int b) { return a + b; }
