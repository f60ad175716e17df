short a[8], b[8];
int x[8], y[8];
char buf[16], src[16];
unsigned char *p, *q;
int v, n;
unsigned int m;
void mac(void) { v = _builtin_macw(a, b, n); v = _builtin_macll(x, y, n + 3, m); v = _builtin_macll(x, y, 3, m); }
void str(void) { _builtin_strcpy(buf, src); v = _builtin_strcmp(buf, src); }
void bits(void) { _builtin_bset(p, 7); _builtin_bclr(p, 0); _builtin_bcopy(p, 1, q, 2); _builtin_bnotcopy(p, 3, q, 4); }
void sys(int k, int a1) { v = _builtin_trapa(12); v = _builtin_trapa_svc(3, k, a1); _builtin_set_gbr(p); _builtin_set_tbr(p); _builtin_sleep_i(2); _builtin_dummy_inst(); }
