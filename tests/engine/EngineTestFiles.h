#pragma once
// Temporary folders and file contents for the engine's tests: the ones all tests share.
#include "TempFolderTest.h"
