// The form table: stream, text and JSON. A new form is one more entry here.
#include "forms.h"

#include <algorithm>

#include "nodrel/streaming.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace nodreltool {

namespace {

std::unique_ptr<nodrel::TNodrel> ReadStream(std::string_view bytes, const std::string& rootClass) {
  auto root = CreateRoot(rootClass);
  vcl::TMemoryStream stream;
  stream.WriteBuffer(bytes);
  stream.SetPosition(0);
  nodrel::ReadCollectionFromStream(root.get(), &stream);
  return root;
}

std::string WriteStream(nodrel::TNodrel* root, const TWriteOptions&) {
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(root, &stream);
  return std::string(stream.View());
}

std::unique_ptr<nodrel::TNodrel> ReadText(std::string_view bytes, const std::string& rootClass) {
  auto root = CreateRoot(rootClass);
  nodrel::LoadNodrelFromText(root.get(), bytes);
  return root;
}

// What SaveNodrelToFile writes (or the one-line text form), ended by CR LF.
std::string WriteText(nodrel::TNodrel* root, const TWriteOptions& options) {
  return nodrel::SaveNodrelToText(root, options.lineBreaks) + "\r\n";
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

const std::vector<TForm>& Forms() {
  static const std::vector<TForm> forms = {
      {"stream", ReadStream, WriteStream},
      {"text", ReadText, WriteText},
      {"json", ReadJson,
       [](nodrel::TNodrel* root, const TWriteOptions&) { return WriteJson(root); }},
  };
  return forms;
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
  size_t i = 0;
  while (i < bytes.size() && IsBlank(bytes[i])) ++i;
  if (i < bytes.size() && bytes[i] == '{') {
    size_t j = i + 1;
    while (j < bytes.size() && IsBlank(bytes[j])) ++j;
    return FindForm(j < bytes.size() && bytes[j] == '"' ? "json" : "text");
  }
  if (i < bytes.size() && IsHexDigit(bytes[i])) return FindForm("text");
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
