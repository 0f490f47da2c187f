// UserRegister.cpp — the user layer's registration of its own model kinds, called once at start-up
// after the built-in kinds. In a file of its own so that a program with user kinds replaces this
// file alone and keeps the other default hooks (User.cpp).
#include "User.h"

extern "C" {

int User_Register(void)
{
    return 0;
}

} // extern "C"
