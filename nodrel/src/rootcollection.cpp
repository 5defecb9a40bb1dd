/*
 * Wraps a tree of nodes in a component so that the tree is saved and loaded by component
 * streaming. The stream calls hand the component to the streamer, which reaches the tree through
 * the "items" property set up in DefineProperties, and a TNodrelFiler then reads or writes the
 * root. The file calls open a file and pass it to the stream calls.
 */
#include "nodrel/rootcollection.h"

#include "nodrel/filer.h"
#include "vcl/componentstream.h"
#include "vcl/filer.h"
#include "vcl/stream.h"

namespace nodrel {

VCL_PUBLISHED(TRootCollection, vcl::Prop("Collection", &TRootCollection::GetCollection))

TRootCollection::TRootCollection(vcl::TComponent* owner)
    : TComponent(owner), root_(std::make_unique<TNodrel>(nullptr)) {
  root_->SetOwner(this);
}

// Clearing here lets the nodes go while this component's members and base still exist; root_
// itself is freed afterwards.
TRootCollection::~TRootCollection() { root_->Clear(); }

void TRootCollection::DefineProperties(vcl::TFiler* filer) {
  TComponent::DefineProperties(filer);
  // The last argument says whether there is data to write, so an empty root stores no "items" at
  // all.
  filer->DefineBinaryProperty(
      "items", [this](vcl::TStream* stream) { ReadCollection(stream); },
      [this](vcl::TStream* stream) { WriteCollection(stream); }, root_->GetCount() > 0);
}

void TRootCollection::ReadCollection(vcl::TStream* stream) {
  TNodrelFiler filer(stream);
  root_->BeginUpdate();
  try {
    filer.ReadObject(root_.get());
  } catch (...) {
    // EndUpdate must match BeginUpdate on the failing path too, or the root would stay in its
    // updating state.
    root_->EndUpdate();
    throw;
  }
  root_->EndUpdate();
}

void TRootCollection::WriteCollection(vcl::TStream* stream) {
  TNodrelFiler filer(stream);
  filer.WriteObject(root_.get());
}

void TRootCollection::LoadFromStream(vcl::TStream* stream) {
  if (stream == nullptr) throw vcl::Exception("Stream not assigned");
  vcl::ReadComponent(*stream, this);
}

void TRootCollection::SaveToStream(vcl::TStream* stream) {
  if (stream == nullptr) throw vcl::Exception("Stream not assigned");
  vcl::WriteComponent(*stream, this);
}

void TRootCollection::LoadFromFile(const std::string& fileName) {
  vcl::TFileStream file(fileName, vcl::fmOpenRead | vcl::fmShareDenyWrite);
  LoadFromStream(&file);
}

void TRootCollection::SaveToFile(const std::string& fileName) {
  vcl::TSaveFileStream file(fileName);
  SaveToStream(&file);
  // Reached only once the whole component is written; an exception from SaveToStream skips the
  // commit.
  file.Commit();
}

}  // namespace nodrel
