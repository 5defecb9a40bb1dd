// Writing the JSON form of a tree and the outline of `nodrel show`, straight into the output
// text: no document is built.
//
// A node is {"class": NAME, "properties": {...}, "children": [...]}, indented by two spaces a
// level as a JSON printer with an indent of 2 lays it out. Byte N of an 8-bit string is code
// point U+00NN. Nodes are walked with an explicit stack, so depth costs no machine stack.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "forms.h"
#include "ordered_pieces.h"
#include "vcl/collection.h"
#include "vcl/persistent.h"
#include "vcl/stream.h"
#include "vcl/strings.h"
#include "vcl/typinfo.h"

namespace nodreltool {

namespace {

// Indentation of nodes stops growing here, so that very deep trees stay linear in size.
constexpr size_t kMaxIndentLevel = 40;

std::string Where(const vcl::TObject* obj, vcl::PPropInfo prop) {
  return obj->ClassName() + "." + prop->Name;
}

bool IsWritten(const vcl::TObject* obj, vcl::PPropInfo prop) {
  return vcl::IsStoredProp(obj, prop) && prop->HasSetter();
}

// Appends the decimal digits of an integer, without a string of its own.
template <class Int>
void AppendInteger(std::string& out, Int value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

// Appends a finite double as a JSON printer prints it: the shortest digits that read back the
// same, with ".0" on a whole number. The printer's own conversion, called directly so that no
// document value is made per number.
void AppendDouble(std::string& out, double value) {
  char digits[64];
  const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<size_t>(end - digits));
}

// Appends two spaces a level, up to kMaxIndentLevel levels.
void AppendIndent(std::string& out, size_t level) {
  out.append(2 * std::min(level, kMaxIndentLevel), ' ');
}

// The bytes written as they are, in UTF-8 text [0] and 8-bit text [1]: no control, quote or
// backslash, and in 8-bit text ASCII only.
struct TPlainBytes {
  bool of[2][256] = {};
  constexpr TPlainBytes() {
    for (int c = 0; c < 256; ++c) {
      of[0][c] = c >= 0x20 && c != '"' && c != '\\';
      of[1][c] = of[0][c] && c < 0x80;
    }
  }
};
constexpr TPlainBytes kPlain{};

// Appends values to a JSON text: laid out with an indent of 2 (pretty) or with no blanks. For the
// outline (showAll), what JSON cannot say is shown rather than refused: a float that is not
// finite as NaN, INF or -INF, an ordinal or set member without a name as its number.
class TJsonWriter {
 public:
  TJsonWriter(std::string& out, bool pretty, bool showAll = false)
      : out_(out), pretty_(pretty), showAll_(showAll) {}

  // A JSON string of the 8-bit text: each byte is one code point; controls, '"' and '\' are
  // escaped as a JSON printer escapes them.
  void Latin1String(std::string_view bytes) { Quoted(bytes, true); }
  // A JSON string of text that is UTF-8 already (class names).
  void Utf8String(std::string_view text) { Quoted(text, false); }

  // The object of obj's stored properties that can be set back; column is where the line
  // holding its "{" is indented.
  void Properties(const vcl::TObject* obj, size_t column) {
    TList list(*this, '{', '}', column);
    for (vcl::PPropInfo prop : vcl::GetPropList(obj)) {
      if (!IsWritten(obj, prop)) continue;
      list.Item();
      Latin1String(prop->Name);
      out_ += pretty_ ? ": " : ":";
      Value(obj, prop, column + 2);
    }
    list.Close();
  }

  // The value of one property.
  void Value(const vcl::TObject* obj, vcl::PPropInfo prop, size_t column) {
    const vcl::TTypeInfo& type = *prop->PropType;
    switch (type.Kind) {
      case vcl::tkInteger:
        AppendInteger(out_, vcl::GetOrdProp(obj, prop));
        return;
      case vcl::tkEnumeration: {
        const int64_t ord = vcl::GetOrdProp(obj, prop);
        if (&type == vcl::TypeInfoOf<bool>()) {
          out_ += ord != 0 ? "true" : "false";
          return;
        }
        const std::string name = vcl::GetEnumName(&type, static_cast<int>(ord));
        if (name.empty() && showAll_) {
          AppendInteger(out_, ord);
          return;
        }
        if (name.empty())
          throw TBadInput(Where(obj, prop) + ": ordinal " + std::to_string(ord) + " of " +
                          type.Name + " has no name");
        return Latin1String(name);
      }
      case vcl::tkChar: {
        const char c = static_cast<char>(vcl::GetOrdProp(obj, prop));
        return Latin1String(std::string_view(&c, 1));
      }
      case vcl::tkFloat: {
        const auto value = static_cast<double>(vcl::GetFloatProp(obj, prop));
        if (!std::isfinite(value) && showAll_) {
          out_ += std::isnan(value) ? "NaN" : value < 0 ? "-INF" : "INF";
          return;
        }
        if (!std::isfinite(value))
          throw TBadInput(Where(obj, prop) + ": " + std::to_string(value) + " has no JSON number");
        AppendDouble(out_, value);
        return;
      }
      case vcl::tkString:
      case vcl::tkLString:
      case vcl::tkWString:
        return Latin1String(vcl::GetStrProp(obj, prop));
      case vcl::tkSet: {
        const auto bits = static_cast<uint32_t>(vcl::GetOrdProp(obj, prop));
        TList members(*this, '[', ']', column);
        for (int i = 0; i < 32; ++i) {
          if (((bits >> i) & 1u) == 0) continue;
          const std::string name = vcl::GetEnumName(type.CompType, i);
          if (name.empty() && !showAll_)
            throw TBadInput(Where(obj, prop) + ": member " + std::to_string(i) + " has no name");
          members.Item();
          if (name.empty())
            AppendInteger(out_, i);
          else
            Latin1String(name);
        }
        return members.Close();
      }
      case vcl::tkClass: {
        vcl::TObject* held = prop->Access->PeekObject(obj);
        if (held == nullptr && prop->Access->MakesObjectOnDemand()) {
          // Not made yet: a string list or collection writes as an empty one.
          if (type.ClassType->InheritsFrom(vcl::TStrings::StaticClass()) ||
              type.ClassType->InheritsFrom(vcl::TCollection::StaticClass())) {
            out_ += "[]";
            return;
          }
          held = vcl::GetObjectProp(obj, prop);
        }
        return Object(held, column);
      }
      default:
        throw TBadInput(Where(obj, prop) + ": Unknown property type - " + type.Name);
    }
  }

 private:
  // A list between open and close, one item a line when pretty; an empty list is "{}" or "[]".
  class TList {
   public:
    TList(TJsonWriter& w, char open, char close, size_t column)
        : w_(w), close_(close), column_(column) {
      w_.out_ += open;
    }
    void Item() {
      if (!empty_) w_.out_ += ',';
      empty_ = false;
      if (w_.pretty_) w_.NewLine(column_ + 2);
    }
    void Close() {
      if (!empty_ && w_.pretty_) w_.NewLine(column_);
      w_.out_ += close_;
    }

   private:
    TJsonWriter& w_;
    char close_;
    size_t column_;
    bool empty_ = true;
  };

  void NewLine(size_t column) {
    out_ += '\n';
    out_.append(column, ' ');
  }

  // An object held by a property: null, the lines of a string list, the items of a collection
  // (each as its properties) or the object's own properties.
  void Object(vcl::TObject* held, size_t column) {
    if (held == nullptr) {
      out_ += "null";
      return;
    }
    // By the class chain, which costs no type-name comparisons as a dynamic_cast does.
    if (held->InheritsFrom(vcl::TStrings::StaticClass())) {
      auto* strings = static_cast<vcl::TStrings*>(held);
      TList lines(*this, '[', ']', column);
      for (int i = 0; i < strings->Count(); ++i) {
        lines.Item();
        Latin1String(strings->Get(i));
      }
      return lines.Close();
    }
    if (held->InheritsFrom(vcl::TCollection::StaticClass())) {
      auto* collection = static_cast<vcl::TCollection*>(held);
      TList items(*this, '[', ']', column);
      for (int i = 0; i < collection->Count(); ++i) {
        items.Item();
        Properties(collection->GetItem(i), column + 2);
      }
      return items.Close();
    }
    Properties(held, column);
  }

  void Quoted(std::string_view bytes, bool latin1) {
    // What a JSON printer writes as a backslash and a letter; other controls as \u00XX.
    static constexpr std::string_view kShortEscaped{"\b\t\n\f\r\"\\"};
    static constexpr std::string_view kShortLetters{"btnfr\"\\"};
    static constexpr char kHex[] = "0123456789abcdef";
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const bool* const plain = kPlain.of[latin1 ? 1 : 0];
    const char* run = p;
    while (run < end && plain[static_cast<unsigned char>(*run)]) ++run;
    if (run == end) {  // the common case: the bytes as they are, between quotes, in one step
      const size_t n = bytes.size();
      const size_t at = out_.size();
      out_.resize(at + n + 2);
      char* d = out_.data() + at;
      d[0] = '"';
      if (n != 0) std::memcpy(d + 1, p, n);
      d[n + 1] = '"';
      return;
    }
    out_ += '"';
    while (p < end) {
      // A run that is copied as it is, in one append.
      run = p;
      while (run < end && plain[static_cast<unsigned char>(*run)]) ++run;
      out_.append(p, static_cast<size_t>(run - p));
      if (run == end) break;
      const char ch = *run;
      p = run + 1;
      const auto c = static_cast<unsigned char>(ch);
      if (const size_t e = kShortEscaped.find(ch); e != std::string_view::npos) {
        const char pair[2] = {'\\', kShortLetters[e]};
        out_.append(pair, 2);
      } else if (c < 0x20) {
        const char code[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out_.append(code, 6);
      } else {  // c >= 0x80 of 8-bit text: its code point in UTF-8
        const char pair[2] = {static_cast<char>(0xC0 | (c >> 6)),
                              static_cast<char>(0x80 | (c & 0x3F))};
        out_.append(pair, 2);
      }
    }
    out_ += '"';
  }

  std::string& out_;
  bool pretty_;
  bool showAll_;
};

// The nodes of a subtree in depth-first order, each with its depth below the subtree's root.
class TDepthFirst {
 public:
  explicit TDepthFirst(nodrel::TNodrel* root) : root_(root), node_(root) {}
  nodrel::TNodrel* Node() const { return node_; }  // nullptr past the last
  size_t Depth() const { return depth_; }
  void Next() {
    if (nodrel::TNodrel* child = node_->GetFirstChild(); child != nullptr) {
      node_ = child;
      ++depth_;
      return;
    }
    while (node_ != root_ && node_->GetNextSibling() == nullptr) {
      node_ = node_->GetParent();
      --depth_;
    }
    node_ = node_ == root_ ? nullptr : node_->GetNextSibling();
  }

 private:
  nodrel::TNodrel* root_;
  nodrel::TNodrel* node_;
  size_t depth_ = 0;
};

// The JSON text of a tree in pieces that can be made apart: piece i is the text from the
// separator before the opening of its first node (in depth-first order) up to the separator
// before the next piece's first node. A piece climbs to the ancestors it closes by the parent
// links, so it needs no stack but its own. The first nodes of the pieces are found by a walk
// that may run on a thread of its own while the first pieces are made (Walk).
class TTreeJsonPieces {
 public:
  TTreeJsonPieces(nodrel::TNodrel* root, size_t nodesPerPiece)
      : root_(root), nodesPerPiece_(nodesPerPiece), walk_(root) {
    // The first two pieces' starts, so that a small tree needs no walk beside the making.
    Walk(2);
  }

  // Finds the starts of up to limit more pieces (all when 0), or fewer once stopped. A failure
  // is raised by the Make that waits for what the walk did not find.
  void Walk(size_t limit = 0) noexcept {
    constexpr size_t kBatch = 16;  // starts handed over at once
    std::vector<TStart> found;
    auto handOver = [&](bool over) {
      {
        const std::lock_guard lock(mutex_);
        starts_.insert(starts_.end(), found.begin(), found.end());
        walked_ = over || walk_.Node() == nullptr;
      }
      found.clear();
      found_.notify_all();
    };
    try {
      found.reserve(std::max(limit, kBatch));
      while (walk_.Node() != nullptr) {
        if (counted_++ % nodesPerPiece_ == 0) found.push_back({walk_.Node(), walk_.Depth()});
        walk_.Next();
        if (limit != 0 && found.size() == limit) break;
        if (limit == 0 && found.size() == kBatch) {
          handOver(false);
          if (stop_.load(std::memory_order_relaxed)) return handOver(true);
        }
      }
      handOver(false);
    } catch (...) {  // no memory for more starts: the walk ends here, without them
      {
        const std::lock_guard lock(mutex_);
        walkFailure_ = std::current_exception();
        walked_ = true;
      }
      found_.notify_all();
    }
  }
  // Whether every start is found, and whether there is but one piece.
  bool Walked() const {
    const std::lock_guard lock(mutex_);
    return walked_;
  }
  bool OnePiece() const {
    const std::lock_guard lock(mutex_);
    return walked_ && walkFailure_ == nullptr && starts_.size() <= 1;
  }
  // Ends a walk on another thread early (the text is not wanted any more).
  void StopWalk() noexcept { stop_.store(true, std::memory_order_relaxed); }

  // Piece i into out; false when there is no piece i.
  bool Make(size_t i, std::string& out) const {
    TStart start{};
    nodrel::TNodrel* end = nullptr;
    {
      std::unique_lock lock(mutex_);
      found_.wait(lock, [&] { return walked_ || starts_.size() > i + 1; });
      if (i + 1 >= starts_.size() && walkFailure_ != nullptr) std::rethrow_exception(walkFailure_);
      if (i >= starts_.size()) return false;
      start = starts_[i];
      if (i + 1 < starts_.size()) end = starts_[i + 1].node;
    }
    MakeRange(start, end, out);
    return true;
  }

 private:
  struct TStart {
    nodrel::TNodrel* node;
    size_t depth;
  };
  struct TFrame {
    nodrel::TNodrel* node;
    nodrel::TNodrel* next;  // the child to open next
    bool first;             // no child opened yet
    size_t level;           // JSON nesting of the node's object
  };

  // The text from start up to end (nullptr: to the end of the tree).
  void MakeRange(const TStart& start, const nodrel::TNodrel* end, std::string& out) const {
    TJsonWriter json(out, true);
    std::vector<TFrame> stack;
    auto open = [&](nodrel::TNodrel* node, size_t level) {
      const size_t in = 2 * std::min(level + 1, kMaxIndentLevel);
      AppendIndent(out, level);
      out += "{\n";
      out.append(in, ' ');
      out += "\"class\": ";
      json.Utf8String(node->ClassName());
      out += ",\n";
      out.append(in, ' ');
      out += "\"properties\": ";
      json.Properties(node, in);
      out += ",\n";
      out.append(in, ' ');
      out += "\"children\": [";
      stack.push_back({node, node->GetFirstChild(), true, level});
    };
    if (start.node == root_) {
      open(root_, 0);
    } else {
      nodrel::TNodrel* parent = start.node->GetParent();
      stack.push_back(
          {parent, start.node, parent->GetFirstChild() == start.node, 2 * (start.depth - 1)});
    }
    TFrame closed{};  // the node closed last
    for (;;) {
      if (stack.empty()) {
        if (closed.node == root_) {
          out += "\n";
          return;
        }
        // An ancestor of the piece's first node: its children go on after the one closed.
        stack.push_back(
            {closed.node->GetParent(), closed.node->GetNextSibling(), false, closed.level - 2});
      }
      TFrame& f = stack.back();
      if (nodrel::TNodrel* child = f.next; child != nullptr) {
        if (child == end) return;
        out += f.first ? "\n" : ",\n";
        f.first = false;
        f.next = child->GetNextSibling();
        open(child, f.level + 2);
        continue;
      }
      if (!f.first) {
        out += '\n';
        AppendIndent(out, f.level + 1);
      }
      out += "]\n";
      AppendIndent(out, f.level);
      out += '}';
      closed = f;
      stack.pop_back();
    }
  }

  nodrel::TNodrel* root_;
  size_t nodesPerPiece_;
  TDepthFirst walk_;    // the walker's alone
  size_t counted_ = 0;  // nodes walked
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable found_;  // more starts, or the walk is over
  std::vector<TStart> starts_;
  bool walked_ = false;
  std::exception_ptr walkFailure_;
};

// Runs a tree's walk for its pieces on a thread of its own (inline when none starts); stops and
// joins it on the way out.
class TWalkAlongside {
 public:
  explicit TWalkAlongside(TTreeJsonPieces& pieces) : pieces_(pieces) {
    if (pieces.Walked()) return;
    try {
      thread_ = std::thread([&pieces] { pieces.Walk(); });
    } catch (...) {  // no thread: the walk is over before the first piece is made
      pieces.Walk();
    }
  }
  ~TWalkAlongside() { Stop(); }
  TWalkAlongside(const TWalkAlongside&) = delete;
  TWalkAlongside& operator=(const TWalkAlongside&) = delete;
  void Stop() noexcept {
    pieces_.StopWalk();
    if (thread_.joinable()) thread_.join();
  }

 private:
  TTreeJsonPieces& pieces_;
  std::thread thread_;
};

}  // namespace

void WriteJson(nodrel::TNodrel* root, vcl::TStream& stream) {
  // About 700 KB of text a piece for the demo's nodes; a window of two pieces a thread keeps
  // every thread busy while the pieces are written in turn.
  constexpr size_t kNodesPerPiece = 1024;
  WriteJson(root, stream, kNodesPerPiece, PieceWorkers(7));
}

void WriteJson(nodrel::TNodrel* root, vcl::TStream& stream, size_t nodesPerPiece, size_t workers) {
  TTreeJsonPieces pieces(root, std::max<size_t>(1, nodesPerPiece));
  TWalkAlongside walk(pieces);
  try {
    MakeAndWriteInOrder(
        {pieces.OnePiece() ? 0 : workers, 2 * (workers + 1)},
        [&pieces](size_t i, std::string& out) { return pieces.Make(i, out); },
        [&stream](std::string& out) { stream.WriteBuffer(out); });
  } catch (...) {
    const int error = errno;  // as the failed write left it, for the message that names it
    walk.Stop();
    errno = error;
    throw;
  }
}

std::string Outline(nodrel::TNodrel* root) {
  std::string out;
  TJsonWriter json(out, false, true);
  std::vector<std::pair<nodrel::TNodrel*, size_t>> todo{{root, 0}};
  while (!todo.empty()) {
    auto [node, level] = todo.back();
    todo.pop_back();
    AppendIndent(out, level);
    out += node->ClassName() + " ID=" + std::to_string(node->ID());
    for (vcl::PPropInfo prop : vcl::GetPropList(node)) {
      if (!IsWritten(node, prop)) continue;
      out += " " + prop->Name + "=";
      json.Value(node, prop, 0);
    }
    out += "\n";
    for (int i = node->GetCount() - 1; i >= 0; --i) todo.emplace_back(node->GetItem(i), level + 1);
  }
  return out;
}

}  // namespace nodreltool
