/* Two initialized variables: a global (its debug location is written
   against the data section) and a static (against its own symbol). */
int counter = 5;
static int hidden = 7;

int main(void) {
    counter += hidden;
    hidden++;
    return counter;
}
