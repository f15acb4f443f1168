#include "app/entry.h"

int main(int argc, char** argv) { return App::applicationMain(argc, argv); }
