#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/hex.h"

namespace {

TEST(Hex, BinToHexIsUpperCaseHighNibbleFirst) {
  const uint8_t bytes[] = {0x00, 0x01, 0x7F, 0x80, 0xAB, 0xFF};
  EXPECT_EQ(vcl::BinToHex(bytes, sizeof bytes), "00017F80ABFF");
  EXPECT_EQ(vcl::BinToHex(bytes, 0), "");
  std::string out = "x=";
  vcl::BinToHex(bytes + 4, 2, out);
  EXPECT_EQ(out, "x=ABFF");  // appends
}

TEST(Hex, HexToBinConvertsPairsAndStops) {
  struct Case {
    const char* text;
    size_t bufSize;
    size_t converted;
    std::array<uint8_t, 4> bytes;  // expected prefix; the rest keeps the 0xEE fill
  };
  const Case cases[] = {
      {"00017fAB", 4, 4, {0x00, 0x01, 0x7F, 0xAB}},  // either case
      {"0102G304", 4, 2, {0x01, 0x02, 0xEE, 0xEE}},  // first bad pair ends it
      {"010g", 4, 1, {0x01, 0xEE, 0xEE, 0xEE}},      // bad second digit
      {"01 02", 4, 1, {0x01, 0xEE, 0xEE, 0xEE}},
      {"0102030405", 2, 2, {0x01, 0x02, 0xEE, 0xEE}},  // bufSize caps it
      {"01020", 4, 2, {0x01, 0x02, 0xEE, 0xEE}},       // odd digit left alone
      {"", 4, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
      {"FF", 0, 0, {0xEE, 0xEE, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, 4> buf;
    buf.fill(0xEE);
    EXPECT_EQ(vcl::HexToBin(c.text, buf.data(), c.bufSize), c.converted) << c.text;
    EXPECT_EQ(buf, c.bytes) << c.text;
  }
}

TEST(Hex, RoundTripsEveryByte) {
  std::array<uint8_t, 256> all;
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  const std::string hex = vcl::BinToHex(all.data(), all.size());
  std::array<uint8_t, 256> back{};
  ASSERT_EQ(vcl::HexToBin(hex, back.data(), back.size()), 256u);
  EXPECT_EQ(back, all);
}

// Long runs go through the wide kernels: every byte value of both cases, and a stray character
// at each place of a run, which must stop the decoding just before its pair.
TEST(Hex, LongRunsDecodeAndStopAsShortOnesDo) {
  std::vector<uint8_t> all(512);
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 37 + i / 256);
  std::string hex = vcl::BinToHex(all.data(), all.size());
  for (size_t i = 0; i < hex.size(); i += 3)
    hex[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(hex[i])));
  std::vector<uint8_t> back(all.size());
  ASSERT_EQ(vcl::HexToBin(hex, back.data(), back.size()), all.size());
  EXPECT_EQ(back, all);
  for (size_t at = 0; at < 96; ++at) {
    for (char stray : {'G', 'g', '/', ':', '@', '`', '\r', '\x80'}) {
      std::string broken = hex.substr(0, 96);
      broken[at] = stray;
      EXPECT_EQ(vcl::HexToBin(broken, back.data(), back.size()), at / 2) << at << " " << stray;
    }
  }
}

}  // namespace
