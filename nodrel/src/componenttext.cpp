/*
 * Turns a component into form text and back, each way passing through an in-memory binary resource
 * that is rewound before the next step reads it.
 */
#include "nodrel/componenttext.h"

#include "vcl/componentstream.h"
#include "vcl/filer.h"
#include "vcl/objecttext.h"
#include "vcl/stream.h"
#include "vcl/strings.h"

namespace nodrel {

std::string SaveComponentToText(vcl::TComponent* component) {
  vcl::TMemoryStream resource;
  vcl::TMemoryStream text;
  vcl::TStringList lines;
  vcl::WriteComponentRes(resource, component->ClassName(), component);
  resource.SetPosition(0);
  vcl::ObjectResourceToText(resource, text);
  text.SetPosition(0);
  lines.LoadFromStream(&text);
  return lines.GetText();
}

void LoadComponentFromText(const std::string& text, vcl::TComponent* component) {
  vcl::TMemoryStream resource;
  vcl::TMemoryStream textStream;
  vcl::TStringList lines;
  resource.Clear();
  textStream.Clear();
  lines.SetText(text);
  lines.SaveToStream(&textStream);
  textStream.SetPosition(0);
  vcl::ObjectTextToResource(textStream, resource);
  resource.SetPosition(0);

  vcl::TReader reader(&resource, 4096);
  reader.SetParent(component->GetParentComponent());
  // Must come before the reader's first read: it takes the resource header straight from the
  // stream, leaving the position at the signature.
  vcl::ReadResHeader(resource);
  reader.BeginReferences();
  try {
    reader.ReadSignature();
    reader.ReadComponent(component);
    reader.FixupReferences();
  } catch (...) {
    // EndReferences has to pair with BeginReferences on both paths, so a failed read calls it
    // before the exception goes on.
    reader.EndReferences();
    throw;
  }
  reader.EndReferences();
}

}  // namespace nodrel
