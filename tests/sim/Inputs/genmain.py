# The main function of the generated test programs: each call's value
# printed through the output routines, in order.


def write_main(out, calls):
    out.append('int main(void)')
    out.append('{')
    for c in calls:
        out.append('    put_hex((unsigned int)%s);' % c)
    out.append('    return 0;')
    out.append('}')
