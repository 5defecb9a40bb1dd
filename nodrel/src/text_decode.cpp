#include "text_decode.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "nodrel/node.h"
#include "vcl/hex.h"
#include "vcl/sysutils.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nodrel::detail {

namespace {

// Smaller texts take a few milliseconds on one thread, less than starting more would gain.
constexpr size_t kInPartsFrom = size_t{8} << 20;
// A part is at least this much text, and there are at most kMostParts of them: the decoding
// runs at memory speed, which a few threads already reach.
constexpr size_t kLeastPart = size_t{2} << 20;
constexpr size_t kMostParts = 4;
// How far past an even split a part may look for the start of a line.
constexpr size_t kLineSearch = 4096;

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// The line breaks among n characters.
size_t CountBreaks(const char* p, size_t n) noexcept {
  size_t breaks = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; n - i >= 16; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(c, lf))));
    breaks += static_cast<size_t>(__builtin_popcount(mask));
  }
#endif
  for (; i < n; ++i)
    if (IsBreak(p[i])) ++breaks;
  return breaks;
}

// Decodes a part made only of digit pairs and line breaks between the pairs into dst; false
// at anything else (a pair split by a break, a lone digit, another character).
bool DecodeLines(const char* p, const char* end, uint8_t* dst) noexcept {
  while (p < end) {
    const char* run = vcl::DecodeHexRun(p, end, dst);
    dst += (run - p) / 2;
    p = run;
    if (p == end) return true;
    if (!IsBreak(*p)) return false;
    while (p < end && IsBreak(*p)) ++p;
  }
  return true;
}

// Runs work(i) for i in 0..count-1, on threads and the calling one; a part whose thread does
// not start runs on the calling thread.
template <class Work>
void RunParts(size_t count, const Work& work) {
  std::vector<std::thread> threads;
  threads.reserve(count);
  std::vector<size_t> here;
  for (size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back([&work, i] { work(i); });
    } catch (...) {
      here.push_back(i);
    }
  }
  work(0);
  for (size_t i : here) work(i);
  for (std::thread& t : threads) t.join();
}

// The text between '{' and the last '}' in parts that start at lines, each decoded into its
// place; false (nothing claimed in out) where the text does not fit, for the way in turn.
bool DecodeInParts(std::string_view text, TOutBuffer& out) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* first = begin;
  while (first < end && IsBreak(*first)) ++first;
  const char* last = end;
  while (last > first && IsBreak(last[-1])) --last;
  if (last - first < 2 || *first != '{' || last[-1] != '}') return false;
  ++first;
  --last;
  const auto body = static_cast<size_t>(last - first);
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t count = std::min({kMostParts, size_t{cores}, body / kLeastPart});
  if (count < 2) return false;

  // Part i is [starts[i], starts[i + 1]): each but the first starts just after a line feed.
  std::vector<const char*> starts(count + 1);
  starts[0] = first;
  starts[count] = last;
  for (size_t i = 1; i < count; ++i) {
    const char* at = first + body / count * i;
    const char* stop = std::min(last, at + kLineSearch);
    while (at < stop && *at != '\n') ++at;
    if (at == stop || at + 1 <= starts[i - 1]) return false;
    starts[i] = at + 1;
  }
  // The digits before each part, so that each knows where its bytes go: an odd count means a
  // pair split across parts, which the way in turn handles.
  std::vector<size_t> digits(count);
  RunParts(count, [&](size_t i) {
    const auto n = static_cast<size_t>(starts[i + 1] - starts[i]);
    digits[i] = n - CountBreaks(starts[i], n);
  });
  std::vector<size_t> at(count + 1, 0);
  for (size_t i = 0; i < count; ++i) {
    if (digits[i] % 2 != 0) return false;
    at[i + 1] = at[i] + digits[i] / 2;
  }
  out.Reserve(at[count]);
  uint8_t* const dst = out.Tail();
  std::atomic<bool> fits{true};
  RunParts(count, [&](size_t i) {
    if (!DecodeLines(starts[i], starts[i + 1], dst + at[i]))
      fits.store(false, std::memory_order_relaxed);
  });
  if (!fits.load(std::memory_order_relaxed)) return false;
  out.Advance(at[count]);
  return true;
}

}  // namespace

void DecodeTextInTurn(std::string_view text, TOutBuffer& out) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* p = begin;
  auto next = [&]() -> int {
    while (p < end && IsBreak(*p)) ++p;
    return p < end ? static_cast<unsigned char>(*p) : -1;
  };
  auto fail = [&](int c) {
    if (c < 0) throw ENodrelError("Tree text has no closing '}'");
    if (c == '}') throw ENodrelError("Tree text has an odd number of hex digits");
    throw ENodrelError(vcl::Format("Tree text has an invalid character at offset %d", p - begin));
  };
  if (next() < 0) throw ENodrelError("Tree text is empty");
  if (next() == '{') ++p;
  out.Reserve(text.size() / 2);
  for (;;) {
    // Runs of digit pairs go straight through, and a new run starts after each line break; a
    // pair split by a break, the end and anything else take the slow path.
    const char* run = vcl::DecodeHexRun(p, end, out.Tail());
    out.Advance(static_cast<size_t>(run - p) / 2);
    p = run;
    if (p < end && IsBreak(*p)) {
      while (p < end && IsBreak(*p)) ++p;
      continue;
    }
    int c = next();
    if (c == '}') return;
    const int hi = c < 0 ? -1 : vcl::HexDigitValue(static_cast<char>(c));
    if (hi < 0) fail(c);
    ++p;
    c = next();
    const int lo = c < 0 ? -1 : vcl::HexDigitValue(static_cast<char>(c));
    if (lo < 0) fail(c);
    ++p;
    out.PutByte(static_cast<uint8_t>(hi << 4 | lo));
  }
}

void DecodeText(std::string_view text, TOutBuffer& out) {
  if (text.size() >= kInPartsFrom && DecodeInParts(text, out)) return;
  DecodeTextInTurn(text, out);
}

}  // namespace nodrel::detail
