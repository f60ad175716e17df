/* g reaches f through the static s, so each call of g advances f's counters once. */
void f(void);
static void s(void){f();}
void g(void){s();}
