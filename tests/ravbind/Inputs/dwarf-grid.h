/* A two-dimensional array type that both units describe. */
extern int grid[4][3];
int cell(int row, int column);
