#include "driver/driver.h"

int main(int argc, char** argv) { return regmill_main(argc, argv); }
