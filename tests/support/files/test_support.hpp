// The file tests' support under the name the Windows file tests include it by.
#pragma once

#include "slot_files.hpp"  // IWYU pragma: export
