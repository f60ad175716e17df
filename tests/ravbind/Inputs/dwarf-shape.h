/* One structure that every unit including this header describes again. */
struct shape {
    int kind;
    const char *name;
    struct shape *next;
    unsigned char size[4];
};
typedef struct shape shape_t;
struct pair {
    int kind;
    char first;
};
