// Morvane Designer: a small development environment for component packages.
#include "session.h"

int main(int argc, char** argv) { return designer::RunDesigner(argc, argv); }
