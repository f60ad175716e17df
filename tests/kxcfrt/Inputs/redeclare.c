/* Repeats names within one scope and in nested ones, across objects, typedefs, enumerators,
   members and functions. */
int a;
int a;
extern int a;
typedef int T;
typedef int T;
enum { E1, E2, E1 };
int E2;
struct s { int m; char m; int n; };
int f(int p)
{
    int p;
    int q, q;
    extern int r;
    extern int r;
    { int q; }
    return p + q + r;
}
int g(void);
int g(void) { return 0; }
