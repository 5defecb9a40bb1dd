// Published properties and registration of the demo classes.
#include "demo/items.h"

#include "nodrel/classlist.h"
#include "vcl/registry.h"

namespace demo {

// Properties whose setter would only store the value are the data members themselves: the
// streams then copy them in place (the title a compact string, the caption the node's own).
VCL_PUBLISHED(TNoteItem, vcl::Prop("Priority", &TNoteItem::priority_),
              vcl::Prop("Title", &TNoteItem::title_))

VCL_PUBLISHED(TTaskStyle, vcl::Prop("Bold", &TTaskStyle::bold_),
              vcl::Prop("Color", &TTaskStyle::color_))

VCL_PUBLISHED(TLinkItem, vcl::Prop("Target", &TLinkItem::target_))

VCL_PUBLISHED(
    TTaskItem, vcl::Prop("Caption", nodrel::TNodrel::CaptionMember()),
    vcl::Prop("Done", &TTaskItem::done_), vcl::Prop("Estimate", &TTaskItem::estimate_),
    vcl::Prop("Flags", &TTaskItem::flags_),
    vcl::Prop("Links", &TTaskItem::GetLinks, &TTaskItem::SetLinks).Peek(&TTaskItem::PeekLinks),
    vcl::Prop("Marker", &TTaskItem::marker_), vcl::Prop("Progress", &TTaskItem::progress_),
    vcl::Prop("Size", &TTaskItem::size_), vcl::Prop("State", &TTaskItem::state_),
    vcl::Prop("Style", &TTaskItem::GetStyle, &TTaskItem::SetStyle),
    vcl::Prop("Tags", &TTaskItem::GetTags, &TTaskItem::SetTags).Peek(&TTaskItem::PeekTags),
    vcl::Prop("Weight", &TTaskItem::weight_))

void TTaskStyle::Assign(vcl::TPersistent* source) {
  if (auto* style = dynamic_cast<TTaskStyle*>(source)) {
    bold_ = style->bold_;
    color_ = style->color_;
    return;
  }
  TPersistent::Assign(source);
}

void TLinkItem::Assign(vcl::TPersistent* source) {
  if (auto* link = dynamic_cast<TLinkItem*>(source)) {
    target_ = link->target_;
    return;
  }
  TCollectionItem::Assign(source);
}

TTaskItem::TTaskItem(nodrel::TNodrel* parent) : TNoteItem(parent) {}

TTaskItem::~TTaskItem() = default;

// The tags' lines lie in node memory, beside the lists and the task.
TTaskItem::TLists::TLists(TTaskItem* owner) : links(owner, TLinkItem::StaticClass()) {
  tags.SetUseListBlockHeap(true);
}

TTaskItem::TLists& TTaskItem::MakeLists() {
  lists_ = std::make_unique<TLists>(this);
  return *lists_;
}

void RegisterDemoClasses() {
  static const vcl::TClass classes[] = {TNoteItem::StaticClass(), TTaskItem::StaticClass()};
  vcl::RegisterClasses(
      {classes[0], classes[1], TTaskStyle::StaticClass(), TLinkItem::StaticClass()});
  try {
    nodrel::RegisterNodrelClasses(classes, 1);
  } catch (const nodrel::ENodrelError&) {  // the unit is not running yet
    nodrel::initialization();
    nodrel::RegisterNodrelClasses(classes, 1);
  }
}

}  // namespace demo
