/*
 * Exercises collections that own their items: creating, ordering, moving and destroying items,
 * reporting changes, copying, and building name paths. The item's constructor and destructor keep
 * a shared counter, which is how destruction is checked. A collection subclass logs its update
 * calls so that their number and argument can be compared. The published registrations stand
 * between the two anonymous namespaces and supply the property name that the path test expects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/collection.h"
#include "vcl/component.h"
#include "vcl/sysutils.h"
#include "vcl/typinfo.h"

namespace {

// Keeps counting across tests, so the test that reads it resets it first.
int liveItems = 0;

class TNoteItem : public vcl::TCollectionItem {
  VCL_CLASS(TNoteItem, vcl::TCollectionItem)
 public:
  explicit TNoteItem(vcl::TCollection* collection) : TCollectionItem(collection) { ++liveItems; }
  ~TNoteItem() override { --liveItems; }
  std::string Text;

  // Copies the text only from another TNoteItem; a null or foreign source goes to the inherited
  // Assign.
  void Assign(vcl::TPersistent* source) override {
    if (auto* note = dynamic_cast<TNoteItem*>(source)) {
      Text = note->Text;
      return;
    }
    inherited::Assign(source);
  }
  // Reports a change to this item alone, so Update receives the item, whereas Add makes it receive
  // null.
  void Touch() { Changed(false); }
};

// Records its Update calls.
class TLoggedCollection : public vcl::TCollection {
  VCL_CLASS(TLoggedCollection, vcl::TCollection)
 public:
  TLoggedCollection() : TCollection(TNoteItem::StaticClass()) {}
  std::vector<vcl::TCollectionItem*> updates;

 protected:
  void Update(vcl::TCollectionItem* item) override { updates.push_back(item); }
};

class TNoteHolder : public vcl::TComponent {
  VCL_CLASS(TNoteHolder, vcl::TComponent)
 public:
  using TComponent::TComponent;
  // A member, so it is destroyed with the holder; passing this makes the holder its owner, whose
  // name begins the path.
  vcl::TOwnedCollection Notes{this, TNoteItem::StaticClass()};
  vcl::TOwnedCollection* GetNotes() const { return const_cast<vcl::TOwnedCollection*>(&Notes); }
};

}  // namespace

VCL_PUBLISHED(TNoteItem)
VCL_PUBLISHED(TLoggedCollection)
VCL_PUBLISHED(TNoteHolder, vcl::Prop("Notes", &TNoteHolder::GetNotes))

namespace {

TEST(Collection, AddCreatesItemsOfTheItemClassAndClearDestroysThem) {
  liveItems = 0;
  {
    vcl::TCollection notes(TNoteItem::StaticClass());
    EXPECT_EQ(notes.ItemClass(), TNoteItem::StaticClass());
    vcl::TCollectionItem* a = notes.Add();
    vcl::TCollectionItem* b = notes.Add();
    EXPECT_EQ(a->ClassType(), TNoteItem::StaticClass());
    EXPECT_EQ(liveItems, 2);
    EXPECT_EQ(a->GetCollection(), &notes);
    EXPECT_EQ(a->GetOwner(), &notes);
    EXPECT_EQ(b->GetIndex(), 1);
    EXPECT_NE(a->ID(), b->ID());
    EXPECT_EQ(notes.FindItemID(b->ID()), b);
    EXPECT_EQ(b->GetDisplayName(), "TNoteItem");
    notes.Clear();
    EXPECT_EQ(liveItems, 0);
    EXPECT_EQ(notes.Count(), 0);
    notes.Add();
    notes.Add();
  }  // the collection owns its items
  EXPECT_EQ(liveItems, 0);
}

TEST(Collection, ItemsMoveDeleteAndLeave) {
  vcl::TCollection notes(TNoteItem::StaticClass());
  vcl::TCollectionItem* a = notes.Add();
  vcl::TCollectionItem* b = notes.Add();
  vcl::TCollectionItem* c = notes.Insert(0);
  EXPECT_EQ(notes[0], c);
  EXPECT_EQ(notes[1], a);
  // The order goes from c, a, b to b, c, a.
  b->SetIndex(0);
  EXPECT_EQ(notes[0], b);
  EXPECT_EQ(notes[2], a);
  // Three items leave 0 to 2 as valid indexes; the failed calls here must leave the count at 3.
  EXPECT_THROW(b->SetIndex(3), vcl::EListError);
  EXPECT_THROW(notes.GetItem(3), vcl::EListError);
  EXPECT_THROW(notes.GetItem(-1), vcl::EListError);
  EXPECT_THROW(notes.Insert(4), vcl::EListError);
  EXPECT_THROW(notes.Delete(3), vcl::EListError);
  EXPECT_EQ(notes.Count(), 3);
  notes.Delete(0);
  EXPECT_EQ(notes[0], c);

  vcl::TCollection other(TNoteItem::StaticClass());
  a->SetCollection(&other);
  EXPECT_EQ(notes.Count(), 1);
  EXPECT_EQ(other[0], a);
  delete c;  // an item destroyed directly leaves its collection
  EXPECT_EQ(notes.Count(), 0);
  // Constructing with a collection adds the item to it, and the collection then owns it, so no
  // delete follows.
  new TNoteItem(&notes);
  EXPECT_EQ(notes.Count(), 1);
}

TEST(Collection, UpdateRunsOnChangesAndOnceAfterUpdates) {
  TLoggedCollection notes;
  auto* a = static_cast<TNoteItem*>(notes.Add());
  EXPECT_EQ(notes.updates, (std::vector<vcl::TCollectionItem*>{nullptr}));
  notes.updates.clear();
  a->Touch();
  EXPECT_EQ(notes.updates, (std::vector<vcl::TCollectionItem*>{a}));
  notes.updates.clear();
  // Calls nest: the inner EndUpdate reports nothing, and the outer one folds the Add and the Touch
  // into a single null update.
  notes.BeginUpdate();
  notes.BeginUpdate();
  notes.Add();
  a->Touch();
  notes.EndUpdate();
  EXPECT_TRUE(notes.updates.empty());
  notes.EndUpdate();
  EXPECT_EQ(notes.updates, (std::vector<vcl::TCollectionItem*>{nullptr}));
}

TEST(Collection, AssignCopiesItems) {
  vcl::TCollection source(TNoteItem::StaticClass());
  static_cast<TNoteItem*>(source.Add())->Text = "one";
  static_cast<TNoteItem*>(source.Add())->Text = "two";
  vcl::TCollection dest(TNoteItem::StaticClass());
  // An item already in place shows that Assign replaces: appending would give 3, not 2.
  dest.Add();
  dest.Assign(&source);
  ASSERT_EQ(dest.Count(), 2);
  EXPECT_NE(dest[0], source[0]);
  EXPECT_EQ(static_cast<TNoteItem*>(dest[1])->Text, "two");
  vcl::TPersistent other;
  EXPECT_THROW(dest.Assign(&other), vcl::EConvertError);
}

TEST(Collection, RejectsAnItemClassThatIsNoItem) {
  EXPECT_THROW(vcl::TCollection{vcl::TPersistent::StaticClass()}, vcl::EConvertError);
  EXPECT_THROW(vcl::TCollection(nullptr), vcl::EConvertError);
}

TEST(Collection, NamePathThroughTheOwnersProperty) {
  TNoteHolder holder(nullptr);
  holder.SetName("Holder");
  vcl::TCollectionItem* item = holder.Notes.Add();
  holder.Notes.Add();
  EXPECT_EQ(holder.Notes.GetOwner(), &holder);
  EXPECT_EQ(holder.Notes.GetNamePath(), "Holder.Notes");
  EXPECT_EQ(holder.Notes[1]->GetNamePath(), "Holder.Notes[1]");
  vcl::TCollection loose(TNoteItem::StaticClass());
  // The loose collection has no owner, so the path falls back to its class name.
  item->SetCollection(&loose);
  EXPECT_EQ(item->GetNamePath(), "TCollection[0]");
}

}  // namespace
