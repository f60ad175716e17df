/* An array used as a value stands for its address: returned, as a truth
 * value, in a conditional, and a row reached through a returned pointer to
 * rows. */
#include "out.h"

int a[4] = {1, 2, 3, 4};
int b[2][3];
struct S {
    int n;
    char name[8];
} s = {5, "seven"}, *ps = &s;

int bar(void) { return 7; }
int *ret_array(void) { return a; }
int *ret_either(int c) { return c ? a : &a[2]; }
char *ret_member(void) { return s.name; }
char *ret_pmember(void) { return ps->name; }
const char *ret_literal(void) { return "lit"; }
int (*ret_function(void))(void) { return bar; }
int *ret_row(void) { return b[1]; }
/* b decays to a pointer to its first row, so adding 1 to the result steps over three ints, not
   one. */
int (*ret_rows(void))[3] { return b; }
int if_array(void) { if (a) return 1; return 0; }
int not_array(void) { return !a; }
int and_array(void) { return a && 1; }
int cond_array(void) { return a ? 3 : 4; }
/* The address of a is never null, so only the break ends the loop, with k at 4. */
int while_array(void) { int k = 0; while (a) { if (++k > 3) break; } return k; }
int for_array(void) { int k = 0; for (; a;) { if (++k > 2) break; } return k; }
/* The break comes before the condition is tested: the body runs three times and k ends at 3. */
int do_array(void) { int k = 0; do { if (++k > 2) break; } while (a); return k; }
int eq_array(void) { return a == 0; }
int ne_array(void) { return a != &a[0]; }
int cond_literal(void) { return "x" ? 1 : 0; }
int *ret_comma(void) { return (0, a); }
/* Arrays of four and of three ints both decay to int *, which gives the two arms one type. */
int *ret_arrays(int c) { return c ? a : b[0]; }
/* The pointer is to the whole array, so a caller must dereference it once before indexing. */
int (*ret_whole(void))[4] { return &a; }
int g(void) { return 2; }
int (*ret_functions(int c))(void) { return c ? bar : g; }
const char *ret_literals(int c) { return c ? "yes" : "no"; }

int main(void)
{
    put_hex(ret_array() == &a[0]);
    /* Elements 0 and 2 of a give 1 + 3 * 16 = 49. */
    put_hex(*ret_either(1) + *ret_either(0) * 16);
    put_hex(ret_member()[2]);
    put_hex(ret_pmember()[4]);
    put_hex(ret_literal()[1]);
    put_hex(ret_function()());
    put_hex(ret_row() == &b[1][0]);
    put_hex(ret_rows()[1] == b[1]);
    put_hex((char *)ret_rows()[1] - (char *)b);
    put_hex((char *)(ret_rows() + 1) - (char *)b);
    put_hex(if_array());
    put_hex(not_array());
    put_hex(and_array());
    put_hex(cond_array());
    put_hex(while_array());
    put_hex(for_array());
    put_hex(do_array());
    put_hex(eq_array());
    put_hex(ne_array());
    put_hex(cond_literal());
    put_hex(*ret_comma());
    /* b has no initializer and so holds zeros: 1 * 100 + 0 + 16 = 116. */
    put_hex(*ret_arrays(1) * 100 + ret_arrays(0)[1] + 16);
    put_hex((*ret_whole())[2]);
    /* bar gives 7 and g gives 2, so a swapped choice would print 27 instead of 72. */
    put_hex(ret_functions(1)() * 10 + ret_functions(0)());
    put_hex(ret_literals(1)[0] + ret_literals(0)[1] * 256);
    return 0;
}
