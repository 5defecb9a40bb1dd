// Watching nodes for their destruction: what a window that shows a tree it does not own needs
// to never follow a pointer into a destroyed node. A node that nobody watches pays one flag
// test when it dies.
#pragma once

#include "nodrel/node.h"

namespace nodrel {

// What is told of the destruction of the nodes it watches. Not owned by the watch list: a
// watcher unwatches everything (UnwatchAll) before it goes.
class TNodeWatcher {
 public:
  // Called on the destroying thread as node starts to die, before its children do; the node is
  // already forgotten by the watch list (no UnwatchNode needed). The node may be read but must
  // not be changed. Watchers may watch and unwatch other nodes from here.
  virtual void NodeDestroyed(TNodrel* node) noexcept = 0;

 protected:
  ~TNodeWatcher() = default;
};

// Adds watcher to the node's watchers (once however often it is called). Watching is for one
// thread at a time (the GUI's): the list is locked, the node's flag is not.
void WatchNode(TNodrel* node, TNodeWatcher* watcher);
// Takes watcher off the node's watchers, if it is one of them.
void UnwatchNode(TNodrel* node, TNodeWatcher* watcher) noexcept;
// Forgets every node the watcher watches (its destructor must call this).
void UnwatchAll(TNodeWatcher* watcher) noexcept;

namespace detail {
// Tells the node's watchers, and forgets them; the node's destruction calls it.
void NotifyNodeDestroyed(TNodrel* node) noexcept;
}  // namespace detail

}  // namespace nodrel
