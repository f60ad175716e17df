/* Aggregates described member by member: a gap after a char, a nested
 * structure, a union, two bit-fields of one unit and an array member. */
struct in { short h; char c; };
union u { int i; char b[6]; };
struct rec { char a; int n; struct in nest; union u un; unsigned f1 : 3, f2 : 5; short arr[3]; };
struct pair { int lo; int hi; };

int fill(int k)
{
    struct rec r;
    r.a = 1; r.n = k; r.nest.h = 2; r.nest.c = 3; r.un.i = k; r.f1 = 1; r.f2 = 2; r.arr[1] = 4;
    return r.a + r.n + r.nest.h + r.nest.c + r.un.b[0] + r.f1 + r.f2 + r.arr[1];
}

int sum(struct pair p, int k) { return p.lo + p.hi * k; }
