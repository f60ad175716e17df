#include "dwarf-shape.h"

static shape_t first = {1, "first", 0, {1, 2, 3, 4}};
struct pair couple = {1, 2};

int area(shape_t *s);

int main(void) { return area(&first); }
