/* The callees of indirect_main.c and the calls through pointers made here. */
typedef int (*op_t)(int);
struct job {
    op_t run;
    int arg;
};
int gcount, glast;
static int add1(int v) { gcount += 1; return v + 1; }
static int twice(int v) { gcount += 2; return 2 * v; }
int negate(int v) { glast = v; return -v; }
op_t const table[3] = {add1, twice, negate};
op_t pick(int i) { return table[i % 3]; }
int run_job(struct job *j) { return j->run(j->arg) + 100; }
int apply(op_t f, int v) { return f(v); }
int through_table(int i, int v) { return table[i](v) * 3; }
