/* An entry function that sets up its own stack: the recursion needs it, and
 * the simulator's exit service ends the run with its sum. */
#pragma entry start
void sim_exit(int status);
static int depth(int n) { return n ? n + depth(n - 1) : 0; }
void start(void) { sim_exit(depth(10)); }
