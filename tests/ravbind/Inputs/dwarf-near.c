/* The header's structure member by member, but its first member of another
   type of the same size. */
struct shape {
    unsigned int kind;
    const char *name;
    struct shape *next;
    unsigned char size[4];
};

struct shape near = {3, "near", 0, {0, 0, 0, 0}};

int nearKind(void) { return (int)near.kind; }
