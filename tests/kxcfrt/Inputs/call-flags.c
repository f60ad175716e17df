/* One function per kind of call: none, builtins, a trap, a pointer, a direct call. */
void l0(void) { }
void l1(void) { _builtin_nop(); }
void l2(void) { _builtin_strcmp("a", "b"); }
void l3(void) { _builtin_trapa_svc(1, 2); }
void l4(void (*p)(void)) { p(); }
void l5(void) { l0(); }
