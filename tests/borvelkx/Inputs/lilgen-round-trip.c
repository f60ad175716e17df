/* A straight-line function for the C form's round trip: its call pushes the
 * fifth argument on the stack, and the frame keeps room for the pushed word
 * (the read-back function must count the push as the generator does). */
int five(int a, int b, int c, int d, int e);

int pushes(void) { return five(1, 2, 3, 4, 5) + 1; }

/* Double arithmetic through runtime calls: each call pushes and pops several
 * words, each push and pop a statement of its own in the written form.  Read
 * back with a small -Pcflow,maxrefs the function is cut into scopes, never
 * between a push and its pop. */
struct acc {
    int n;
    double sum;
};

void add(struct acc *a, double v)
{
    a->n++;
    a->sum += v * 0.5;
}

/* A call whose reference chain is longer than a call of the builtin can
 * carry (the side effect and sixteen pushed words, all without a name):
 * each name is written once, the further records as comments. */
int twenty(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int);

int many(int a) { return twenty(a, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20) + 1; }
