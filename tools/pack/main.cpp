#include <iostream>

#include "command.h"

int main(int argc, char** argv)
{
    return tarnpack::Run(argc, argv, std::cout, std::cerr);
}
