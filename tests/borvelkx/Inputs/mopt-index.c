/* Reads or updates array elements through constant, variable, offset, volatile or masked indexes. */
int third(int *a) { return a[3]; }

int at(int *p, int i) { return p[i]; }

int pair(int *p) { return p[2] + p[1]; }

char byte(char *c, int i) { return c[i + 5]; }

double wide(double *d, int i) { return d[i]; }

volatile int vi;
/* vi is volatile, so its one read per call has to stay. */
int through_volatile(int *p) { return p[vi]; }

struct pt { int x, y; };
int fields(struct pt *q, int i) { return q[i].x - q[i].y; }

void bump(double *d, int i, double v) { d[i + 1] = d[i + 1] + v; }

int table[16];
int scan(int n)
{
    int i, t = 0;
    /* i & 15 keeps the index inside table for any n; pass 16 reads table[0] again. */
    for (i = 0; i < n; i++)
        t += table[i & 15];
    return t;
}

void use(int);
int around_call(int *p, int i)
{
    use(p[i]);
    /* use may have changed the element, so it is loaded again, while p and i are unchanged. */
    return p[i];
}
