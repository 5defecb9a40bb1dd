// The JSON text with the blanks between its tokens left out, read through an iterator: the
// parser handles every character it is given one at a time, and the JSON form the tool writes
// is mostly indentation.
#pragma once

#include <cstddef>
#include <iterator>

namespace nodreltool {

// The member types of a forward iterator over characters that are read, not written (the
// JSON parser's input iterators take them from here).
struct TForwardCharIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;
};

// Steps over a run of blanks (space, tab, CR, LF) outside strings, except that one blank stays
// between two characters that would otherwise join into one token ("1 2", "true false"), so
// the parser meets the same tokens in the same order as in the text. Inside strings every
// character is kept.
class TCompactJsonIterator : public TForwardCharIterator {
 public:
  TCompactJsonIterator() = default;
  // An iterator at begin, or the end iterator when begin == end.
  TCompactJsonIterator(const char* begin, const char* end) : p_(begin), end_(end) {
    SkipBlanks(false);
  }

  reference operator*() const { return *p_; }
  TCompactJsonIterator& operator++() {
    const char c = *p_++;
    if (inString_) {
      if (escaped_)
        escaped_ = false;
      else if (c == '\\')
        escaped_ = true;
      else if (c == '"')
        inString_ = false;
      return *this;
    }
    if (c == '"') {
      inString_ = true;
      return *this;
    }
    SkipBlanks(IsWordChar(c));
    return *this;
  }
  TCompactJsonIterator operator++(int) {
    TCompactJsonIterator was = *this;
    ++*this;
    return was;
  }
  bool operator==(const TCompactJsonIterator& other) const { return p_ == other.p_; }  // and !=

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  // A character that may continue a number or a literal: not a blank, quote or structure.
  static bool IsWordChar(char c) {
    switch (c) {
      case '{':
      case '}':
      case '[':
      case ']':
      case ',':
      case ':':
      case '"':
        return false;
      default:
        return !IsBlank(c);
    }
  }
  // Moves past the blanks at the position; afterWord tells whether the character before them
  // could join with the one after.
  void SkipBlanks(bool afterWord) {
    const char* q = p_;
    while (q != end_ && IsBlank(*q)) ++q;
    p_ = q != p_ && afterWord && q != end_ && IsWordChar(*q) ? q - 1 : q;
  }

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  bool inString_ = false;
  bool escaped_ = false;
};

}  // namespace nodreltool
