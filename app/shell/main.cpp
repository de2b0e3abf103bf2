// Anvira: the PC program of the touch display device.
#include "app/shell/Application.h"

int main(int argc, char** argv) {
    return anvira::RunAnvira(argc, argv);
}
