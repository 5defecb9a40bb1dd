// The tree package: nodes, item class list, level index and streaming.
#pragma once

#include "nodrel/classlist.h"
#include "nodrel/filer.h"
#include "nodrel/levels.h"
#include "nodrel/node.h"
#include "nodrel/streaming.h"
