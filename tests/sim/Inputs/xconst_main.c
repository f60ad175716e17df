/* The caller's unit of the address cases of inline-units-files.test. */
#include <stdio.h>
int memb(void); int memb2(void); int smemb(void); int sfunc(int); int efunc(int);
int fstat(int); int fstatarr(int); int rtab(int); int lit_members(int);
int lit_static_members(int); int lit_funcs(int, int); int lit_fstatic(int);
int lit_strs(int); int lit_elems(int); int lit_hold(int); int rows(int);
int main(void)
{
    int i, a, b, c;
    a = memb(); b = memb2(); c = smemb();
    printf("%d %d %d %d %d\n", a, b, c, sfunc(4), efunc(5));
    /* fstat adds to a static that starts at 5, so separate statements fix the order: 6, then 8. */
    a = fstat(1); b = fstat(2);
    /* The weights keep the three rtab entries apart: 1 + 5 * 10 + 12 * 100 = 1251. */
    printf("%d %d %d %d %d\n", a, b, fstatarr(0), fstatarr(1), rtab(0) + rtab(1) * 10 + rtab(2) * 100);
    for (i = 0; i < 3; i++) {
        a = lit_members(i); b = lit_strs(i); c = lit_elems(i);
        printf("%d %d %d %d\n", a, b, c, rows(i));
    }
    /* The tables indexed here hold two entries, so i must stop at 1. */
    for (i = 0; i < 2; i++) {
        a = lit_static_members(i); b = lit_funcs(i, 3); c = lit_fstatic(i);
        printf("%d %d %d %d\n", a, b, c, lit_hold(i));
    }
    return 0;
}
