// velmotra-app.cpp — the program entry of the simulation program.
#include "App.h"

int main(int argc, char **argv)
{
    return App_Main(argc, argv);
}
