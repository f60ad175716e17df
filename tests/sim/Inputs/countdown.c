/* Count-down loops of a known length without calls: each one a candidate
 * for a counted repeat loop. */
int a[300];
int ten(void) { int s = 0; int n = 10; int *p = a; do { s += *p++; } while (--n); return s; }
int long_one(void) { int s = 0; int n = 300; int *p = a; do { s ^= *p++; } while (--n); return s; }
