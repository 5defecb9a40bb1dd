// Property attributes (bit positions and set width per host version) and the editor's slots.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "vcl/dsgnintf.h"

using namespace vcl;

#if VCL_HOST_VERSION >= 5
// The highest member from version 5 on is paNotNestable at bit 11, which does not fit in 8 bits,
// so the set takes two bytes there. Below 5 the last member is bit 7 and one byte is enough.
static_assert(sizeof(TPropertyAttributes) == 2);
#else
static_assert(sizeof(TPropertyAttributes) == 1);
#endif

TEST(PropertyAttributes, BitPositionsAndWidthPerVersion) {
  struct Row {
    TPropertyAttribute member;
    unsigned bit;
  };
  const Row rows[] = {
    {paValueList, 0},
    {paSubProperties, 1},
    {paDialog, 2},
    {paMultiSelect, 3},
    {paAutoUpdate, 4},
    {paSortList, 5},
    {paReadOnly, 6},
    {paRevertable, 7},
#if VCL_HOST_VERSION >= 5
    {paFullWidthName, 8},
    {paVolatileSubProperties, 9},
    {paVCL, 10},
    {paNotNestable, 11},
#endif
  };
  // A member's ordinal doubles as its bit number, so a set holding just that member has the value
  // 1 shifted left by the ordinal: paDialog has ordinal 2 and gives 4.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bit);
    EXPECT_EQ(static_cast<unsigned>(r.member), r.bit);
    EXPECT_EQ(TPropertyAttributes{r.member}.Bits(), 1u << r.bit);
  }
  EXPECT_EQ(TPropertyAttributes{paDialog}.Bits(), 4u);
  EXPECT_EQ(sizeof(TPropertyAttributes), VCL_HOST_VERSION >= 5 ? 2u : 1u);
#if VCL_HOST_VERSION >= 5
  // The members past the eighth need the wider storage.
  EXPECT_EQ(TPropertyAttributes({paRevertable, paNotNestable}).Bits(), 0x880u);
#endif
}

TEST(PropertyAttributes, SetOperations) {
  TPropertyAttributes a{paValueList, paSortList};
  EXPECT_TRUE(a.Contains(paValueList));
  EXPECT_FALSE(a.Contains(paDialog));
  // Include and Exclude change the set in place and can be chained. Here {0, 5} gains 2 and loses
  // 5, which leaves bits 0 and 2, the 0b101 checked below. The + and - further down build new sets
  // and leave a as it is.
  a.Include(paDialog).Exclude(paSortList);
  EXPECT_EQ(a, TPropertyAttributes({paValueList, paDialog}));
  EXPECT_NE(a, TPropertyAttributes{paValueList});
  EXPECT_EQ(a + TPropertyAttributes{paReadOnly},
            TPropertyAttributes({paValueList, paDialog, paReadOnly}));
  EXPECT_EQ(a - TPropertyAttributes{paValueList}, TPropertyAttributes{paDialog});
  a.Include(paDialog);  // twice is once
  EXPECT_EQ(a.Bits(), 0b101u);
  EXPECT_TRUE(TPropertyAttributes().Empty());
  EXPECT_EQ(TPropertyAttributes::FromBits(0b101), a);
}

TEST(PropertyEditorSlots, OrderForTheCompiledVersion) {
  const std::vector<std::string_view> common = {
      "Activate", "AllEqual",      "AutoFill", "Edit",      "GetAttributes", "GetEditLimit",
      "GetName",  "GetProperties", "GetValue", "GetValues", "Initialize",    "SetValue"};
  std::vector<std::string_view> expected = common;
  // The common names are in alphabetical order, but Create goes in front of them all from version
  // 5 on, not to its alphabetical place after AutoFill.
  if (VCL_HOST_VERSION >= 5) expected.insert(expected.begin(), "Create");
  const auto slots = PropertyEditorSlots();
  EXPECT_EQ(std::vector<std::string_view>(slots.begin(), slots.end()), expected);
}
