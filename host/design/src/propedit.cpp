// The property editor base: entries, value access and the default virtual operations.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vcl/dsgnintf.h"
#include "vcl/sysutils.h"

namespace vcl {

// Holds what an editor works on, one pair of instance and property for each selected component,
// and gives derived editors typed access to it. The constructor fixes the number of entries,
// SetPropEntry fills them, and Initialize and the value methods come after that. Descriptions and
// plain reads use entry 0. Group writes check every entry, store the value in each instance and
// then tell the designer. The virtual methods have modest defaults that derived editors replace.
VCL_PUBLISHED(TPropertyEditor)

namespace {
#if VCL_HOST_VERSION >= 5
// The two tables share twelve names in the same order; this one adds "Create" in front. The array
// size must follow any change to the names.
constexpr std::array<std::string_view, 13> kSlots = {
    "Create",        "Activate",     "AllEqual", "AutoFill",      "Edit",
    "GetAttributes", "GetEditLimit", "GetName",  "GetProperties", "GetValue",
    "GetValues",     "Initialize",   "SetValue"};
#else
constexpr std::array<std::string_view, 12> kSlots = {
    "Activate", "AllEqual",      "AutoFill", "Edit",      "GetAttributes", "GetEditLimit",
    "GetName",  "GetProperties", "GetValue", "GetValues", "Initialize",    "SetValue"};
#endif
}  // namespace

// The span points at a constant with static lifetime, so callers may keep it.
std::span<const std::string_view> PropertyEditorSlots() { return kSlots; }

// At least one entry is required, since GetPropInfo and the values shown rely on entry 0. The new
// entries are empty until SetPropEntry fills them.
TPropertyEditor::TPropertyEditor(const TPropertyEditorArgs& args) : designer_(args.Designer) {
  if (args.PropCount < 1) throw EPropertyError(std::string(res::SNoEditorComponents));
  entries_.resize(static_cast<size_t>(args.PropCount));
}

TPropertyEditor::~TPropertyEditor() = default;

void TPropertyEditor::Activate() {}

// The base cannot compare values it knows nothing about, so it vouches only for a single instance.
bool TPropertyEditor::AllEqual() { return PropCount() == 1; }

bool TPropertyEditor::AutoFill() { return true; }

// Steps to the next value in the list. With values A, B, C, a current C has index 2, and (2 + 1) %
// 3 = 0 leads back to A. A current value that is not in the list leads to the first one.
void TPropertyEditor::Edit() {
  if (!GetAttributes().Contains(paValueList)) return;
  std::vector<std::string> values;
  GetValues([&](const std::string& v) { values.push_back(v); });
  if (values.empty()) return;
  const std::string current = GetValue();
  size_t next = 0;
  for (size_t i = 0; i < values.size(); ++i)
    if (SameText(values[i], current)) {
      next = (i + 1) % values.size();
      break;
    }
  SetValue(values[next]);
}

TPropertyAttributes TPropertyEditor::GetAttributes() {
  TPropertyAttributes attributes{paMultiSelect, paRevertable};
  // One property without a setter makes the whole selection read-only. Unfilled entries are
  // skipped, so this can be called before they are set.
  for (const TEntry& e : entries_)
    if (e.Prop != nullptr && !e.Prop->HasSetter()) attributes.Include(paReadOnly);
  return attributes;
}

int TPropertyEditor::GetEditLimit() { return 255; }

std::string TPropertyEditor::GetName() { return GetPropInfo()->Name; }

void TPropertyEditor::GetProperties(const TGetPropEditProc& /*proc*/) {}

std::string TPropertyEditor::GetValue() { return "(Unknown)"; }

void TPropertyEditor::GetValues(const TGetStrProc& /*proc*/) {}

void TPropertyEditor::Initialize() {}

// Editors that accept text must override this; the default refuses any.
void TPropertyEditor::SetValue(const std::string& /*value*/) {
  throw EPropertyError(std::string(res::SInvalidPropertyValue));
}

void TPropertyEditor::SetPropEntry(int index, TPersistent* instance, PPropInfo prop) {
  if (index < 0 || index >= PropCount()) throw EListError(Format(res::SListIndexError, index));
  if (instance == nullptr || prop == nullptr)
    throw EPropertyError(Format(res::SEditorEntry, index));
  entries_[static_cast<size_t>(index)] = {instance, prop};
}

// Checked access used for reading and writing values. A slot that was never filled raises here
// instead of passing a null instance on.
const TPropertyEditor::TEntry& TPropertyEditor::Entry(int index) const {
  if (index < 0 || index >= PropCount()) throw EListError(Format(res::SListIndexError, index));
  const TEntry& e = entries_[static_cast<size_t>(index)];
  if (e.Instance == nullptr) throw EPropertyError(Format(res::SEditorEntry, index));
  return e;
}

// Entry is called just for its exceptions. Running this before a group write means an unfilled
// slot raises before the first instance is changed.
void TPropertyEditor::CheckEntries() const {
  for (int i = 0; i < PropCount(); ++i) Entry(i);
}

// Unlike Entry, this returns null for a slot that is not filled yet.
TPersistent* TPropertyEditor::GetComponent(int index) const {
  if (index < 0 || index >= PropCount()) throw EListError(Format(res::SListIndexError, index));
  return entries_[static_cast<size_t>(index)].Instance;
}

// Entry 0 speaks for the whole selection, which works because CreatePropertyEditor combines only
// properties of the same name and type.
PPropInfo TPropertyEditor::GetPropInfo() const { return Entry(0).Prop; }

PTypeInfo TPropertyEditor::GetPropType() const { return GetPropInfo()->PropType; }

int64_t TPropertyEditor::GetOrdValueAt(int index) const {
  const TEntry& e = Entry(index);
  // Object references are handled as ordinals by carrying the pointer in the integer;
  // SetOrdValueAt turns it back.
  if (e.Prop->PropType->Kind == tkClass)
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(GetObjectProp(e.Instance, e.Prop)));
  return GetOrdProp(e.Instance, e.Prop);
}

TObject* TPropertyEditor::GetObjectValueAt(int index) const {
  const TEntry& e = Entry(index);
  return GetObjectProp(e.Instance, e.Prop);
}

std::string TPropertyEditor::GetStrValueAt(int index) const {
  const TEntry& e = Entry(index);
  return GetStrProp(e.Instance, e.Prop);
}

long double TPropertyEditor::GetFloatValueAt(int index) const {
  const TEntry& e = Entry(index);
  return GetFloatProp(e.Instance, e.Prop);
}

// An exception from a property's setter ends the loop, so later instances keep their value and the
// designer is not notified.
void TPropertyEditor::SetOrdValue(int64_t value) {
  CheckEntries();
  for (int i = 0; i < PropCount(); ++i) SetOrdValueAt(i, value);
  Modified();
}

// Writes one instance without notifying the designer; the caller does that after its last write.
void TPropertyEditor::SetOrdValueAt(int index, int64_t value) {
  const TEntry& e = Entry(index);
  if (e.Prop->PropType->Kind == tkClass)
    SetObjectProp(e.Instance, e.Prop, reinterpret_cast<TObject*>(static_cast<intptr_t>(value)));
  else
    SetOrdProp(e.Instance, e.Prop, value);
}

void TPropertyEditor::SetObjectValue(TObject* value) {
  CheckEntries();
  for (int i = 0; i < PropCount(); ++i) {
    const TEntry& e = Entry(i);
    SetObjectProp(e.Instance, e.Prop, value);
  }
  Modified();
}

void TPropertyEditor::SetStrValue(const std::string& value) {
  CheckEntries();
  for (int i = 0; i < PropCount(); ++i) {
    const TEntry& e = Entry(i);
    SetStrProp(e.Instance, e.Prop, value);
  }
  Modified();
}

void TPropertyEditor::SetFloatValue(long double value) {
  CheckEntries();
  for (int i = 0; i < PropCount(); ++i) {
    const TEntry& e = Entry(i);
    SetFloatProp(e.Instance, e.Prop, value);
  }
  Modified();
}

void TPropertyEditor::Modified() {
  // An editor may work without a designer, in which case there is nobody to notify.
  if (designer_ != nullptr) designer_->Modified();
}

// The target needs at least as many entries as this editor, otherwise SetPropEntry raises for the
// first index that does not fit.
void TPropertyEditor::CopyEntriesTo(TPropertyEditor& editor) const {
  for (int i = 0; i < PropCount(); ++i) {
    const TEntry& e = Entry(i);
    editor.SetPropEntry(i, e.Instance, e.Prop);
  }
}

// Blank text stands for a selection whose values differ.
std::string TPropertyEditor::GetVisualValue() { return AllEqual() ? GetValue() : std::string(); }

}  // namespace vcl
