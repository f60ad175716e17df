/* Store pairs differ in what may overlap: when p and q are equal, params returns 2, not 1. */
int g1, g2;
int types(int *p, float *q) { *p = 1; *q = 2.0f; return *p; }
int params(int *p, int *q) { *p = 1; *q = 2; return *p; }
int shared(int *p) { *p = 1; g1 = 2; return *p; }
int named(void) { g1 = 1; g2 = 2; return g1; }
