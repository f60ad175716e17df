/* Returns pointers whose memory qualifiers match or differ from the declared result. */
__X int *xp; __Y int *yp; int *pp; __X __circ __fixed *cp;
__X int *f1(void) { return yp; }
__X int *f2(void) { return pp; }
__X __fixed *f3(void) { return cp; }
__X int *f4(void) { return xp; }
int *f5(void) { return xp; }
