/*
 * Sets the published properties of an object directly from a stream of JSON events, without
 * building a JSON tree. Begin puts the target on a stack of frames; Key then chooses a property of
 * the top object, and Scalar or Open supplies its value, Open pushing a frame that Close takes off
 * again. Sets and string lists gather their entries in the frame and are stored on Close, while
 * nested objects and collection items are changed as their values arrive. The frames also hold the
 * path segments from which error messages are put together.
 */
#include "json_properties.h"

#include <algorithm>
#include <limits>
#include <new>
#include <utility>

#include "forms.h"
#include "vcl/collection.h"
#include "vcl/persistent.h"
#include "vcl/strings.h"

namespace nodreltool {

namespace {

// The parser has checked the UTF-8; code points above U+00FF have no byte: false for those.
bool Utf8ToLatin1(const std::string& text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      // Leaves in out the part converted so far; the callers report the failure and do not use it.
      return false;
    }
  }
  return true;
}

constexpr const char* kNoLatin1 = "a character above U+00FF has no 8-bit form";

// A stand-in for a value that opens an array or object where a scalar is wanted: it is none of
// the scalar kinds, so the scalar's check refuses it with its own message.
const TJsonScalar& Container() {
  static const TJsonScalar kContainer(TJsonScalar::value_t::discarded);
  return kContainer;
}

}  // namespace

// The base path is passed as a function, so its text is made only when a message needs it.
// Clearing the frames drops whatever an earlier target left behind, for instance after a failure.
void TPropertyReader::Begin(vcl::TObject* target, std::function<std::string()> base) {
  base_ = std::move(base);
  frames_.clear();
  frames_.emplace_back(kObject, target, nullptr, std::string());
}

// Joins the base, the segment of each frame and the key being read. With base "root.properties",
// an open object Font and the key Size, it gives "root.properties.Font.Size". Frames of other
// kinds already have their key in their segment, so adding prop for them would name it twice.
std::string TPropertyReader::Where() const {
  std::string s = base_();
  for (const TFrame& f : frames_) s += f.segment;
  const TFrame& top = frames_.back();
  if (top.kind == kObject && top.prop != nullptr) s += "." + top.prop->Name;
  return s;
}

void TPropertyReader::Fail(const std::string& message) const {
  throw TBadInput(Where() + ": " + message);
}

template <class F>
void TPropertyReader::Guarded(F&& change) {
  // Runs a change on the target and turns its exceptions into TBadInput with the current path. A
  // TBadInput passes unchanged because it has its path already, and bad_alloc passes because
  // running out of memory says nothing about the input.
  try {
    change();
  } catch (const TBadInput&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    Fail(e.what());
  }
}

void TPropertyReader::Push(TFrame frame) {
  // The object given to Begin counts as the first level, so a limit of 3 allows two more frames
  // above it. A limit of zero or less means none. The check comes before the push, so the message
  // names the key that would go too deep.
  if (limit_ > 0 && frames_.size() >= static_cast<size_t>(limit_))
    Fail("nested deeper than " + std::to_string(limit_) + " levels");
  frames_.push_back(std::move(frame));
}

void TPropertyReader::Key(const std::string& name) {
  TFrame& top = frames_.back();  // keys come only in objects, and every object open is one
  // Where() appends the current property, so the previous key must be forgotten before a message
  // about an unknown name is made.
  top.prop = nullptr;
  for (vcl::PPropInfo p : vcl::GetPropList(top.obj))
    if (p->Name == name) {
      top.prop = p;
      break;
    }
  if (top.prop == nullptr)
    throw TBadInput(Where() + "." + name + ": " + top.obj->ClassName() + " has no such property");
  if (!top.prop->HasSetter()) Fail("the property is read-only");
  // A name given twice would set the property twice, or lose a value unchecked.
  if (std::find(top.seen.begin(), top.seen.end(), top.prop) != top.seen.end())
    Fail("the property is named twice");
  top.seen.push_back(top.prop);
}

void TPropertyReader::Scalar(const TJsonScalar& value) {
  TFrame& top = frames_.back();
  switch (top.kind) {
    case kObject:
      return SetScalar(value);
    case kSet: {
      if (!value.is_string())
        Fail("a member name of " + top.prop->PropType->CompType->Name + " is expected");
      const int ord = vcl::GetEnumValue(top.prop->PropType->CompType, value.get<std::string>());
      if (ord < 0) Fail(value.dump() + " is not a member of " + top.prop->PropType->CompType->Name);
      if (ord > 31) Fail(value.dump() + " cannot be in a set");
      // Only gathered here; the property is set once, on Close, so a bad member further on leaves
      // the old set in place.
      top.bits |= 1u << ord;
      return;
    }
    case kStrings: {
      if (!value.is_string()) Fail("an array of strings is expected");
      std::string line;
      if (!Utf8ToLatin1(value.get_ref<const std::string&>(), line)) Fail(kNoLatin1);
      // Kept in the frame until Close, so the list itself is not touched if a later line turns out
      // to be bad.
      top.lines.push_back(std::move(line));
      return;
    }
    case kCollection:
      // The item has no frame of its own yet, so its index is added to the path by hand.
      throw TBadInput(Where() + "[" + std::to_string(top.items++) +
                      "]: an object of properties is expected");
  }
}

// A scalar (or Container()) for the current key of the top object.
void TPropertyReader::SetScalar(const TJsonScalar& value) {
  TFrame& top = frames_.back();
  vcl::TObject* obj = top.obj;
  vcl::PPropInfo prop = top.prop;
  const vcl::TTypeInfo& type = *prop->PropType;
  // Each case checks the value before it changes anything, and only the change itself runs in
  // Guarded. Container() fails every one of these checks, which is how an array or object in place
  // of a scalar gets the message for the property's kind.
  switch (type.Kind) {
    case vcl::tkInteger: {
      if (!value.is_number_integer()) Fail("an integer is expected");
      // Tested while still unsigned, since 9223372036854775808 would otherwise turn into the
      // lowest int64_t and be compared as a negative number.
      if (value.is_number_unsigned() &&
          value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        Fail(value.dump() + " is out of range");
      const auto v = value.get<int64_t>();
      if (v < type.MinValue || v > type.MaxValue)
        Fail(value.dump() + " is out of range for " + type.Name + " (" +
             std::to_string(type.MinValue) + ".." + std::to_string(type.MaxValue) + ")");
      return Guarded([&] { vcl::SetOrdProp(obj, prop, v); });
    }
    case vcl::tkEnumeration: {
      if (&type == vcl::TypeInfoOf<bool>()) {
        if (!value.is_boolean()) Fail("true or false is expected");
        return Guarded([&] { vcl::SetOrdProp(obj, prop, value.get<bool>() ? 1 : 0); });
      }
      if (!value.is_string()) Fail("a member name of " + type.Name + " is expected");
      const int ord = vcl::GetEnumValue(&type, value.get<std::string>());
      if (ord < 0) Fail(value.dump() + " is not a member of " + type.Name);
      return Guarded([&] { vcl::SetOrdProp(obj, prop, ord); });
    }
    case vcl::tkChar: {
      std::string bytes;
      // A value that is not a string leaves bytes empty and is refused by the size check below.
      if (value.is_string() && !Utf8ToLatin1(value.get_ref<const std::string&>(), bytes))
        Fail(kNoLatin1);
      if (bytes.size() != 1) Fail("a one-character string is expected");
      return Guarded([&] { vcl::SetOrdProp(obj, prop, static_cast<unsigned char>(bytes[0])); });
    }
    case vcl::tkFloat:
      if (!value.is_number()) Fail("a number is expected");
      return Guarded([&] { vcl::SetFloatProp(obj, prop, value.get<double>()); });
    case vcl::tkString:
    case vcl::tkLString:
    case vcl::tkWString: {
      if (!value.is_string()) Fail("a string is expected");
      std::string bytes;
      if (!Utf8ToLatin1(value.get_ref<const std::string&>(), bytes)) Fail(kNoLatin1);
      return Guarded([&] { vcl::SetStrProp(obj, prop, bytes); });
    }
    case vcl::tkSet:
      // Fail throws, so control does not run on into the next case.
      Fail("an array of member names is expected");
    case vcl::tkClass: {
      // Null is the only scalar an object property takes. The lines after this one merely choose
      // the message that fits the object held.
      if (value.is_null()) return Guarded([&] { vcl::SetObjectProp(obj, prop, nullptr); });
      vcl::TObject* held = vcl::GetObjectProp(obj, prop);
      if (held == nullptr) Fail("the property holds no object to fill");
      if (dynamic_cast<vcl::TStrings*>(held) != nullptr) Fail("an array of strings is expected");
      if (dynamic_cast<vcl::TCollection*>(held) != nullptr) Fail("an array of objects is expected");
      Fail("an object of properties is expected");
    }
    default:
      Fail("Unknown property type - " + type.Name);
  }
}

void TPropertyReader::Open(bool object) {
  TFrame& top = frames_.back();
  switch (top.kind) {
    case kObject:
      return OpenValue(object);
    case kSet:
      Fail("a member name of " + top.prop->PropType->CompType->Name + " is expected");
    case kStrings:
      Fail("an array of strings is expected");
    case kCollection: {
      // The counter moves on even when the item is refused. The third item gets "[2]", which
      // becomes the segment of its frame and so part of the path of everything inside it.
      const std::string segment = "[" + std::to_string(top.items++) + "]";
      if (!object) throw TBadInput(Where() + segment + ": an object of properties is expected");
      if (top.collection == nullptr)  // made on demand: the first item makes it
        Guarded([&] {
          top.collection = dynamic_cast<vcl::TCollection*>(vcl::GetObjectProp(top.owner, top.prop));
        });
      if (top.collection == nullptr) Fail("the property holds no object to fill");
      vcl::TCollection* collection = top.collection;
      vcl::TObject* item = nullptr;
      // The item joins the collection before its properties are read, so a failure inside it
      // leaves it there partly filled.
      Guarded([&] { item = collection->Add(); });
      return Push({kObject, item, nullptr, segment});
    }
  }
}

// An array or object for the current key of the top object.
void TPropertyReader::OpenValue(bool object) {
  const TFrame& top = frames_.back();
  vcl::TObject* obj = top.obj;
  vcl::PPropInfo prop = top.prop;
  const std::string segment = "." + prop->Name;
  switch (prop->PropType->Kind) {
    case vcl::tkSet:
      if (object) Fail("an array of member names is expected");
      return Push({kSet, obj, prop, segment});
    case vcl::tkClass: {
      vcl::TObject* held = prop->Access->PeekObject(obj);
      if (held == nullptr && prop->Access->MakesObjectOnDemand()) {
        // A string list or collection not made yet stays so for "[]": its first entry makes it.
        const vcl::TClass cls = prop->PropType->ClassType;
        const bool strings = cls->InheritsFrom(vcl::TStrings::StaticClass());
        if (strings || cls->InheritsFrom(vcl::TCollection::StaticClass())) {
          if (object)
            Fail(strings ? "an array of strings is expected" : "an array of objects is expected");
          // The object and collection pointers stay null in this frame. That is the sign for Open
          // and Close to fetch the real one through owner and prop once there is an entry to
          // store.
          TFrame frame{strings ? kStrings : kCollection, nullptr, prop, segment};
          frame.owner = obj;
          return Push(std::move(frame));
        }
        // A plain object is fetched at once, even for "{}", because its frame needs a target
        // before the first key arrives.
        held = vcl::GetObjectProp(obj, prop);
      }
      if (held == nullptr) Fail("the property holds no object to fill");
      if (dynamic_cast<vcl::TStrings*>(held) != nullptr) {
        if (object) Fail("an array of strings is expected");
        return Push({kStrings, held, prop, segment});
      }
      if (auto* collection = dynamic_cast<vcl::TCollection*>(held)) {
        if (object) Fail("an array of objects is expected");
        // A collection is emptied as soon as its array opens, unlike a string list, which keeps
        // its old lines until Close.
        Guarded([&] { collection->Clear(); });
        TFrame frame{kCollection, held, prop, segment};
        frame.collection = collection;
        return Push(std::move(frame));
      }
      if (!object) Fail("an object of properties is expected");
      return Push({kObject, held, nullptr, segment});
    }
    default:
      return SetScalar(Container());  // refused with the scalar's message
  }
}

void TPropertyReader::Close() {
  TFrame& top = frames_.back();
  if (top.kind == kSet) {
    // Copied out because popping the frame destroys what top refers to.
    const uint32_t bits = top.bits;
    frames_.pop_back();  // a failure now names the set's key in its object
    Guarded([&] { vcl::SetOrdProp(frames_.back().obj, frames_.back().prop, bits); });
    return;
  }
  if (top.kind == kStrings) {
    auto* strings = static_cast<vcl::TStrings*>(top.obj);
    // Moved out of the frame before it is popped, as are the owner and property needed to fetch a
    // list that does not exist yet.
    const std::vector<std::string> lines = std::move(top.lines);
    vcl::TObject* const owner = top.owner;
    const vcl::PPropInfo prop = top.prop;
    frames_.pop_back();
    if (strings == nullptr) {  // made on demand: only lines make it
      if (lines.empty()) return;
      Guarded([&] { strings = dynamic_cast<vcl::TStrings*>(vcl::GetObjectProp(owner, prop)); });
      if (strings == nullptr) Fail("the property holds no object to fill");
    }
    // The new lines replace the old ones within one update. EndUpdate is called on the failing
    // path too, so that each BeginUpdate is matched before the exception goes on to Guarded.
    Guarded([&] {
      strings->BeginUpdate();
      try {
        strings->Clear();
        for (const std::string& line : lines) strings->Add(line);
      } catch (...) {
        strings->EndUpdate();
        throw;
      }
      strings->EndUpdate();
    });
    return;
  }
  // Objects and collections were filled as their values came in, so nothing is left to store.
  frames_.pop_back();
}

}  // namespace nodreltool
