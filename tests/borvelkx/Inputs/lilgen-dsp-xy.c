long __fixed la, lb, lr;
__Y long __fixed ya;
__X long __fixed xb;
long __accum aa;
void add(void) { lr = la + lb; }
void placed(void) { lr = ya - xb; }
void shift(int n) { lr = _builtin_psha_lf(n, la); }
void lower(int n) { aa = _builtin_psha_la(n, (long __accum)0.5000000004656613); }
