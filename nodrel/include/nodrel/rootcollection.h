// TRootCollection: a component that owns one tree and carries it through component streams as
// the defined binary property "items" (the tree's stream form).
#pragma once

#include <memory>
#include <string>

#include "nodrel/node.h"
#include "vcl/component.h"

namespace vcl {
class TFiler;
class TStream;
}  // namespace vcl

namespace nodrel {

// The tree is written inside the component's stream or form file, and read back into the same
// root, whose children the stored ones replace.
class TRootCollection : public vcl::TComponent {
  VCL_CLASS(TRootCollection, vcl::TComponent)
 public:
  // Creates the root: a TNodrel without parent whose Owner is this component.
  explicit TRootCollection(vcl::TComponent* owner);
  ~TRootCollection() override;

  // The same root for the component's whole life; loading changes only its content.
  TNodrel* GetCollection() const noexcept { return root_.get(); }

  // "items", written only when the root has children.
  void DefineProperties(vcl::TFiler* filer) override;
  // The tree's stream form: read replaces the root's children (change reports batched).
  //@{
  void ReadCollection(vcl::TStream* stream);
  void WriteCollection(vcl::TStream* stream);
  //@}

  // This component in the host's component stream format, at the stream's position; a nil
  // stream raises Exception "Stream not assigned".
  //@{
  void LoadFromStream(vcl::TStream* stream);
  void SaveToStream(vcl::TStream* stream);
  //@}
  // Opened read-only, other writers shut out (open mode 0x0020).
  void LoadFromFile(const std::string& fileName);
  // Written beside the file and renamed over it: a failure leaves the old file as it was.
  void SaveToFile(const std::string& fileName);

 private:
  std::unique_ptr<TNodrel> root_;
};

}  // namespace nodrel
