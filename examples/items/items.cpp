// Published properties and registration of the demo classes.
#include "demo/items.h"

#include "nodrel/classlist.h"
#include "vcl/registry.h"

namespace demo {

VCL_PUBLISHED(TNoteItem, vcl::Prop("Priority", &TNoteItem::GetPriority, &TNoteItem::SetPriority),
              vcl::Prop("Title", &TNoteItem::GetTitle, &TNoteItem::SetTitle))

VCL_PUBLISHED(TTaskStyle, vcl::Prop("Bold", &TTaskStyle::GetBold, &TTaskStyle::SetBold),
              vcl::Prop("Color", &TTaskStyle::GetColor, &TTaskStyle::SetColor))

VCL_PUBLISHED(TLinkItem, vcl::Prop("Target", &TLinkItem::GetTarget, &TLinkItem::SetTarget))

VCL_PUBLISHED(TTaskItem,
              vcl::Prop("Caption", &nodrel::TNodrel::Caption, &nodrel::TNodrel::SetCaption),
              vcl::Prop("Done", &TTaskItem::GetDone, &TTaskItem::SetDone),
              vcl::Prop("Estimate", &TTaskItem::GetEstimate, &TTaskItem::SetEstimate),
              vcl::Prop("Flags", &TTaskItem::GetFlags, &TTaskItem::SetFlags),
              vcl::Prop("Links", &TTaskItem::GetLinks, &TTaskItem::SetLinks),
              vcl::Prop("Marker", &TTaskItem::GetMarker, &TTaskItem::SetMarker),
              vcl::Prop("Progress", &TTaskItem::GetProgress, &TTaskItem::SetProgress),
              vcl::Prop("Size", &TTaskItem::GetSize, &TTaskItem::SetSize),
              vcl::Prop("State", &TTaskItem::GetState, &TTaskItem::SetState),
              vcl::Prop("Style", &TTaskItem::GetStyle, &TTaskItem::SetStyle),
              vcl::Prop("Tags", &TTaskItem::GetTags, &TTaskItem::SetTags),
              vcl::Prop("Weight", &TTaskItem::GetWeight, &TTaskItem::SetWeight))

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

TTaskItem::TTaskItem(nodrel::TNodrel* parent)
    : TNoteItem(parent), links_(this, TLinkItem::StaticClass()) {}

TTaskItem::~TTaskItem() = default;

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
