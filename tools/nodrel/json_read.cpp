// Reading the JSON form of a tree as the parser's events arrive: no document of the whole input
// is built. A node is created once its class is known; the properties of a node are applied one
// by one as their values end; only a node whose "class" comes after other keys (as a printer that
// sorts keys writes it) waits, with what follows it, until the class arrives.
//
// Every step costs the same at any depth or width: the position of a value is kept as the open
// containers, and a path is spelled out only for an error message, with its middle left out
// when it is deep.
#include <deque>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "forms.h"
#include "nodrel/streaming.h"
#include "vcl/collection.h"
#include "vcl/persistent.h"
#include "vcl/strings.h"
#include "vcl/typinfo.h"

namespace nodreltool {

namespace {

using Json = nlohmann::ordered_json;

// Where a property value sits, spelled out only when an error names it: a base (the node's
// properties) followed by member names and item indexes.
struct TWhere {
  const std::function<std::string()>* base = nullptr;
  const TWhere* outer = nullptr;
  std::string_view name;  // ".name" when not empty, else "[index]"
  size_t index = 0;

  static TWhere At(const std::function<std::string()>& base) { return {&base, nullptr, {}, 0}; }
  TWhere Member(std::string_view member) const { return {nullptr, this, member, 0}; }
  TWhere Item(size_t i) const { return {nullptr, this, {}, i}; }
  std::string Str() const {
    if (outer == nullptr) return (*base)();
    std::string s = outer->Str();
    if (!name.empty()) {
      s += '.';
      s += name;
    } else {
      s += "[" + std::to_string(index) + "]";
    }
    return s;
  }
  [[noreturn]] void Fail(const std::string& message) const {
    throw TBadInput(Str() + ": " + message);
  }
};

// The parser has checked the UTF-8; code points above U+00FF have no byte.
std::string Utf8ToLatin1(const std::string& text, const TWhere& where) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      where.Fail("a character above U+00FF has no 8-bit form");
    }
  }
  return out;
}

void ApplyProperties(vcl::TObject* obj, const Json& props, const TWhere& where);

int64_t IntegerIn(const Json& value, const vcl::TTypeInfo& type, const TWhere& where) {
  if (!value.is_number_integer()) where.Fail("an integer is expected");
  if (value.is_number_unsigned() &&
      value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    where.Fail(value.dump() + " is out of range");
  const auto v = value.get<int64_t>();
  if (v < type.MinValue || v > type.MaxValue)
    where.Fail(value.dump() + " is out of range for " + type.Name + " (" +
               std::to_string(type.MinValue) + ".." + std::to_string(type.MaxValue) + ")");
  return v;
}

int MemberIn(const Json& value, vcl::PTypeInfo type, const TWhere& where) {
  if (!value.is_string()) where.Fail("a member name of " + type->Name + " is expected");
  const int ord = vcl::GetEnumValue(type, value.get<std::string>());
  if (ord < 0) where.Fail(value.dump() + " is not a member of " + type->Name);
  return ord;
}

void FillStrings(vcl::TStrings* strings, const Json& value, const TWhere& where) {
  if (!value.is_array()) where.Fail("an array of strings is expected");
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (const Json& line : value) {
      if (!line.is_string()) where.Fail("an array of strings is expected");
      strings->Add(Utf8ToLatin1(line.get<std::string>(), where));
    }
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

void ValueFromJson(vcl::TObject* obj, vcl::PPropInfo prop, const Json& value, const TWhere& where) {
  const vcl::TTypeInfo& type = *prop->PropType;
  switch (type.Kind) {
    case vcl::tkInteger:
      return vcl::SetOrdProp(obj, prop, IntegerIn(value, type, where));
    case vcl::tkEnumeration:
      if (&type == vcl::TypeInfoOf<bool>()) {
        if (!value.is_boolean()) where.Fail("true or false is expected");
        return vcl::SetOrdProp(obj, prop, value.get<bool>() ? 1 : 0);
      }
      return vcl::SetOrdProp(obj, prop, MemberIn(value, &type, where));
    case vcl::tkChar: {
      const std::string bytes =
          value.is_string() ? Utf8ToLatin1(value.get<std::string>(), where) : std::string();
      if (bytes.size() != 1) where.Fail("a one-character string is expected");
      return vcl::SetOrdProp(obj, prop, static_cast<unsigned char>(bytes[0]));
    }
    case vcl::tkFloat:
      if (!value.is_number()) where.Fail("a number is expected");
      return vcl::SetFloatProp(obj, prop, value.get<double>());
    case vcl::tkString:
    case vcl::tkLString:
    case vcl::tkWString:
      if (!value.is_string()) where.Fail("a string is expected");
      return vcl::SetStrProp(obj, prop, Utf8ToLatin1(value.get<std::string>(), where));
    case vcl::tkSet: {
      if (!value.is_array()) where.Fail("an array of member names is expected");
      uint32_t bits = 0;
      for (const Json& member : value) {
        const int ord = MemberIn(member, type.CompType, where);
        if (ord > 31) where.Fail(member.dump() + " cannot be in a set");
        bits |= 1u << ord;
      }
      return vcl::SetOrdProp(obj, prop, bits);
    }
    case vcl::tkClass: {
      if (value.is_null()) return vcl::SetObjectProp(obj, prop, nullptr);
      vcl::TObject* held = vcl::GetObjectProp(obj, prop);
      if (held == nullptr) where.Fail("the property holds no object to fill");
      if (auto* strings = dynamic_cast<vcl::TStrings*>(held))
        return FillStrings(strings, value, where);
      if (auto* collection = dynamic_cast<vcl::TCollection*>(held)) {
        if (!value.is_array()) where.Fail("an array of objects is expected");
        collection->Clear();
        for (size_t i = 0; i < value.size(); ++i)
          ApplyProperties(collection->Add(), value[i], where.Item(i));
        return;
      }
      return ApplyProperties(held, value, where);
    }
    default:
      where.Fail("Unknown property type - " + type.Name);
  }
}

// Sets the property name of obj; where names the object holding it.
void ApplyProperty(vcl::TObject* obj, const std::string& name, const Json& value,
                   const TWhere& where) {
  const TWhere at = where.Member(name);
  const auto& list = vcl::GetPropList(obj);
  vcl::PPropInfo prop = nullptr;
  for (vcl::PPropInfo p : list)
    if (p->Name == name) prop = p;
  if (prop == nullptr) at.Fail(obj->ClassName() + " has no such property");
  if (!prop->HasSetter()) at.Fail("the property is read-only");
  try {
    ValueFromJson(obj, prop, value, at);
  } catch (const TBadInput&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    at.Fail(e.what());
  }
}

void ApplyProperties(vcl::TObject* obj, const Json& props, const TWhere& where) {
  if (!props.is_object()) where.Fail("an object of properties is expected");
  for (const auto& member : props.items()) ApplyProperty(obj, member.key(), member.value(), where);
}

// Builds the tree from the parser's events (the parser's SAX interface).
class TTreeBuilder {
 public:
  TTreeBuilder(const std::string& rootClass, int limit) : rootClass_(rootClass), limit_(limit) {}

  std::unique_ptr<nodrel::TNodrel> Take() { return std::move(root_); }

  bool null() { return Scalar(Json(nullptr)); }
  bool boolean(bool value) { return Scalar(Json(value)); }
  bool number_integer(int64_t value) { return Scalar(Json(value)); }
  bool number_unsigned(uint64_t value) { return Scalar(Json(value)); }
  bool number_float(double value, const std::string&) { return Scalar(Json(value)); }
  bool binary(Json::binary_t&) { return Scalar(Json(nullptr)); }  // JSON text has none
  bool string(std::string& value) {
    if (value_.empty() && !frames_.empty() && frames_.back().kind == kNode &&
        frames_.back().expect == kClass) {
      SetClass(std::move(value));
      return true;
    }
    return Scalar(Json(std::move(value)));
  }
  bool start_object(size_t) { return Open(Json::object()); }
  bool start_array(size_t) { return Open(Json::array()); }
  bool key(std::string& name) {
    if (!value_.empty()) {
      valueKey_ = std::move(name);
      return true;
    }
    TFrame& f = frames_.back();
    if (f.kind == kProperties) {
      propName_ = std::move(name);
      return true;
    }
    const TExpect k = name == "class"        ? kClass
                      : name == "properties" ? kPropertiesValue
                      : name == "children"   ? kChildrenValue
                                             : kNothing;
    if (k == kNothing) Fail(Path(frames_.size() - 1) + ": unknown key \"" + name + "\"");
    if ((f.seen & (1u << k)) != 0)
      Fail(Path(frames_.size() - 1) + ": the key \"" + name + "\" comes twice");
    f.seen |= 1u << k;
    f.expect = k;
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    throw TBadInput(std::string("JSON: ") + e.what());
  }

 private:
  enum TKind : uint8_t { kNode, kProperties, kChildren };
  enum TExpect : uint8_t { kNothing, kClass, kPropertiesValue, kChildrenValue };

  // An open container of the tree's structure: a node object, its properties object or its
  // children array.
  struct TFrame {
    TKind kind;
    TExpect expect = kNothing;  // node: the value of which key comes next
    uint8_t seen = 0;           // node: the keys met (bits by TExpect)
    int depth = 0;              // node: its level, the root's being 1
    size_t count = 0;           // children: the elements begun
    int64_t record = -1;        // node: its entry in pending_ until it is created
    nodrel::TNodrel* node = nullptr;
  };

  // A node not created yet: its class or its parent is still to come.
  struct TPending {
    int64_t parent = -1;  // the parent's entry, or -1 when the parent is parentNode
    nodrel::TNodrel* parentNode = nullptr;
    size_t index = 0;    // among its siblings
    int64_t frame = -1;  // its frame while it is open
    bool isRoot = false;
    bool hasClass = false;
    bool ended = false;
    std::string className;
    std::vector<std::pair<std::string, Json>> props;
    nodrel::TNodrel* node = nullptr;
  };

  [[noreturn]] static void Fail(const std::string& message) { throw TBadInput(message); }

  bool Scalar(Json value) {
    if (!value_.empty()) {
      Append(std::move(value));
      return true;
    }
    if (frames_.empty()) Fail("root: a node object is expected");
    TFrame& f = frames_.back();
    if (f.kind == kProperties) {
      Deliver(std::move(value));
      return true;
    }
    if (f.kind == kChildren) Fail(ChildPath(f.count++) + ": a node object is expected");
    WrongValue(f);
  }

  // The value of a node's key is of the wrong kind.
  [[noreturn]] void WrongValue(const TFrame& f) {
    const std::string at = Path(frames_.size() - 1);
    switch (f.expect) {
      case kClass:
        Fail(at + ".class: a class name is expected");
      case kPropertiesValue:
        Fail(at + ".properties: an object of properties is expected");
      default:
        Fail(at + ".children: an array is expected");
    }
  }

  bool Open(Json container) {
    if (!value_.empty()) {
      Append(std::move(container));
      return true;
    }
    if (frames_.empty()) {
      if (!container.is_object()) Fail("root: a node object is expected");
      pending_.push_back(TPending{});
      pending_.back().isRoot = true;
      PushNode(base_, 1);
      return true;
    }
    TFrame& f = frames_.back();
    switch (f.kind) {
      case kProperties:
        finished_ = std::move(container);
        value_.push_back(&finished_);
        CheckValueDepth();
        return true;
      case kChildren:
        if (!container.is_object()) Fail(ChildPath(f.count++) + ": a node object is expected");
        return OpenChild();
      case kNode:
        break;
    }
    const bool wanted =
        container.is_object() ? f.expect == kPropertiesValue : f.expect == kChildrenValue;
    if (!wanted) WrongValue(f);
    f.expect = kNothing;
    frames_.push_back({container.is_object() ? kProperties : kChildren});
    return true;
  }

  bool OpenChild() {
    TFrame& children = frames_.back();
    const TFrame& parent = frames_[frames_.size() - 2];
    const int depth = parent.depth + 1;
    const size_t index = children.count++;
    if (limit_ > 0 && depth > limit_)
      Fail(Path(frames_.size() - 1) + ": nested deeper than " + std::to_string(limit_) + " levels");
    TPending r;
    r.parent = parent.node != nullptr ? -1 : parent.record;
    r.parentNode = parent.node;
    r.index = index;
    pending_.push_back(std::move(r));
    PushNode(base_ + static_cast<int64_t>(pending_.size()) - 1, depth);
    return true;
  }

  void PushNode(int64_t record, int depth) {
    TFrame f{kNode};
    f.depth = depth;
    f.record = record;
    Entry(record).frame = static_cast<int64_t>(frames_.size());
    frames_.push_back(f);
  }

  bool Close() {
    if (!value_.empty()) {
      value_.pop_back();
      if (value_.empty()) Deliver(std::move(finished_));
      return true;
    }
    const TFrame& f = frames_.back();
    if (f.kind == kNode && f.record >= 0) {
      TPending& r = Entry(f.record);
      if (!r.isRoot && !r.hasClass) Fail(Path(frames_.size() - 1) + ": the node names no class");
      r.ended = true;
      if (r.isRoot)
        Flush();  // a root that names no class is of the class asked for: it is created now
      else
        r.frame = -1;
    }
    frames_.pop_back();
    return true;
  }

  void SetClass(std::string name) {
    TFrame& f = frames_.back();
    f.expect = kNothing;
    TPending& r = Entry(f.record);
    r.className = std::move(name);
    r.hasClass = true;
    Flush();
  }

  TPending& Entry(int64_t record) { return pending_[static_cast<size_t>(record - base_)]; }

  // Creates the waiting nodes from the first on, in document order, while their classes are
  // known. The first that must wait is open: everything after it lies inside it.
  void Flush() {
    size_t done = 0;
    while (done < pending_.size()) {
      TPending& r = pending_[done];
      if (!r.hasClass && !(r.isRoot && r.ended)) break;
      Create(base_ + static_cast<int64_t>(done), r);
      ++done;
    }
    if (done == 0) return;
    if (done < pending_.size()) {
      TPending& waiting = pending_[done];
      if (waiting.parent >= 0 && waiting.parent < base_ + static_cast<int64_t>(done)) {
        waiting.parentNode = Entry(waiting.parent).node;
        waiting.parent = -1;
      }
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
    base_ += static_cast<int64_t>(done);
  }

  void Create(int64_t record, TPending& r) {
    if (r.isRoot) {
      root_ = CreateRoot(r.hasClass ? r.className : rootClass_);
      r.node = root_.get();
    } else {
      nodrel::TNodrel* parent = r.parent >= 0 ? Entry(r.parent).node : r.parentNode;
      try {
        r.node = parent->Add(std::string(), r.className);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception& e) {
        Fail(RecordPath(record) + ": " + e.what());
      }
    }
    if (r.frame >= 0) {
      TFrame& f = frames_[static_cast<size_t>(r.frame)];
      f.node = r.node;
      f.record = -1;
    }
    const std::function<std::string()> base = [this, record] {
      return RecordPath(record) + ".properties";
    };
    const TWhere where = TWhere::At(base);
    for (const auto& prop : r.props) ApplyProperty(r.node, prop.first, prop.second, where);
    r.props = {};
  }

  // A property's value is complete: applied to its node, or kept until the node exists.
  void Deliver(Json value) {
    const size_t at = frames_.size() - 2;
    const TFrame& owner = frames_[at];
    if (owner.node == nullptr) {
      Entry(owner.record).props.emplace_back(std::move(propName_), std::move(value));
      return;
    }
    const std::function<std::string()> base = [this, at] { return Path(at) + ".properties"; };
    ApplyProperty(owner.node, propName_, value, TWhere::At(base));
  }

  // value_ holds the open containers of a property value; a finished value moves to finished_.
  void Append(Json value) {
    Json& top = *value_.back();
    Json* placed;
    if (top.is_array()) {
      top.push_back(std::move(value));
      placed = &top.back();
    } else {
      // Appended as it comes: looking each key up first would cost the width of the object.
      auto& members = static_cast<Json::object_t::Container&>(top.get_ref<Json::object_t&>());
      members.emplace_back(std::move(valueKey_), std::move(value));
      placed = &members.back().second;
    }
    if (placed->is_structured()) {
      value_.push_back(placed);
      CheckValueDepth();
    }
  }

  void CheckValueDepth() {
    if (limit_ > 0 && value_.size() > static_cast<size_t>(limit_))
      Fail(Path(frames_.size() - 2) + ".properties." + propName_ + ": nested deeper than " +
           std::to_string(limit_) + " levels");
  }

  // The path of the node whose frame is at, as "root.children[0].children[3]"; a deep one
  // keeps its first and last levels.
  std::string Path(size_t at) const {
    std::vector<size_t> indexes;
    for (size_t i = 0; i <= at; ++i)
      if (frames_[i].kind == kChildren) indexes.push_back(frames_[i].count - 1);
    return Spell(indexes);
  }
  std::string ChildPath(size_t index) const {
    return Path(frames_.size() - 1) + ".children[" + std::to_string(index) + "]";
  }
  // The path of a waiting node: up through waiting parents to one still open.
  std::string RecordPath(int64_t record) {
    std::vector<size_t> below;
    for (int64_t id = record; id >= base_;) {
      const TPending& r = Entry(id);
      if (r.frame >= 0) {
        std::vector<size_t> indexes;
        for (size_t i = 0; i <= static_cast<size_t>(r.frame); ++i)
          if (frames_[i].kind == kChildren) indexes.push_back(frames_[i].count - 1);
        indexes.insert(indexes.end(), below.rbegin(), below.rend());
        return Spell(indexes);
      }
      below.push_back(r.index);
      id = r.parent;
    }
    return "root...";  // not reached: a closed waiting node has a waiting parent
  }
  static std::string Spell(const std::vector<size_t>& indexes) {
    constexpr size_t kHead = 3, kTail = 3;
    auto level = [&](size_t i) { return ".children[" + std::to_string(indexes[i]) + "]"; };
    std::string s = "root";
    if (indexes.size() <= kHead + kTail + 1) {
      for (size_t i = 0; i < indexes.size(); ++i) s += level(i);
      return s;
    }
    for (size_t i = 0; i < kHead; ++i) s += level(i);
    s += " ... (" + std::to_string(indexes.size() - kHead - kTail) + " levels) ... ";
    for (size_t i = indexes.size() - kTail; i < indexes.size(); ++i) s += level(i);
    return s;
  }

  const std::string& rootClass_;
  const int limit_;
  std::unique_ptr<nodrel::TNodrel> root_;
  std::vector<TFrame> frames_;
  std::deque<TPending> pending_;
  int64_t base_ = 0;  // the entry number of pending_.front()
  std::string propName_;
  // A property value being read: its open containers (the first is finished_) and the key of
  // the member that comes next.
  Json finished_;
  std::vector<Json*> value_;
  std::string valueKey_;
};

}  // namespace

std::unique_ptr<nodrel::TNodrel> ReadJson(std::string_view bytes, const std::string& rootClass) {
  TTreeBuilder builder(rootClass, nodrel::StreamNestingLimit());
  Json::sax_parse(bytes.begin(), bytes.end(), &builder);
  return builder.Take();
}

}  // namespace nodreltool
