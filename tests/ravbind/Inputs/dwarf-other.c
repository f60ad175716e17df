/* A structure of the same name as the header's, with other members. */
struct shape {
    int kind;
    long weight;
};

struct shape heavy = {2, 10};

int weigh(void) { return (int)heavy.weight + heavy.kind; }
