__accum a, b, r;
long __accum la, lb, lr;
__fixed f;
int i;
void sum(void) { r = a + b; lr = la - lb; }
void prod(void) { r = a * b; lr = la / lb; }
void mix(void) { r = a + f; }
void one(void) { lr = 1.0A; }
int cmp(void) { return (la >= lb) + (a < b); }
void to_int(void) { i = a; }
void from_int(void) { r = i; }
void builtins(void) { lr = _builtin_pabs_la(la); lr = _builtin_psha_la(la, 3); lr = _builtin_psha_la(la, i); r = _builtin_rndtoa(la); }
