/* Exercises the checks on declarations, mostly with forms that C does not allow: incomplete and
   void objects, clashing redeclarations, bit-field widths, initializers, and calls or member
   accesses on the wrong kind of operand. */
struct self { struct self x; int y; };
void v;
struct undef u;
extern struct undef eu;
int x; long x;
int f(int); int f(long);
int g(); int g(int);
int h(int a) { return a; }
int h(int a) { return a; }
static int st = 1; static int st = 2;
typedef int T = 1;
struct bits { int wide:33; int :0; int zero:0; float fl:3; int ok:3; };
int unnamed(int, int b) { return b; }
void arr[3];
int inner[3][];
enum later;
int two[2] = { 1, 2, 3 };
char str[2] = "abc";
int *ptr = 5;
int n = sizeof(struct undef);
int fn_size = sizeof(int (void));
struct mem { int a; } m;
int fewer(int, int);
int use(int k)
{
    extern int e = 1;
    int *ip = &k;
    return m.b + k.a + ip->a + fewer(1) + k(2) + k[1] + m[0];
}
