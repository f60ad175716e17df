/* Initialized array and pointer beside s and z, which start out as zeros. */
int a[2] = {1, 2};
char *p = "x";
static short s;
int z[10];
