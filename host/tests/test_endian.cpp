/*
 * Checks loading, storing and appending numbers low byte first, both at compile time and in
 * running tests. The two share one array whose bytes all differ, so a swapped or misplaced byte
 * shows. Its last byte has the high bit set, which makes signed loads that end there negative.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/endian.h"

namespace {

// Compile-time loads and stores take the byte-by-byte path; it must agree with the run-time one.
constexpr std::array<uint8_t, 8> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
static_assert(vcl::LoadLE<uint16_t>(kBytes.data()) == 0x0201);
static_assert(vcl::LoadLE<int32_t>(kBytes.data() + 4) == static_cast<int32_t>(0x88070605));
static_assert(vcl::LoadLE<uint64_t>(kBytes.data()) == 0x8807060504030201);
static_assert([] {
  std::array<uint8_t, 4> b{};
  vcl::StoreLE<uint32_t>(b.data(), 0xA1B2C3D4);
  return b == std::array<uint8_t, 4>{0xD4, 0xC3, 0xB2, 0xA1};
}());

TEST(Endian, LoadsAndStoresLowByteFirst) {
  const uint8_t* p = kBytes.data();
  EXPECT_EQ(vcl::LoadLE<uint8_t>(p + 7), 0x88);
  // 0x88 is 136, which as a signed byte is 136 - 256 = -120.
  EXPECT_EQ(vcl::LoadLE<int8_t>(p + 7), -120);
  EXPECT_EQ(vcl::LoadLE<int16_t>(p + 6), static_cast<int16_t>(0x8807));
  EXPECT_EQ(vcl::LoadLE<uint32_t>(p + 1), 0x05040302u);  // unaligned
  EXPECT_EQ(vcl::LoadLE<int64_t>(p), static_cast<int64_t>(0x8807060504030201));
  const char* chars = reinterpret_cast<const char*>(p);
  EXPECT_EQ(vcl::LoadLE<uint16_t>(chars + 3), 0x0504);

  // One byte longer than the value, so out[0] shows that nothing is written before the target.
  std::array<uint8_t, 9> out{};
  vcl::StoreLE<int64_t>(out.data() + 1, static_cast<int64_t>(0x8807060504030201));
  EXPECT_TRUE(std::equal(kBytes.begin(), kBytes.end(), out.begin() + 1));
  EXPECT_EQ(out[0], 0);
}

TEST(Endian, FloatingPointGoesByItsBits) {
  uint8_t b[8];
  vcl::StoreLE(b, 1.0);  // 3FF0000000000000
  EXPECT_EQ(b[7], 0x3F);
  EXPECT_EQ(b[6], 0xF0);
  EXPECT_EQ(vcl::LoadLE<double>(b), 1.0);
  // The float overwrites just the first four bytes, so both loads after it read four.
  vcl::StoreLE(b, -2.5f);  // C0200000
  EXPECT_EQ(vcl::LoadLE<uint32_t>(b), 0xC0200000u);
  EXPECT_EQ(vcl::LoadLE<float>(b), -2.5f);
}

TEST(Endian, AppendsToStringsAndVectors) {
  std::string s = "x";
  vcl::AppendLE(s, uint16_t{0x4142});
  EXPECT_EQ(s, "xBA");
  std::vector<uint8_t> v;
  vcl::AppendLE(v, int32_t{-2});
  EXPECT_EQ(v, (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
