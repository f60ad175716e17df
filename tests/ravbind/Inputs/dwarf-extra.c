/* The header's pair with one member more in its padding: the same size. */
struct pair {
    int kind;
    char first;
    char second;
};

struct pair trio = {1, 2, 3};

int trioKind(void) { return trio.kind + trio.second; }
