// Binary component stream <-> text form.
#include "vcl/objecttext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vcl/componentstream.h"
#include "vcl/decimal.h"
#include "vcl/endian.h"
#include "vcl/hex.h"
#include "vcl/stream.h"

namespace vcl {

namespace {

constexpr size_t kLineLength = 64;  // characters of a string piece before it wraps
constexpr size_t kBytesPerLine = 32;

// ---- Binary to text ----------------------------------------------------------------------------

// The decimal layout of the original environment: 18 decimals, or exponent form from 10^18 up
// and below 10^-4, for a value rounded to `significant` digits. Numbers below 1 in fixed form
// are rounded to `decimals` places instead.
std::string FloatLayout(const TExtended80& v, int significant, int decimals) {
  // The digits have an implied point after the first one, and exponent is the power of ten of that
  // first digit.
  TDecimalDigits d = ExtendedToDecimal(v, significant);
  std::string out = d.negative ? "-" : "";
  const std::string& digits = d.digits;
  if (d.exponent >= 18 || d.exponent < -4) {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "E" + (d.exponent < 0 ? "-" : "+") +
           std::to_string(std::abs(d.exponent));
    return out;
  }
  std::string fraction;
  if (d.exponent >= 0) {
    // For 1234.5 the exponent is 3, so four digits go before the point and the others after it.
    const auto whole = static_cast<size_t>(d.exponent) + 1;
    out += digits.substr(0, whole);
    fraction = digits.size() > whole ? digits.substr(whole) : std::string();
  } else {
    // Rounded to a number of places, not of digits: the layout's 18 decimals hold fewer
    // significant digits the more zeros lead.
    d = ExtendedToDecimal(v, decimals + DecimalExponent(v) + 1);
    // For 0.05 the exponent is -2, so 18 - 2 + 1 = 17 digits were asked for; one zero in front of
    // them makes 18 places.
    out += "0";
    if (d.exponent >= 0) {  // rounded up to 1
      // The zero just added is replaced, not the whole text, since a minus sign may stand before
      // it. The leading digit leaves d.digits because it now stands before the point.
      out[out.size() - 1] = '1';
      d.digits.erase(0, 1);
    } else {
      fraction.assign(static_cast<size_t>(-d.exponent - 1), '0');
    }
    fraction += d.digits;
  }
  // 1.5 has one of its 18 digits before the point and 17 after it, so one zero is added.
  if (fraction.size() < 18) fraction.resize(18, '0');
  return out + "." + fraction;
}

// The text of a finite extended value: the layout's 18 significant digits where they read back
// to the same value, else as many more as it needs (21 always do). exactExtended: whether it
// must read back as that extended value; a single or double held in it already does with 18.
std::string FloatText(const TExtended80& raw, bool exactExtended) {
  // The loop below compares the value read back with v as stored bytes, so v has to be in
  // canonical form first.
  const TExtended80 v = CanonicalExtended(raw);
  // The first eight bytes are the significand and the top bit of byte 9 is the sign, so a negative
  // zero keeps its minus.
  const bool zero = std::all_of(v.begin(), v.begin() + 8, [](uint8_t b) { return b == 0; });
  if (zero) return (v[9] & 0x80) != 0 ? "-0.000000000000000000" : "0.000000000000000000";
  const int exponent = ExtendedToDecimal(v, 18).exponent;
  const bool fixedBelowOne = exponent < 0 && exponent >= -4;
  for (int extra = 0;; ++extra) {
    // Below one, more decimals until 21 significant digits; elsewhere more digits.
    const int significant = 18 + extra;
    const int decimals = 18 + extra;
    std::string text = FloatLayout(v, significant, decimals);
    // Ends the loop even if no text read back equal. For 0.05 that is at 22 decimals, since 22 - 2
    // + 1 = 21 digits; from one up it is at 21 digits, the fourth pass.
    const bool last = fixedBelowOne ? decimals + DecimalExponent(v) + 1 >= 21 : significant >= 21;
    TExtended80 back{};
    if (!exactExtended || last || (DecimalToExtended(text, back) && back == v)) return text;
  }
}

std::string CurrencyText(int64_t scaled) {
  const bool negative = scaled < 0;
  // Negating as unsigned also works for the lowest Int64, whose magnitude does not fit the signed
  // type.
  const uint64_t mag = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  std::string frac = std::to_string(mag % 10000);
  // The fraction is padded in front to four places: 5 becomes 0.0005 and -12345 becomes -1.2345.
  frac.insert(0, 4 - frac.size(), '0');
  return (negative ? "-" : "") + std::to_string(mag / 10000) + "." + frac;
}

// Walks the stream once, front to back, and appends to out_. A branch has to consume its value
// completely, because the next read starts where it stopped; nothing here can step back.
class TTextWriter {
 public:
  TTextWriter(TReader& reader, const TObjectTextOptions& options)
      : in_(reader), lineBreak_(options.LineBreak) {}

  // The stream holds prefix, class name, object name, a list of properties and a list of children.
  // The text puts the name before the class and leaves it out when empty.
  void ConvertObject(int level) {
    Nest nest(this);
    TFilerFlags flags;
    int childPos = 0;
    in_.ReadPrefix(flags, childPos);
    const std::string className = in_.ReadStr();
    const std::string name = in_.ReadStr();
    Indent(level);
    out_ += flags.Contains(ffInherited) ? "inherited "
            : flags.Contains(ffInline)  ? "inline "
                                        : "object ";
    if (!name.empty()) out_ += name + ": ";
    out_ += className;
    if (flags.Contains(ffChildPos)) out_ += " [" + std::to_string(childPos) + "]";
    out_ += lineBreak_;
    while (!in_.EndOfList()) ConvertProperty(level + 1);
    // The end marker of the properties must be consumed here, or the loop over the children would
    // take it for its own end and stop at once.
    in_.ReadListEnd();
    while (!in_.EndOfList()) ConvertObject(level + 1);
    in_.ReadListEnd();
    Indent(level);
    out_ += "end" + lineBreak_;
  }

  std::string& Text() { return out_; }

 private:
  // Counts nested objects and values together, so that a deeply nested stream ends in an exception
  // rather than in an exhausted stack. When the constructor throws, the destructor does not run
  // and depth_ stays raised; the exception ends the conversion.
  struct Nest {
    explicit Nest(TTextWriter* w) : writer(w) {
      if (++writer->depth_ > TFiler::MaxNesting)
        throw EReadError(std::string(res::SNestingTooDeep));
    }
    ~Nest() { --writer->depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    TTextWriter* writer;
  };

  void Indent(int level) { out_.append(static_cast<size_t>(level) * 2, ' '); }
  void NewLine(int level) {
    out_ += lineBreak_;
    Indent(level);
  }

  void ConvertProperty(int level) {
    Indent(level);
    property_ = in_.ReadStr();
    out_ += property_ + " = ";
    ConvertValue(level + 1);
    out_ += lineBreak_;
  }

  // nest: the indentation of the lines the value continues on.
  void ConvertValue(int nest) {
    Nest guard(this);
    // The tag is looked at, not consumed. Branches that call a typed read leave the tag to it;
    // those that read the raw content themselves call ReadValue first to move past it.
    const auto tag = static_cast<uint8_t>(in_.NextValue());
    const bool unicode = in_.Tags() == TValueTags::Unicode;
    switch (tag) {
      case vaList:
        in_.ReadValue();
        out_ += '(';
        while (!in_.EndOfList()) {
          NewLine(nest);
          ConvertValue(nest + 1);
        }
        in_.ReadListEnd();
        out_ += ')';
        return;
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        out_ += std::to_string(in_.ReadInt64());
        return;
      case vaQWord:  // Unicode tags only
        // The cast prints the 64 bits as unsigned: a value read as -1 comes out as
        // 18446744073709551615.
        out_ += std::to_string(static_cast<uint64_t>(in_.ReadInt64()));
        return;
      case vaExtended: {
        in_.ReadValue();
        TExtended80 e;
        in_.Read(e.data(), e.size());
        out_ += Float(e, true);
        return;
      }
      case vaSingle:
        // The suffixes s, c and d tell the parser which kind to store; without one, a number with
        // a point or exponent becomes an extended.
        out_ += Float(DoubleToExtended(static_cast<double>(in_.ReadFloat())), false) + "s";
        return;
      case vaCurrency:
        out_ += CurrencyText(in_.ReadCurrency()) + "c";
        return;
      case vaDate:
        out_ += Float(DoubleToExtended(static_cast<double>(in_.ReadFloat())), false) + "d";
        return;
      case vaDouble:
        // One tag byte has two meanings: a double, or a wide string under the Unicode tags. The
        // reader's tag set decides.
        if (!unicode) {
          // Read back without a suffix, as an extended: written to be exact as one.
          out_ += Float(DoubleToExtended(static_cast<double>(in_.ReadFloat())), true);
          return;
        }
        return WideText(in_.ReadWideString(), nest);
      case vaString:
      case vaLString:
        return ByteText(in_.ReadString(), nest);
      case vaWString:
      case vaUTF8String:
        return WideText(in_.ReadWideString(), nest);
      case vaIdent:
      case vaFalse:
      case vaTrue:
      case vaNil:
      case vaNull:
        out_ += in_.ReadIdent();
        return;
      case vaSet: {
        in_.ReadValue();
        out_ += '[';
        bool first = true;
        // An empty name ends the set, so an empty set is that name alone.
        for (std::string m = in_.ReadStr(); !m.empty(); m = in_.ReadStr()) {
          if (!first) out_ += ", ";
          out_ += m;
          first = false;
        }
        out_ += ']';
        return;
      }
      case vaBinary: {
        in_.ReadValue();
        uint8_t b[4];
        in_.Read(b, 4);
        // The length is a little-endian 32-bit count, followed by that many raw bytes.
        const auto count = LoadLE<uint32_t>(b);
        const std::string bytes = in_.ReadBytes(count);
        out_ += '{';
        // 70 bytes give lines of 32, 32 and 6 bytes; an empty block stays {} on the same line.
        for (size_t i = 0; i < bytes.size(); i += kBytesPerLine) {
          NewLine(nest);
          BinToHex(bytes.data() + i, std::min(kBytesPerLine, bytes.size() - i), out_);
        }
        out_ += '}';
        return;
      }
      case vaCollection:
        in_.ReadValue();
        out_ += '<';
        while (!in_.EndOfList()) {
          NewLine(nest);
          out_ += "item";
          // An item may carry an integer before its list start, shown as [n]. Looking at the tag
          // first leaves the list start for ReadListBegin when there is none.
          const auto next = in_.NextValue();
          if (next == vaInt8 || next == vaInt16 || next == vaInt32 || next == vaInt64)
            out_ += " [" + std::to_string(in_.ReadInt64()) + "]";
          in_.ReadListBegin();
          while (!in_.EndOfList()) {
            NewLine(nest + 1);
            property_ = in_.ReadStr();
            out_ += property_ + " = ";
            ConvertValue(nest + 2);
          }
          in_.ReadListEnd();
          NewLine(nest);
          out_ += "end";
        }
        in_.ReadListEnd();
        out_ += '>';
        return;
      default:
        throw EReadError(Format(res::SInvalidValueTag, tag));
    }
  }

  // Text has no word for an infinity or a NaN (INF or NAN would read back as identifiers, a
  // different kind of value), so such a value is refused rather than written as something else.
  std::string Float(const TExtended80& value, bool exactExtended) const {
    if (!IsFiniteExtended(value))
      throw EWriteError(Format(res::SFloatHasNoText, QuoteInput(property_)));
    return FloatText(value, exactExtended);
  }

  void ByteText(const std::string& s, int nest) {
    std::vector<uint32_t> chars(s.begin(), s.end());
    // Where char is signed, byte E9 was widened to FFFFFFE9; the mask brings it back to E9.
    for (uint32_t& c : chars) c &= 0xFF;
    StringText(chars, nest, false);
  }

  // Joins surrogate pairs so that such a character gets one #code, which ParseString splits again.
  // A lone surrogate is written as a code of its own.
  void WideText(const std::u16string& s, int nest) {
    std::vector<uint32_t> chars;
    chars.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
      uint32_t c = s[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
          s[i + 1] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
        ++i;
      }
      chars.push_back(c);
    }
    StringText(chars, nest, true);
  }

  // Quoted runs of printable characters and #code for the rest; longer than one line, the
  // string starts on a line of its own and continues in pieces of kLineLength joined by " +".
  void StringText(const std::vector<uint32_t>& chars, int nest, bool wide) {
    if (chars.empty()) {
      out_ += "''";
      return;
    }
    // A quote is written as #39 instead of being doubled. In wide text, characters above 127
    // become codes too, while in byte text such bytes stay inside the quotes as they are.
    auto printable = [wide](uint32_t c) { return c >= ' ' && c != '\'' && (!wide || c <= 127); };
    const size_t n = chars.size();
    if (n > kLineLength) NewLine(nest);
    // A line is measured in characters of the string, not of the output: 70 letters give a piece
    // of 64 and one of 6, while #codes make a line longer.
    size_t i = 0, lineStart = 0;
    while (i < n) {
      if (printable(chars[i])) {
        out_ += '\'';
        while (i < n && printable(chars[i]) && i - lineStart < kLineLength)
          out_ += static_cast<char>(chars[i++]);
        out_ += '\'';
      } else {
        out_ += '#' + std::to_string(chars[i++]);
      }
      // The test for further characters avoids a + after the last piece, which the parser would
      // refuse.
      if (i - lineStart >= kLineLength && i < n) {
        out_ += " +";
        NewLine(nest);
        lineStart = i;
      }
    }
  }

  TReader& in_;
  std::string lineBreak_;
  std::string out_;
  std::string property_;  // the name of the property being converted
  int depth_ = 0;
};

// ---- Text to binary ----------------------------------------------------------------------------

class TTextParser {
 public:
  // The text is viewed and the writer referenced, not copied, so both must outlive the parser.
  TTextParser(std::string_view text, TWriter& out) : src_(text), out_(out) {}

  void Parse() {
    out_.WriteSignature();
    ParseObject();
    // After the root object, blanks are accepted and nothing else.
    SkipBlanks();
    if (pos_ < src_.size()) Error("End of file");
  }
  const std::string& RootClass() const { return rootClass_; }

 private:
  struct Nest {
    explicit Nest(TTextParser* p) : parser(p) {
      // Recursion in the parser is bounded by the same limit as in TTextWriter, again counting
      // objects and values together.
      if (++parser->depth_ > TFiler::MaxNesting) parser->Error("Shallower nesting");
    }
    ~Nest() { --parser->depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    TTextParser* parser;
  };

  [[noreturn]] void Error(std::string_view what) const {
    throw EParserError(Format(res::SParseError, std::string(what) + " expected", line_));
  }

  bool AtEnd() const { return pos_ >= src_.size(); }
  // The zero returned at the end matches no digit, letter or delimiter, so scanning loops stop
  // there without a bounds check of their own.
  char Peek() const { return AtEnd() ? '\0' : src_[pos_]; }

  void SkipBlanks() {
    while (!AtEnd()) {
      const char c = src_[pos_];
      if (c == '\n') {
        ++line_;
      } else if (c == '\r') {
        // A carriage return counts as a line when no line feed follows; in a CR LF pair the line
        // feed does the counting.
        if (pos_ + 1 >= src_.size() || src_[pos_ + 1] != '\n') ++line_;
      } else if (c != ' ' && c != '\t' && c != '\f' && c != '\v') {
        return;
      }
      ++pos_;
    }
  }

  static bool IsAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  // An identifier, with dotted parts when dotted is set; empty when none starts here.
  std::string_view Ident(bool dotted) {
    SkipBlanks();
    const size_t start = pos_;
    if (!IsAlpha(Peek())) return {};
    for (;;) {
      while (IsAlpha(Peek()) || IsDigit(Peek())) ++pos_;
      // A dot belongs to the identifier when a letter or underscore follows: Font.Name is read
      // whole, while in "Font." the dot is left unread.
      if (dotted && Peek() == '.' && pos_ + 1 < src_.size() && IsAlpha(src_[pos_ + 1])) {
        ++pos_;
        continue;
      }
      break;
    }
    if (pos_ - start > 255) Error("Identifier of at most 255 characters");
    return src_.substr(start, pos_ - start);
  }

  std::string_view ExpectIdent(bool dotted) {
    std::string_view id = Ident(dotted);
    if (id.empty()) Error("Identifier");
    return id;
  }

  void Expect(char c) {
    SkipBlanks();
    if (Peek() != c) Error(std::string("'") + c + "'");
    ++pos_;
  }

  bool Accept(char c) {
    SkipBlanks();
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }

  // Looks ahead and puts position and line back, so the caller still has to consume the word with
  // Ident. Whole identifiers are compared, so "ending" does not pass for "end".
  bool PeekKeyword(std::string_view word) {
    SkipBlanks();
    const size_t saved = pos_;
    const int savedLine = line_;
    const std::string_view id = Ident(false);
    pos_ = saved;
    line_ = savedLine;
    return !id.empty() && SameText(id, word);
  }

  bool PeekObjectKeyword() {
    return PeekKeyword("object") || PeekKeyword("inherited") || PeekKeyword("inline");
  }

  int64_t ParseInteger() {
    SkipBlanks();
    bool negative = false;
    if (Peek() == '-') {
      negative = true;
      ++pos_;
    }
    uint64_t v = 0;
    bool any = false;
    if (!negative && Peek() == '$') {
      ++pos_;
      for (int digits = 0, d; (d = HexDigitValue(Peek())) >= 0; ++digits) {
        // Sixteen digits fill the 64 bits, and one more would push the first out.
        // $FFFFFFFFFFFFFFFF is accepted and returned as -1.
        if (digits == 16) Error("Shorter hexadecimal number");
        ++pos_;
        v = v * 16 + static_cast<uint64_t>(d);
        any = true;
      }
    } else {
      while (IsDigit(Peek())) {
        const auto d = static_cast<uint64_t>(src_[pos_++] - '0');
        // Tested before multiplying, so v cannot wrap: 18446744073709551615 passes, and the same
        // number ending in 6 is refused.
        if (v > (UINT64_MAX - d) / 10) Error("Smaller number");
        v = v * 10 + d;
        any = true;
      }
    }
    if (!any) Error("Number");
    if (negative) {
      // The magnitude may be 2^63 itself, the lowest Int64; subtracting from zero as unsigned
      // avoids a signed overflow.
      if (v > uint64_t{1} << 63) Error("Smaller number");
      return static_cast<int64_t>(0 - v);
    }
    return static_cast<int64_t>(v);  // above Int64's range the bits are kept
  }

  void ParseNumber() {
    SkipBlanks();
    const size_t start = pos_;
    const bool hex = Peek() == '$';
    // Scans ahead without moving pos_, so that an integer can still be read from its start by
    // ParseInteger. A point or an exponent after the digits makes it a float.
    size_t scan = pos_;
    if (!hex) {
      if (scan < src_.size() && src_[scan] == '-') ++scan;
      while (scan < src_.size() && IsDigit(src_[scan])) ++scan;
    }
    const bool isFloat =
        !hex && scan < src_.size() && (src_[scan] == '.' || src_[scan] == 'e' || src_[scan] == 'E');
    if (!isFloat) {
      out_.WriteInteger(ParseInteger());
      return;
    }
    // A digit must stand before the point or exponent, so -.5 is refused.
    if (scan == start || (src_[start] == '-' && scan == start + 1)) Error("Number");
    if (src_[scan] == '.') {
      ++scan;
      while (scan < src_.size() && IsDigit(src_[scan])) ++scan;
    }
    if (scan < src_.size() && (src_[scan] == 'e' || src_[scan] == 'E')) {
      ++scan;
      if (scan < src_.size() && (src_[scan] == '+' || src_[scan] == '-')) ++scan;
      const size_t digits = scan;
      while (scan < src_.size() && IsDigit(src_[scan])) ++scan;
      if (scan == digits) Error("Exponent");
    }
    // Straight from the decimal digits to the stored format, each rounded once.
    const std::string_view number = src_.substr(start, scan - start);
    pos_ = scan;
    // Setting bit 0x20 turns a capital into its small letter, so S and s are the same suffix. At
    // the end of the text the result is a space, which means no suffix.
    const char suffix = static_cast<char>(Peek() | 0x20);
    if (suffix == 's') {
      ++pos_;
      // Beyond the single range the value would turn infinite, which text cannot say again.
      float v = 0;
      if (!DecimalToSingle(number, v)) Error("Smaller single value");
      out_.WriteSingle(v);
    } else if (suffix == 'c') {
      ++pos_;
      int64_t scaled = 0;
      // Currency is stored as an integer count of ten-thousandths: 1.2345 becomes 12345.
      if (!DecimalToScaled(number, 4, scaled)) Error("Smaller currency value");
      out_.WriteCurrency(scaled);
    } else if (suffix == 'd') {
      ++pos_;
      double v = 0;
      if (!DecimalToDouble(number, v)) Error("Smaller date value");
      out_.WriteDate(v);
    } else {
      TExtended80 v{};
      if (!DecimalToExtended(number, v)) Error("Smaller number");
      out_.WriteExtended(v);
    }
  }

  // Pieces 'text' and #code, joined directly or by '+'.
  void ParseString() {
    // The flag is needed once the string turns out wide: a #code is then a character number, while
    // quoted bytes still have to be decoded.
    std::vector<std::pair<uint32_t, bool>> chars;  // character, from a #code
    bool wide = false;
    for (;;) {
      SkipBlanks();
      const char c = Peek();
      if (c == '\'') {
        ++pos_;
        for (;;) {
          // A quoted piece cannot run over a line end; longer strings are continued with +.
          if (AtEnd() || src_[pos_] == '\n' || src_[pos_] == '\r') Error("Closing quote");
          if (src_[pos_] == '\'') {
            // Two quotes in a row stand for one and do not end the piece.
            if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '\'') {
              chars.emplace_back('\'', false);
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          chars.emplace_back(static_cast<uint8_t>(src_[pos_++]), false);
        }
      } else if (c == '#') {
        ++pos_;
        uint64_t code = 0;
        const bool hex = Peek() == '$';
        if (hex) ++pos_;
        const size_t digits = pos_;
        const auto digit = [&] {
          return hex ? HexDigitValue(Peek()) : IsDigit(Peek()) ? Peek() - '0' : -1;
        };
        for (int d; (d = digit()) >= 0;) {
          ++pos_;
          code = code * (hex ? 16 : 10) + static_cast<uint64_t>(d);
          // Checked after each digit, so a long run of digits is stopped well before code could
          // overflow.
          if (code > 0x10FFFF) Error("Character code up to 1114111");
        }
        if (pos_ == digits) Error("Character code");
        // A code above 127 turns the whole string wide. Quoted bytes above 127 do not, so a byte
        // string written by ByteText keeps its bytes.
        if (code > 127) wide = true;
        chars.emplace_back(static_cast<uint32_t>(code), true);
      } else {
        Error("String");
      }
      // Pieces follow directly; a '+' carries the string on.
      const char next = Peek();
      if (next == '\'' || next == '#') continue;
      // Looking for the + skips blanks and line ends. If there is none, position and line go back
      // to the end of the last piece.
      const size_t saved = pos_;
      const int savedLine = line_;
      if (Accept('+')) {
        SkipBlanks();
        if (Peek() == '\'' || Peek() == '#') continue;
        Error("String");
      }
      pos_ = saved;
      line_ = savedLine;
      break;
    }
    if (!wide) {
      std::string bytes;
      bytes.reserve(chars.size());
      for (const auto& [ch, code] : chars) bytes += static_cast<char>(ch);
      out_.WriteString(bytes);
      return;
    }
    std::u16string text;
    std::string raw;  // quoted bytes: UTF-8 where they are, else one character a byte
    // Quoted bytes are collected and decoded together, because a character of several UTF-8 bytes
    // cannot be converted byte by byte. Flushing before each code and once after the loop keeps
    // the order of the characters.
    auto flush = [&] {
      text += Utf8ToWide(raw);
      raw.clear();
    };
    for (const auto& [ch, code] : chars) {
      if (!code) {
        raw += static_cast<char>(ch);
        continue;
      }
      flush();
      if (ch >= 0x10000) {
        text += static_cast<char16_t>(0xD800 + ((ch - 0x10000) >> 10));
        text += static_cast<char16_t>(0xDC00 + ((ch - 0x10000) & 0x3FF));
      } else {
        text += static_cast<char16_t>(ch);
      }
    }
    flush();
    out_.WriteWString(text);
  }

  void ParseBinary() {
    std::string bytes;
    // Holds the first digit of a byte until the second arrives, and -1 in between. Blanks may
    // stand even between the two digits: "4 1" is the byte 0x41.
    int high = -1;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) Error("'}'");
      const char c = src_[pos_++];
      if (c == '}') break;
      const int v = HexDigitValue(c);
      if (v < 0) Error("Hexadecimal digit");
      if (high < 0) {
        high = v;
      } else {
        bytes += static_cast<char>(high * 16 + v);
        high = -1;
      }
    }
    if (high >= 0) Error("Even number of hexadecimal digits");
    // The length precedes the data, so the bytes are gathered before the tag is written. Tag,
    // four-byte count and data are what ConvertValue reads back.
    out_.WriteValue(vaBinary);
    uint8_t head[4];
    StoreLE(head, static_cast<uint32_t>(bytes.size()));
    out_.Write(head, 4);
    out_.Write(bytes.data(), bytes.size());
  }

  // The first character decides the kind of value, and what matches no case has to be an
  // identifier. Lists and collections come back here for their elements, which is why the nesting
  // is counted.
  void ParseValue() {
    Nest nest(this);
    SkipBlanks();
    const char c = Peek();
    if (c == '\'' || c == '#') return ParseString();
    if (c == '-' || c == '$' || IsDigit(c)) return ParseNumber();
    if (c == '[') {
      ++pos_;
      out_.WriteValue(vaSet);
      if (!Accept(']')) {
        do {
          out_.WriteStr(ExpectIdent(false));
        } while (Accept(','));
        Expect(']');
      }
      // The empty name ends the set, also after [].
      return out_.WriteStr("");
    }
    if (c == '(') {
      ++pos_;
      out_.WriteListBegin();
      while (!Accept(')')) {
        // Reports the missing parenthesis here instead of a missing value from ParseValue.
        if (AtEnd()) Error("')'");
        ParseValue();
      }
      return out_.WriteListEnd();
    }
    if (c == '{') {
      ++pos_;
      return ParseBinary();
    }
    if (c == '<') {
      ++pos_;
      out_.WriteValue(vaCollection);
      while (!Accept('>')) {
        if (!PeekKeyword("item")) Error("'item'");
        // PeekKeyword left the word unread, so it is consumed here, as is "end" below.
        Ident(false);
        if (Accept('[')) {
          out_.WriteInteger(ParseInteger());
          Expect(']');
        }
        out_.WriteListBegin();
        while (!PeekKeyword("end")) ParseProperty();
        Ident(false);
        // This closes the list of one item; the WriteListEnd after the loop closes the collection.
        out_.WriteListEnd();
      }
      return out_.WriteListEnd();
    }
    const std::string_view id = Ident(true);
    if (id.empty()) Error("Value");
    out_.WriteIdent(id);  // True, False and nil get their own tags
  }

  void ParseProperty() {
    const std::string_view name = ExpectIdent(true);
    out_.WriteStr(name);
    Expect('=');
    ParseValue();
  }

  void ParseObject() {
    Nest nest(this);
    const std::string_view keyword = Ident(false);
    TFilerFlags flags;
    if (SameText(keyword, "inherited"))
      flags.Include(ffInherited);
    else if (SameText(keyword, "inline"))
      flags.Include(ffInline);
    else if (!SameText(keyword, "object"))
      Error("'object'");
    std::string_view name;
    // The first identifier is taken as the class until a colon shows that it was the object's
    // name.
    std::string_view className = ExpectIdent(false);
    if (Accept(':')) {
      name = className;
      className = ExpectIdent(false);
    }
    if (className.size() >= 0xF0) Error("Class name of at most 239 characters");
    int64_t childPos = 0;
    if (Accept('[')) {
      childPos = ParseInteger();
      if (childPos < INT32_MIN || childPos > INT32_MAX) Error("Smaller child position");
      flags.Include(ffChildPos);
      Expect(']');
    }
    // Nest has already counted this object, so depth 1 is the outermost one; children do not
    // overwrite the class kept for RootClass.
    if (depth_ == 1) rootClass_ = std::string(className);
    // The class goes before the name here, the reverse of the text, in the order ConvertObject
    // reads them.
    out_.WritePrefix(flags, static_cast<int>(childPos));
    out_.WriteClassName(className);
    out_.WriteStr(name);
    // Properties end at the first child or at "end". After a child, a property line is an error,
    // because the stream keeps the two in separate lists.
    while (!PeekKeyword("end") && !PeekObjectKeyword()) {
      if (AtEnd()) Error("'end'");
      ParseProperty();
    }
    out_.WriteListEnd();
    while (!PeekKeyword("end")) {
      if (AtEnd()) Error("'end'");
      ParseObject();
    }
    Ident(false);
    out_.WriteListEnd();
  }

  std::string_view src_;
  TWriter& out_;
  size_t pos_ = 0;
  int line_ = 1;
  int depth_ = 0;
  std::string rootClass_;
};

// Builds the binary form in memory, so a syntax error throws before the caller has written
// anything to its output.
std::string TextToBinary(TStream& input, TValueTags tags, std::string* rootClass) {
  const std::string text = ReadToEnd(input);
  TMemoryStream binary;
  {
    TWriter writer(&binary, 4096);
    writer.SetTags(tags);
    TTextParser parser(text, writer);
    parser.Parse();
    // The writer buffers its output, so it has to be flushed before binary is read below.
    writer.FlushBuffer();
    if (rootClass != nullptr) *rootClass = parser.RootClass();
  }
  return std::string(binary.View());
}

}  // namespace

void ObjectBinaryToText(TStream& input, TStream& output, const TObjectTextOptions& options) {
  std::string text;
  {
    TReader reader(&input, 4096);
    reader.SetTags(options.Tags);
    reader.ReadSignature();
    TTextWriter writer(reader, options);
    writer.ConvertObject(0);
    text.swap(writer.Text());
  }
  // Written after the whole conversion, so an exception on the way leaves output untouched.
  output.WriteBuffer(text);
}

void ObjectTextToBinary(TStream& input, TStream& output, const TObjectTextOptions& options) {
  output.WriteBuffer(TextToBinary(input, options.Tags, nullptr));
}

void ObjectResourceToText(TStream& input, TStream& output, const TObjectTextOptions& options) {
  // Moves input past the resource header, to where the signature is expected; the result of the
  // call is not used.
  ReadResHeader(input);
  ObjectBinaryToText(input, output, options);
}

void ObjectTextToResource(TStream& input, TStream& output, const TObjectTextOptions& options) {
  std::string rootClass;
  // The header comes first but needs the root class and the size of the data, so the data is made
  // before it.
  const std::string binary = TextToBinary(input, options.Tags, &rootClass);
  for (char& c : rootClass)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  WriteResHeader(output, rootClass, static_cast<uint32_t>(binary.size()));
  output.WriteBuffer(binary);
}

}  // namespace vcl
