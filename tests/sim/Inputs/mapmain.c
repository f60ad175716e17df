/* Calls to functions of another unit: helper lies next to main in the
 * previous link, far_helper in a section of its own. */
extern int helper(int);
extern int far_helper(int);
static int counter;
int total;

int main(void)
{
    static int inner = 3;
    counter = helper(4) + inner;
    total = counter + far_helper(1);
    return total;
}
