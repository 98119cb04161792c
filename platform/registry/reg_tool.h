#pragma once
// The reg tool's whole work, apart from its main so that it can be driven in-process:
//   reg query KEY [/v NAME | /ve]
//   reg add KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD|REG_BINARY] [/d DATA] [/f]
//   reg delete KEY [/v NAME | /ve] /f
// argv[0] is the program name. The exit status: 0 done, 1 refused or failed (said on err).
#include <cstdio>

int RegTool(int argc, char** argv, std::FILE* out, std::FILE* err);
