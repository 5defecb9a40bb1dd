// The JSON form of a tree and the outline of `nodrel show`.
//
// A node is {"class": NAME, "properties": {...}, "children": [...]}. Byte N of an 8-bit string
// is code point U+00NN. Nodes are walked with an explicit stack, so depth costs no machine stack.
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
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

// Indentation stops growing here, so that very deep trees stay linear in size.
constexpr size_t kMaxIndentLevel = 40;

std::string Where(const vcl::TObject* obj, vcl::PPropInfo prop) {
  return obj->ClassName() + "." + prop->Name;
}

// A byte below 0x80 stays as it is; a higher one becomes two. 0xE9 gives 0xC0 | 3 = 0xC3, then
// 0x80 | 0x29 = 0xA9.
std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The parser has checked the UTF-8; code points above U+00FF have no byte.
std::string Utf8ToLatin1(const std::string& text, const std::string& where) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      // Only the lead bytes 0xC2 and 0xC3 encode U+0080 to U+00FF. The low two bits of the lead
      // become the top bits of the byte: C3 A9 gives (3 << 6) | 0x29 = 0xE9. The ++i consumes the
      // continuation byte, so the loop does not meet it as a character.
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      throw TBadInput(where + ": a character above U+00FF has no 8-bit form");
    }
  }
  return out;
}

// Compares the address of the type info, not its name. Booleans share tkEnumeration with the named
// enumerations, so both directions must ask this before they look up member names.
bool IsBoolean(vcl::PTypeInfo type) { return type == vcl::TypeInfoOf<bool>(); }

Json PropertiesToJson(const vcl::TObject* obj);

// Picks the JSON shape by the kind of the property, and ValueFromJson expects the same shape for
// each kind. A value that could not be read back, such as an ordinal without a name, throws
// TBadInput instead of being written. Held objects recurse through PropertiesToJson, so nesting
// within properties does use the machine stack, unlike nesting of nodes.
Json ValueToJson(const vcl::TObject* obj, vcl::PPropInfo prop) {
  const vcl::TTypeInfo& type = *prop->PropType;
  switch (type.Kind) {
    case vcl::tkInteger:
      return vcl::GetOrdProp(obj, prop);
    case vcl::tkEnumeration: {
      const int64_t ord = vcl::GetOrdProp(obj, prop);
      if (IsBoolean(&type)) return ord != 0;
      const std::string name = vcl::GetEnumName(&type, static_cast<int>(ord));
      if (name.empty())
        throw TBadInput(Where(obj, prop) + ": ordinal " + std::to_string(ord) + " of " + type.Name +
                        " has no name");
      return name;
    }
    case vcl::tkChar:
      // The ordinal is taken as one byte, so 233 becomes the one-character string U+00E9, two
      // bytes long in UTF-8.
      return Latin1ToUtf8(std::string(1, static_cast<char>(vcl::GetOrdProp(obj, prop))));
    case vcl::tkFloat: {
      const auto value = static_cast<double>(vcl::GetFloatProp(obj, prop));
      // JSON has no NaN or infinity. The library would dump them as null, which ValueFromJson
      // refuses for a float.
      if (!std::isfinite(value))
        throw TBadInput(Where(obj, prop) + ": " + std::to_string(value) + " has no JSON number");
      return value;
    }
    case vcl::tkString:
    case vcl::tkLString:
    case vcl::tkWString:
      return Latin1ToUtf8(vcl::GetStrProp(obj, prop));
    case vcl::tkSet: {
      const auto bits = static_cast<uint32_t>(vcl::GetOrdProp(obj, prop));
      Json members = Json::array();
      // Bit i stands for the member with ordinal i, so bits 0b101 give the names of ordinals 0 and
      // 2, in that order. An empty set gives an empty array.
      for (int i = 0; i < 32; ++i) {
        if (((bits >> i) & 1u) == 0) continue;
        const std::string name = vcl::GetEnumName(type.CompType, i);
        if (name.empty())
          throw TBadInput(Where(obj, prop) + ": member " + std::to_string(i) + " has no name");
        members.push_back(name);
      }
      return members;
    }
    case vcl::tkClass: {
      vcl::TObject* held = vcl::GetObjectProp(obj, prop);
      if (held == nullptr) return nullptr;
      // String lists and collections must be tested before the general case at the end, which
      // would write them as an object of their own properties rather than as an array of their
      // entries.
      if (auto* strings = dynamic_cast<vcl::TStrings*>(held)) {
        Json lines = Json::array();
        for (int i = 0; i < strings->Count(); ++i) lines.push_back(Latin1ToUtf8(strings->Get(i)));
        return lines;
      }
      if (auto* collection = dynamic_cast<vcl::TCollection*>(held)) {
        Json items = Json::array();
        for (int i = 0; i < collection->Count(); ++i)
          items.push_back(PropertiesToJson(collection->GetItem(i)));
        return items;
      }
      return PropertiesToJson(held);
    }
    default:
      throw TBadInput(Where(obj, prop) + ": Unknown property type - " + type.Name);
  }
}

// Every stored published property that can be set back.
Json PropertiesToJson(const vcl::TObject* obj) {
  // The ordered JSON type keeps the keys in the order of GetPropList. Properties without a setter
  // are left out because ApplyProperties refuses them, and the text written could then not be read
  // back.
  Json props = Json::object();
  for (vcl::PPropInfo prop : vcl::GetPropList(obj))
    if (vcl::IsStoredProp(obj, prop) && prop->HasSetter())
      props[prop->Name] = ValueToJson(obj, prop);
  return props;
}

void ApplyProperties(vcl::TObject* obj, const Json& props, const std::string& where);

int64_t IntegerIn(const Json& value, const vcl::TTypeInfo& type, const std::string& where) {
  // A number written with a fraction or exponent is parsed as a float, so 1.0 is refused here
  // although its value is whole.
  if (!value.is_number_integer()) throw TBadInput(where + ": an integer is expected");
  // The library stores non-negative literals as unsigned. Without this test the conversion below
  // would wrap, and 18446744073709551615 would pass as -1 for a type that allows negative numbers.
  if (value.is_number_unsigned() &&
      value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    throw TBadInput(where + ": " + value.dump() + " is out of range");
  const auto v = value.get<int64_t>();
  if (v < type.MinValue || v > type.MaxValue)
    throw TBadInput(where + ": " + value.dump() + " is out of range for " + type.Name + " (" +
                    std::to_string(type.MinValue) + ".." + std::to_string(type.MaxValue) + ")");
  return v;
}

// Turns a member name into its ordinal, for enumerations and for each entry of a set. A negative
// result of GetEnumValue means that the type has no such name, so it must not reach a setter or a
// shift.
int MemberIn(const Json& value, vcl::PTypeInfo type, const std::string& where) {
  if (!value.is_string())
    throw TBadInput(where + ": a member name of " + type->Name + " is expected");
  const int ord = vcl::GetEnumValue(type, value.get<std::string>());
  if (ord < 0) throw TBadInput(where + ": " + value.dump() + " is not a member of " + type->Name);
  return ord;
}

// The reverse of ValueToJson: checks that the JSON value has the shape the property's kind asks
// for, then sets it. The where text is the path used in messages. Exceptions from the setters
// themselves are not caught here; ApplyProperties adds the path to them.
void ValueFromJson(vcl::TObject* obj, vcl::PPropInfo prop, const Json& value,
                   const std::string& where) {
  const vcl::TTypeInfo& type = *prop->PropType;
  switch (type.Kind) {
    case vcl::tkInteger:
      return vcl::SetOrdProp(obj, prop, IntegerIn(value, type, where));
    case vcl::tkEnumeration:
      if (IsBoolean(&type)) {
        if (!value.is_boolean()) throw TBadInput(where + ": true or false is expected");
        return vcl::SetOrdProp(obj, prop, value.get<bool>() ? 1 : 0);
      }
      return vcl::SetOrdProp(obj, prop, MemberIn(value, &type, where));
    case vcl::tkChar: {
      // A value that is not a string becomes empty bytes, so the single size check refuses it
      // together with empty and longer strings. The size is taken after conversion, so U+00E9
      // counts as one although its UTF-8 form has two bytes.
      const std::string bytes =
          value.is_string() ? Utf8ToLatin1(value.get<std::string>(), where) : std::string();
      if (bytes.size() != 1) throw TBadInput(where + ": a one-character string is expected");
      // Through unsigned char, so that byte 0xE9 is set as 233 and not as a negative ordinal where
      // char is signed.
      return vcl::SetOrdProp(obj, prop, static_cast<unsigned char>(bytes[0]));
    }
    case vcl::tkFloat:
      if (!value.is_number()) throw TBadInput(where + ": a number is expected");
      return vcl::SetFloatProp(obj, prop, value.get<double>());
    case vcl::tkString:
    case vcl::tkLString:
    case vcl::tkWString:
      if (!value.is_string()) throw TBadInput(where + ": a string is expected");
      return vcl::SetStrProp(obj, prop, Utf8ToLatin1(value.get<std::string>(), where));
    case vcl::tkSet: {
      if (!value.is_array()) throw TBadInput(where + ": an array of member names is expected");
      uint32_t bits = 0;
      for (const Json& member : value) {
        const int ord = MemberIn(member, type.CompType, where);
        // The set is held in 32 bits, and shifting by 32 or more is undefined, so the ordinal is
        // checked before the shift. A member named twice just sets the same bit again.
        if (ord > 31) throw TBadInput(where + ": " + member.dump() + " cannot be in a set");
        bits |= 1u << ord;
      }
      return vcl::SetOrdProp(obj, prop, bits);
    }
    case vcl::tkClass: {
      if (value.is_null()) return vcl::SetObjectProp(obj, prop, nullptr);
      // An object is filled in place, never created here, so a property that holds none can only
      // be given null.
      vcl::TObject* held = vcl::GetObjectProp(obj, prop);
      if (held == nullptr) throw TBadInput(where + ": the property holds no object to fill");
      if (auto* strings = dynamic_cast<vcl::TStrings*>(held)) {
        if (!value.is_array()) throw TBadInput(where + ": an array of strings is expected");
        strings->BeginUpdate();
        strings->Clear();
        for (const Json& line : value) {
          if (!line.is_string()) {
            strings->EndUpdate();
            throw TBadInput(where + ": an array of strings is expected");
          }
          strings->Add(Utf8ToLatin1(line.get<std::string>(), where));
        }
        strings->EndUpdate();
        return;
      }
      if (auto* collection = dynamic_cast<vcl::TCollection*>(held)) {
        if (!value.is_array()) throw TBadInput(where + ": an array of objects is expected");
        // The array replaces the old items rather than adding to them. Each new item is then
        // filled from its own object, and its index goes into the path, as in "[2]" for the third.
        collection->Clear();
        for (size_t i = 0; i < value.size(); ++i)
          ApplyProperties(collection->Add(), value[i], where + "[" + std::to_string(i) + "]");
        return;
      }
      return ApplyProperties(held, value, where);
    }
    default:
      throw TBadInput(where + ": Unknown property type - " + type.Name);
  }
}

// Sets properties in the order the JSON gives them, not in the order of the type. Properties that
// are not mentioned keep their values, and those set before a failure stay set.
void ApplyProperties(vcl::TObject* obj, const Json& props, const std::string& where) {
  if (!props.is_object()) throw TBadInput(where + ": an object of properties is expected");
  const auto& list = vcl::GetPropList(obj);
  for (const auto& [name, value] : props.items()) {
    // clang 14 cannot capture a structured binding: the lambda takes the name by init-capture.
    auto it = std::find_if(list.begin(), list.end(),
                           [&key = name](vcl::PPropInfo p) { return p->Name == key; });
    const std::string at = where + "." + name;
    if (it == list.end()) throw TBadInput(at + ": " + obj->ClassName() + " has no such property");
    if (!(*it)->HasSetter()) throw TBadInput(at + ": the property is read-only");
    try {
      ValueFromJson(obj, *it, value, at);
    } catch (const TBadInput&) {
      // The message already carries the full path from the innermost call, so it is passed on
      // without a second prefix.
      throw;
    } catch (const std::exception& e) {
      throw TBadInput(at + ": " + e.what());
    }
  }
}

// Two blanks a level: level 3 gives 6, while level 40 and all deeper ones give 80.
std::string Indent(size_t level) { return std::string(2 * std::min(level, kMaxIndentLevel), ' '); }

// The dump of a value, its continuation lines indented by prefix.
std::string Reindent(const std::string& dumped, const std::string& prefix) {
  std::string out;
  // The first line gets no prefix because it follows its key on the same line. Line breaks inside
  // string values are not touched: the dump has escaped them, so a raw '\n' occurs only between
  // tokens.
  for (char c : dumped) {
    out += c;
    if (c == '\n') out += prefix;
  }
  return out;
}

}  // namespace

// Writes the nodes parent first. The open lambda writes a node up to the bracket of its children
// and pushes a frame; the loop then either opens the next child of the top frame or closes that
// node and pops it.
std::string WriteJson(nodrel::TNodrel* root) {
  std::string out;
  struct TFrame {
    nodrel::TNodrel* node;
    int next;
    size_t level;  // JSON nesting of the node's object
  };
  std::vector<TFrame> stack;
  // The keys of a node stand one level inside its braces and its children two levels inside, which
  // is why a child is opened at level + 2. The array is left open for the loop to finish.
  auto open = [&](nodrel::TNodrel* node, size_t level) {
    const std::string in = Indent(level + 1);
    out += Indent(level) + "{\n";
    out += in + "\"class\": " + Json(node->ClassName()).dump() + ",\n";
    out += in + "\"properties\": " + Reindent(PropertiesToJson(node).dump(2), in) + ",\n";
    out += in + "\"children\": [";
    stack.push_back({node, 0, level});
  };
  open(root, 0);
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.next < f.node->GetCount()) {
      out += f.next == 0 ? "\n" : ",\n";
      nodrel::TNodrel* child = f.node->GetItem(f.next++);
      // Opening the child pushes onto the stack and may move the frames, so f must not be used
      // after this call. The next round takes the top frame afresh.
      open(child, f.level + 2);
      continue;
    }
    // Only a node with children gets its closing bracket on a new line; one without is written as
    // "[]".
    if (f.next > 0) out += "\n" + Indent(f.level + 1);
    out += "]\n" + Indent(f.level) + "}";
    stack.pop_back();
  }
  out += "\n";
  return out;
}

// Parses the whole text first, then builds the tree from a list of nodes still to fill. The frames
// point into doc, which must therefore stay unchanged until the loop ends. The new tree belongs to
// root throughout, so an exception releases it.
std::unique_ptr<nodrel::TNodrel> ReadJson(std::string_view bytes, const std::string& rootClass) {
  Json doc;
  try {
    doc = Json::parse(bytes.begin(), bytes.end());
  } catch (const Json::exception& e) {
    throw TBadInput(std::string("JSON: ") + e.what());
  }
  const int limit = nodrel::StreamNestingLimit();
  std::unique_ptr<nodrel::TNodrel> root;
  struct TFrame {
    nodrel::TNodrel* node;
    const Json* json;
    std::string where;
    int depth;
  };
  std::vector<TFrame> todo;
  // Keys other than the three known ones are refused, so a misspelt one is reported instead of
  // silently dropped. Only the root may leave out its class, which then comes from rootClass.
  // Presence is tested before each lookup because operator[] on a const object requires the key to
  // exist.
  auto check = [](const Json& j, const std::string& where, bool isRoot) {
    if (!j.is_object()) throw TBadInput(where + ": a node object is expected");
    for (const auto& [key, value] : j.items())
      if (key != "class" && key != "properties" && key != "children")
        throw TBadInput(where + ": unknown key \"" + key + "\"");
    if (j.contains("class") && !j["class"].is_string())
      throw TBadInput(where + ".class: a class name is expected");
    if (!isRoot && !j.contains("class")) throw TBadInput(where + ": the node names no class");
    if (j.contains("children") && !j["children"].is_array())
      throw TBadInput(where + ".children: an array is expected");
  };
  check(doc, "root", true);
  root = CreateRoot(doc.contains("class") ? doc["class"].get<std::string>() : rootClass);
  todo.push_back({root.get(), &doc, "root", 1});
  while (!todo.empty()) {
    TFrame f = std::move(todo.back());
    todo.pop_back();
    // The root has depth 1, so with a limit of 3 a grandchild of the root is still accepted and
    // its child is refused. A limit of zero or less turns the check off.
    if (limit > 0 && f.depth > limit)
      throw TBadInput(f.where + ": nested deeper than " + std::to_string(limit) + " levels");
    const Json& j = *f.json;
    // A node's own properties are set before any of its children are added.
    if (j.contains("properties")) ApplyProperties(f.node, j["properties"], f.where + ".properties");
    if (!j.contains("children")) continue;
    const Json& children = j["children"];
    std::vector<TFrame> made;
    for (size_t i = 0; i < children.size(); ++i) {
      const std::string where = f.where + ".children[" + std::to_string(i) + "]";
      check(children[i], where, false);
      nodrel::TNodrel* child;
      try {
        child = f.node->Add(std::string(), children[i]["class"].get<std::string>());
      } catch (const std::exception& e) {
        throw TBadInput(where + ": " + e.what());
      }
      made.push_back({child, &children[i], where, f.depth + 1});
    }
    // Depth first, in order: the first child is taken next.
    for (auto it = made.rbegin(); it != made.rend(); ++it) todo.push_back(std::move(*it));
  }
  return root;
}

// Gives one line per node, parent before children, with the class, the ID and the properties that
// the JSON form would hold. Values are dumped as JSON, so a line break within a string stays
// escaped and the node keeps to its one line.
std::string Outline(nodrel::TNodrel* root) {
  std::string out;
  std::vector<std::pair<nodrel::TNodrel*, size_t>> todo{{root, 0}};
  while (!todo.empty()) {
    auto [node, level] = todo.back();
    todo.pop_back();
    out += Indent(level) + node->ClassName() + " ID=" + std::to_string(node->ID());
    const Json props = PropertiesToJson(node);
    for (const auto& [name, value] : props.items()) out += " " + name + "=" + value.dump();
    out += "\n";
    // Pushed from last to first, so that the first child is popped next and its whole subtree is
    // printed before its sibling.
    for (int i = node->GetCount() - 1; i >= 0; --i) todo.emplace_back(node->GetItem(i), level + 1);
  }
  return out;
}

}  // namespace nodreltool
