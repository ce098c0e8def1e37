#include <zarnAdmin/Run.h>

#include <iostream>

int main(int argc, char** argv) { return zarnadmin::main(argc, argv, std::cin, std::cout, std::cerr); }
