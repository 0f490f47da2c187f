/* vq_testlib.c — a tiny shared library that the foundation tests load by path at run time. */
int VQTestLib_Answer(void)
{
    return 42;
}
