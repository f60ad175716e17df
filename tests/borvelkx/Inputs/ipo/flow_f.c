/* pick is positive only above 3, so pick(4) gives 1; bump depends on the old t, while setq ignores
   the old q. */
extern int t, q;
int pick(int a) { return a - 3; }
void bump(void) { t = t + 1; }
void setq(void) { q = 9; }
