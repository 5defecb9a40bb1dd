// Unit nodrel: start-up, shut-down and the item class list.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "filer_plan.h"
#include "nodrel/classlist.h"
#include "nodrel/node.h"
#include "vcl/application.h"
#include "vcl/registry.h"
#include "vcl/sysinit.h"

namespace nodrel {

namespace {

int32_t startCount = 0;  // start-ups minus shut-downs, counted downwards from 0
// Null whenever the unit is not running. The release store pairs with the acquire loads, so a
// thread that sees the pointer also sees a fully built list.
std::atomic<vcl::TThreadList*> classList{nullptr};

// The reference is valid only until the last shut-down deletes the list, so callers fetch it
// afresh for each use instead of keeping it.
vcl::TThreadList& ClassList() {
  vcl::TThreadList* list = classList.load(std::memory_order_acquire);
  if (list == nullptr) throw ENodrelError("The item class list exists only while nodrel runs");
  return *list;
}

// The list holds plain void pointers, so adding, searching and removing must all convert a class
// the same way to match.
void* Entry(vcl::TClass cls) { return const_cast<void*>(static_cast<const void*>(cls)); }

// The unload notice, stored scrambled: byte i (from 1) xor the low byte of i xor the key's.
constexpr uint16_t kNoticeKey = 0x5A3C;
constexpr uint8_t kCaption[] = {0x70, 0x51, 0x4D, 0x4E, 0x58, 0x54, 0x5E, 0x0E, 0x15, 0x42, 0x45,
                                0x55, 0x54, 0x12, 0x43, 0x4D, 0x4E, 0x45, 0x4E, 0x4F, 0x4C};
constexpr uint8_t kLine1[] = {0x6D, 0x5F, 0x5C, 0x53, 0x58, 0x5D, 0x5E, 0x14,
                              0x47, 0x53, 0x5A, 0x5F, 0x47, 0x57, 0x57};
constexpr uint8_t kLine2[] = {0x69, 0x56, 0x5A, 0x18, 0x4D, 0x48, 0x5E, 0x51, 0x15,
                              0x5B, 0x58, 0x54, 0x54, 0x5E, 0x13, 0x59, 0x43, 0x47,
                              0x5B, 0x08, 0x41, 0x4B, 0x58, 0x04, 0x56, 0x4E, 0x52,
                              0x54, 0x01, 0x46, 0x4C, 0x6B, 0x73, 0x30};
constexpr uint8_t kLine3[] = {0x74, 0x4A, 0x4C, 0x18, 0x50, 0x4E, 0x5E, 0x59, 0x15, 0x55,
                              0x5B, 0x51, 0x42, 0x41, 0x13, 0x40, 0x44, 0x5D, 0x5B, 0x08,
                              0x5E, 0x4B, 0x58, 0x04, 0x43, 0x54, 0x42, 0x45, 0x45, 0x19,
                              0x03, 0x6E, 0x78, 0x72, 0x70, 0x79, 0x7D, 0x3A, 0x6F, 0x7B,
                              0x35, 0x63, 0x64, 0x75, 0x31, 0x73, 0x74, 0x6D, 0x64, 0x60};

template <size_t N>
std::string Descramble(const uint8_t (&stored)[N]) {
  std::string text(N, '\0');
  // Xor undoes itself, so the step that scrambled a byte also restores it. N comes from the array,
  // so the tables need no terminator.
  for (size_t i = 1; i <= N; ++i)
    text[i - 1] = static_cast<char>(stored[i - 1] ^ (i & 0xFFu) ^ (kNoticeKey & 0xFFu));
  return text;
}

void ShowUnloadNotice() {
  // Positions start again at 1 in each table, so every line is restored on its own before joining.
  const std::string message =
      Descramble(kLine1) + "\r\n" + Descramble(kLine2) + "\r\n" + Descramble(kLine3);
  vcl::Application().MessageBox(message, Descramble(kCaption), vcl::MB_ICONINFORMATION);
}

}  // namespace

void RegisterNodrelClass(vcl::TClass cls) {
  if (cls == nullptr) return;
  // One lock covers both the search and the add; otherwise two threads could each miss the class
  // and add it twice.
  vcl::TLockedList list(ClassList());
  if (list->IndexOf(cls) == -1) list->Add(Entry(cls));
}

// lastIndex is the index of the last class, not a count: 2 registers three classes, and -1
// registers none.
void RegisterNodrelClasses(const vcl::TClass* first, int lastIndex) {
  for (int i = 0; i <= lastIndex; ++i) RegisterNodrelClass(first[i]);
}

// The lock is taken per class, so another thread may see the list with only some of these classes
// in it.
void RegisterNodrelClasses(std::span<const vcl::TClass> classes) {
  for (vcl::TClass cls : classes) RegisterNodrelClass(cls);
}

void UnRegisterNodrelClass(vcl::TClass cls) { ClassList().Remove(Entry(cls)); }

void UnRegisterNodrelClasses(const vcl::TClass* first, int lastIndex) {
  for (int i = 0; i <= lastIndex; ++i) UnRegisterNodrelClass(first[i]);
}

void UnRegisterNodrelClasses(std::span<const vcl::TClass> classes) {
  for (vcl::TClass cls : classes) UnRegisterNodrelClass(cls);
}

// The list stays locked after this returns. Each call needs a matching UnLockNodrelClassList, made
// while the unit still runs, since that call looks the list up again and throws if it is gone.
vcl::TList* LockNodrelClassList() { return ClassList().LockList(); }

void UnLockNodrelClassList() { ClassList().UnlockList(); }

// Only the first start-up does the work; later ones just deepen the count. The list is published
// and the count moved after the steps that can throw, and until then the unique_ptr frees the list
// on failure. TNodrel may already be registered, because Finalization leaves it so.
void initialization() {
  if (startCount != 0) {
    --startCount;
    return;
  }
  // A start-up that fails (out of memory) leaves the unit stopped, to be started again.
  if (vcl::GetClass("TNodrel") == nullptr) vcl::RegisterClass(TNodrel::StaticClass());
  auto list = std::make_unique<vcl::TThreadList>();
  // Item classes of a package that goes must not leave their stream plans behind.
  vcl::AddModuleUnloadProc(&detail::ForgetPlansOf);
  classList.store(list.release(), std::memory_order_release);
  --startCount;
}

void Finalization() {
  if (startCount == 0) return;  // not running: a shut-down without its start-up does nothing
  // After two start-ups the count is -2: the first shut-down makes it -1 and returns, the second
  // makes it 0 and goes on to tear down.
  if (++startCount != 0) return;
  vcl::RemoveModuleUnloadProc(&detail::ForgetPlansOf);
  // The pointer becomes null before the list is deleted, so IsUnitRunning already answers false
  // while the notice is shown.
  delete classList.exchange(nullptr, std::memory_order_acq_rel);
  ShowUnloadNotice();
}

// Reads the atomic pointer, not startCount, which is a plain integer that other threads could not
// read without a race.
bool IsUnitRunning() noexcept { return classList.load(std::memory_order_acquire) != nullptr; }

}  // namespace nodrel
