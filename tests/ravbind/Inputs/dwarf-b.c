#include "dwarf-shape.h"

int area(shape_t *s) { return s->kind * s->size[0] + (s->next ? area(s->next) : 0); }
