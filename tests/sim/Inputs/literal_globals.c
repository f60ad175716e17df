/* Two globals each read, changed and read again in one function: the
 * address of g2 is loaded once and serves its load, its store and its
 * second load. */
int g1, g2;
int pick(int a) { g1 = g1 * a; g2 = g2 - a; return g1 + g2; }
