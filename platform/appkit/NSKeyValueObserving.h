#pragma once
// Key-value coding and observation live in the foundation, so that code
// without a user interface uses them too; bindings include them from here.

#include "platform/foundation/KeyValueObserving.h"
