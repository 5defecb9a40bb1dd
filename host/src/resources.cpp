// The resource tables the modules registered, and the stream over one resource.
#include "vcl/resources.h"
#include "vcl/detail/immortal.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "vcl/typinfo.h"

namespace vcl {

// Keeps a process-wide list of resource tables, one record per registration, and serves lookups
// from it under a single mutex. Registration stores only pointers, so a table's entries must stay
// in place until they are withdrawn. FindResource and ResourceNames both walk the list through
// ForEachEntry. TResourceStream looks its resource up once, on construction, then reads from that
// view without taking the lock.
VCL_PUBLISHED(TResourceStream)

namespace {

struct TTable {
  HINST module;
  const TResourceEntry* entries;
  size_t count;
};

struct TResourceTables {
  std::mutex lock;
  std::vector<TTable> tables;  // in registration order
};

// Never destroyed: libraries unloaded at exit withdraw their tables after the program's statics
// are gone.
TResourceTables& Tables() {
  // Built on the first call, so a registration made during static initialisation finds it ready.
  static TResourceTables* const tables = Immortal(new TResourceTables);
  return *tables;
}

// Calls f(entry) for each of the module's entries of that type until it answers true.
template <class F>
void ForEachEntry(HINST module, uint16_t type, F&& f) {
  if (module == nullptr) return;
  TResourceTables& all = Tables();
  // Held while f runs, and std::mutex is not recursive: f must not register, withdraw or look up
  // resources.
  std::lock_guard guard(all.lock);
  for (const TTable& table : all.tables) {
    if (table.module != module) continue;
    for (size_t i = 0; i < table.count; ++i)
      if (table.entries[i].Type == type && f(table.entries[i])) return;
  }
}

}  // namespace

void RegisterModuleResources(HINST module, const TResourceEntry* entries, size_t count) {
  if (module == nullptr || entries == nullptr) return;
  TResourceTables& all = Tables();
  std::lock_guard guard(all.lock);
  all.tables.push_back({module, entries, count});
}

void UnregisterModuleResources(HINST module, const TResourceEntry* entries) noexcept {
  TResourceTables& all = Tables();
  std::lock_guard guard(all.lock);
  // Matches on module and entries together, so a module's other tables stay. If the same pair was
  // registered twice, one call removes just the earlier record.
  const auto it = std::find_if(all.tables.begin(), all.tables.end(), [&](const TTable& t) {
    return t.module == module && t.entries == entries;
  });
  if (it != all.tables.end()) all.tables.erase(it);
}

std::optional<std::span<const uint8_t>> FindResource(HINST module, std::string_view name,
                                                     uint16_t type) {
  std::optional<std::span<const uint8_t>> found;
  ForEachEntry(module, type, [&](const TResourceEntry& entry) {
    if (!SameText(entry.Name, name)) return false;
    // The span points at the entry's own bytes, with no copy. An entry of size 0 still counts as
    // found, with an empty span, unlike nullopt.
    found.emplace(entry.Data, entry.Size);
    return true;
  });
  return found;
}

std::vector<std::string> ResourceNames(HINST module, uint16_t type) {
  std::vector<std::string> names;
  ForEachEntry(module, type, [&](const TResourceEntry& entry) {
    names.emplace_back(entry.Name);
    // Answering false keeps the walk going to the last entry; a name registered twice is listed
    // twice.
    return false;
  });
  return names;
}

// ---- TResourceStream ----------------------------------------------------------------------

TResourceStream::TResourceStream(HINST module, std::string_view name, uint16_t type) {
  const auto found = FindResource(module, name, type);
  if (!found) throw EResNotFound(Format(res::SResNotFound, name));
  bytes_ = *found;
}

int32_t TResourceStream::Read(void* buffer, int32_t count) {
  const auto size = static_cast<int64_t>(bytes_.size());
  // Seek can leave the position negative or past the end; both read as nothing here.
  if (count <= 0 || position_ < 0 || position_ >= size) return 0;
  // With 10 bytes, position 7 and count 8, n is 3 and the next call returns 0. The result never
  // exceeds count, so the narrowing cast is lossless.
  const auto n = static_cast<int32_t>(std::min<int64_t>(size - position_, count));
  std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TResourceStream::Write(const void* /*buffer*/, int32_t /*count*/) {
  throw EStreamError(std::string(res::SResourceReadOnly));
}

// An unknown origin, or a move beyond the range of positions, leaves the position as it is.
int64_t TResourceStream::Seek(int64_t offset, uint16_t origin) {
  int64_t base = 0;
  switch (origin) {
    case soFromBeginning:
      break;
    case soFromCurrent:
      base = position_;
      break;
    case soFromEnd:
      // An offset of -4 on 10 bytes gives position 6.
      base = static_cast<int64_t>(bytes_.size());
      break;
    default:
      return position_;
  }
  int64_t position = 0;
  if (!__builtin_add_overflow(base, offset, &position)) position_ = position;
  return position_;
}

// Throws whatever the size, where TStream::SetSize would silently do nothing.
void TResourceStream::SetSize(int64_t /*size*/) {
  throw EStreamError(std::string(res::SResourceReadOnly));
}

}  // namespace vcl
