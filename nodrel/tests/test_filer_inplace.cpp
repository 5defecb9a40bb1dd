// Data-member properties are copied in place by the stream walk: the bytes and values must be
// those of the accessor path, per exact class, also when a descendant republishes a property
// with a getter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "nodrel/node.h"
#include "test_filer_support.h"
#include "vcl/compactstring.h"
#include "vcl/typinfo.h"

namespace {

using filertest::LongInt;
using filertest::ReadBlock;
using filertest::ShortString;
using filertest::WriteBlock;

VCL_ENUM(TTint, ttRed, ttGreen, ttBlue);
VCL_SET(TTints, TTint);

// One data member of each kind the walk copies in place.
class TFields : public vcl::TPersistent {
  VCL_CLASS(TFields, vcl::TPersistent)
 public:
  bool b = false;
  char c = ' ';
  int8_t i8 = 0;
  uint8_t u8 = 0;
  int16_t i16 = 0;
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  double d = 0;
  TTint e = ttRed;
  TTints set;
  std::string s;
};

// Republishes I32 with a getter and setter that double and halve it, and S with a getter.
class TOverrides : public TFields {
  VCL_CLASS(TOverrides, TFields)
 public:
  int32_t GetI32() const { return i32 * 2; }
  void SetI32(int32_t v) { i32 = v / 2; }
  std::string GetS() const { return "<" + s + ">"; }
  void SetS(const std::string& v) { s = v.substr(1, v.size() - 2); }
};

// The same values behind getters and setters only.
class TAccessors : public vcl::TPersistent {
  VCL_CLASS(TAccessors, vcl::TPersistent)
 public:
  TFields f;
#define FIELD_ACCESSORS(T, name, Name)   \
  T Get##Name() const { return f.name; } \
  void Set##Name(T v) { f.name = std::move(v); }
  FIELD_ACCESSORS(bool, b, B)
  FIELD_ACCESSORS(char, c, C)
  FIELD_ACCESSORS(int8_t, i8, I8)
  FIELD_ACCESSORS(uint8_t, u8, U8)
  FIELD_ACCESSORS(int16_t, i16, I16)
  FIELD_ACCESSORS(uint16_t, u16, U16)
  FIELD_ACCESSORS(int32_t, i32, I32)
  FIELD_ACCESSORS(uint32_t, u32, U32)
  FIELD_ACCESSORS(double, d, D)
  FIELD_ACCESSORS(TTint, e, E)
  FIELD_ACCESSORS(TTints, set, Set)
  FIELD_ACCESSORS(std::string, s, S)
#undef FIELD_ACCESSORS
};

VCL_PUBLISHED(TFields, vcl::Prop("B", &TFields::b), vcl::Prop("C", &TFields::c),
              vcl::Prop("D", &TFields::d), vcl::Prop("E", &TFields::e),
              vcl::Prop("I16", &TFields::i16), vcl::Prop("I32", &TFields::i32),
              vcl::Prop("I8", &TFields::i8), vcl::Prop("S", &TFields::s),
              vcl::Prop("Set", &TFields::set), vcl::Prop("U16", &TFields::u16),
              vcl::Prop("U32", &TFields::u32), vcl::Prop("U8", &TFields::u8))
VCL_PUBLISHED(TOverrides, vcl::Prop("I32", &TOverrides::GetI32, &TOverrides::SetI32),
              vcl::Prop("S", &TOverrides::GetS, &TOverrides::SetS))
VCL_PUBLISHED(TAccessors, vcl::Prop("B", &TAccessors::GetB, &TAccessors::SetB),
              vcl::Prop("C", &TAccessors::GetC, &TAccessors::SetC),
              vcl::Prop("D", &TAccessors::GetD, &TAccessors::SetD),
              vcl::Prop("E", &TAccessors::GetE, &TAccessors::SetE),
              vcl::Prop("I16", &TAccessors::GetI16, &TAccessors::SetI16),
              vcl::Prop("I32", &TAccessors::GetI32, &TAccessors::SetI32),
              vcl::Prop("I8", &TAccessors::GetI8, &TAccessors::SetI8),
              vcl::Prop("S", &TAccessors::GetS, &TAccessors::SetS),
              vcl::Prop("Set", &TAccessors::GetSet, &TAccessors::SetSet),
              vcl::Prop("U16", &TAccessors::GetU16, &TAccessors::SetU16),
              vcl::Prop("U32", &TAccessors::GetU32, &TAccessors::SetU32),
              vcl::Prop("U8", &TAccessors::GetU8, &TAccessors::SetU8))

void FillExtremes(TFields& f) {
  f.b = true;
  f.c = '\xE9';
  f.i8 = INT8_MIN;
  f.u8 = UINT8_MAX;
  f.i16 = INT16_MIN;
  f.u16 = UINT16_MAX;
  f.i32 = INT32_MIN;
  f.u32 = UINT32_MAX;
  f.d = -0.0;
  f.e = ttBlue;
  f.set = TTints{ttRed, ttBlue};
  f.s = std::string(300, 'x');
}

void ExpectSame(const TFields& a, const TFields& b) {
  EXPECT_EQ(a.b, b.b);
  EXPECT_EQ(a.c, b.c);
  EXPECT_EQ(a.i8, b.i8);
  EXPECT_EQ(a.u8, b.u8);
  EXPECT_EQ(a.i16, b.i16);
  EXPECT_EQ(a.u16, b.u16);
  EXPECT_EQ(a.i32, b.i32);
  EXPECT_EQ(a.u32, b.u32);
  EXPECT_EQ(std::signbit(a.d), std::signbit(b.d));
  EXPECT_EQ(a.d, b.d);
  EXPECT_EQ(a.e, b.e);
  EXPECT_EQ(a.set, b.set);
  EXPECT_EQ(a.s, b.s);
}

TEST(FilerInPlace, DataMembersWriteAndReadAsAccessorsDo) {
  for (int round = 0; round < 2; ++round) {  // the second object meets a bound plan
    TFields fields;
    TAccessors accessors;
    FillExtremes(fields);
    FillExtremes(accessors.f);
    if (round == 1) fields.s = accessors.f.s = "";
    const std::string bytes = WriteBlock(&fields);
    EXPECT_EQ(filertest::Hex(bytes), filertest::Hex(WriteBlock(&accessors)));

    TFields back;
    ReadBlock(&back, bytes);
    ExpectSame(fields, back);
    TAccessors viaAccessors;
    ReadBlock(&viaAccessors, bytes);
    ExpectSame(fields, viaAccessors.f);
  }
}

// S behind a getter answering a reference (written from its view) and a setter taking one.
class TViews : public vcl::TPersistent {
  VCL_CLASS(TViews, vcl::TPersistent)
 public:
  const std::string& GetS() const noexcept { return s; }
  void SetS(const std::string& v) { s = v; }
  TTints GetSet() const { return set; }
  void SetSet(TTints v) { set = v; }
  std::string s;
  TTints set;
};
// The same with a getter answering a copy of S.
class TCopies : public TViews {
  VCL_CLASS(TCopies, TViews)
 public:
  std::string GetCopy() const { return s; }
};
// S as a compact string data member, which the reader assigns in place.
class TCompacts : public vcl::TPersistent {
  VCL_CLASS(TCompacts, vcl::TPersistent)
 public:
  vcl::TCompactString s;
  TTints set;
};
VCL_PUBLISHED(TViews, vcl::Prop("S", &TViews::GetS, &TViews::SetS),
              vcl::Prop("Set", &TViews::GetSet, &TViews::SetSet))
VCL_PUBLISHED(TCopies, vcl::Prop("S", &TCopies::GetCopy, &TViews::SetS))
VCL_PUBLISHED(TCompacts, vcl::Prop("S", &TCompacts::s), vcl::Prop("Set", &TCompacts::set))

// Strings of every length the short copies treat apart, and every set, give the same bytes in
// place, from a getter's view and from a getter's copy, and read back through each.
TEST(FilerInPlace, StringsAndSetsOfEveryWidthWriteAsTheAccessorPathDoes) {
  const TTints sets[] = {TTints{}, TTints{ttGreen}, TTints{ttRed, ttBlue},
                         TTints{ttRed, ttGreen, ttBlue}};
  for (const size_t length :
       {1u, 3u, 4u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 32u, 33u, 255u, 256u, 5000u}) {
    for (const TTints& set : sets) {
      SCOPED_TRACE(testing::Message() << length << " set " << set.Bits());
      std::string text(length, 'a');
      for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
      TFields fields;
      TAccessors accessors;
      TViews views;
      TCopies copies;
      fields.s = accessors.f.s = views.s = copies.s = text;
      fields.set = accessors.f.set = views.set = copies.set = set;
      const std::string bytes = WriteBlock(&fields);
      EXPECT_EQ(filertest::Hex(bytes), filertest::Hex(WriteBlock(&accessors)));
      const std::string viewBytes = WriteBlock(&views);
      EXPECT_EQ(filertest::Hex(viewBytes), filertest::Hex(WriteBlock(&copies)));
      TCompacts compacts;
      compacts.s = text;
      compacts.set = set;
      EXPECT_EQ(filertest::Hex(WriteBlock(&compacts)), filertest::Hex(viewBytes));

      TFields back;
      ReadBlock(&back, bytes);
      EXPECT_EQ(back.s, text);
      EXPECT_EQ(back.set, set);
      TAccessors viaAccessors;
      ReadBlock(&viaAccessors, bytes);
      EXPECT_EQ(viaAccessors.f.s, text);
      TViews viaViews;
      ReadBlock(&viaViews, viewBytes);
      EXPECT_EQ(viaViews.s, text);
      EXPECT_EQ(viaViews.set, set);
      EXPECT_EQ(filertest::Hex(WriteBlock(&viaViews)), filertest::Hex(viewBytes));
      TCompacts viaCompacts;
      viaCompacts.s = std::string(40, '-');  // a text on the heap, replaced
      ReadBlock(&viaCompacts, viewBytes);
      EXPECT_EQ(viaCompacts.s.View(), text);
      EXPECT_EQ(viaCompacts.set, set);
    }
  }
}

// Holds both kinds as object properties: each is written as a nested block of a leaf class,
// whose leading fixed-size fields take a shorter path than the rest of its walk.
class THolder : public vcl::TPersistent {
  VCL_CLASS(THolder, vcl::TPersistent)
 public:
  TAccessors* GetAccessors() noexcept { return &accessors; }
  void SetAccessors(TAccessors*) {}
  TFields* GetFields() noexcept { return &fields; }
  void SetFields(TFields*) {}
  TAccessors accessors;
  TFields fields;
};
VCL_PUBLISHED(THolder, vcl::Prop("Accessors", &THolder::GetAccessors, &THolder::SetAccessors),
              vcl::Prop("Fields", &THolder::GetFields, &THolder::SetFields))

TEST(FilerInPlace, HeldObjectsWriteTheirBlocksAsTopLevelOnesDo) {
  THolder holder;
  FillExtremes(holder.fields);
  FillExtremes(holder.accessors.f);
  holder.accessors.f.i32 = 5;
  const std::string bytes = WriteBlock(&holder);
  const std::string fieldsBlock = WriteBlock(&holder.fields);
  const std::string accessorsBlock = WriteBlock(&holder.accessors);
  EXPECT_NE(bytes.find('\x09' + fieldsBlock), std::string::npos) << filertest::Hex(bytes);
  EXPECT_NE(bytes.find('\x09' + accessorsBlock), std::string::npos) << filertest::Hex(bytes);

  THolder back;
  ReadBlock(&back, bytes);
  ExpectSame(holder.fields, back.fields);
  ExpectSame(holder.accessors.f, back.accessors.f);
}

TEST(FilerInPlace, DescendantGettersWinOverTheAncestorsFields) {
  TFields base;  // binds TFields' plan first
  base.i32 = 21;
  base.s = "ab";
  const std::string baseBytes = WriteBlock(&base);
  TOverrides derived;
  derived.i32 = 21;
  derived.s = "ab";
  const std::string bytes = WriteBlock(&derived);
  const size_t at = bytes.find(ShortString("I32"));
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(filertest::Hex(bytes.substr(at + 5 + 4, 4)), filertest::Hex(LongInt(42)));
  EXPECT_EQ(baseBytes.substr(baseBytes.find(ShortString("I32")) + 9, 4), LongInt(21));
  EXPECT_NE(bytes.find(ShortString("<ab>")), std::string::npos) << filertest::Hex(bytes);

  TOverrides back;
  ReadBlock(&back, bytes);
  EXPECT_EQ(back.i32, 21);
  EXPECT_EQ(back.s, "ab");
}

TEST(FilerInPlace, BooleanBytesAboveOneReadAsTrue) {
  TFields fields;
  std::string bytes = WriteBlock(&fields);
  // The body starts with B: 06 01 'B', end offset, value.
  const size_t value = 4 + 3 + 4;
  ASSERT_EQ(bytes.substr(4, 3), ShortString("B"));
  bytes[value] = '\x02';
  TFields back;
  ReadBlock(&back, bytes);
  EXPECT_TRUE(back.b);
  unsigned char stored;
  std::memcpy(&stored, &back.b, 1);
  EXPECT_EQ(stored, 1);  // a bool holds 0 or 1 only
}

// A value that runs past its object's block fails as it does through the accessors, also for
// the kinds the walk copies in place; the values before it have been read.
TEST(FilerInPlace, ValueCutByTheBlockEndFails) {
  struct Case {
    const char* name;
    std::string value;  // fewer bytes than the kind needs
  };
  const Case cases[] = {{"I16", std::string(1, '\x01')},
                        {"I32", std::string(3, '\x01')},
                        {"D", std::string(9, '\x01')},
                        {"S", filertest::Bytes({0x06, 5, 'a', 'b'})},
                        {"S", filertest::Bytes({0x0C, 1, 0})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = ShortString("B") + LongInt(8) + std::string(1, '\x01');
    const std::string cut = ShortString(c.name) + LongInt(0) + c.value;
    const std::string body = first + cut;
    TFields back;
    EXPECT_THROW(ReadBlock(&back, LongInt(static_cast<int32_t>(body.size())) + body),
                 nodrel::ENodrelError);
    EXPECT_TRUE(back.b);
  }
}

// A leaf of always stored in-place fixed-size fields, which its holder's property run reads
// itself, and the same properties behind accessors, which the general walk reads.
class TPen : public vcl::TPersistent {
  VCL_CLASS(TPen, vcl::TPersistent)
 public:
  bool dashed = false;
  double scale = 0;
  int32_t width = 0;
};
class TPenAccessors : public vcl::TPersistent {
  VCL_CLASS(TPenAccessors, vcl::TPersistent)
 public:
  bool GetDashed() const { return pen.dashed; }
  void SetDashed(bool v) { pen.dashed = v; }
  double GetScale() const { return pen.scale; }
  void SetScale(double v) { pen.scale = v; }
  int32_t GetWidth() const { return pen.width; }
  void SetWidth(int32_t v) { pen.width = v; }
  TPen pen;
};
// Hold a pen of either kind; Tail follows its block.
class TFieldPenHolder : public vcl::TPersistent {
  VCL_CLASS(TFieldPenHolder, vcl::TPersistent)
 public:
  TPen* GetPen() noexcept { return &pen; }
  void SetPen(TPen*) {}
  TPen pen;
  int32_t tail = 0;
};
class TAccessorPenHolder : public vcl::TPersistent {
  VCL_CLASS(TAccessorPenHolder, vcl::TPersistent)
 public:
  TPenAccessors* GetPen() noexcept { return &pen; }
  void SetPen(TPenAccessors*) {}
  TPenAccessors pen;
  int32_t tail = 0;
};
VCL_PUBLISHED(TPen, vcl::Prop("Dashed", &TPen::dashed), vcl::Prop("Scale", &TPen::scale),
              vcl::Prop("Width", &TPen::width))
VCL_PUBLISHED(TPenAccessors,
              vcl::Prop("Dashed", &TPenAccessors::GetDashed, &TPenAccessors::SetDashed),
              vcl::Prop("Scale", &TPenAccessors::GetScale, &TPenAccessors::SetScale),
              vcl::Prop("Width", &TPenAccessors::GetWidth, &TPenAccessors::SetWidth))
VCL_PUBLISHED(TFieldPenHolder, vcl::Prop("Pen", &TFieldPenHolder::GetPen, &TFieldPenHolder::SetPen),
              vcl::Prop("Tail", &TFieldPenHolder::tail))
VCL_PUBLISHED(TAccessorPenHolder,
              vcl::Prop("Pen", &TAccessorPenHolder::GetPen, &TAccessorPenHolder::SetPen),
              vcl::Prop("Tail", &TAccessorPenHolder::tail))

const TPen& PenOf(const TFieldPenHolder& h) { return h.pen; }
const TPen& PenOf(const TAccessorPenHolder& h) { return h.pen.pen; }

// What reading bytes into a holder gave: the pen's values and the tail, or the error.
template <class Holder>
std::string ReadPen(const std::string& bytes) {
  Holder holder;
  const_cast<TPen&>(PenOf(holder)).scale = -1;  // kept when the stream has no Scale
  try {
    ReadBlock(&holder, bytes);
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
  const TPen& pen = PenOf(holder);
  return std::to_string(pen.dashed) + " " + std::to_string(pen.scale) + " " +
         std::to_string(pen.width) + " " + std::to_string(holder.tail);
}

// A fixed leaf's block read within the run gives what the general walk gives, for the block as
// written and for blocks it leaves to the walk (a record missing or unknown, a value cut short,
// a block longer than its holder).
TEST(FilerInPlace, FixedLeafBlocksReadAsTheGeneralWalkReadsThem) {
  TFieldPenHolder written;
  written.pen.dashed = true;
  written.pen.scale = 2.5;
  written.pen.width = 7;
  written.tail = 9;
  const std::string bytes = WriteBlock(&written);
  const std::string penBlock = WriteBlock(&written.pen);  // its length and body
  const size_t at = bytes.find(penBlock);
  ASSERT_NE(at, std::string::npos);
  const std::string penBody = penBlock.substr(4);
  const size_t scaleAt = penBody.find(ShortString("Scale"));
  const size_t widthAt = penBody.find(ShortString("Width"));
  ASSERT_NE(widthAt, std::string::npos);
  const std::string dashed = penBody.substr(0, scaleAt);
  const std::string scale = penBody.substr(scaleAt, widthAt - scaleAt);
  const std::string width = penBody.substr(widthAt);
  const std::string extra =
      ShortString("Extra") + LongInt(static_cast<int32_t>(dashed.size() + 7 + 4 + 1)) + "\x01";
  // The holder's bytes with the pen's block replaced by body, its length stated as given.
  const auto holding = [&](const std::string& body, int32_t statedExtra = 0) {
    const std::string holderBody = bytes.substr(4, at - 4) +
                                   LongInt(static_cast<int32_t>(body.size()) + statedExtra) + body +
                                   bytes.substr(at + penBlock.size());
    return LongInt(static_cast<int32_t>(holderBody.size())) + holderBody;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"as written", bytes},
      {"no scale", holding(dashed + width)},
      {"an unknown record", holding(dashed + extra + scale + width)},
      {"width cut", holding(dashed + scale + width.substr(0, width.size() - 1))},
      {"longer than its holder", holding(penBody, 64)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string viaRun = ReadPen<TFieldPenHolder>(c.bytes);
    EXPECT_EQ(viaRun, ReadPen<TAccessorPenHolder>(c.bytes));
    if (std::string_view(c.what) == "as written") {
      EXPECT_EQ(viaRun, "1 2.500000 7 9");
    }
  }
}

}  // namespace

namespace {

// A double read in place rounds an extended value exactly as the accessor path's conversion
// does: values that are doubles, ones with more precision (the other side may write those),
// ones beyond the double range and the special values.
TEST(FilerInPlace, ExtendedValuesRoundAsTheFullConversionDoes) {
  struct Case {
    uint64_t mantissa;
    uint16_t signExponent;
  };
  const Case cases[] = {
      {0x8000000000000000u, 0x3FFF},  // 1
      {0xC000000000000000u, 0xBFFF},  // -1.5
      {0x0000000000000000u, 0x8000},  // -0
      {0x8000000000000008u, 0x3FFF},  // 1 + 2^-60: below half an ulp
      {0x8000000000000400u, 0x3FFF},  // exactly half an ulp, even below: down
      {0x8000000000000C00u, 0x3FFF},  // exactly half an ulp, odd below: up
      {0xFFFFFFFFFFFFFFFFu, 0x3FFE},  // rounds up into the next binade
      {0xFFFFFFFFFFFFF800u, 0x43FE},  // the largest double
      {0xFFFFFFFFFFFFFFFFu, 0x43FE},  // beyond it: infinity
      {0x8000000000000000u, 0x3C01},  // the smallest normal double
      {0x8000000000000000u, 0x3BCD},  // the smallest denormal double
      {0x8000000000000000u, 0x3000},  // far below: zero
      {0x8000000000000000u, 0x7FFF},  // infinity
      {0xC000000000000000u, 0x7FFF},  // a NaN
      {0x4000000000000000u, 0x3FFF},  // no integer bit
  };
  TFields written;
  written.d = 1.25;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.signExponent << ' ' << c.mantissa);
    std::string block = WriteBlock(&written);
    const size_t at = block.find(ShortString("D")) + 3 + 4;  // name, end offset
    std::memcpy(block.data() + at, &c.mantissa, 8);
    block[at + 8] = static_cast<char>(c.signExponent & 0xFF);
    block[at + 9] = static_cast<char>(c.signExponent >> 8);
    TFields inPlace;
    ReadBlock(&inPlace, block);
    TAccessors viaSetter;
    ReadBlock(&viaSetter, block);
    if (std::isnan(viaSetter.f.d)) {
      EXPECT_TRUE(std::isnan(inPlace.d));
    } else {
      uint64_t a, b;
      std::memcpy(&a, &inPlace.d, 8);
      std::memcpy(&b, &viaSetter.f.d, 8);
      EXPECT_EQ(a, b) << inPlace.d << " vs " << viaSetter.f.d;
    }
  }
}

}  // namespace

namespace {

// A setter that refuses a value, after an in-place field and before another.
class TPicky : public vcl::TPersistent {
  VCL_CLASS(TPicky, vcl::TPersistent)
 public:
  int32_t a = 0;
  int32_t z = 0;
  const std::string& GetName() const { return name; }
  void SetName(const std::string& v) {
    if (v == "bad") throw vcl::EConvertError("refused");
    name = v;
  }
  std::string name;
};
VCL_PUBLISHED(TPicky, vcl::Prop("A", &TPicky::a),
              vcl::Prop("Name", &TPicky::GetName, &TPicky::SetName), vcl::Prop("Z", &TPicky::z))

// A setter failing in the middle of a run of records ends the walk as any walk failure does;
// the values read before it stay, the ones after it are not read.
TEST(FilerInPlace, SetterFailingInsideTheRunEndsTheWalk) {
  TPicky written;
  written.a = 7;
  written.z = 9;
  for (const char* name : {"good", "bad"}) {
    SCOPED_TRACE(name);
    written.name = name;
    const std::string block = WriteBlock(&written);
    TPicky back;
    if (std::string(name) == "bad") {
      try {
        ReadBlock(&back, block);
        FAIL() << "no exception";
      } catch (const nodrel::ENodrelError& error) {
        EXPECT_EQ(error.Message(), vcl::res::SInvalidPropertyValue);
      }
      EXPECT_EQ(back.a, 7);
      EXPECT_EQ(back.z, 0);
      EXPECT_EQ(back.name, "");
    } else {
      ReadBlock(&back, block);
      EXPECT_EQ(back.a, 7);
      EXPECT_EQ(back.name, "good");
      EXPECT_EQ(back.z, 9);
    }
  }
}

}  // namespace
