#include "install/install_sequence.h"

void InstallProduct(HWND)
{
}
