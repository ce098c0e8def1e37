#include <zarnClient/Run.h>

int main(int argc, char** argv) { return zarnclient::main(argc, argv); }
