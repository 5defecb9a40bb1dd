// Setting an object's published properties from the JSON parser's events, value by value, with
// no document built: a value's containers are the objects, sets, string lists and collections
// they fill, so depth and width cost the same per event and nothing is held but open
// containers. (Destroying a parsed document allocates, which an allocation failure would turn
// into an abort.)
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "vcl/typinfo.h"

namespace vcl {
class TObject;
class TStrings;
class TCollection;
}  // namespace vcl

namespace nodreltool {

// A scalar of the input: null, boolean, number or string (never an array or object).
using TJsonScalar = nlohmann::json;

// Reads the events inside one JSON object of properties (after its "{", up to and with its
// "}") into an object. Errors raise TBadInput naming the value's place after base(). Containers
// nest at most limit deep (0: no bound). One reader serves object after object.
class TPropertyReader {
 public:
  explicit TPropertyReader(int limit) : limit_(limit) {}

  void Begin(vcl::TObject* target, std::function<std::string()> base);
  // Between Begin and the Close that ends the object of properties.
  bool Active() const { return !frames_.empty(); }
  void Key(const std::string& name);
  void Scalar(const TJsonScalar& value);
  void Open(bool object);
  void Close();

 private:
  enum TKind : uint8_t { kObject, kSet, kStrings, kCollection };
  // An open container of the value and what it fills.
  struct TFrame {
    TFrame(TKind k, vcl::TObject* o, vcl::PPropInfo p, std::string s)
        : kind(k), obj(o), prop(p), segment(std::move(s)) {}
    TKind kind;
    vcl::TObject* obj;                 // kObject: whose properties the keys name; else the owner
    vcl::PPropInfo prop;               // the property being filled (kObject: the current key's)
    std::string segment;               // how the frame adds to the path: ".Name" or "[i]"
    uint32_t bits = 0;                 // kSet
    std::vector<std::string> lines;    // kStrings
    std::vector<vcl::PPropInfo> seen;  // kObject: the properties named so far
    vcl::TCollection* collection = nullptr;  // kCollection
    size_t items = 0;                        // kCollection: elements begun
    // kStrings and kCollection of an object made on demand and not made yet (obj and collection
    // are nullptr): whose property makes it once the first line or item arrives.
    vcl::TObject* owner = nullptr;
  };

  std::string Where() const;  // the top frame's place, with its key in an object
  [[noreturn]] void Fail(const std::string& message) const;
  void SetScalar(const TJsonScalar& value);
  void OpenValue(bool object);
  void Push(TFrame frame);
  // Runs a change of the object; a failure of the library names the place.
  template <class F>
  void Guarded(F&& change);

  std::function<std::string()> base_;
  int limit_;
  std::vector<TFrame> frames_;
};

}  // namespace nodreltool
