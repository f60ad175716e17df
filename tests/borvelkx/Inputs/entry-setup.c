/* start sets g to 1 and then calls other, so g ends as 2. */
int g;
void other(void) { g = 2; }
void start(void) { g = 1; other(); }
