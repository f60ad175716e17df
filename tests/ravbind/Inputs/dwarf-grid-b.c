#include "dwarf-grid.h"

int cell(int row, int column) { return grid[row][column]; }
