/* Reuses tags across kinds and scopes; f declares its own struct s and a local that hides
   shadowed, and calls later before its definition. */
struct s { int a; };
struct s { int b; };
union s *u;
enum e { E1 };
struct e *pe;
static int used(void);
static int unused(void);
static int later(void);
static int shadowed(void);
int f(void)
{
    struct s { int c; } local;
    int shadowed = 1;
    union w { int d; } uw;
    struct w *bad;
    return used() + later() + shadowed + local.c + uw.d;
}
static int later(void) { return 1; }
