int third(int *a) { return a[3]; }

int at(int *p, int i) { return p[i]; }

int pair(int *p) { return p[2] + p[1]; }

char byte(char *c, int i) { return c[i + 5]; }

double wide(double *d, int i) { return d[i]; }

volatile int vi;
int through_volatile(int *p) { return p[vi]; }
