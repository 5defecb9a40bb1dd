// The tree package: nodes, item class list, level index and streaming.
#pragma once

#include "nodrel/node.h"
