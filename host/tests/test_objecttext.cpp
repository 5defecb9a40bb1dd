// Text form of component streams: the reference files both ways, value forms, errors, limits.
//
// data/formats/*.ide-layout.txt hold sample.bin and sampleinh.bin laid out as the original
// environment writes text (the layout of ide-layout.txt: #39, 64-character string pieces, glued
// closers, 18-decimal floats); sample.txt and sampleinh.txt are the other library's layout of the
// same streams and are compared after conversion to binary only.
#include <gtest/gtest.h>

#include <random>

#include "component_samples.h"
#include "vcl/componentstream.h"
#include "vcl/objecttext.h"

namespace {

using namespace vcl;
using samples::B;
using samples::Bytes;
using samples::FormatFile;
using samples::Load;

std::string ToText(const std::string& binary, std::string lineBreak = "\n",
                   TValueTags tags = TValueTags::Classic) {
  TMemoryStream in, out;
  Load(in, binary);
  TObjectTextOptions options;
  options.LineBreak = std::move(lineBreak);
  options.Tags = tags;
  ObjectBinaryToText(in, out, options);
  return Bytes(out);
}

std::string ToBinary(const std::string& text, TValueTags tags = TValueTags::Classic) {
  TMemoryStream in, out;
  Load(in, text);
  TObjectTextOptions options;
  options.Tags = tags;
  ObjectTextToBinary(in, out, options);
  return Bytes(out);
}

std::string Crlf(const std::string& lf) {
  std::string out;
  for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string OneProperty(const std::string& value, const std::string& name = "P") {
  return B("TPF0\x01T\x00") + static_cast<char>(name.size()) + name + value + B("\x00\x00");
}

std::string ExtendedBytes(uint16_t signExp, uint64_t m) {
  std::string out(1, '\x05');
  for (int i = 0; i < 8; ++i) out += static_cast<char>(m >> (8 * i));
  out += static_cast<char>(signExp);
  out += static_cast<char>(signExp >> 8);
  return out;
}

TEST(ObjectText, BinaryToTextInTheOriginalLayout) {
  const std::pair<const char*, const char*> files[] = {
      {"ide-layout.bin", "ide-layout.txt"},
      {"sample.bin", "sample.ide-layout.txt"},
      {"sampleinh.bin", "sampleinh.ide-layout.txt"},
  };
  for (const auto& [bin, txt] : files) {
    SCOPED_TRACE(bin);
    EXPECT_EQ(ToText(FormatFile(bin)), FormatFile(txt));
    EXPECT_EQ(ToText(FormatFile(bin), "\r\n"), Crlf(FormatFile(txt)));  // the default
  }
}

TEST(ObjectText, TextOfEitherLayoutToTheReferenceBytes) {
  const std::pair<const char*, const char*> files[] = {
      {"ide-layout.txt", "ide-layout.bin"}, {"ide-layout.second.txt", "ide-layout.bin"},
      {"sample.txt", "sample.bin"},         {"sample.ide-layout.txt", "sample.bin"},
      {"sampleinh.txt", "sampleinh.bin"},   {"sampleinh.ide-layout.txt", "sampleinh.bin"},
  };
  for (const auto& [txt, bin] : files) {
    SCOPED_TRACE(txt);
    EXPECT_EQ(ToBinary(FormatFile(txt)), FormatFile(bin));
    EXPECT_EQ(ToBinary(Crlf(FormatFile(txt))), FormatFile(bin));
  }
}

TEST(ObjectText, ResourceForm) {
  TMemoryStream res, text;
  Load(res, FormatFile("sample.res"));
  TObjectTextOptions lf;
  lf.LineBreak = "\n";
  ObjectResourceToText(res, text, lf);
  EXPECT_EQ(Bytes(text), FormatFile("sample.ide-layout.txt"));

  TMemoryStream in, out;
  Load(in, FormatFile("sample.txt"));
  ObjectTextToResource(in, out);
  // The header names the class in upper case; the rest is the resource file's.
  std::string expected = FormatFile("sample.res");
  expected.replace(3, 11, "TSAMPLEROOT");
  EXPECT_EQ(Bytes(out), expected);
}

// Types the other library writes with its own tags: text in our layout, back to the same bytes
// with those tags, and to the same values with ours.
TEST(ObjectText, UnicodeTaggedTypes) {
  const std::string text = ToText(FormatFile("sampletypes.bin"), "\n", TValueTags::Unicode);
  EXPECT_EQ(text,
            "object Types1: TSampleTypes\n"
            "  Sng = 2.500000000000000000\n"
            "  Cur = 12.340000000000000000\n"
            "  Dat = 45000.500000000000000000\n"
            "  Wide = 'w'#233\n"
            "  Uni = 'u'#8364\n"
            "  Q = -1\n"
            "  Neg64 = -5000000000\n"
            "  Ansi = 'caf\xc3\xa9'\n"
            "end\n");
  // Wide text comes back as vaWString, which either tags read as UTF-16: the file's bytes but
  // for the tags of its two UTF-16 strings (21 there).
  std::string expected = FormatFile("sampletypes.bin");
  for (const std::string name : {"\x04Wide", "\x03Uni"}) {
    const size_t at = expected.find(name + '\x15');
    ASSERT_NE(at, std::string::npos);
    expected[at + name.size()] = '\x12';
  }
  EXPECT_EQ(ToBinary(text, TValueTags::Unicode), expected);
  samples::RegisterSamples();
  for (const TValueTags written : {TValueTags::Classic, TValueTags::Unicode}) {
    for (const TValueTags read : {TValueTags::Classic, TValueTags::Unicode}) {
      SCOPED_TRACE(static_cast<int>(written) * 2 + static_cast<int>(read));
      samples::TSampleTypes t(nullptr);
      TMemoryStream bin;
      Load(bin, ToBinary(text, written));
      ReadComponent(bin, &t, read);
      EXPECT_EQ(t.Wide, u"w\u00e9");
      EXPECT_EQ(t.Uni, u"u\u20ac");
      EXPECT_EQ(t.Ansi, "caf\xc3\xa9");
      EXPECT_EQ(t.Cur.Value, 123400);
      EXPECT_EQ(t.Q, UINT64_MAX);
    }
  }
}

TEST(ObjectText, ValueForms) {
  struct Case {
    const char* text;   // the value of property P
    std::string bytes;  // the value's bytes
  };
  const Case cases[] = {
      {"$FF", B("\x03\xff\x00")},
      {"$FFFFFFFF", B("\x13\xff\xff\xff\xff\x00\x00\x00\x00")},
      {"-129", B("\x03\x7f\xff")},
      {"32768", B("\x04\x00\x80\x00\x00")},
      {"5.", B("\x05\x00\x00\x00\x00\x00\x00\x00\xa0\x01\x40")},
      {"1e0", B("\x05\x00\x00\x00\x00\x00\x00\x00\x80\xff\x3f")},
      {"2.5s", B("\x0f\x00\x00\x20\x40")},
      {"12.34c", B("\x10\x08\xe2\x01\x00\x00\x00\x00\x00")},
      {"1.5d", B("\x11\x00\x00\x00\x00\x00\x00\xf8\x3f")},
      {"tRuE", "\x09"},
      {"NIL", "\x0d"},
      {"Null", B("\x07\x04Null")},
      {"DM.Conn1", B("\x07\x08"
                     "DM.Conn1")},
      {"[ a , b ]", B("\x0b\x01"
                      "a\x01"
                      "b\x00")},
      {"( )", B("\x01\x00")},
      {"()", B("\x01\x00")},
      {"<>", B("\x0e\x00")},
      {"{ }", B("\x0a\x00\x00\x00\x00")},
      {"{ 0a Ff }", B("\x0a\x02\x00\x00\x00\x0a\xff")},
      {"'a' + \n  'b'#65", B("\x06\x03"
                             "abA")},
      {"''''", B("\x06\x01'")},
      {"#$41#66", B("\x06\x02"
                    "AB")},
      {"#128512", B("\x12\x02\x00\x00\x00\x3d\xd8\x00\xde")},
      {"'\xd0\xa2'#1077", B("\x12\x02\x00\x00\x00\x22\x04\x35\x04")},
      {"<item [3] A = 1 end>", B("\x0e\x02\x03\x01\x01"
                                 "A\x02\x01\x00\x00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = std::string("object T\n  P = ") + c.text + "\nend\n";
    const std::string expected = B("TPF0\x01T\x00\x01P") + c.bytes + B("\x00\x00");
    EXPECT_EQ(ToBinary(text), expected);
    // Our text of those bytes reads back to them.
    EXPECT_EQ(ToBinary(ToText(expected)), expected);
  }
}

// Values whose tag depends on the tags written: floats with a type suffix. Wide strings keep
// vaWString under both.
TEST(ObjectText, ValueFormsUnderUnicodeTags) {
  struct Case {
    const char* text;
    std::string classic, unicode;  // the value's bytes under either tags
  };
  const Case cases[] = {
      {"2.5s", B("\x0f\x00\x00\x20\x40"), B("\x05\x00\x00\x00\x00\x00\x00\x00\xa0\x00\x40")},
      {"1.5c", B("\x10\x98\x3a\x00\x00\x00\x00\x00\x00"),
       B("\x05\x00\x00\x00\x00\x00\x00\x00\xc0\xff\x3f")},
      {"1.5d", B("\x11\x00\x00\x00\x00\x00\x00\xf8\x3f"),
       B("\x05\x00\x00\x00\x00\x00\x00\x00\xc0\xff\x3f")},
      {"#128512", B("\x12\x02\x00\x00\x00\x3d\xd8\x00\xde"),
       B("\x12\x02\x00\x00\x00\x3d\xd8\x00\xde")},
      {"'abc'",
       B("\x06\x03"
         "abc"),
       B("\x06\x03"
         "abc")},
      {"$FFFFFFFFFFFFFFFF", B("\x02\xff"), B("\x02\xff")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = std::string("object T\n  P = ") + c.text + "\nend\n";
    const auto stream = [](const std::string& value) {
      return B("TPF0\x01T\x00\x01P") + value + B("\x00\x00");
    };
    EXPECT_EQ(ToBinary(text), stream(c.classic));
    EXPECT_EQ(ToBinary(text, TValueTags::Unicode), stream(c.unicode));
    // The text of those bytes, read with the tags they were written with, gives them back.
    EXPECT_EQ(ToBinary(ToText(stream(c.unicode), "\n", TValueTags::Unicode), TValueTags::Unicode),
              stream(c.unicode));
  }
}

// A tag of the other flavour only is an error that names it, not a value of another kind.
TEST(ObjectText, TagOutsideTheFlavourIsNamed) {
  struct Case {
    std::string value;
    TValueTags tags;
    const char* message;
  };
  const Case cases[] = {
      {B("\x16\xff\xff\xff\xff\xff\xff\xff\xff"), TValueTags::Classic,
       "Value type 22 (vaQWord) is not one of the classic tags"},
      {B("\x17"), TValueTags::Unicode, "Invalid value type 23"},
      {B("\x17"), TValueTags::Classic, "Invalid value type 23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      ToText(OneProperty(c.value), "\n", c.tags);
      ADD_FAILURE() << "accepted";
    } catch (const EReadError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The QWord reads under the Unicode tags; single, currency and date under either.
  EXPECT_EQ(ToText(OneProperty(cases[0].value), "\n", TValueTags::Unicode),
            "object T\n  P = 18446744073709551615\nend\n");
  for (const TValueTags tags : {TValueTags::Classic, TValueTags::Unicode}) {
    EXPECT_EQ(ToText(OneProperty(B("\x01\x10\x08\xe2\x01\x00\x00\x00\x00\x00\x00")), "\n", tags),
              "object T\n  P = (\n    12.3400c)\nend\n");
    EXPECT_EQ(ToText(OneProperty(B("\x0f\x00\x00\x20\x40")), "\n", tags),
              "object T\n  P = 2.500000000000000000s\nend\n");
  }
}

// Tags text cannot spell keep their value through text (their tag may change), and the text of
// any stream is a fixed point after one round.
TEST(ObjectText, EveryTagReachesAFixedPoint) {
  const std::string props = B("\x01"
                              "a\x00") +  // vaNull as a value
                            B("\x01"
                              "b\x14\x03\x00\x00\x00\xc3\xa9x") +  // vaUTF8String
                            B("\x01"
                              "c\x15\x00\x00\x00\x00\x00\x00\xf8\x3f") +  // vaDouble 1.5
                            B("\x01"
                              "d\x05\xcd\xcc\xcc\xcc\xcc\xcc\xcc\xcc\xfb\x3f") +  // 0.1
                            B("\x01"
                              "e\x12\x01\x00\x00\x00\x00\xd8") +  // lone surrogate
                            B("\x01"
                              "f\x06\x46") +
                            std::string(70, 'y');  // wraps
  const std::string bin = B("TPF0\xf7\x02\x05\x01T\x00") + props + B("\x00\x00");
  const std::string text1 = ToText(bin);
  EXPECT_NE(text1.find("inherited T [5]"), std::string::npos);
  const std::string text2 = ToText(ToBinary(text1));
  EXPECT_EQ(text2, text1);
  EXPECT_NE(text1.find("c = 1.500000000000000000"), std::string::npos);
  EXPECT_NE(text1.find("d = 0.100000000000000000"), std::string::npos);
}

// Extended values through text and back bit for bit: the layout's 18 digits where they read back,
// more where a value needs them. Single, currency and date values keep their 18-digit text.
TEST(ObjectText, FloatsRoundTripBitForBit) {
  struct Case {
    uint16_t signExp;
    uint64_t m;
    const char* text;
  };
  const Case cases[] = {
      {0x0000, 1, "3.64519953188247460E-4951"},  // smallest denormal
      {0x8000, 0x00000000FFFFFFFF, "-1.56560127731845382E-4941"},
      {0x0001, 0x8000000000000000, "3.3621031431120935063E-4932"},  // smallest normal
      {0x7FFE, UINT64_MAX, "1.189731495357231765E+4932"},           // largest
      {0x3FFF, 0xC000000000000000, "1.500000000000000000"},
      {0x3FFB, 0xCCCCCCCCCCCCCCCD, "0.100000000000000000"},    // 0.1 in extended
      {0x3FFB, 0xCCCCCCCCCCCCD000, "0.10000000000000000555"},  // 0.1 as a double holds it
      {0x3FF1, 0x8000000000000001, "6.1035156250000000007E-5"},
      {0x403E, 0xFFFFFFFFFFFFFFFF, "1.8446744073709551615E+19"},
      {0xBFFF, 0xFFFFFFFFFFFFFFFF, "-1.9999999999999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string bin = OneProperty(ExtendedBytes(c.signExp, c.m));
    const std::string text = ToText(bin);
    EXPECT_EQ(text, std::string("object T\n  P = ") + c.text + "\nend\n");
    EXPECT_EQ(ToBinary(text), bin);
  }
  std::mt19937_64 rng(13);
  for (int i = 0; i < 300; ++i) {
    const auto exponent = static_cast<uint16_t>(rng() % 0x7FFF);
    const uint64_t m = exponent == 0 ? rng() >> 1 : rng() | (uint64_t{1} << 63);
    const std::string bin =
        OneProperty(ExtendedBytes(static_cast<uint16_t>(exponent | ((rng() & 1) << 15)), m));
    EXPECT_EQ(ToBinary(ToText(bin)), bin) << ToText(bin);
  }
  // Below 10^-4 the layout's 18 decimals hold fewer digits, and do where they read back.
  EXPECT_EQ(ToText(ToBinary("object T\n  P = 0.000123\nend\n")),
            "object T\n  P = 0.000123000000000000\nend\n");
  // An unnormal comes back in the canonical encoding of its value (here 1.0).
  EXPECT_EQ(ToBinary(ToText(OneProperty(ExtendedBytes(0x4000, 0x4000000000000000)))),
            OneProperty(ExtendedBytes(0x3FFF, 0x8000000000000000)));

  struct Narrow {
    std::string bytes;
    const char* text;
  };
  const Narrow narrow[] = {
      {B("\x0f\xcd\xcc\xcc\x3d"), "0.100000001490116119s"},
      {B("\x0f\x01\x00\x00\x00"), "1.40129846432481707E-45s"},
      {B("\x11\x9a\x99\x99\x99\x99\x99\xb9\x3f"), "0.100000000000000006d"},
      {B("\x11\x01\x00\x00\x00\x00\x00\x00\x00"), "4.94065645841246544E-324d"},
      {B("\x10\xff\xff\xff\xff\xff\xff\xff\x7f"), "922337203685477.5807c"},
  };
  for (const Narrow& c : narrow) {
    SCOPED_TRACE(c.text);
    const std::string bin = OneProperty(c.bytes);
    EXPECT_EQ(ToText(bin), std::string("object T\n  P = ") + c.text + "\nend\n");
    EXPECT_EQ(ToBinary(ToText(bin)), bin);
  }
}

// Text has no float word for an infinity or a NaN: the converter refuses it, naming the property,
// instead of writing an identifier that would read back as another kind of value.
TEST(ObjectText, InfiniteOrNaNFloatIsRefusedByName) {
  const std::string infinity = ExtendedBytes(0x7FFF, 0x8000000000000000);
  const std::pair<std::string, std::string> cases[] = {
      {OneProperty(infinity), "P"},
      {OneProperty(ExtendedBytes(0xFFFF, 0xC000000000000000)), "P"},      // NaN
      {OneProperty(B("\x0f\x00\x00\x80\xff")), "P"},                      // single -inf
      {OneProperty(B("\x15\x00\x00\x00\x00\x00\x00\xf8\x7f")), "P"},      // double NaN
      {OneProperty(B("\x0e\x01\x01Q") + infinity + B("\x00\x00")), "Q"},  // in an item
      {OneProperty(B("\x01") + infinity + B("\x00")), "P"},               // in a list
      {OneProperty(infinity, std::string("A\nB\0", 4)), "A\\x0AB\\x00"},
  };
  for (const auto& [bin, name] : cases) {
    SCOPED_TRACE(name);
    TMemoryStream in, out;
    Load(in, bin);
    try {
      ObjectBinaryToText(in, out);
      ADD_FAILURE() << "accepted";
    } catch (const EWriteError& e) {
      EXPECT_EQ(std::string(e.what()), "Property " + name +
                                           " holds an infinite or NaN float, which component "
                                           "text cannot express");
    }
    EXPECT_EQ(out.GetSize(), 0);
  }
}

TEST(ObjectText, ParseErrorsNameLineAndExpectation) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A class name's length byte of 0xF0 or more would read back as a flags byte.
  const std::string longClass = "object A: T" + std::string(239, 'u') + "\nend";
  const Case cases[] = {
      {longClass.c_str(), "Class name of at most 239 characters expected on line 1"},
      {"", "'object' expected on line 1"},
      {"thing A: TB\nend", "'object' expected on line 1"},
      {"object A: TB\n  X 1\nend", "'=' expected on line 2"},
      {"object A: TB\n  X = \n  ]\nend", "Value expected on line 3"},
      {"object A: TB\r\n  X = 'abc\r\nend", "Closing quote expected on line 2"},
      {"object A: TB\r  X = 'a' +\r  3\rend", "String expected on line 3"},
      {"object A: TB\n  X = {0A1}\nend", "Even number of hexadecimal digits expected on line 2"},
      {"object A: TB\n  X = {0G}\nend", "Hexadecimal digit expected on line 2"},
      {"object A: TB\n  X = -$10\nend", "Number expected on line 2"},
      {"object A: TB\n  X = +3\nend", "Value expected on line 2"},
      {"object A: TB\n  X = .5\nend", "Value expected on line 2"},
      {"object A: TB\n  X = 99999999999999999999\nend", "Smaller number expected on line 2"},
      // A single or a date beyond its range would turn infinite: no text could say it again.
      {"object A: TB\n  X = -5E+54s\nend", "Smaller single value expected on line 2"},
      {"object A: TB\n  X = 1E+400d\nend", "Smaller date value expected on line 2"},
      {"object A: TB\n  X = #1114112\nend", "Character code up to 1114111 expected on line 2"},
      {"object A: TB\n  X = [a b]\nend", "']' expected on line 2"},
      {"object A: TB\n  X = <\n    Y = 1\n  >\nend", "'item' expected on line 3"},
      {"object A: TB\n  X = (1 2\n", "')' expected on line 3"},
      {"object A: TB\n  X = 1\n", "'end' expected on line 3"},
      {"object A: TB\n  object C: TD\n  end\n  Y = 1\nend", "'object' expected on line 4"},
      {"object A: TB\nend\nobject", "End of file expected on line 3"},
      {"object A: TB [x]\nend", "Number expected on line 1"},
      {"object A: TB\n  X = 1// note\nend", "Identifier expected on line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TMemoryStream in, out;
    Load(in, c.text);
    try {
      ObjectTextToBinary(in, out);
      ADD_FAILURE() << "accepted";
    } catch (const EParserError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(out.GetSize(), 0);  // nothing written
  }
}

TEST(ObjectText, MalformedBinaryAndNestingLimits) {
  const std::string good = FormatFile("ide-layout.bin");
  for (size_t n = 0; n < good.size(); ++n) {
    TMemoryStream in, out;
    Load(in, good.substr(0, n));
    EXPECT_THROW(ObjectBinaryToText(in, out), EFilerError) << n;
    EXPECT_EQ(out.GetSize(), 0);
  }
  const std::string deepBinary = B("TPF0\x01T\x00\x01P") + std::string(20000, '\x01');
  TMemoryStream in, out;
  Load(in, deepBinary);
  EXPECT_THROW(ObjectBinaryToText(in, out), EReadError);

  for (const std::string& deep :
       {"object T\n P = " + std::string(20000, '('), "object T\n P = " + std::string(20000, '<'),
        std::string(100000, 'o')}) {
    TMemoryStream t, b;
    Load(t, deep);
    EXPECT_THROW(ObjectTextToBinary(t, b), EParserError);
  }
  std::string nested;
  for (int i = 0; i < 1000; ++i) nested += "object A: T\n";
  TMemoryStream t, b;
  Load(t, nested);
  try {
    ObjectTextToBinary(t, b);
    ADD_FAILURE();
  } catch (const EParserError& e) {
    EXPECT_STREQ(e.what(), "Shallower nesting expected on line 201");
  }
}

}  // namespace
