/* The callees take values, structures and addresses; most use an address only during the call, but
   keep saves it in kept for a later poke. */
struct big { int a, b, c, d; };
static int *kept;
struct big make_big(int k) { struct big r; r.a = k; r.b = k + 1; r.c = k + 2; r.d = k + 3; return r; }
int sum_big(struct big s) { return s.a + s.b + s.c + s.d; }
/* s is the callee's own copy, so the caller's structure keeps its a. */
void bump_big(struct big s) { s.a += 100; }
int read_ptr(const int *p) { return *p * 2; }
void write_ptr(int *p, int v) { *p = v; }
int sum_arr(int *a, int n) { int i, r = 0; for (i = 0; i < n; i++) r += a[i]; return r; }
void fill_arr(int *a, int n, int v) { int i; for (i = 0; i < n; i++) a[i] = v; }
void set_field(struct big *s, int v) { s->b = v; }
int get_field(struct big *s) { return s->b; }
void keep(int *p) { kept = p; }
/* Needs an earlier keep whose object still exists, since kept starts out null. */
void poke(int v) { *kept = v; }
int first_of(int a, int b) { return a; }
