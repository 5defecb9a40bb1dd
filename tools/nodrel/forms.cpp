// The form table: stream, text, JSON and the component forms. A new form is one more entry here.
#include "forms.h"

#include <algorithm>
#include <cctype>

#include "nodrel/rootcollection.h"
#include "nodrel/streaming.h"
#include "vcl/componentstream.h"
#include "vcl/endian.h"
#include "vcl/filer.h"
#include "vcl/hex.h"
#include "vcl/objecttext.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace nodreltool {

namespace {

// A memory stream holding bytes, at position 0.
void Fill(vcl::TMemoryStream& stream, std::string_view bytes) {
  stream.WriteBuffer(bytes);
  stream.SetPosition(0);
}

std::unique_ptr<nodrel::TNodrel> ReadStream(std::string_view bytes, const std::string& rootClass) {
  auto root = CreateRoot(rootClass);
  nodrel::ReadCollectionFromBytes(root.get(), bytes);
  return root;
}

void WriteStream(nodrel::TNodrel* root, const TWriteOptions&, vcl::TStream& out) {
  nodrel::WriteCollectionToStream(root, &out);
}

// ---- Component forms: one TRootCollection carrying the tree in its defined property "items".

constexpr std::string_view kSignature = "TPF0";
constexpr std::string_view kResourceStart{"\xFF\x0A\x00", 3};  // 16-bit .res entry, RT_RCDATA

// Skips one component at the reader's position: header, properties and children. Nesting is
// bounded as the component reader bounds it.
void SkipComponent(vcl::TReader& reader, int depth = 0) {
  if (depth > vcl::TFiler::MaxNesting)
    throw vcl::EReadError(std::string(vcl::res::SNestingTooDeep));
  vcl::TFilerFlags flags;
  int childPos = 0;
  reader.ReadPrefix(flags, childPos);
  reader.ReadStr();  // class
  reader.ReadStr();  // name
  while (!reader.EndOfList()) {
    reader.ReadStr();
    reader.SkipValue();
  }
  reader.ReadValue();
  while (!reader.EndOfList()) SkipComponent(reader, depth + 1);
  reader.ReadValue();
}

// The class name of the component at the stream's position; the stream stays where it was.
std::string PeekClassName(vcl::TMemoryStream& stream) {
  const int64_t at = stream.GetPosition();
  std::string className;
  {
    vcl::TReader reader(&stream, 4096);
    vcl::TFilerFlags flags;
    int childPos = 0;
    reader.ReadPrefix(flags, childPos);
    className = reader.ReadStr();
  }
  stream.SetPosition(at);
  return className;
}

// The component stream (signature and component) of the first TRootCollection among the
// components of the form in stream, which is positioned after the form's signature.
std::string FindRootCollection(vcl::TMemoryStream& stream, const std::string& formClass) {
  {
    vcl::TReader reader(&stream, 4096);
    vcl::TFilerFlags flags;
    int childPos = 0;
    reader.ReadPrefix(flags, childPos);
    reader.ReadStr();
    reader.ReadStr();
    while (!reader.EndOfList()) {
      reader.ReadStr();
      reader.SkipValue();
    }
    reader.ReadValue();
  }  // the reader gives back what it read ahead: the stream is at the first component
  for (;;) {
    {
      vcl::TReader reader(&stream, 4096);
      if (reader.EndOfList()) break;
    }
    const int64_t start = stream.GetPosition();
    const bool wanted =
        vcl::SameText(PeekClassName(stream), nodrel::TRootCollection::StaticClass()->ClassName());
    {
      vcl::TReader reader(&stream, 4096);
      SkipComponent(reader);
    }
    if (wanted)
      return std::string(kSignature) +
             std::string(stream.View().substr(static_cast<size_t>(start),
                                              static_cast<size_t>(stream.GetPosition() - start)));
  }
  throw TBadInput("the form holds a " + formClass + " without a TRootCollection");
}

// The tree of the TRootCollection in a component stream (bare or after a resource header):
// the stream's root, or the first TRootCollection among the components of a form (a data
// module, say) that is the root. The tree's root is a TNodrel, and the tree's stream form reads
// into no other root class. The stored class is checked first: reading into an instance takes
// any class's header without looking.
std::unique_ptr<nodrel::TNodrel> ReadForm(std::string_view bytes, const std::string& rootClass) {
  if (!vcl::SameText(rootClass, nodrel::TNodrel::StaticClass()->ClassName()))
    throw TBadUsage("--root-class: the tree of a TRootCollection has a TNodrel root, not a " +
                    rootClass);
  vcl::TMemoryStream stream;
  Fill(stream, bytes);
  if (bytes.starts_with(kResourceStart)) vcl::ReadResHeader(stream);
  const int64_t start = stream.GetPosition();
  {
    vcl::TReader reader(&stream, 4096);
    reader.ReadSignature();
  }
  const std::string className = PeekClassName(stream);
  if (!vcl::SameText(className, nodrel::TRootCollection::StaticClass()->ClassName()))
    return ReadForm(FindRootCollection(stream, className), rootClass);
  stream.SetPosition(start);
  nodrel::TRootCollection holder(nullptr);
  vcl::ReadComponent(stream, &holder);
  vcl::TMemoryStream tree;
  holder.WriteCollection(&tree);
  return ReadStream(tree.View(), rootClass);
}

std::unique_ptr<nodrel::TNodrel> ReadFormText(std::string_view bytes,
                                              const std::string& rootClass) {
  vcl::TMemoryStream text, binary;
  Fill(text, bytes);
  vcl::ObjectTextToBinary(text, binary);
  return ReadForm(binary.View(), rootClass);
}

// A TRootCollection named RootCollection1 holding a copy of the tree. Its root is a TNodrel, so
// a root of a derived class would lose its properties: refused.
void WriteForm(nodrel::TNodrel* root, const TWriteOptions& options, vcl::TStream& out) {
  if (root->ClassType() != nodrel::TNodrel::StaticClass())
    throw TBadInput("a TRootCollection's root is a TNodrel; this tree's root is a " +
                    root->ClassName());
  nodrel::TRootCollection holder(nullptr);
  holder.SetName("RootCollection1");
  vcl::TMemoryStream tree;
  WriteStream(root, options, tree);
  tree.SetPosition(0);
  holder.ReadCollection(&tree);
  vcl::TMemoryStream form;  // the component writer writes small pieces: one transfer instead
  holder.SaveToStream(&form);
  out.WriteBuffer(form.View());
}

void WriteFormText(nodrel::TNodrel* root, const TWriteOptions& options, vcl::TStream& out) {
  vcl::TMemoryStream binary;
  WriteForm(root, options, binary);
  binary.SetPosition(0);
  vcl::TMemoryStream text;
  vcl::ObjectBinaryToText(binary, text);
  out.WriteBuffer(text.View());
}

std::unique_ptr<nodrel::TNodrel> ReadText(std::string_view bytes, const std::string& rootClass) {
  auto root = CreateRoot(rootClass);
  nodrel::LoadNodrelFromText(root.get(), bytes);
  return root;
}

// What SaveNodrelToFile writes (or the one-line text form), ended by CR LF.
void WriteText(nodrel::TNodrel* root, const TWriteOptions& options, vcl::TStream& out) {
  nodrel::SaveNodrelToText(root, options.lineBreaks, &out);
  out.WriteBuffer(std::string_view("\r\n"));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether text (from its start) is the word keyword, in any case.
bool StartsWithKeyword(std::string_view text, std::string_view keyword) {
  return text.size() >= keyword.size() && vcl::SameText(text.substr(0, keyword.size()), keyword) &&
         (text.size() == keyword.size() || !IsIdentChar(text[keyword.size()]));
}

// A tree's stream form starts with the length of the rest. Those bytes may spell a component
// signature or resource header by chance (a block of 0xAFF bytes starts FF 0A 00 00); the
// length tells the two apart.
bool IsWholeTreeBlock(std::string_view bytes) {
  if (bytes.size() < 4) return false;
  return vcl::LoadLE<uint32_t>(bytes.data()) == bytes.size() - 4;
}

}  // namespace

const std::vector<TForm>& Forms() {
  static const std::vector<TForm> forms = {
      {"stream", ReadStream, WriteStream},
      {"text", ReadText, WriteText},
      {"json", ReadJson,
       [](nodrel::TNodrel* root, const TWriteOptions&, vcl::TStream& out) {
         WriteJson(root, out);
       }},
      {"form", ReadForm, WriteForm},
      {"form-text", ReadFormText, WriteFormText},
  };
  return forms;
}

std::string WriteToBytes(const TForm& form, nodrel::TNodrel* root, const TWriteOptions& options) {
  vcl::TMemoryStream out;
  form.write(root, options, out);
  return std::string(out.View());
}

const TForm& FindForm(std::string_view name) {
  for (const TForm& form : Forms())
    if (form.name == name) return form;
  throw TBadUsage("unknown form " + std::string(name));
}

std::vector<std::string> FormNames() {
  std::vector<std::string> names;
  for (const TForm& form : Forms()) names.push_back(form.name);
  return names;
}

const TForm& DetectForm(std::string_view bytes) {
  // A tree stream's leading length covers exactly the rest of the input, whatever its first
  // bytes look like (a low byte of '{' or of a hex digit, say): it reads the whole input.
  if (IsWholeTreeBlock(bytes)) return FindForm("stream");
  if (bytes.starts_with(kSignature) || bytes.starts_with(kResourceStart)) return FindForm("form");
  size_t i = 0;
  while (i < bytes.size() && IsBlank(bytes[i])) ++i;
  for (std::string_view keyword : {"object", "inherited", "inline"})
    if (StartsWithKeyword(bytes.substr(i), keyword)) return FindForm("form-text");
  if (i < bytes.size() && bytes[i] == '{') {
    size_t j = i + 1;
    while (j < bytes.size() && IsBlank(bytes[j])) ++j;
    return FindForm(j < bytes.size() && bytes[j] == '"' ? "json" : "text");
  }
  if (i < bytes.size() && vcl::HexDigitValue(bytes[i]) >= 0) return FindForm("text");
  return FindForm("stream");
}

std::unique_ptr<nodrel::TNodrel> CreateRoot(const std::string& className) {
  vcl::TClass cls = vcl::GetClass(className);
  if (cls == nullptr) throw TBadInput("class " + className + " is not registered");
  if (!cls->InheritsFrom(nodrel::TNodrel::StaticClass()) || !cls->CanCreate())
    throw TBadInput("class " + className + " is not a tree node class");
  return vcl::CreateInstance<nodrel::TNodrel>(cls, nullptr);
}

}  // namespace nodreltool
