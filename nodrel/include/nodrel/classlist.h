// The process-wide item class list, and the start-up and shut-down of unit nodrel.
#pragma once

#include <span>

#include "vcl/list.h"
#include "vcl/object.h"

namespace nodrel {

// The catalogue of item classes an application offers (in registration order, no duplicates,
// no nullptr). Node creation by class name goes through the host's class registry, never here.
// Every operation takes the list's re-entrant lock; they may be called from any thread while
// the unit runs (between initialization() and the balancing Finalization()), and raise
// ENodrelError otherwise.
void RegisterNodrelClass(vcl::TClass cls);
// Registers first[0..lastIndex] in order; lastIndex -1 is an empty array.
void RegisterNodrelClasses(const vcl::TClass* first, int lastIndex);
// Takes cls out of the list; a class that is not in it is no error.
void UnRegisterNodrelClass(vcl::TClass cls);
// Unregisters first[0..lastIndex] in order; lastIndex -1 is an empty array.
void UnRegisterNodrelClasses(const vcl::TClass* first, int lastIndex);
// The same over a span of classes, in order.
//@{
void RegisterNodrelClasses(std::span<const vcl::TClass> classes);
void UnRegisterNodrelClasses(std::span<const vcl::TClass> classes);
//@}
// Returns the list (entries are vcl::TClass) holding its lock until UnLockNodrelClassList on
// the same thread; read entries with ClassAt.
vcl::TList* LockNodrelClassList();
void UnLockNodrelClassList();  // releases one LockNodrelClassList of this thread
// The class at index of the locked list; an index outside 0..Count-1 raises vcl::EListError.
inline vcl::TClass ClassAt(const vcl::TList& list, int index) {
  return static_cast<vcl::TClass>(list.Get(index));
}

// Unit start-up and shut-down, counted: the first start-up registers TNodrel with the host's
// class registry (unless a class of that name is there) and creates the empty item class list;
// the shut-down that balances it frees the list and shows the unload notice.
//@{
void initialization();
void Finalization();
//@}
// Whether the unit runs: more start-ups than shut-downs so far.
bool IsUnitRunning() noexcept;

}  // namespace nodrel
