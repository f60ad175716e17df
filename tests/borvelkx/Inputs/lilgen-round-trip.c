/* A straight-line function for the C form's round trip: its call pushes the
 * fifth argument on the stack, and the frame keeps room for the pushed word
 * (the read-back function must count the push as the generator does). */
int five(int a, int b, int c, int d, int e);

int pushes(void) { return five(1, 2, 3, 4, 5) + 1; }
