#include "dwarf-grid.h"

int grid[4][3];

int main(void) { return cell(1, 2); }
