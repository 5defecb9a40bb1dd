/*
 * Keeps one table, shared by the whole program, from each watched node to the watchers to be told
 * when it is destroyed. A single mutex guards both the table and the nodes' watched_ flags, so the
 * two change together. When a node goes, its watchers are taken out of the table under the lock
 * and called after the lock is released.
 */
#include <mutex>
#include <unordered_map>
#include <vector>

#include "nodrel/watch.h"
#include "vcl/detail/immortal.h"

namespace nodrel {

// Watchers by node; a node's watched_ flag is set while it has any.
class TNodeWatchList {
 public:
  static TNodeWatchList& Instance() {
    static TNodeWatchList* const list =
        vcl::Immortal(new TNodeWatchList());  // outlives static destruction
    return *list;
  }

  void Watch(TNodrel* node, TNodeWatcher* watcher) {
    std::lock_guard lock(mutex_);
    std::vector<TNodeWatcher*>& watchers = byNode_[node];
    // A repeated watch adds nothing, so the watcher is called once per node and a single Unwatch
    // undoes any number of Watch calls.
    for (TNodeWatcher* w : watchers)
      if (w == watcher) return;
    watchers.push_back(watcher);
    node->watched_ = true;
  }

  void Unwatch(TNodrel* node, TNodeWatcher* watcher) noexcept {
    std::lock_guard lock(mutex_);
    auto it = byNode_.find(node);
    if (it == byNode_.end()) return;
    std::erase(it->second, watcher);
    if (it->second.empty()) {
      node->watched_ = false;
      byNode_.erase(it);
    }
  }

  void UnwatchAll(TNodeWatcher* watcher) noexcept {
    std::lock_guard lock(mutex_);
    for (auto it = byNode_.begin(); it != byNode_.end();) {
      std::erase(it->second, watcher);
      if (it->second.empty()) {
        it->first->watched_ = false;
        // erase returns the next entry, so the loop steps on only when the entry stays.
        it = byNode_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void Destroyed(TNodrel* node) noexcept {
    std::vector<TNodeWatcher*> watchers;
    {
      std::lock_guard lock(mutex_);
      node->watched_ = false;
      auto it = byNode_.find(node);
      if (it == byNode_.end()) return;
      // The mutex is not recursive: a callback that watches or unwatches would deadlock if the
      // calls below ran with it held.
      watchers.swap(it->second);
      byNode_.erase(it);
    }
    for (TNodeWatcher* w : watchers) w->NodeDestroyed(node);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<TNodrel*, std::vector<TNodeWatcher*>> byNode_;
};

void WatchNode(TNodrel* node, TNodeWatcher* watcher) {
  if (node == nullptr || watcher == nullptr) return;
  TNodeWatchList::Instance().Watch(node, watcher);
}

void UnwatchNode(TNodrel* node, TNodeWatcher* watcher) noexcept {
  if (node != nullptr) TNodeWatchList::Instance().Unwatch(node, watcher);
}

void UnwatchAll(TNodeWatcher* watcher) noexcept { TNodeWatchList::Instance().UnwatchAll(watcher); }

void detail::NotifyNodeDestroyed(TNodrel* node) noexcept {
  TNodeWatchList::Instance().Destroyed(node);
}

}  // namespace nodrel
