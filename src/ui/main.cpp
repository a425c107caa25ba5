// The program: one window against the configured site; exits with 0 when it is closed.

#include "ui/application.h"

int main(int argc, char** argv) {
    return djfetch::RunProgram(argc, argv);
}
