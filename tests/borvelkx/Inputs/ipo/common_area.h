/* The common area of common_main.c and common_f.c. */
struct area {
    int a[4];
    short s[6];
    char c[8];
    int m[2][3];
    double d[2];
    int n;
};
extern struct area g;
void bump(int i);
int twice(void);
int through(int *p);
