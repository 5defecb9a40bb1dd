/*
 * Publishes the sample classes' properties under the names used in component streams, binding each
 * to a field or to accessor methods. TWriter walks these lists, so a field not named here, such as
 * LoadedCalls or ParentSeen, stays out of the published part of the stream.
 */
#include "component_samples.h"

namespace samples {

// A Default must match the value a new object starts with, because a property equal to it is left
// out and a reader then keeps the initial value: Size starts at 8 and Mode at skBeta. Derived has
// a getter alone, so it is passed over.
VCL_PUBLISHED(TSampleEntry, vcl::Prop("Title", &TSampleEntry::Title),
              vcl::Prop("Num", &TSampleEntry::Num))
VCL_PUBLISHED(TSampleRoot, vcl::Prop("Count", &TSampleRoot::Count),
              vcl::Prop("Big", &TSampleRoot::Big), vcl::Prop("SmallNeg", &TSampleRoot::SmallNeg),
              vcl::Prop("Text", &TSampleRoot::Text), vcl::Prop("Enabled", &TSampleRoot::Enabled),
              vcl::Prop("Visible", &TSampleRoot::Visible), vcl::Prop("Kind", &TSampleRoot::Kind),
              vcl::Prop("Flags", &TSampleRoot::Flags),
              vcl::Prop("EmptyFlags", &TSampleRoot::EmptyFlags),
              vcl::Prop("Ratio", &TSampleRoot::Ratio),
              vcl::Prop("Lines", &TSampleRoot::GetLines, &TSampleRoot::SetLines),
              vcl::Prop("Entries", &TSampleRoot::GetEntries, &TSampleRoot::SetEntries))
VCL_PUBLISHED(TSampleChild, vcl::Prop("Caption", &TSampleChild::Caption),
              vcl::Prop("Value", &TSampleChild::Value), vcl::Prop("Buddy", &TSampleChild::Buddy))
VCL_PUBLISHED(TSampleTypes, vcl::Prop("Sng", &TSampleTypes::Sng),
              vcl::Prop("Cur", &TSampleTypes::Cur), vcl::Prop("Dat", &TSampleTypes::Dat),
              vcl::Prop("Wide", &TSampleTypes::Wide), vcl::Prop("Uni", &TSampleTypes::Uni),
              vcl::Prop("Q", &TSampleTypes::Q), vcl::Prop("Neg64", &TSampleTypes::Neg64),
              vcl::Prop("Ansi", &TSampleTypes::Ansi))
VCL_PUBLISHED(TSampleFont, vcl::Prop("Size", &TSampleFont::Size).Default(8),
              vcl::Prop("Name", &TSampleFont::Name))
VCL_PUBLISHED(TSampleWidget, vcl::Prop("Font", &TSampleWidget::GetFont, &TSampleWidget::SetFont),
              vcl::Prop("Derived", &TSampleWidget::GetDerived),
              vcl::Prop("Letter", &TSampleWidget::Letter),
              vcl::Prop("Weight", &TSampleWidget::Weight),
              vcl::Prop("Mode", &TSampleWidget::Mode).Default(skBeta))

}  // namespace samples
