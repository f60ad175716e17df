/* Functions that load, store or take the address of globals, and call callee from four places but
   solo from one. */
int once, twice, thrice, arr[4];
#pragma abs20(marked)
int marked;
extern int callee(int), solo(int);
int use_once(void) { return once; }
/* callee could change twice, which has external linkage, so the return must reload it instead of
   reusing x. */
int use_twice(int x) { twice = x; callee(x); return twice; }
int use_thrice(int x) { thrice = x; callee(x); thrice += x; callee(x); return thrice; }
int *element(void) { return &arr[3]; }
int use_marked(void) { return marked + once; }
int call(int x) { return callee(x) + 1; }
int call_solo(int x) { return solo(x) + 1; }
