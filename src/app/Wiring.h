#pragma once

// What both front ends share: the real generators and the engine over Access files.

#include "core/Convert.h"

#include <memory>

namespace velmor {

Generators defaultGenerators();
// The engine that reads .mdb files through the reader process.
std::unique_ptr<dao::DBEngine> defaultEngine();

}  // namespace velmor
