// reg: reads and changes the settings store from a shell (see reg_tool.h).
#include <cstdio>

#include "reg_tool.h"

int main(int argc, char** argv) { return RegTool(argc, argv, stdout, stderr); }
