#include "pack/UHalcomPack.h"

namespace eolvestra {}  // namespace eolvestra
