// vcl_rescomp: turns resource sources into one C++ source file that builds them into a module.
//
//   vcl_rescomp OUT.cpp ID [--form NAME TEXTFILE]... [--raw TYPE NAME FILE]...
//                          [--utf16 TYPE NAME TEXTFILE]...
//
//   --form   TEXTFILE is component text (object ... end); it is converted to the binary component
//            stream ("TPF0"...) and stored as RT_RCDATA under NAME.
//   --raw    the bytes of FILE as they are, under TYPE.
//   --utf16  TEXTFILE is UTF-8 (a leading byte order mark is dropped); it is stored as UTF-16LE,
//            without byte order mark and without terminator.
//
// TYPE is a number from 1 to 65535 or one of RT_BITMAP, RT_ICON, RT_RCDATA, RT_GROUP_ICON,
// RT_VERSION. NAME is any non-empty text; names are unique per type, ignoring ASCII case. ID is a
// C identifier naming this set of resources: the output defines the symbol vcl_resources_<ID>,
// which a link can require (--undefined) to keep the object out of a static library.
//
// The output holds the bytes as static arrays (8-byte aligned), the table of entries, and a
// static object that registers the table for the module the object file is linked into when the
// module is loaded, and unregisters it when the module is unloaded.
//
// OUT is written atomically. On any error the tool prints one line, "vcl_rescomp: FILE: message"
// (or a usage line), exits with status 1 (2 for usage errors) and leaves no file at OUT: a stale
// one from an earlier run is removed too, so that nothing compiles resources that no longer match
// their sources.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/endian.h"
#include "vcl/hex.h"
#include "vcl/objecttext.h"
#include "vcl/resources.h"
#include "vcl/stream.h"
#include "vcl/sysutils.h"

namespace {

// An error about one input file, or about the command line when File is empty.
struct TToolError {
  std::string File;
  std::string Message;
};

struct TResource {
  std::string Name;
  uint16_t Type;
  std::string Source;
  std::string Bytes;
};

std::string ReadFile(const std::string& path) {
  vcl::TMemoryStream stream;
  stream.LoadFromFile(path);
  return std::string(stream.View());
}

std::string FormToBinary(const std::string& path) {
  vcl::TMemoryStream text, binary;
  text.LoadFromFile(path);
  vcl::ObjectTextToBinary(text, binary);
  return std::string(binary.View());
}

void PutUtf16(std::string& out, uint32_t unit) { vcl::AppendLE(out, static_cast<uint16_t>(unit)); }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
std::string Utf8ToUtf16Le(const std::string& path) {
  const std::string text = ReadFile(path);
  std::string_view in = text;
  if (in.substr(0, 3) == "\xEF\xBB\xBF") in.remove_prefix(3);
  std::string out;
  out.reserve(in.size() * 2);
  for (size_t i = 0; i < in.size();) {
    const auto lead = static_cast<uint8_t>(in[i]);
    const size_t length = lead < 0x80                   ? 1
                          : lead >= 0xC2 && lead < 0xE0 ? 2
                          : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xF0 && lead < 0xF5 ? 4
                                                        : 0;
    uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    bool valid = length != 0 && i + length <= in.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(in[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
            code <= 0x10FFFF && !(code >= 0xD800 && code < 0xE000);
    if (!valid) throw TToolError{path, "invalid UTF-8 at byte " + std::to_string(i)};
    if (code < 0x10000) {
      PutUtf16(out, code);
    } else {
      PutUtf16(out, 0xD800 + ((code - 0x10000) >> 10));
      PutUtf16(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
    }
    i += length;
  }
  return out;
}

uint16_t ParseType(std::string_view text) {
  static constexpr struct {
    std::string_view name;
    uint16_t type;
  } kNamed[] = {{"RT_BITMAP", vcl::RT_BITMAP},
                {"RT_ICON", vcl::RT_ICON},
                {"RT_RCDATA", vcl::RT_RCDATA},
                {"RT_GROUP_ICON", vcl::RT_GROUP_ICON},
                {"RT_VERSION", vcl::RT_VERSION}};
  for (const auto& named : kNamed)
    if (text == named.name) return named.type;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || value > 65535) {
      value = 0;
      break;
    }
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535)
    throw TToolError{{}, "bad resource type '" + std::string(text) + "'"};
  return static_cast<uint16_t>(value);
}

bool IsIdentifier(std::string_view id) {
  if (id.empty() || (id[0] >= '0' && id[0] <= '9')) return false;
  for (const char c : id)
    if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
      return false;
  return true;
}

// A C++ string literal holding text's bytes.
std::string Literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      const char octal[] = {'\\', static_cast<char>('0' + (b >> 6)),
                            static_cast<char>('0' + ((b >> 3) & 7)),
                            static_cast<char>('0' + (b & 7)), '\0'};
      out += octal;
    }
  }
  return out + "\"";
}

// Text safe inside a // comment: printable ASCII only.
std::string CommentText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F) c = '?';
  return out;
}

std::string Generate(const std::string& id, const std::vector<TResource>& resources) {
  std::string out;
  out += "// Generated by vcl_rescomp: the resources \"" + id + "\" of this module. Do not edit.\n";
  out += "#include <cstddef>\n#include <cstdint>\n\n#include \"vcl/resources.h\"\n\n";
  out += "// Required by name to keep this object in a link of a static library.\n";
  out += "extern \"C\" const char vcl_resources_" + id + " = 0;\n\nnamespace {\n\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const TResource& r = resources[i];
    out += "// " + CommentText(r.Name) + " (type " + vcl::IntToStr(r.Type) + ") from " +
           CommentText(r.Source) + "\n";
    out += "alignas(8) const uint8_t kData" + std::to_string(i) + "[" +
           std::to_string(r.Bytes.empty() ? size_t{1} : r.Bytes.size()) + "] = {";
    for (size_t k = 0; k < r.Bytes.size(); ++k) {
      out += k % 16 == 0 ? "\n    " : " ";
      out += "0x";
      vcl::BinToHex(r.Bytes.data() + k, 1, out);
      out += ',';
    }
    out += r.Bytes.empty() ? "};\n\n" : "\n};\n\n";
  }
  out += "const vcl::TResourceEntry kEntries[] = {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const TResource& r = resources[i];
    out += "    {" + Literal(r.Name) + ", " + vcl::IntToStr(r.Type) + ", kData" +
           std::to_string(i) + ", " + std::to_string(r.Bytes.size()) + "},\n";
  }
  out += "};\n\n";
  out +=
      "struct TRegistrar {\n"
      "  TRegistrar() : module_(vcl::ModuleOf(kEntries)) {\n"
      "    vcl::RegisterModuleResources(module_, kEntries, sizeof kEntries / sizeof kEntries[0]);\n"
      "  }\n"
      "  ~TRegistrar() { vcl::UnregisterModuleResources(module_, kEntries); }\n"
      "  TRegistrar(const TRegistrar&) = delete;\n"
      "  TRegistrar& operator=(const TRegistrar&) = delete;\n"
      "  vcl::HINST module_;\n"
      "};\n\n"
      "const TRegistrar registrar;\n\n"
      "}  // namespace\n";
  return out;
}

// Reads every source named on the command line (argv[3...]) into a resource.
std::vector<TResource> ReadResources(int argc, char** argv) {
  std::vector<TResource> resources;
  for (int i = 3; i < argc;) {
    const std::string_view option = argv[i];
    const int operands = option == "--form" ? 2 : option == "--raw" || option == "--utf16" ? 3 : 0;
    if (operands == 0) throw TToolError{{}, "unknown option '" + std::string(option) + "'"};
    if (i + operands >= argc) throw TToolError{{}, std::string(option) + " needs more operands"};
    TResource r;
    r.Type = operands == 2 ? vcl::RT_RCDATA : ParseType(argv[i + 1]);
    r.Name = argv[i + operands - 1];
    r.Source = argv[i + operands];
    i += operands + 1;
    if (r.Name.empty()) throw TToolError{r.Source, "empty resource name"};
    for (const TResource& other : resources)
      if (other.Type == r.Type && vcl::SameText(other.Name, r.Name))
        throw TToolError{r.Source,
                         "duplicate resource " + r.Name + " of type " + vcl::IntToStr(r.Type)};
    try {
      r.Bytes = option == "--form"  ? FormToBinary(r.Source)
                : option == "--raw" ? ReadFile(r.Source)
                                    : Utf8ToUtf16Le(r.Source);
    } catch (const vcl::Exception& e) {
      throw TToolError{r.Source, e.Message()};
    }
    resources.push_back(std::move(r));
  }
  if (resources.empty()) throw TToolError{{}, "no resources given"};
  return resources;
}

void WriteAtomically(const std::string& path, const std::string& text) {
  try {
    vcl::TSaveFileStream file(path);
    file.WriteBuffer(text);
    file.Commit();
  } catch (const vcl::Exception& e) {
    throw TToolError{path, e.Message()};
  }
}

// Answers the exit status after reporting the error.
int Fail(const TToolError& error) {
  constexpr std::string_view kUsage =
      "usage: vcl_rescomp OUT.cpp ID [--form NAME TEXTFILE]... [--raw TYPE NAME FILE]... "
      "[--utf16 TYPE NAME TEXTFILE]...";
  if (error.File.empty()) {
    std::fprintf(stderr, "vcl_rescomp: %s\n%.*s\n", error.Message.c_str(),
                 static_cast<int>(kUsage.size()), kUsage.data());
    return 2;
  }
  std::fprintf(stderr, "vcl_rescomp: %s: %s\n", error.File.c_str(), error.Message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail({{}, "missing operands"});
  int status = 0;
  try {
    const std::string id = argv[2];
    if (!IsIdentifier(id)) throw TToolError{{}, "ID '" + id + "' is not a C identifier"};
    WriteAtomically(argv[1], Generate(id, ReadResources(argc, argv)));
  } catch (const TToolError& e) {
    status = Fail(e);
  } catch (const std::exception& e) {
    status = Fail({argv[1], e.what()});
  }
  if (status != 0) ::unlink(argv[1]);
  return status;
}
