// Reading the JSON form of a tree as the parser's events arrive: no document of the input is
// built. A node is created once its class is known and its properties are set as their values
// arrive (json_properties.h); only a node whose "class" comes after other keys (as a printer
// that sorts keys writes it) waits, with what follows it, until the class arrives: its
// properties are kept as the events that make them.
//
// Every step costs the same at any depth or width: the position of a value is kept as the open
// containers, and a path is spelled out only for an error message, with its middle left out
// when it is deep.
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "forms.h"
#include "json_compact.h"
#include "json_compact_ahead.h"
#include "json_properties.h"
#include "nodrel/streaming.h"

namespace nodreltool {

namespace {

using Json = nlohmann::json;

// A syntax error in the compacted text, whose line and column are not the input's.
struct TCompactedSyntaxError {};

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
    if (!InProperties() && !frames_.empty() && frames_.back().kind == kNode &&
        frames_.back().expect == kClass) {
      SetClass(std::move(value));
      return true;
    }
    return Scalar(Json(std::move(value)));
  }
  bool start_object(size_t) { return Open(true); }
  bool start_array(size_t) { return Open(false); }
  bool key(std::string& name) {
    if (props_.Active()) {
      props_.Key(name);
      return true;
    }
    if (recording_ >= 0) {
      Record(TEvent::kKey, Json(std::move(name)));
      return true;
    }
    TFrame& f = frames_.back();  // keys come only in node objects outside properties
    const TExpect k = name == "class"        ? kClass
                      : name == "properties" ? kPropertiesValue
                      : name == "children"   ? kChildrenValue
                                             : kNothing;
    if (k == kNothing) Fail(Path(frames_.size() - 1) + ": unknown key \"" + name + "\"");
    if ((f.seen & (1u << k)) != 0)
      Fail(Path(frames_.size() - 1) + ": the key \"" + name + "\" comes twice");
    f.seen = static_cast<uint8_t>(f.seen | (1u << k));
    f.expect = k;
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (compacted_) throw TCompactedSyntaxError{};
    throw TBadInput(std::string("JSON: ") + e.what());
  }

  // The text is read compacted (json_compact.h): a syntax error then raises
  // TCompactedSyntaxError, for the text to be read again as it is.
  void ReadCompacted() { compacted_ = true; }

 private:
  enum TKind : uint8_t { kNode, kChildren };
  enum TExpect : uint8_t { kNothing, kClass, kPropertiesValue, kChildrenValue };

  // An open container of the tree's structure: a node object or its children array.
  struct TFrame {
    TKind kind;
    TExpect expect = kNothing;  // node: the value of which key comes next
    uint8_t seen = 0;           // node: the keys met (bits by TExpect)
    int depth = 0;              // node: its level, the root's being 1
    size_t count = 0;           // children: the elements begun
    int64_t record = -1;        // node: its entry in pending_ until it is created
    nodrel::TNodrel* node = nullptr;
  };

  // One event inside a waiting node's properties.
  struct TEvent {
    enum TKind : uint8_t { kKey, kScalar, kObject, kArray, kClose } kind;
    Json value;  // kKey: the name; kScalar: the value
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
    std::vector<TEvent> props;
    nodrel::TNodrel* node = nullptr;
  };

  [[noreturn]] static void Fail(const std::string& message) { throw TBadInput(message); }

  bool InProperties() const { return props_.Active() || recording_ >= 0; }

  void Record(TEvent::TKind kind, Json value = Json()) {
    Entry(recording_).props.push_back({kind, std::move(value)});
  }

  bool Scalar(Json value) {
    if (props_.Active()) {
      props_.Scalar(value);
      return true;
    }
    if (recording_ >= 0) {
      Record(TEvent::kScalar, std::move(value));
      return true;
    }
    if (frames_.empty()) Fail("root: a node object is expected");
    TFrame& f = frames_.back();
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

  bool Open(bool object) {
    if (props_.Active()) {
      props_.Open(object);
      return true;
    }
    if (recording_ >= 0) {
      Record(object ? TEvent::kObject : TEvent::kArray);
      ++recordDepth_;
      return true;
    }
    if (frames_.empty()) {
      if (!object) Fail("root: a node object is expected");
      pending_.push_back(TPending{});
      pending_.back().isRoot = true;
      PushNode(base_, 1);
      return true;
    }
    TFrame& f = frames_.back();
    if (f.kind == kChildren) {
      if (!object) Fail(ChildPath(f.count++) + ": a node object is expected");
      return OpenChild();
    }
    if (object && f.expect == kPropertiesValue) {
      f.expect = kNothing;
      if (f.node == nullptr) {
        recording_ = f.record;
        recordDepth_ = 0;
        return true;
      }
      const size_t at = frames_.size() - 1;
      props_.Begin(f.node, [this, at] { return Path(at) + ".properties"; });
      return true;
    }
    if (object || f.expect != kChildrenValue) WrongValue(f);
    f.expect = kNothing;
    frames_.push_back({kChildren});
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
    if (props_.Active()) {
      props_.Close();
      return true;
    }
    if (recording_ >= 0) {
      Record(TEvent::kClose);
      if (recordDepth_-- == 0) recording_ = -1;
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
    if (f.record < 0) return;  // not reached: a created node's "class" came before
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
    if (!r.props.empty()) Replay(record, r);
  }

  // Sets the properties kept for a node that now exists. They are complete: a class arrives
  // outside them.
  void Replay(int64_t record, TPending& r) {
    TPropertyReader reader(limit_);
    reader.Begin(r.node, [this, record] { return RecordPath(record) + ".properties"; });
    for (const TEvent& e : r.props) {
      switch (e.kind) {
        case TEvent::kKey:
          reader.Key(e.value.get_ref<const std::string&>());
          break;
        case TEvent::kScalar:
          reader.Scalar(e.value);
          break;
        case TEvent::kObject:
        case TEvent::kArray:
          reader.Open(e.kind == TEvent::kObject);
          break;
        case TEvent::kClose:
          reader.Close();
          break;
      }
    }
    r.props = {};
  }

  // The child indexes that lead to the node whose frame is at.
  std::vector<size_t> Indexes(size_t at) const {
    std::vector<size_t> indexes;
    for (size_t i = 0; i <= at; ++i)
      if (frames_[i].kind == kChildren) indexes.push_back(frames_[i].count - 1);
    return indexes;
  }
  // The path of the node whose frame is at, as "root.children[0].children[3]".
  std::string Path(size_t at) const { return Spell(Indexes(at)); }
  std::string ChildPath(size_t index) const {
    return Path(frames_.size() - 1) + ".children[" + std::to_string(index) + "]";
  }
  // The path of a waiting node: up through waiting parents to one still open.
  std::string RecordPath(int64_t record) {
    std::vector<size_t> below;
    for (int64_t id = record; id >= base_;) {
      const TPending& r = Entry(id);
      if (r.frame >= 0) {
        std::vector<size_t> indexes = Indexes(static_cast<size_t>(r.frame));
        indexes.insert(indexes.end(), below.rbegin(), below.rend());
        return Spell(indexes);
      }
      below.push_back(r.index);
      id = r.parent;
    }
    return "root...";  // not reached: a closed waiting node has a waiting parent
  }
  // A deep path keeps its first and last levels and counts those between.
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
  // The properties being read into a created node, or the entry of the waiting node whose
  // properties are being kept (and how deep in them the events are).
  TPropertyReader props_{limit_};
  int64_t recording_ = -1;
  int recordDepth_ = 0;
  bool compacted_ = false;
};

}  // namespace

// Smaller texts are parsed before a thread would pay.
constexpr size_t kCompactAheadFrom = size_t{1} << 20;

std::unique_ptr<nodrel::TNodrel> ReadJson(std::string_view bytes, const std::string& rootClass) {
  // The parser meets the same tokens in both texts, so everything but a syntax error (a value
  // refused, a class unknown) fails the same way in the compacted one; a syntax error is read
  // again from the text as it is, for a message with the input's line and column.
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  try {
    TTreeBuilder builder(rootClass, nodrel::StreamNestingLimit());
    builder.ReadCompacted();
    // A large text is compacted on a thread of its own a few blocks ahead of the parser.
    if (bytes.size() >= kCompactAheadFrom) {
      TCompactedAhead ahead(begin, end);
      if (ahead.Started()) {
        Json::sax_parse(ahead.Begin(), ahead.End(), &builder);
        return builder.Take();
      }
    }
    Json::sax_parse(TCompactJsonIterator(begin, end), TCompactJsonIterator(end, end), &builder);
    return builder.Take();
  } catch (const TCompactedSyntaxError&) {
  }
  TTreeBuilder builder(rootClass, nodrel::StreamNestingLimit());
  Json::sax_parse(bytes.begin(), bytes.end(), &builder);
  return builder.Take();
}

}  // namespace nodreltool
