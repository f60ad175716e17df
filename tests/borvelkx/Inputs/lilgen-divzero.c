int z(int x)
{
    return x / 0;
}
