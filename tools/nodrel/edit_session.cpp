/*
 * Loads a tree and then either renders the editor window to a PNG or lets the user edit that same
 * tree in place. Changes are found by comparing the tree's stream bytes from before and after the
 * edit. Usage errors and bad input leave as exceptions.
 */
#include "edit_session.h"

#include <QImage>
#include <QPixmap>
#include <cstdio>

#include "forms.h"
#include "io.h"
#include "nodrel/streaming.h"
#include "nodreled/nodreled.h"
#include "vcl/stream.h"

namespace nodreltool {

namespace {

std::string StreamBytes(nodrel::TNodrel* root) {
  vcl::TMemoryStream stream;
  nodrel::WriteCollectionToStream(root, &stream);
  return std::string(stream.View());
}

// The window on the tree, shown, with the node at an index path selected; saved as a PNG.
void Screenshot(nodrel::TNodrel* root, const std::string& select, const std::string& png) {
  nodreled::TNodrelEdit* form = nodreled::CreateNodrelEdit(root, nullptr);
  form->Show();
  if (!select.empty()) {
    nodrel::TNodrel* item = root->GetItemOnIndexPath(select);
    // The root itself is refused too: the path has to lead to a node below it.
    if (item == nullptr || item == root)
      throw TBadUsage("--select: no node at index path " + select);
    for (int i = 0; i < form->DeptsTree->GetItems()->Count(); ++i) {
      vcl::TTreeNode* node = form->DeptsTree->GetItems()->GetItem(i);
      // Tree view entries are matched by the address of the node they carry, not by caption.
      if (node->GetData() != item) continue;
      for (vcl::TTreeNode* p = node->GetParent(); p != nullptr; p = p->GetParent())
        p->SetExpanded(true);
      form->DeptsTree->SetSelected(node);
    }
    if (form->DeptList->GetItems()->Count() > 0) form->DeptList->SetItemIndex(0);
  }
  const QImage image = form->Widget()->grab().toImage();
  const std::string temp = png + ".tmp";
  // The format is named because the suffix .tmp tells Qt none. A failed save leaves an earlier PNG
  // as it was.
  if (!image.save(QString::fromStdString(temp), "PNG")) {
    std::remove(temp.c_str());
    throw TBadInput("cannot write " + png);
  }
  if (std::rename(temp.c_str(), png.c_str()) != 0) {
    std::remove(temp.c_str());
    throw TBadInput("cannot write " + png);
  }
}

}  // namespace

void RunEditSession(const TEditOptions& o) {
  CheckRootClass(o.rootClass);
  SetReadDepth(o.maxDepth);
  // Checked before loading, as "-" would otherwise become the output path too. A screenshot writes
  // no tree, so it needs no OUT.
  if (o.file == "-" && o.screenshot.empty() && o.out.empty())
    throw TBadUsage("an edited tree read from standard input needs -o OUT");
  std::string form;
  auto root = Load(o.file, o.from, o.rootClass, &form);
  vcl::EnsureGui();
  if (!o.screenshot.empty()) {
    Screenshot(root.get(), o.select, o.screenshot);
    return;
  }
  const std::string before = StreamBytes(root.get());
  nodreled::EditNodrel(root.get(), nullptr);
  // An edit that is undone by hand compares equal, and then even a given OUT is not written.
  if (StreamBytes(root.get()) != before)
    WriteOutput(o.out.empty() ? o.file : o.out, FindForm(form), root.get(), TWriteOptions{});
}

}  // namespace nodreltool
