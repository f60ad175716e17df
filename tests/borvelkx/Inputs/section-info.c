/* Initialized, constant and uninitialized data in a named section; the
 * default section's data after it does not count for it. */
#pragma section Fast
int counter = 7;
const int limit = 40;
static int hidden = 3;
int scratch[8];
#pragma section
int plain = 1;
int get(int i) { return counter + limit + hidden + scratch[i] + plain; }
