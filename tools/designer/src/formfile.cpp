/*
 * Converts forms between component trees and bytes. Reading brings either format to a binary
 * stream, peeks at the root's class name, rewinds, and only then creates components. Writing makes
 * the binary stream first in each case and turns it into text when that is asked for. The
 * clipboard functions use the same steps for a single component.
 */
#include "formfile.h"

#include "files.h"
#include "vcl/componentstream.h"
#include "vcl/dsgnintf.h"
#include "vcl/filer.h"
#include "vcl/objecttext.h"
#include "vcl/registry.h"
#include "vcl/stream.h"

namespace designer {

namespace {

constexpr std::string_view kSignature = "TPF0";
// The length is given because the literal holds a zero byte; without it the view would end after
// two characters.
constexpr std::string_view kResourceStart{"\xFF\x0A\x00", 3};  // a component resource header

// The binary component stream of bytes (of either format) in out, at position 0.
void ToBinary(std::string_view bytes, vcl::TMemoryStream& out) {
  vcl::TMemoryStream in;
  in.WriteBuffer(bytes);
  in.SetPosition(0);
  if (bytes.starts_with(kSignature)) {
    out.WriteBuffer(bytes);
  } else if (bytes.starts_with(kResourceStart)) {
    vcl::ReadResHeader(in);
    // The header has been read by now, so size minus position is what is left to copy.
    out.CopyFrom(&in, in.GetSize() - in.GetPosition());
  } else {
    vcl::ObjectTextToBinary(in, out);
  }
  out.SetPosition(0);
}

// The class name of the stream's root, read without creating anything; the stream is left at
// position 0.
std::string StoredClassName(vcl::TMemoryStream& binary) {
  std::string className;
  {
    // The inner block destroys the reader before the position is reset, so nothing it does to the
    // stream on its way out can undo the rewind.
    vcl::TReader reader(&binary, 4096);
    reader.ReadSignature();
    vcl::TFilerFlags flags;
    int childPos = 0;
    reader.ReadPrefix(flags, childPos);
    className = reader.ReadStr();
  }
  binary.SetPosition(0);
  return className;
}

[[noreturn]] void NotOnPalette(const std::string& className, std::string_view where) {
  throw EFormError(vcl::Format("%s holds a %s, which is no component of the palette",
                               std::string(where), className));
}

}  // namespace

TFormFormat FormatOfFileName(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  const size_t slash = fileName.rfind('/');
  // Only the last suffix counts: "a.txt.form" is compared as ".form" and so is Binary.
  const bool text = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                    vcl::SameText(std::string_view(fileName).substr(dot), ".txt");
  return text ? TFormFormat::Text : TFormFormat::Binary;
}

bool OnPalette(vcl::TClass cls) {
  for (const std::string& page : vcl::PalettePages())
    for (vcl::TClass c : vcl::PaletteComponents(page))
      if (c == cls) return true;
  return false;
}

std::string FormToBytes(vcl::TComponent* root, TFormFormat format) {
  vcl::TMemoryStream binary;
  vcl::WriteComponent(binary, root);
  if (format == TFormFormat::Binary) return std::string(binary.View());
  // Writing left the position at the end, and the conversion reads from the current position.
  binary.SetPosition(0);
  vcl::TMemoryStream text;
  vcl::ObjectBinaryToText(binary, text);
  return std::string(text.View());
}

std::unique_ptr<TDataModule> ParseForm(std::string_view bytes) {
  vcl::TMemoryStream binary;
  ToBinary(bytes, binary);
  const std::string className = StoredClassName(binary);
  auto root = std::make_unique<TDataModule>(nullptr);
  if (vcl::SameText(className, TDataModule::StaticClass()->ClassName())) {
    vcl::ReadComponent(binary, root.get());
    // The children can be checked only once they have been read; when one is refused, the
    // unique_ptr frees the form.
    for (int i = 0; i < root->ComponentCount(); ++i)
      if (!OnPalette(root->GetComponent(i)->ClassType()))
        NotOnPalette(root->GetComponent(i)->ClassName(), "The form");
  } else {
    const vcl::TClass cls = vcl::GetClass(className);
    if (cls == nullptr || !OnPalette(cls)) NotOnPalette(className, "The file");
    std::unique_ptr<vcl::TComponent> single = vcl::ReadComponent(binary);
    // The data module owns the component from here on, hence the release.
    root->InsertComponent(single.release());
  }
  // This names both a stored module without a name and the one just put around a single component.
  if (root->GetName().empty()) root->SetName("DataModule1");
  root->SetDesigning(true);
  return root;
}

std::unique_ptr<TDataModule> ReadFormFile(const std::string& fileName) {
  return ParseForm(ReadWholeFile(fileName));
}

void WriteFormFile(const std::string& fileName, vcl::TComponent* root) {
  WriteWholeFile(fileName, FormToBytes(root, FormatOfFileName(fileName)));
}

std::string ComponentToText(vcl::TComponent* component) {
  return FormToBytes(component, TFormFormat::Text);
}

std::unique_ptr<vcl::TComponent> ComponentFromText(std::string_view text) {
  vcl::TMemoryStream in, binary;
  in.WriteBuffer(text);
  in.SetPosition(0);
  vcl::ObjectTextToBinary(in, binary);
  binary.SetPosition(0);
  const std::string className = StoredClassName(binary);
  const vcl::TClass cls = vcl::GetClass(className);
  // The class is checked before the component is created, so a refused one is never constructed.
  if (cls == nullptr || !OnPalette(cls)) NotOnPalette(className, "The text");
  return vcl::ReadComponent(binary);
}

}  // namespace designer
