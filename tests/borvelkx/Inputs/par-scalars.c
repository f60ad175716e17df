/* Loops whose scalars are private to a pass, needed after the loop, carried to the next pass or
   accumulated. */
int a[1000], b[1000], s, m;
void fa(void) { int i, t;
  for (i = 0; i < 1000; i++) { t = b[i] * 2; a[i] = t + 1; } }
void fb(void) { int i, t;
  for (i = 0; i < 1000; i++) { t = b[i]; a[i] = t; }
  /* t still holds b[999]. */
  m = t; }
void fc(void) { int i, t;
  t = 0;
  for (i = 0; i < 1000; i++) { if (b[i]) t = b[i]; a[i] = 1; }
  /* t is the last nonzero b[i], or 0 if there was none. */
  m = t; }
void fd(void) { int i, t;
  t = 0;
  /* a[i] receives the b of the pass before, and a[0] receives 0. */
  for (i = 0; i < 1000; i++) { a[i] = t; t = b[i]; } }
void ga(void) { int i;
  for (i = 0; i < 1000; i++) s = s + b[i]; }
void gb(void) { int i;
  for (i = 0; i < 1000; i++) s = s + b[i] + a[i]; }
void gc(void) { int i;
  /* a stores each partial sum, so the order of additions shows. */
  for (i = 0; i < 1000; i++) { s = s + b[i]; a[i] = s; } }
void gd(void) { int i, p;
  p = 1;
  for (i = 0; i < 1000; i++) p = p * b[i];
  m = p; }
void ha(void) { int i, j;
  j = 0;
  for (i = 0; i < 1000; i++) { a[i] = b[i]; j = j + 2; }
  /* j is 2000 after 1000 steps of 2. */
  m = j; }
