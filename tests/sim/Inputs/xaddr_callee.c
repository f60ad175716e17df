/* The callee's unit of the deletion cases of inline-units.test: inc and dbl
 * are called by apply and stored in the table ops, sq is called by apply
 * alone, helper by user alone, and bump is called by main, whose unit also
 * stores its address.  relay calls note, which counts in a static.  tri and
 * lab call functions of main's unit, scale3 (which reads main's bias) and
 * label (which gives strings). */
static int inc(int v) { return v + 1; }
static int dbl(int v) { return v * 2; }
static int sq(int v) { return v * v; }
int (*ops[2])(int) = {inc, dbl};
int helper(int v) { return v - 3; }
int bump(int v) { return v + 10; }
int apply(int v) { return inc(v) + dbl(v) + sq(v) + ops[v & 1](v); }
int user(int v) { return helper(v) * 2; }
static int seen;
int note(int v) { return seen += v; }
int relay(int v) { int t = note(v); t += v; return t + 1; }
int scale3(int v);
const char *label(int i);
int tri(int v) { int t = scale3(v); return t + 2; }
int lab(int i) { const char *p = label(i); return p[1]; }
