#include "core/entry.h"

int main(int argc, char** argv) { return Core::applicationMain(argc, argv); }
