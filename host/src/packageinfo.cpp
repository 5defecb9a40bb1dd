/*
 * Writes and reads the binary description of a package: a signature, a format number, the host
 * version, flags, the required packages and the contained units. BuildPackageInfo appends the
 * fields in a fixed order, and ParsePackageInfo takes them back in that order through a cursor
 * that checks the remaining length before it reads. The layout lives in both functions, so a
 * change to one needs the same change to the other.
 */
#include "vcl/packageinfo.h"

#include <cstring>

#include "vcl/endian.h"
#include "vcl/sysutils.h"

namespace vcl {

namespace {
constexpr char kSignature[4] = {'V', 'P', 'K', 'I'};
constexpr uint16_t kFormat = 1;

// The length is stored in one byte, hence the limit of 255: "abc" becomes 3, 'a', 'b', 'c'. An
// empty name is refused because TCursor::Name rejects a zero length.
void PutName(std::vector<uint8_t>& out, const std::string& name) {
  if (name.empty() || name.size() > 255)
    throw EInvalidImage(Format("Package information: bad name '%s'", name));
  out.push_back(static_cast<uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) { AppendLE(out, v); }

class TCursor {
 public:
  explicit TCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint8_t U8() {
    Need(1, "a byte");
    return bytes_[pos_++];
  }
  uint16_t U16() {
    Need(2, "a number");
    const auto v = LoadLE<uint16_t>(bytes_.data() + pos_);
    pos_ += 2;
    return v;
  }
  std::string Name() {
    const uint8_t n = U8();
    if (n == 0) throw EInvalidImage("Package information: empty name");
    Need(n, "a name");
    std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  // Compares from the start of the data, not from pos_, so it has to be the first read.
  void Signature() {
    Need(4, "the signature");
    if (std::memcmp(bytes_.data(), kSignature, 4) != 0)
      throw EInvalidImage("Package information: no VPKI signature");
    pos_ = 4;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }

 private:
  void Need(size_t n, const char* what) const {
    // pos_ advances only after a successful check and never passes the size, so the subtraction
    // cannot wrap. With 10 bytes and pos_ at 9, asking for 2 throws.
    if (bytes_.size() - pos_ < n)
      throw EInvalidImage(Format("Package information ends inside %s", what));
  }
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};
}  // namespace

std::vector<uint8_t> BuildPackageInfo(const TPackageInfo& info) {
  // Both counts must fit their fields, one byte and two bytes, or the casts below would cut them.
  if (info.Requires.size() > 255 || info.Contains.size() > 65535)
    throw EInvalidImage("Package information: too many entries");
  std::vector<uint8_t> out(kSignature, kSignature + 4);
  PutU16(out, kFormat);
  PutU16(out, info.HostVersion);
  out.push_back(static_cast<uint8_t>((info.DesignTime ? 1 : 0) | (info.RunTime ? 2 : 0)));
  out.push_back(static_cast<uint8_t>(info.Requires.size()));
  for (const std::string& r : info.Requires) PutName(out, r);
  PutU16(out, static_cast<uint16_t>(info.Contains.size()));
  for (const TPackageUnit& u : info.Contains) {
    out.push_back(static_cast<uint8_t>(u.Flags.Bits()));
    PutName(out, u.Name);
  }
  return out;
}

TPackageInfo ParsePackageInfo(std::span<const uint8_t> bytes) {
  TCursor c(bytes);
  c.Signature();
  if (const uint16_t format = c.U16(); format != kFormat)
    throw EInvalidImage(Format("Package information: unknown format %d", format));
  TPackageInfo info;
  info.HostVersion = c.U16();
  const uint8_t flags = c.U8();
  // Only bits 0 and 1 are defined, so 3 passes and 4 throws.
  if ((flags & ~3u) != 0) throw EInvalidImage("Package information: unknown package flags");
  info.DesignTime = (flags & 1) != 0;
  info.RunTime = (flags & 2) != 0;
  for (uint8_t n = c.U8(); n > 0; --n) info.Requires.push_back(c.Name());
  for (uint16_t n = c.U16(); n > 0; --n) {
    const uint8_t unitFlags = c.U8();
    if ((unitFlags & ~7u) != 0) throw EInvalidImage("Package information: unknown unit flags");
    info.Contains.push_back(
        {c.Name(), TPackageUnitFlags(TSet<TPackageUnitFlag>::FromBits(unitFlags))});
  }
  if (!c.AtEnd()) throw EInvalidImage("Package information: bytes after the end");
  return info;
}

}  // namespace vcl
