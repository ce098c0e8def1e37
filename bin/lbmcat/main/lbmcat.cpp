#include <lbmcat/Run.h>

int main(int argc, char** argv) { return lbmcat::main(argc, argv); }
