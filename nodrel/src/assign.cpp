// Interim: the stream-based deep copy replaces this once the tree stream format lands.
#include "nodrel/node.h"

namespace nodrel {

void TNodrel::Assign(vcl::TPersistent* source) { vcl::TPersistent::Assign(source); }

}  // namespace nodrel
