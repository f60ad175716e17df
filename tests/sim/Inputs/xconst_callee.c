/* The callee's unit of the address cases of inline-units-files.test: bodies
 * that name addresses of globals, of their members and elements, of statics
 * of the unit and of a function, of functions (static and external) and of
 * strings at an offset, as values and in tables (aggregate literals whose
 * records hold addresses). */
struct pt { int x; int y; int z[3]; };
struct hold { int *p; int v; const char *s; int (*f)(int); };
struct pt gp = {1, 2, {3, 4, 5}};
struct pt ga[3] = {{1, 2, {3, 4, 5}}, {6, 7, {8, 9, 10}}, {11, 12, {13, 14, 15}}};
int g2[2][3] = {{1, 2, 3}, {4, 5, 6}};
int garr[6] = {1, 2, 3, 4, 5, 6};
static struct pt sp = {6, 7, {8, 9, 10}};
static int sarr[4] = {11, 12, 13, 14};
static int sg = 77;
static int twice(int v) { return v * 2; }
int thrice(int v) { return v * 3; }
int memb(void) { int *p = &gp.y; return *p; }
int memb2(void) { int *p = &gp.z[1]; return p[1]; }
int smemb(void) { int *p = &sp.z[2]; return *p; }
int sfunc(int v) { int (*f)(int) = twice; return f(v); }
int efunc(int v) { int (*f)(int) = thrice; return f(v); }
int fstat(int v) { static int cnt = 5; int *p = &cnt; *p += v; return *p; }
int fstatarr(int i) { static int tab[3] = {7, 8, 9}; int *p = &tab[1]; return p[i]; }
int rtab(int i) { int *t[3]; t[0] = &gp.x; t[1] = &gp.z[2]; t[2] = &sarr[1]; return *t[i]; }
int lit_members(int i) { int *t[3] = {&gp.y, &gp.z[0], &garr[2]}; return *t[i]; }
int lit_static_members(int i) { int *t[2] = {&sp.y, &sarr[3]}; return *t[i]; }
int lit_funcs(int i, int v) { int (*t[2])(int) = {twice, thrice}; return t[i](v); }
int lit_fstatic(int i) { static int a = 40, b = 41; int *t[2] = {&a, &b}; return *t[i]; }
int lit_strs(int i) { const char *t[3] = {"ab" + 1, "cd", &"efg"[2]}; return t[i][0]; }
int lit_elems(int i) { int *t[3] = {&ga[1].y, &ga[2].z[1], &g2[1][2]}; return *t[i]; }
int lit_hold(int i)
{
    struct hold h = {&ga[0].z[2], 9, "xyz" + 1, thrice};
    struct hold k = {&sg, 3, "q", twice};
    return i ? *k.p + k.v + k.s[0] + k.f(3) : *h.p + h.v + h.s[0] + h.f(2);
}
int rows(int i) { int *p = &ga[i].z[1]; int (*q)[3] = &g2[1]; return *p + (*q)[i]; }
