#include "core/Module.h"

namespace pelorin::mod {

void resetAll() {}

}  // namespace pelorin::mod
