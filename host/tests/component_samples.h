// Sample component classes shared by the component stream tests: the classes the reference files
// in data/formats were written from, and a few more for references, parents and nested objects.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "vcl/collection.h"
#include "vcl/component.h"
#include "vcl/filer.h"
#include "vcl/registry.h"
#include "vcl/stream.h"
#include "vcl/strings.h"

namespace samples {

VCL_ENUM(TSampleKind, skAlpha, skBeta, skGamma);
VCL_ENUM(TSampleFlag, sfOne, sfTwo, sfThree);
VCL_SET(TSampleFlags, TSampleFlag);

// The item type of TSampleRoot's collection, written as a list of properties without a class name.
class TSampleEntry : public vcl::TCollectionItem {
  VCL_CLASS(TSampleEntry, vcl::TCollectionItem)
 public:
  using TCollectionItem::TCollectionItem;
  std::string Title;
  int32_t Num = 0;
};

// Covers integers of several widths, text, booleans, an enumeration, sets, a float, a string list,
// a collection and a defined binary property in one component.
class TSampleRoot : public vcl::TComponent {
  VCL_CLASS(TSampleRoot, vcl::TComponent)
 public:
  explicit TSampleRoot(vcl::TComponent* owner)
      : TComponent(owner),
        lines_(std::make_unique<vcl::TStringList>()),
        entries_(std::make_unique<vcl::TCollection>(TSampleEntry::StaticClass())) {}

  // No default is declared for the ordinal properties, so without an ancestor they are written
  // even when zero.
  int32_t Count = 0;
  int64_t Big = 0;
  int16_t SmallNeg = 0;
  std::string Text;
  bool Enabled = false;
  bool Visible = false;
  TSampleKind Kind = skAlpha;
  TSampleFlags Flags;
  TSampleFlags EmptyFlags;
  long double Ratio = 0;
  std::string Items;  // the defined binary property "items"
  int LoadedCalls = 0;

  vcl::TStrings* GetLines() const { return lines_.get(); }
  // The setters copy the contents and leave the argument with its owner; the pointers returned by
  // the getters stay valid for the component's lifetime.
  void SetLines(vcl::TStrings* v) { lines_->Assign(v); }
  vcl::TCollection* GetEntries() const { return entries_.get(); }
  void SetEntries(vcl::TCollection* v) { entries_->Assign(v); }

  // The last argument drops "items" from the stream when it is empty. The inherited call comes
  // first so that the base class can define its own properties.
  void DefineProperties(vcl::TFiler* filer) override {
    TComponent::DefineProperties(filer);
    filer->DefineBinaryProperty(
        "items",
        [this](vcl::TStream* s) {
          // ReadBuffer fills existing storage, so the string is sized first. This relies on the
          // stream holding nothing but this property's bytes.
          Items.assign(static_cast<size_t>(s->GetSize()), '\0');
          s->ReadBuffer(Items.data(), static_cast<int32_t>(Items.size()));
        },
        [this](vcl::TStream* s) { s->WriteBuffer(Items); }, !Items.empty());
  }
  // Offers each owned component as a child, in index order and whatever its parent;
  // TWriter::WriteData takes its children from here.
  void GetChildren(const vcl::TGetChildProc& proc, vcl::TComponent* /*root*/) override {
    for (int i = 0; i < ComponentCount(); ++i) proc(GetComponent(i));
  }
  // Counting the calls lets a test check how often loading was completed.
  void Loaded() override {
    TComponent::Loaded();
    ++LoadedCalls;
  }

 private:
  std::unique_ptr<vcl::TStringList> lines_;
  std::unique_ptr<vcl::TCollection> entries_;
};

class TSampleChild : public vcl::TComponent {
  VCL_CLASS(TSampleChild, vcl::TComponent)
 public:
  using TComponent::TComponent;
  std::string Caption;
  int32_t Value = 0;
  // A reference to another component, resolved by name after reading.
  vcl::TComponent* Buddy = nullptr;
  // Records the last parent handed over, without owning it, so a test can see which parent was
  // assigned.
  vcl::TComponent* ParentSeen = nullptr;
  bool HasParent() const override { return true; }
  void SetParentComponent(vcl::TComponent* parent) override { ParentSeen = parent; }
  vcl::TComponent* GetParentComponent() const override { return ParentSeen; }
};

// Adds the value kinds TSampleRoot lacks: single, currency, date, wide strings and an unsigned
// 64-bit integer.
class TSampleTypes : public vcl::TComponent {
  VCL_CLASS(TSampleTypes, vcl::TComponent)
 public:
  using TComponent::TComponent;
  float Sng = 0;
  vcl::TCurrency Cur;
  vcl::TDateTime Dat;
  std::u16string Wide;
  std::u16string Uni;
  uint64_t Q = 0;
  int64_t Neg64 = 0;
  std::string Ansi;
};

// A nested persistent object, streamed as dotted names ("Font.Size").
class TSampleFont : public vcl::TPersistent {
  VCL_CLASS(TSampleFont, vcl::TPersistent)
 public:
  int32_t Size = 8;
  std::string Name;
  void Assign(vcl::TPersistent* source) override {
    // A null source or one of another class fails the cast and goes to the base class.
    auto* f = dynamic_cast<TSampleFont*>(source);
    if (f == nullptr) return TPersistent::Assign(source);
    Size = f->Size;
    Name = f->Name;
  }
};

class TSampleWidget : public vcl::TComponent {
  VCL_CLASS(TSampleWidget, vcl::TComponent)
 public:
  explicit TSampleWidget(vcl::TComponent* owner)
      : TComponent(owner), font_(std::make_unique<TSampleFont>()) {}
  TSampleFont* GetFont() const { return font_.get(); }
  // Copies into the widget's own font, so the argument is never adopted and GetFont keeps
  // returning the same object.
  void SetFont(TSampleFont* f) { font_->Assign(f); }
  int32_t GetDerived() const { return 7; }  // read-only: never written
  // Letter has no default and is written even as 'a' when there is no ancestor; Weight is a float
  // and is skipped at 0.
  char Letter = 'a';
  double Weight = 0;
  TSampleKind Mode = skBeta;  // default skBeta: skipped when equal

 private:
  std::unique_ptr<TSampleFont> font_;
};

// Only the components are registered. Entries are created through their collection's item class
// and the font by the widget's constructor, so neither is looked up by name.
inline void RegisterSamples() {
  vcl::RegisterClasses({TSampleRoot::StaticClass(), TSampleChild::StaticClass(),
                        TSampleTypes::StaticClass(), TSampleWidget::StaticClass()});
}

// The path starts from this source file, so the working directory does not matter, but the source
// tree must be present at run time. A missing file throws and so cannot pass for an empty one.
inline std::string FormatFile(const std::string& name) {
  const auto path = std::filesystem::path(__FILE__).parent_path() / "data" / "formats" / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Bytes(vcl::TMemoryStream& s) { return std::string(s.View()); }

// Bytes of a literal, NULs included.
template <size_t N>
std::string B(const char (&bytes)[N]) {
  // N counts the literal's terminating NUL, which is dropped: "\0A" has N = 3 and gives 2 bytes.
  return std::string(bytes, N - 1);
}

// Replaces the stream's contents and rewinds; without the last step a read would start at the end.
inline void Load(vcl::TMemoryStream& s, std::string_view bytes) {
  s.Clear();
  s.WriteBuffer(bytes);
  s.SetPosition(0);
}

}  // namespace samples
