// UserRegister.cpp — the user layer of the test program velmotra-app-xwdtest: the program itself
// with the user kinds of the open multi-axle powertrain's tests registered, as a user's program
// registers its own kinds.
#include "User.h"

#include "xwd_test_kinds.h"

extern "C" {

int User_Register(void)
{
    xwdtest::registerKinds();
    return 0;
}

} // extern "C"
