// The filer's primitives and the object blocks of plain persistent classes, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "nodrel/filer.h"
#include "nodrel/node.h"
#include "test_filer_support.h"
#include "vcl/collection.h"
#include "vcl/persistent.h"
#include "vcl/stream.h"
#include "vcl/strings.h"
#include "vcl/testing/streams.h"

namespace filertest {

// Checks the wire format of TNodrelFiler from both sides: expected bytes are spelled out by hand,
// and what was written is read back. Small persistent classes give the object walk one situation
// each, and their published properties supply the names and values that the blocks carry. The
// tests go from single primitives through whole object blocks to malformed input and streams that
// cannot seek. An object block is a 4-byte body length and then the body, where a property record
// is a name, an end offset and a value.
VCL_ENUM(TLetter, a, b, c);
VCL_SET(TLetters, TLetter);

// Publishes no property, so its whole block is the length field, four zero bytes.
class TEmpty : public vcl::TPersistent {
  VCL_CLASS(TEmpty, vcl::TPersistent)
};

// The smallest class with a body. Its one record takes 16 bytes: 8 for the tagged name Weight, 4
// for the end offset, 4 for the value.
class TPart : public vcl::TPersistent {
  VCL_CLASS(TPart, vcl::TPersistent)
 public:
  int32_t Weight = 0;
};

// One property of each width that matters, and a class-typed one that may hold nothing.
class TWidths : public vcl::TPersistent {
  VCL_CLASS(TWidths, vcl::TPersistent)
 public:
  bool Flag = false;
  int16_t Small = 0;
  uint32_t Card = 0;
  TLetters Letters;
  // Not owned. It stays null unless a test points it at a part of its own, and reading an object
  // block into it needs such a part to be there.
  TPart* Part = nullptr;
};

// Has the set as its single property, so a hand-made body needs no other record.
class TOnlyLetters : public vcl::TPersistent {
  VCL_CLASS(TOnlyLetters, vcl::TPersistent)
 public:
  TLetters Letters;
};

// Badge is published with a getter and no setter, so there is a name to write but no way to store
// a value on reading.
class TReadOnly : public vcl::TPersistent {
  VCL_CLASS(TReadOnly, vcl::TPersistent)
 public:
  int32_t GetBadge() const { return 7; }
};

// Count sorts before OnPing, so the walk has already handled a storable property when it meets the
// event that it cannot store.
class TWithEvent : public vcl::TPersistent {
  VCL_CLASS(TWithEvent, vcl::TPersistent)
 public:
  int32_t Count = 3;
  vcl::TNotifyEvent OnPing;
};

// The writer side of the merge tests. TBetaOnly lacks its first property, and TBetaZeta lacks that
// one and adds another at the end.
class TAlphaBeta : public vcl::TPersistent {
  VCL_CLASS(TAlphaBeta, vcl::TPersistent)
 public:
  int32_t Alpha = 0;
  int32_t Beta = 0;
};

class TBetaOnly : public vcl::TPersistent {
  VCL_CLASS(TBetaOnly, vcl::TPersistent)
 public:
  int32_t Beta = 0;
};

// TBetaOnly that gained a property sorting after every name TAlphaBeta writes.
class TBetaZeta : public vcl::TPersistent {
  VCL_CLASS(TBetaZeta, vcl::TPersistent)
 public:
  int32_t Beta = 0;
  int32_t Zeta = 0;
};

// Unlike TWidths, it has a nested object from construction on: Part points at the member part_, so
// a read has something to fill.
class TOwnsPart : public vcl::TPersistent {
  VCL_CLASS(TOwnsPart, vcl::TPersistent)
 public:
  TOwnsPart() : Part(&part_) {}
  TPart* Part;
  std::string Name;

 private:
  TPart part_;
};

// Has to derive from TCollectionItem and keep its constructors, because the collections here
// create their items from this class reference.
class TNamed : public vcl::TCollectionItem {
  VCL_CLASS(TNamed, vcl::TCollectionItem)
 public:
  using TCollectionItem::TCollectionItem;
  std::string Name;
};

// Counts the reports an update batch ends with.
class TCountingCollection : public vcl::TCollection {
  VCL_CLASS(TCountingCollection, vcl::TCollection)
 public:
  using TCollection::TCollection;
  int updates = 0;

 protected:
  void Update(vcl::TCollectionItem*) override { ++updates; }
};

// A collection (of a class chosen per test) and a string list, held as members are.
class TListHolder : public vcl::TPersistent {
  VCL_CLASS(TListHolder, vcl::TPersistent)
 public:
  // The choice of collection class is made once, here. Code that casts items to
  // TCountingCollection may do so only on a holder built with true.
  explicit TListHolder(bool counting = false)
      : items(counting ? new TCountingCollection(TNamed::StaticClass())
                       : new vcl::TCollection(TNamed::StaticClass())) {}
  vcl::TCollection* GetItems() const { return items.get(); }
  // Copies the contents, so the holder keeps its own collection and the argument stays with the
  // caller.
  void SetItems(vcl::TCollection* v) { items->Assign(v); }
  vcl::TStringList* GetLines() const { return &lines; }
  void SetLines(vcl::TStringList* v) { lines.Assign(v); }
  std::unique_ptr<vcl::TCollection> items;
  // Mutable because the const getter hands out a non-const pointer to it.
  mutable vcl::TStringList lines;
};

// The order of properties in these lists does not decide the order in the stream: TWidths lists
// Flag first, yet its block starts with Card, because records go out sorted by name. A new
// property therefore shifts the end offsets of those that sort after it.
VCL_PUBLISHED(TEmpty)
VCL_PUBLISHED(TPart, vcl::Prop("Weight", &TPart::Weight))
VCL_PUBLISHED(TWidths, vcl::Prop("Flag", &TWidths::Flag), vcl::Prop("Small", &TWidths::Small),
              vcl::Prop("Card", &TWidths::Card), vcl::Prop("Letters", &TWidths::Letters),
              vcl::Prop("Part", &TWidths::Part))
VCL_PUBLISHED(TOnlyLetters, vcl::Prop("Letters", &TOnlyLetters::Letters))
VCL_PUBLISHED(TReadOnly, vcl::Prop("Badge", &TReadOnly::GetBadge))
VCL_PUBLISHED(TWithEvent, vcl::Prop("Count", &TWithEvent::Count),
              vcl::Prop("OnPing", &TWithEvent::OnPing))
VCL_PUBLISHED(TAlphaBeta, vcl::Prop("Alpha", &TAlphaBeta::Alpha),
              vcl::Prop("Beta", &TAlphaBeta::Beta))
VCL_PUBLISHED(TBetaOnly, vcl::Prop("Beta", &TBetaOnly::Beta))
VCL_PUBLISHED(TBetaZeta, vcl::Prop("Beta", &TBetaZeta::Beta), vcl::Prop("Zeta", &TBetaZeta::Zeta))
VCL_PUBLISHED(TOwnsPart, vcl::Prop("Name", &TOwnsPart::Name), vcl::Prop("Part", &TOwnsPart::Part))
VCL_PUBLISHED(TNamed, vcl::Prop("Name", &TNamed::Name))
VCL_PUBLISHED(TCountingCollection)
VCL_PUBLISHED(TListHolder, vcl::Prop("Items", &TListHolder::GetItems, &TListHolder::SetItems),
              vcl::Prop("Lines", &TListHolder::GetLines, &TListHolder::SetLines))

namespace {

using nodrel::ENodrelError;
using nodrel::TNodrelFiler;

// ---- Primitives --------------------------------------------------------------------------------

TEST(FilerPrimitives, Encodings) {
  // The write member is a plain function pointer, so the lambdas in the table must capture
  // nothing.
  struct Row {
    const char* what;
    void (*write)(TNodrelFiler&);
    std::string bytes;
  };
  // The string rows sit on the edges between three forms: a lone 0 for empty, tag 6 with a
  // one-byte length up to 255, and tag 0C with a four-byte length from 256 on, where 256 is 00 01
  // 00 00. Integers go low byte first. The float row is the 10-byte extended form: the 8-byte
  // mantissa with its top bit set, then 3FFF as sign and exponent.
  const Row rows[] = {
      {"empty string", [](TNodrelFiler& f) { f.WriteString(""); }, Bytes({0})},
      {"ab", [](TNodrelFiler& f) { f.WriteString("ab"); }, Bytes({6, 2, 'a', 'b'})},
      {"255 chars", [](TNodrelFiler& f) { f.WriteString(std::string(255, 'x')); },
       Bytes({6, 0xFF}) + std::string(255, 'x')},
      {"256 chars", [](TNodrelFiler& f) { f.WriteString(std::string(256, 'y')); },
       Bytes({0x0C, 0, 1, 0, 0}) + std::string(256, 'y')},
      {"SmallInt -2", [](TNodrelFiler& f) { f.WriteSmallInt(-2); }, Bytes({0xFE, 0xFF})},
      {"LongInt 1", [](TNodrelFiler& f) { f.WriteLongInt(1); }, Bytes({1, 0, 0, 0})},
      {"ShortInt -1", [](TNodrelFiler& f) { f.WriteShortInt(-1); }, Bytes({0xFF})},
      {"Float 1.0", [](TNodrelFiler& f) { f.WriteFloat(1.0L); },
       Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
      {"Char", [](TNodrelFiler& f) { f.WriteChar('\xE9'); }, Bytes({0xE9})},
      {"list markers",
       [](TNodrelFiler& f) {
         f.WriteListBegin();
         f.WriteListEnd();
       },
       Bytes({1, 0})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    vcl::TMemoryStream stream;
    TNodrelFiler filer(&stream);
    row.write(filer);
    EXPECT_EQ(Hex(stream.View()), Hex(row.bytes));
  }
}

// The numbers carry no tag in the stream, so the reads have to follow the exact order and widths
// of the writes. The values are the extremes of each type, where a lost sign or a wrong width
// would show.
TEST(FilerPrimitives, ReadsBackWhatItWrites) {
  vcl::TMemoryStream stream;
  TNodrelFiler filer(&stream);
  filer.WriteSmallInt(-32768);
  filer.WriteLongInt(std::numeric_limits<int32_t>::min());
  filer.WriteShortInt(-128);
  filer.WriteFloat(-0.0L);
  filer.WriteFloat(std::numeric_limits<double>::denorm_min());
  // Long enough for the four-byte length, and filled with FF so that a byte taken as signed or as
  // text in some encoding would come back changed.
  filer.WriteString(std::string(300, '\xFF'));
  filer.WriteString("");
  stream.SetPosition(0);
  EXPECT_EQ(filer.ReadSmallInt(), -32768);
  EXPECT_EQ(filer.ReadLongInt(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(filer.ReadShortInt(), -128);
  const long double zero = filer.ReadFloat();
  // Minus zero compares equal to zero, so the sign bit is checked separately.
  EXPECT_TRUE(zero == 0 && std::signbit(zero));
  EXPECT_EQ(static_cast<double>(filer.ReadFloat()), std::numeric_limits<double>::denorm_min());
  EXPECT_EQ(filer.ReadString(), std::string(300, '\xFF'));
  EXPECT_EQ(filer.ReadString(), "");
  EXPECT_TRUE(filer.Eof());
}

TEST(FilerPrimitives, ReadStringTags) {
  vcl::TMemoryStream stream;
  // Two reads share these four bytes: 6 0 is a complete empty string, and 9 is no string tag. The
  // last 6 stays unread, which is why the position ends at 3.
  stream.WriteBuffer(Bytes({6, 0, 9, 6}));
  stream.SetPosition(0);
  TNodrelFiler filer(&stream);
  EXPECT_EQ(filer.ReadString(), "");  // short form of length 0 is accepted
  EXPECT_THROW(filer.ReadString(), vcl::EReadError);
  EXPECT_EQ(stream.GetPosition(), 3);  // the bad tag was consumed
}

TEST(FilerPrimitives, ShortAndOversizedInput) {
  struct Row {
    const char* what;
    std::string bytes;
  };
  // Each row fails at a different point: a length larger than the 15 bytes that follow, a length
  // below zero, a one-byte length of 10 with one character behind it, and a long form with just
  // one of its four length bytes.
  const Row rows[] = {
      {"long length beyond the data", Bytes({0x0C}) + LongInt(2000000000) + std::string(15, 'x')},
      {"negative long length", Bytes({0x0C}) + LongInt(-1)},
      {"short length beyond the data", Bytes({6, 10, 'a'})},
      {"no length", Bytes({0x0C, 1})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    vcl::TMemoryStream stream;
    stream.WriteBuffer(row.bytes);
    stream.SetPosition(0);
    EXPECT_THROW(TNodrelFiler(&stream).ReadString(), vcl::EReadError);
    // Not seekable and delivering a byte at a time: still fails without trusting the length.
    vcl::TReadOnlyStream pipe(row.bytes, 1);
    EXPECT_THROW(TNodrelFiler(&pipe).ReadString(), vcl::EReadError);
  }
}

TEST(FilerPrimitives, PeekingAndPositions) {
  vcl::TMemoryStream stream;
  TNodrelFiler filer(&stream);
  // With no data the position is both the start and the end, so both tests hold at once.
  EXPECT_TRUE(filer.Eof());
  EXPECT_TRUE(filer.Bof());
  // Laid out for the calls below: 0B at 0 is peeked twice and then read, 22 at 1 is jumped over by
  // Seek, the length 4 fills 2 to 5, its four bytes fill 6 to 9, and 55 at 10 shows that SkipClass
  // stopped in the right place.
  stream.WriteBuffer(Bytes({0x0B, 0x22, 4, 0, 0, 0, 1, 2, 3, 4, 0x55}));
  stream.SetPosition(0);
  EXPECT_EQ(filer.NextValue(), vcl::vaSet);
  EXPECT_EQ(filer.NextValue(), vcl::vaSet);
  EXPECT_EQ(stream.GetPosition(), 0);
  EXPECT_EQ(filer.ReadValue(), vcl::vaSet);
  EXPECT_FALSE(filer.Bof());
  EXPECT_EQ(filer.Seek(1, vcl::soFromCurrent), 2);
  filer.SkipClass();  // the 4-byte length, then that many bytes
  EXPECT_EQ(filer.ReadChar(), 0x55);
  EXPECT_TRUE(filer.Eof());
}

TEST(FilerPrimitives, CheckStream) {
  TNodrelFiler filer;
  // Handlers are tried in order, so the one for ENodrelError stands first. Behind the more general
  // handler it might not be reached, and the wrong class would pass unnoticed.
  try {
    filer.CheckStream();
    FAIL() << "no exception";
  } catch (const ENodrelError&) {
    FAIL() << "must be the host's base class, not ENodrelError";
  } catch (const vcl::Exception& e) {
    EXPECT_EQ(e.Message(), "Stream not assigned");
  }
  TPart part;
  // The object operations must report the absent stream too, not just the explicit check.
  EXPECT_THROW(filer.WriteObject(&part), vcl::Exception);
  EXPECT_THROW(filer.ReadObject(&part), vcl::Exception);
  vcl::TMemoryStream stream;
  filer.SetStream(&stream);
  EXPECT_NO_THROW(filer.CheckStream());
}

// ---- Object blocks ----------------------------------------------------------------------------

TEST(FilerObjects, EmptyClassAndEmptyBody) {
  TEmpty empty;
  EXPECT_EQ(Hex(WriteBlock(&empty)), "00 00 00 00");
  TPart part;
  part.Weight = 9;
  // A body of length zero holds no records, so the walk must leave the value at 9 and not reset or
  // reject it.
  ReadBlock(&part, Bytes({0, 0, 0, 0}));
  EXPECT_EQ(part.Weight, 9);
  ReadBlock(&part, LongInt(-5));  // negative: nothing is read either
  EXPECT_EQ(part.Weight, 9);
}

TEST(FilerObjects, ValueWidthsSetsAndNil) {
  TWidths w;
  w.Flag = true;
  w.Small = -2;
  w.Card = 0xFFFFFFFFu;
  w.Letters = TLetters{a, c};
  // End offsets count from the start of the body, after the length field. Card takes 6 bytes of
  // name, 4 of offset and 4 of value, so it ends at 14; Flag adds 6 + 4 + 1 and ends at 25;
  // Letters adds 9 + 4 + 8 and ends at 46. The last offset, 70, equals the body length. The Card
  // value FFFFFFFF has the same bytes as LongInt(-1).
  const std::string expected = LongInt(70) +                                      //
                               ShortString("Card") + LongInt(14) + LongInt(-1) +  // 4 bytes
                               ShortString("Flag") + LongInt(25) + Bytes({1}) +   // 1 byte
                               ShortString("Letters") + LongInt(46) +
                               Bytes({0x0B, 6, 1, 'a', 6, 1, 'c', 0}) +                   // set
                               ShortString("Part") + LongInt(57) + Bytes({0x0D}) +        // nothing
                               ShortString("Small") + LongInt(70) + Bytes({0xFE, 0xFF});  // 2 bytes
  EXPECT_EQ(Hex(WriteBlock(&w)), Hex(expected));

  TWidths back;
  // Starts from a letter that is absent from the stream, so the check below fails if reading adds
  // to the set where it should replace it.
  back.Letters = TLetters{b};
  ReadBlock(&back, expected);
  EXPECT_TRUE(back.Flag);
  EXPECT_EQ(back.Small, -2);
  EXPECT_EQ(back.Card, 0xFFFFFFFFu);
  EXPECT_EQ(back.Letters, (TLetters{a, c}));

  TWidths none;
  const std::string bytes = WriteBlock(&none);
  // An empty set is still written, as its tag and the closing 0. The two bytes put the end at 38 +
  // 2 = 40, where the full set above ended at 46.
  EXPECT_NE(bytes.find(ShortString("Letters") + LongInt(40) + Bytes({0x0B, 0})), std::string::npos)
      << Hex(bytes);
}

TEST(FilerObjects, SetReaderIgnoresUnknownNamesAndMatchesCaseInsensitively) {
  // The set holds C, which must match c, and zzz, which names no letter and is passed over. The
  // end offset can be 0 because a record whose property is found is read by its value; the offset
  // matters when a record is skipped.
  const std::string body =
      ShortString("Letters") + LongInt(0) + Bytes({0x0B, 6, 1, 'C', 6, 3, 'z', 'z', 'z', 0});
  TOnlyLetters w;
  w.Letters = TLetters{a};
  ReadBlock(&w, LongInt(static_cast<int32_t>(body.size())) + body);
  EXPECT_EQ(w.Letters, (TLetters{c}));
}

TEST(FilerObjects, ReadOnlyPropertyIsWrittenAsItsNameAndCannotBeReadBack) {
  TReadOnly r;
  const std::string bytes = WriteBlock(&r);
  // The body is the 7 bytes of the tagged name, with neither end offset nor value behind it.
  // Reading finds the matching name and then fails.
  EXPECT_EQ(Hex(bytes), Hex(LongInt(7) + ShortString("Badge")));
  EXPECT_THROW(ReadBlock(&r, bytes), ENodrelError);
}

TEST(FilerObjects, UnstorableKindFailsAndWritesNothing) {
  TWithEvent e;
  vcl::TWriteOnlyStream sink;
  try {
    TNodrelFiler(&sink).WriteObject(&e);
    FAIL() << "no exception";
  } catch (const ENodrelError& error) {
    EXPECT_EQ(error.Message(), vcl::res::SInvalidPropertyValue);
  }
  // Count comes before OnPing in the walk, yet none of its bytes may have reached the sink. A
  // failed write must not leave half a block behind.
  EXPECT_TRUE(sink.Data().empty());
  // Outside a walk, WriteProperty names the type.
  vcl::TMemoryStream stream;
  bool oldMethod = false;
  try {
    // Called directly, the failure keeps its own class and text. Inside WriteObject, as above, the
    // same cause surfaces as ENodrelError with the general message.
    TNodrelFiler(&stream).WriteProperty(&e, vcl::GetPropInfo(&e, "OnPing"), oldMethod);
    FAIL() << "no exception";
  } catch (const ENodrelError&) {
    FAIL() << "raw failure expected outside the walk";
  } catch (const vcl::Exception& error) {
    EXPECT_EQ(error.Message(), "Unknown property type - TNotifyEvent");
  }
}

TEST(FilerObjects, MergeSkipsUnknownRecordsAndKeepsMissingProperties) {
  TAlphaBeta ab;
  ab.Alpha = 11;
  ab.Beta = 22;
  const std::string bytes = WriteBlock(&ab);
  TBetaOnly beta;
  // The stored Alpha record has no counterpart here and is skipped by its end offset, which brings
  // the walk to Beta.
  ReadBlock(&beta, bytes);
  EXPECT_EQ(beta.Beta, 22);

  TAlphaBeta back;
  back.Alpha = 5;
  ReadBlock(&back, WriteBlock(&beta));  // Alpha is missing: it keeps its value
  EXPECT_EQ(back.Alpha, 5);
  EXPECT_EQ(back.Beta, 22);

  // A gained property that sorts after every stored name: the walk runs off the body.
  TBetaZeta zeta;
  // The walk skips Alpha, reads Beta and then looks for Zeta with the body used up, which is an
  // error. Alpha above could be missing because a later name, Beta, still stood in its place.
  EXPECT_THROW(ReadBlock(&zeta, bytes), ENodrelError);
}

TEST(FilerObjects, UnnamedLayoutIsReadAsBareValues) {
  // Alpha and Beta as bare 4-byte values, in name order.
  TAlphaBeta ab;
  // The body starts with 03, not with the tag 6 that opens a record name. The 8 bytes are just the
  // two values, so they can be told apart by position alone.
  ReadBlock(&ab, LongInt(8) + LongInt(3) + LongInt(-4));
  EXPECT_EQ(ab.Alpha, 3);
  EXPECT_EQ(ab.Beta, -4);
}

TEST(FilerObjects, NestedObjectIsReadIntoTheHeldOne) {
  TOwnsPart owner;
  owner.Part->Weight = 42;
  owner.Name = "n";
  // Name ends at 6 + 4 + 3 = 13. Part adds 6 of name, 4 of offset, the tag, a 4-byte length and
  // the 16-byte body, and so ends at 44. Offsets in the nested block start again from its own
  // body, hence 16 for Weight.
  const std::string bytes = WriteBlock(&owner);
  // Name record, then Part: tag 09 and the part's own block.
  const std::string part = ShortString("Weight") + LongInt(16) + LongInt(42);
  EXPECT_NE(bytes.find(Bytes({9}) + LongInt(static_cast<int32_t>(part.size())) + part),
            std::string::npos)
      << Hex(bytes);
  TOwnsPart back;
  TPart* held = back.Part;
  ReadBlock(&back, bytes);
  // The pointer must be unchanged: reading fills the part that is already held and does not
  // replace it.
  EXPECT_EQ(back.Part, held);
  EXPECT_EQ(held->Weight, 42);
  EXPECT_EQ(back.Name, "n");
  // The end offset of the Part record points just after the nested block.
  const size_t at = bytes.find(ShortString("Part")) + 6;
  // Six bytes past the start of the name lies the low byte of the end offset. One byte is enough
  // here since 44 is below 256, and adding the 4-byte block length gives the full 48.
  EXPECT_EQ(static_cast<size_t>(static_cast<uint8_t>(bytes[at])) + 4, bytes.size());
  // An object block for a property that holds nothing fails.
  TWidths w;
  // A well-formed block for an empty part, so the failure comes from the null Part and not from
  // the data.
  const std::string body = ShortString("Part") + LongInt(0) + Bytes({9}) + LongInt(4) + LongInt(0);
  EXPECT_THROW(ReadBlock(&w, LongInt(static_cast<int32_t>(body.size())) + body), ENodrelError);
}

TEST(FilerObjects, StringsContent) {
  vcl::TStringList lines;
  lines.Add("");
  lines.Add(std::string(300, 'q'));
  const std::string bytes = WriteBlock(&lines);
  // Skips the block length. The body of a string list is a count and then the strings: 2, a lone 0
  // for the empty line, and tag 0C with 300 as 2C 01 00 00.
  EXPECT_EQ(Hex(bytes.substr(4, 10)), Hex(LongInt(2) + Bytes({0, 0x0C, 0x2C, 1, 0, 0})));
  vcl::TStringList back;
  back.Add("old");
  ReadBlock(&back, bytes);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[0], "");
  EXPECT_EQ(back[1], std::string(300, 'q'));
}

TEST(FilerObjects, CollectionItemsAreCreatedByTheCollection) {
  vcl::TCollection source(TNamed::StaticClass());
  static_cast<TNamed*>(source.Add())->Name = "x";
  static_cast<TNamed*>(source.Add())->Name = "y";
  const std::string bytes = WriteBlock(&source);
  vcl::TCollection target(TNamed::StaticClass());
  // An item present before the read. The count of 2 below shows that the items read replace it and
  // are not appended.
  target.Add();
  ReadBlock(&target, bytes);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(static_cast<TNamed*>(target.GetItem(1))->Name, "y");
}

// Empty lists read into lists: what was there goes, and the change reports of the batch reach
// a string list's handlers and a collection's Update as for any other read.
TEST(FilerObjects, EmptyListsReadAsABatch) {
  TListHolder empty;
  const std::string bytes = WriteBlock(&empty);

  TListHolder filled;
  filled.items->Add();
  filled.lines.Add("old");
  ReadBlock(&filled, bytes);
  EXPECT_EQ(filled.items->Count(), 0);
  EXPECT_EQ(filled.lines.Count(), 0);

  TListHolder watched(true);
  std::string log;
  watched.lines.OnChanging = [&](vcl::TObject*) { log += '['; };
  watched.lines.OnChange = [&](vcl::TObject*) { log += ']'; };
  ReadBlock(&watched, bytes);
  // One pair of brackets means that the handlers ran once each, in that order, although both the
  // old and the new list are empty.
  EXPECT_EQ(log, "[]");
  EXPECT_EQ(static_cast<TCountingCollection*>(watched.items.get())->updates, 1);

  TListHolder quiet;
  ReadBlock(&quiet, bytes);
  EXPECT_EQ(quiet.items->Count(), 0);
  // A count above zero would mean that a batch was begun and not ended, which would hold back
  // later change reports.
  EXPECT_EQ(quiet.items->UpdateCount(), 0);
  EXPECT_EQ(quiet.lines.UpdateCount(), 0);
}

// ---- Hardening --------------------------------------------------------------------------------

TEST(FilerHardening, EndOffsetsOutsideTheirRecord) {
  // Body: an Alpha record TBetaOnly must skip, then Beta. The skip trusts Alpha's end offset.
  auto body = [](int32_t alphaEnd) {
    // Alpha takes 7 + 4 + 4 = 15 bytes and Beta 6 + 4 + 4 = 14, which gives the body length 29.
    // The one correct end for Alpha is 15; 30 is just one past the body.
    return ShortString("Alpha") + LongInt(alphaEnd) + LongInt(1) + ShortString("Beta") +
           LongInt(29) + LongInt(2);
  };
  const struct {
    const char* what;
    int32_t end;
  } rows[] = {{"at the record's start", 0},
              {"inside the record's name", 3},
              {"before the body", -20},
              {"past the body", 30}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TBetaOnly beta;
    EXPECT_THROW(ReadBlock(&beta, LongInt(29) + body(row.end)), ENodrelError);
  }
  // The same body with the correct end offset reads normally, so the failures above are due to the
  // offset alone.
  TBetaOnly beta;
  ReadBlock(&beta, LongInt(29) + body(15));
  EXPECT_EQ(beta.Beta, 2);
  // Outside a walk, SkipProperty reports it directly.
  vcl::TMemoryStream stream;
  // The end offset 1 points into the record's own name, so following it would move backwards.
  stream.WriteBuffer(ShortString("Alpha") + LongInt(1));
  stream.SetPosition(0);
  EXPECT_THROW(TNodrelFiler(&stream).SkipProperty(), ENodrelError);
}

TEST(FilerHardening, LengthsAreCheckedBeforeAllocating) {
  // A 20-byte input that declares a 2,000,000,000-byte string, body and collection.
  const std::string longString =
      ShortString("Name") + LongInt(0) + Bytes({0x0C}) + LongInt(2000000000);
  TOwnsPart owner;
  // The oversized string sits inside a property walk and is reported as ENodrelError. The
  // oversized body and item count below fail outside one and come through as plain read errors.
  EXPECT_THROW(ReadBlock(&owner, LongInt(static_cast<int32_t>(longString.size())) + longString),
               ENodrelError);
  TPart part;
  EXPECT_THROW(ReadBlock(&part, LongInt(2000000000) + std::string(16, '\0')), vcl::EReadError);
  // Here the stream hands out its data in small pieces and cannot seek, so the excessive length
  // shows up when the data ends.
  vcl::TReadOnlyStream pipe(LongInt(2000000000) + std::string(16, '\0'), 3);
  EXPECT_THROW(TNodrelFiler(&pipe).ReadObject(&part), vcl::EReadError);
  vcl::TCollection items(TNamed::StaticClass());
  EXPECT_THROW(ReadBlock(&items, LongInt(8) + LongInt(2000000000) + LongInt(0)), vcl::EReadError);
  // The first item takes the 4-byte zero as its empty block. The second is created and then finds
  // no length to read, so two exist when the error comes.
  EXPECT_EQ(items.Count(), 2);  // created until the input ran out
}

// ---- Streams that cannot seek -----------------------------------------------------------------

TEST(FilerStreams, NonSeekableStreamsServeForWholeObjects) {
  TOwnsPart owner;
  owner.Name = std::string(256, 'n');
  owner.Part->Weight = -1;
  vcl::TWriteOnlyStream sink;
  TNodrelFiler(&sink).WriteObject(&owner);
  EXPECT_EQ(sink.Data(), WriteBlock(&owner));

  // Pieces of 7 bytes do not line up with the 4-byte fields, so values are split across
  // deliveries. The extra text behind the block shows whether the reader took more than it should.
  vcl::TReadOnlyStream pipe(sink.Data() + "tail", 7);
  TOwnsPart back;
  TNodrelFiler filer(&pipe);
  filer.ReadObject(&back);
  EXPECT_EQ(back.Name, owner.Name);
  EXPECT_EQ(back.Part->Weight, -1);
  char rest[4];
  filer.Read(rest, 4);  // the stream stands just after the block
  // The buffer has no terminating zero, so the string is built with its length given.
  EXPECT_EQ(std::string(rest, 4), "tail");

  vcl::TWriteOnlyStream tooSmall(10);
  EXPECT_THROW(TNodrelFiler(&tooSmall).WriteObject(&owner), vcl::EWriteError);
}

// Property records from a stream that cannot seek, delivered a byte at a time: each read in
// sequence, exactly its bytes, whatever its value's kind; a skipped one is read up to its end.
TEST(FilerStreams, PropertyRecordsFromNonSeekableStreams) {
  TPart part;
  part.Weight = 9;
  TWidths widths;
  widths.Flag = true;
  widths.Small = -2;
  // Above the largest signed 32-bit value, so a detour through a signed number would show.
  widths.Card = 4000000000;
  widths.Letters = TLetters({a, c});
  widths.Part = &part;
  TOwnsPart owner;
  owner.Name = std::string(300, 'n');
  owner.Part->Weight = 5;
  vcl::TMemoryStream stream;
  TNodrelFiler writer(&stream);
  bool oldMethod = false;
  auto write = [&](vcl::TPersistent* obj, const char* name) {
    vcl::PPropInfo prop = vcl::GetPropInfo(obj, name);
    writer.WritePropertyName(obj, prop);
    writer.WriteProperty(obj, prop, oldMethod);
  };
  for (const char* name : {"Flag", "Small", "Card", "Letters", "Part"}) write(&widths, name);
  write(&owner, "Name");
  write(&owner, "Part");

  vcl::TReadOnlyStream pipe(std::string(stream.View()) + "tail", 1);
  TNodrelFiler reader(&pipe);
  TPart partBack;
  TWidths back;
  // Must be set before the read: the stream holds an object block for Part, and the reader fills
  // an existing object.
  back.Part = &partBack;
  TOwnsPart ownerBack;
  // Skipping moves forward by reading, up to the end offset 11. Calls on this stream have to
  // follow the order in which the records were written.
  reader.SkipProperty();  // Flag
  for (const char* name : {"Small", "Card", "Letters", "Part"})
    reader.ReadProperty(&back, vcl::GetPropInfo(&back, name), oldMethod);
  for (const char* name : {"Name", "Part"})
    reader.ReadProperty(&ownerBack, vcl::GetPropInfo(&ownerBack, name), oldMethod);
  EXPECT_FALSE(back.Flag);
  EXPECT_EQ(back.Small, -2);
  EXPECT_EQ(back.Card, 4000000000u);
  EXPECT_EQ(back.Letters, TLetters({a, c}));
  EXPECT_EQ(partBack.Weight, 9);
  EXPECT_EQ(ownerBack.Name, owner.Name);
  EXPECT_EQ(ownerBack.Part->Weight, 5);
  char rest[4];
  reader.Read(rest, 4);
  EXPECT_EQ(std::string(rest, 4), "tail");

  // A record cut short, and one whose end lies before its value, fail as from memory.
  const std::string cut = std::string(stream.View()).substr(0, 10);  // Flag lacks its value
  // Flag's record is 6 bytes of name, 4 of end offset and 1 of value. Ten bytes stop just before
  // the value.
  vcl::TReadOnlyStream shortPipe(cut, 1);
  EXPECT_THROW(
      TNodrelFiler(&shortPipe).ReadProperty(&back, vcl::GetPropInfo(&back, "Flag"), oldMethod),
      vcl::EReadError);
  vcl::TReadOnlyStream backwards(ShortString("Alpha") + LongInt(1), 1);
  EXPECT_THROW(TNodrelFiler(&backwards).SkipProperty(), ENodrelError);
}

TEST(FilerStreams, ObjectOperationsLeaveTheStreamAfterTheBlock) {
  TPart part;
  part.Weight = 1;
  vcl::TMemoryStream stream;
  stream.WriteBuffer(std::string_view("xy"));
  TNodrelFiler filer(&stream);
  filer.WriteObject(&part);
  part.Weight = 2;
  filer.WriteObject(&part);
  EXPECT_EQ(stream.GetPosition(), stream.GetSize());
  // Passes the two bytes put in front, so reading begins at the length field of the first block.
  // The second read has no positioning of its own and relies on the first one stopping exactly at
  // the block's end.
  stream.SetPosition(2);
  // These locals hide the enumerators a and b inside this test.
  TPart a, b;
  filer.ReadObject(&a);
  filer.ReadObject(&b);
  EXPECT_EQ(a.Weight, 1);
  EXPECT_EQ(b.Weight, 2);
  EXPECT_TRUE(filer.Eof());
}

// Blocks of tens of megabytes grow the writer's buffer while its pages are faulted in ahead:
// on a thread that has written nothing, into a fresh memory stream (which takes the buffer
// over) and into one that cannot seek (which gets a copy), the lines come back as written.
TEST(FilerStreams, LargeBlocksOnAFreshThread) {
  vcl::TStringList lines;
  for (int i = 0; i < 400000; ++i)
    lines.Add(std::to_string(i) + std::string(static_cast<size_t>(i % 97), 'x'));
  std::string fresh, copied;
  // The thread is joined at once, before the strings it fills by reference are used.
  std::thread([&] {
    vcl::TMemoryStream stream;
    TNodrelFiler(&stream).WriteObject(&lines);
    fresh.assign(stream.View());
    vcl::TWriteOnlyStream sink;
    TNodrelFiler(&sink).WriteObject(&lines);
    copied = sink.Data();
  }).join();
  // The x runs average 48 characters, 19.2 million in all. The digits, tags and length bytes add
  // about 3 million, which takes the block past 20 MiB. With fewer or shorter lines this check
  // fails first.
  ASSERT_GT(fresh.size(), size_t{20} << 20);
  EXPECT_EQ(fresh, copied);
  vcl::TMemoryStream in;
  in.WriteBuffer(std::string_view(fresh));
  in.SetPosition(0);
  vcl::TStringList back;
  TNodrelFiler(&in).ReadObject(&back);
  ASSERT_EQ(back.Count(), lines.Count());
  // A sample keeps the test quick. The step is no multiple of 97, so lines of many lengths are
  // compared; it does not land on the last line, which is checked on its own.
  for (int i = 0; i < lines.Count(); i += 997) EXPECT_EQ(back.Get(i), lines.Get(i));
  EXPECT_EQ(back.Get(lines.Count() - 1), lines.Get(lines.Count() - 1));
}

TEST(FilerStreams, PropertyRecordsOnTheirOwn) {
  // The record operations used one at a time, with end offsets counted from the stream's start.
  TAlphaBeta ab;
  ab.Alpha = 7;
  ab.Beta = 8;
  vcl::TMemoryStream stream;
  stream.WriteBuffer(std::string_view("pad"));
  TNodrelFiler filer(&stream);
  bool oldMethod = false;
  vcl::PPropInfo alpha = vcl::GetPropInfo(&ab, "Alpha");
  vcl::PPropInfo beta = vcl::GetPropInfo(&ab, "Beta");
  EXPECT_EQ(filer.WritePropertyName(&ab, alpha), "Alpha");
  filer.WriteProperty(&ab, alpha, oldMethod);
  EXPECT_EQ(filer.WritePropertyName(&ab, beta), "Beta");
  filer.WriteProperty(&ab, beta, oldMethod);
  // The three bytes in front count too: Alpha ends at 3 + 15 = 18 and Beta at 18 + 14 = 32. Within
  // an object block the same records would end at 15 and 29.
  EXPECT_EQ(Hex(std::string(stream.View()).substr(3)),
            Hex(ShortString("Alpha") + LongInt(18) + LongInt(7) + ShortString("Beta") +
                LongInt(32) + LongInt(8)));
  stream.SetPosition(3);
  TAlphaBeta back;
  EXPECT_EQ(filer.ReadPropertyName(&back, alpha), "Alpha");
  // Reading the name only looks ahead. The record is still whole for SkipProperty, which then
  // lands on 18, where Beta begins.
  EXPECT_EQ(stream.GetPosition(), 3);
  filer.SkipProperty();
  EXPECT_EQ(stream.GetPosition(), 18);
  filer.ReadProperty(&back, beta, oldMethod);
  EXPECT_EQ(back.Beta, 8);
  EXPECT_EQ(back.Alpha, 0);
  EXPECT_TRUE(filer.Eof());
  EXPECT_THROW(filer.ReadPropertyName(&back, alpha), vcl::EReadError);  // peeking past the end
}

}  // namespace
}  // namespace filertest
