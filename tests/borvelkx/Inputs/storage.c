/* Statics of every kind, automatics and parameters for storage allocation. */
char c1;
int i1;
double d1;
short tab[5];
static char sc;
static int si = 3;
static double sd = 2.5;
struct pair { char a; int b; } pr;
const char *msg = "hello";

static int helper(int x) { return x + 1; }
int (*fp)(int) = helper;

/* Only buf[a] is written, so d must equal a, within 0 to 9, for the read to be defined; keep adds
   up over calls. */
int f(int a, int b, int c, int d, int e, double g)
{
    char buf[10];
    int k;
    struct pair p;
    static long long keep;
    buf[a] = (char)b;
    p.b = c;
    k = buf[d] + p.b + e;
    keep += k;
    return k + (int)g + tab[3] + sc + si + (int)sd + pr.b;
}

/* The two logical terms add 1 when i and j are both zero or both nonzero. */
int two(int m[3][4], int i, int j) { return m[i][j] + (i && j) + !(i || j); }
