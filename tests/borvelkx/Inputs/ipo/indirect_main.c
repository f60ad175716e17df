/* Calls through addresses that an expression computes: an element of a
 * table of pointers, a pointer a call returns, a member of a structure, and
 * a pointer handed on as a callback.  Each callee changes a global that the
 * caller set just before the call and reads just after it: the call may
 * change any global, so none of those values holds across it. */
#include <stdio.h>
typedef int (*op_t)(int);
struct job {
    op_t run;
    int arg;
};
extern int gcount, glast;
extern op_t const table[3];
op_t pick(int i);
int run_job(struct job *j);
int apply(op_t f, int v);
int through_table(int i, int v);
int negate(int v);
int total;
static int local_twice(int v) { total += v; return 2 * v; }
int main(void)
{
    int i, s = 0;
    struct job j;
    gcount = 0;
    for (i = 0; i < 6; i++)
        s += table[i % 3](i);
    printf("table %d %d %d\n", s, gcount, glast);
    gcount = 5;
    s = pick(1)(7);
    printf("returned %d %d\n", s, gcount);
    j.run = pick(2);
    j.arg = 11;
    glast = 0;
    s = run_job(&j);
    printf("member %d %d\n", s, glast);
    j.run = local_twice;
    total = 1;
    s = (*j.run)(4);
    printf("own member %d %d\n", s, total);
    gcount = 0;
    s = apply(table[0], 3) + apply(negate, 9);
    printf("callback %d %d %d\n", s, gcount, glast);
    glast = 0;
    s = through_table(2, 13);
    printf("table in callee %d %d\n", s, glast);
    return 0;
}
