// TFiler, the declaration-order property list and the conversions shared by reader and writer.
#include "vcl/filer.h"

#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "vcl/resources.h"
#include "vcl/stream.h"
#include "vcl/strings.h"
#include "vcl/sysinit.h"

namespace vcl {

VCL_PUBLISHED(TFiler)

TFiler::TFiler(TStream* stream, int bufSize) : stream_(stream), bufSize_(bufSize) {
  // A filer cannot exist without a stream; a buffer size of zero or less is raised to 1 rather
  // than refused.
  if (stream == nullptr) throw EFilerError("Stream not assigned");
  if (bufSize_ < 1) bufSize_ = 1;
}

TFiler::~TFiler() = default;

namespace detail {
// A string list's lines, as the defined property "Strings": a list of strings.
void DefineStringsProperty(TFiler* filer, TStrings* strings) {
  // The cast gives null when there is no ancestor or it is not a string list; then a list is
  // written if it has lines. With an ancestor the test is difference, so a list emptied in the
  // descendant is still written and reads back as empty.
  auto* ancestor = dynamic_cast<TStrings*>(filer->Ancestor());
  const bool hasData = ancestor != nullptr ? !strings->Equals(*ancestor) : strings->Count() > 0;
  filer->DefineProperty(
      "Strings",
      [strings](TReader* reader) {
        // Reading the list start before BeginUpdate means that a throw here leaves no update open.
        reader->ReadListBegin();
        strings->BeginUpdate();
        try {
          strings->Clear();
          while (!reader->EndOfList()) strings->Add(reader->ReadString());
          reader->ReadListEnd();
        } catch (...) {
          // EndUpdate must match BeginUpdate on the failing path too; the lines read so far stay
          // in the list.
          strings->EndUpdate();
          throw;
        }
        strings->EndUpdate();
      },
      [strings](TWriter* writer) {
        writer->WriteListBegin();
        for (int i = 0; i < strings->Count(); ++i) writer->WriteString(strings->Get(i));
        writer->WriteListEnd();
      },
      hasData);
}
}  // namespace detail

namespace {

// The map's nodes do not move, so a list handed out stays in place while other classes are added.
// The lock guards the map, not the use of a list after it was returned.
struct TPropsInOrder {
  std::mutex lock;
  std::map<TClass, std::vector<PPropInfo>> cache;
};

TPropsInOrder& PropsInOrder() {
  static TPropsInOrder props;
  return props;
}

// A package loaded again may place new classes where the old ones were: the lists of the classes
// of a module that goes, and of their descendants, go with it.
void ForgetPropsOf(HINST module) {
  TPropsInOrder& props = PropsInOrder();
  std::lock_guard<std::mutex> guard(props.lock);
  // An entry holds pointers into the tables of the ancestors as well, so one class of the module
  // anywhere in the chain is enough to drop it. The walk reads the classes themselves, so it has
  // to run while the module is still loaded.
  std::erase_if(props.cache, [module](const auto& entry) {
    for (TClass c = entry.first; c != nullptr; c = c->ClassParent())
      if (FindClassHInstance(c) == module) return true;
    return false;
  });
}

}  // namespace

// Builds the list on the first request for a class and returns the cached one afterwards. The
// reference outlives the lock but not the unloading of a module in the class's chain.
const std::vector<PPropInfo>& GetPropsInOrder(TClass cls) {
  // A static's initializer rather than std::call_once: running out of memory here unwinds
  // through no C frames, and the next call tries again.
  [[maybe_unused]] static const bool registered = (AddModuleUnloadProc(&ForgetPropsOf), true);
  TPropsInOrder& store = PropsInOrder();
  std::lock_guard<std::mutex> guard(store.lock);
  auto found = store.cache.find(cls);
  if (found != store.cache.end()) return found->second;
  std::vector<TClass> chain;
  for (TClass c = cls; c != nullptr; c = c->ClassParent()) chain.push_back(c);
  std::vector<PPropInfo> props;
  // The chain was gathered from the class up, so walking it backwards puts the root's properties
  // first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const TPropInfo& own : (*it)->OwnPublished().Props) {
      bool replaced = false;
      // With A and B in the ancestor and A and C in the descendant, the result is the descendant's
      // A, then B, then C.
      for (PPropInfo& p : props)
        if (SameText(p->Name, own.Name)) {
          p = &own;  // republished: keeps the ancestor's place
          replaced = true;
        }
      if (!replaced) props.push_back(&own);
    }
  }
  return store.cache.emplace(cls, std::move(props)).first->second;
}

TExtended80 LongDoubleToExtended(long double value) noexcept {
  // The test picks the x87 80-bit format, whose value bytes come first in memory; the copy takes
  // just these and leaves out the padding. Elsewhere the value goes through double and is rounded
  // to its precision.
  if constexpr (std::numeric_limits<long double>::digits == 64 &&
                std::numeric_limits<long double>::max_exponent == 16384) {
    TExtended80 out{};
    std::memcpy(out.data(), &value, out.size());
    return out;
  } else {
    return DoubleToExtended(static_cast<double>(value));
  }
}

long double ExtendedToLongDouble(const TExtended80& bytes) noexcept {
  if constexpr (std::numeric_limits<long double>::digits == 64 &&
                std::numeric_limits<long double>::max_exponent == 16384) {
    long double value = 0;
    std::memcpy(&value, bytes.data(), bytes.size());
    return value;
  } else {
    return ExtendedToDouble(bytes);
  }
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {  // a lone surrogate is kept as its three-byte form
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Decodes the whole text or none of it: one malformed sequence makes the text count as single-byte
// characters. Three-byte forms of surrogates are accepted, so what WideToUtf8 writes for a lone
// one comes back.
std::u16string Utf8ToWide(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80             ? 0
                : (b & 0xE0) == 0xC0 ? 1
                : (b & 0xF0) == 0xE0 ? 2
                : (b & 0xF8) == 0xF0 ? 3
                                     : -1;
    uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
    // The last continuation byte must lie inside the text, so E2 82 at the very end is refused
    // without reading past it.
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80)
        ok = false;
      else
        c = (c << 6) | (n & 0x3Fu);
    }
    // The smallest value each length may carry: C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (ok && (c < kMin[extra] || c > 0x10FFFF)) ok = false;
    if (!ok) {  // not UTF-8: every byte is its own character
      // What was decoded so far is dropped as well: C3 A9 FF becomes 00C3 00A9 00FF, not 00E9
      // 00FF.
      out.clear();
      for (char ch : text) out += static_cast<char16_t>(static_cast<unsigned char>(ch));
      return out;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace vcl
