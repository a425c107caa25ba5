// The program as main starts it, reporting its first frame: the start-up bench's subject.

#include "first_paint_reporter.h"
#include "ui/application.h"

int main(int argc, char** argv) {
    return djfetch::RunProgram(argc, argv);
}
