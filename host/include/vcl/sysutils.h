// Exceptions, resource strings and the small string helpers of the host runtime.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

namespace vcl {

// Root of every exception the host and the packages raise: a message and nothing else.
class Exception : public std::exception {
 public:
  // Carries message, which what() and Message() answer as given.
  //@{
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  //@}

 private:
  std::string message_;
};

// Declares an exception class that takes its base's constructors (Base may be qualified).
// NOLINTBEGIN(bugprone-macro-parentheses): the arguments are class names.
#define VCL_EXCEPTION(Name, Base) \
  class Name : public Base {      \
    using VclBase = Base;         \
                                  \
   public:                        \
    using VclBase::VclBase;       \
  }
// NOLINTEND(bugprone-macro-parentheses)

VCL_EXCEPTION(EAbort, Exception);             // ends an operation silently, with no message shown
VCL_EXCEPTION(EConvertError, Exception);      // also the assignment error of TPersistent
VCL_EXCEPTION(EListError, Exception);         // bad index of a list
VCL_EXCEPTION(EStringListError, Exception);   // string list errors other than the index
VCL_EXCEPTION(EPropertyError, Exception);     // run-time type information misuse
VCL_EXCEPTION(EComponentError, Exception);    // an invalid or duplicate component name
VCL_EXCEPTION(EParserError, Exception);       // component text that does not parse
VCL_EXCEPTION(EStreamError, Exception);       // seeking, sizing or growing a stream
VCL_EXCEPTION(EFCreateError, EStreamError);   // a file that cannot be created or put in place
VCL_EXCEPTION(EFOpenError, EStreamError);     // a file that cannot be opened
VCL_EXCEPTION(EFilerError, EStreamError);     // component streaming, class registration
VCL_EXCEPTION(EReadError, EFilerError);       // a stream that ends early or holds a bad value
VCL_EXCEPTION(EWriteError, EFilerError);      // a stream that takes no more, a value too long
VCL_EXCEPTION(EClassNotFound, EFilerError);   // a class name that is not registered
VCL_EXCEPTION(EMethodNotFound, EFilerError);  // an event handler name the root does not have
VCL_EXCEPTION(EInvalidImage, EFilerError);    // a resource or package image that is malformed

// Resource strings of the host runtime. Formatted with Format(); %s takes a string, %d an integer.
namespace res {
// Message formats of the errors the host runtime raises.
//@{
inline constexpr std::string_view SClassNotFound = "Class %s not found";
inline constexpr std::string_view SDuplicateClass = "A class named %s is already registered";
inline constexpr std::string_view SInvalidPropertyValue = "Invalid property value";
inline constexpr std::string_view SReadOnlyProperty = "Property is read-only";
inline constexpr std::string_view SUnknownProperty = "Property %s does not exist";
inline constexpr std::string_view SPropertyKind = "Property %s cannot be accessed as %s";
inline constexpr std::string_view SListIndexError = "List index out of bounds (%d)";
inline constexpr std::string_view SListCountError = "List count out of bounds (%d)";
inline constexpr std::string_view SReadError = "Stream read error";
inline constexpr std::string_view SWriteError = "Stream write error";
inline constexpr std::string_view SSeekNotImplemented = "Stream does not support seeking";
inline constexpr std::string_view SFCreateError = "Cannot create file %s";
inline constexpr std::string_view SFOpenError = "Cannot open file %s";
inline constexpr std::string_view SAssignError = "Cannot assign a %s to a %s";
inline constexpr std::string_view SNoFactory = "Class %s cannot be constructed here";
inline constexpr std::string_view SInvalidImage = "Invalid stream format";
inline constexpr std::string_view SInvalidName = "'%s' is not a valid component name";
inline constexpr std::string_view SDuplicateName = "A component named %s already exists";
inline constexpr std::string_view SParseError = "%s on line %d";
inline constexpr std::string_view SDuplicateString = "String list does not allow duplicates";
inline constexpr std::string_view SSortedListError = "Operation not allowed on sorted string list";
inline constexpr std::string_view SMemoryStreamError =
    "Out of memory while expanding memory stream";
inline constexpr std::string_view SInvalidStreamSize = "Invalid stream size (%d)";
inline constexpr std::string_view SOutOfMemory = "Input declares more data than it holds";
//@}
}  // namespace res

// Outside input quoted in a message, made safe for one line: bytes below 0x20 and 0x7F as \xNN
// (so a NUL no longer ends the message and a line break no longer splits it), and text longer
// than limit bytes cut to its first and last (limit - 20) / 2 bytes around " ... ".
std::string EscapeForMessage(std::string_view text, size_t limit);
// A name, identifier or value from a stream or text quoted in a library message. Names in
// streams hold up to 255 bytes and are quoted whole; longer text is cut.
inline constexpr size_t kQuotedInputLimit = 300;
// Text made safe by EscapeForMessage with that limit.
inline std::string QuoteInput(std::string_view text) {
  return EscapeForMessage(text, kQuotedInputLimit);
}

// Decimal text of a signed integer.
std::string IntToStr(int64_t value);

// Case-sensitive comparison by character code (bytes compared as unsigned): <0, 0 or >0.
int CompareStr(std::string_view a, std::string_view b) noexcept;

// Case-insensitive comparison of ASCII letters; other bytes compare by code. CompareText answers
// <0, 0 or >0, SameText whether the two are equal.
//@{
int CompareText(std::string_view a, std::string_view b) noexcept;
bool SameText(std::string_view a, std::string_view b) noexcept;
//@}

namespace detail {
// An argument of Format as text: a string as it is (nullptr as empty text).
//@{
inline std::string FormatArg(std::string_view s) { return std::string(s); }
inline std::string FormatArg(const std::string& s) { return s; }
inline std::string FormatArg(const char* s) { return s ? std::string(s) : std::string(); }
//@}
// An integer argument of Format in decimal.
template <class T>
requires std::is_integral_v<T> std::string FormatArg(T v) {
  return IntToStr(static_cast<int64_t>(v));
}
// Format over its arguments converted to text: count of them at args.
std::string FormatImpl(std::string_view format, const std::string* args, size_t count);
}  // namespace detail

// Fills %s, %S and %d from the arguments in order ("%%" is a percent sign).
template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  const std::string converted[] = {std::string(), detail::FormatArg(args)...};
  return detail::FormatImpl(format, converted + 1, sizeof...(Args));
}

}  // namespace vcl
