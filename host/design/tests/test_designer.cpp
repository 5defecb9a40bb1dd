// What IFormDesigner does by default for a designer that implements only what it must.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>

#include "design_samples.h"

using namespace vcl;
using design_test::TTestDesigner;
using sample::TWidget;

namespace {

// Implements only the three operations every designer has.
class TMinimalDesigner : public IFormDesigner {
 public:
  // Counting the calls lets a test check both that a change was reported and that a refused or
  // empty operation was not.
  void Modified() override { ++modified; }
  void SelectComponent(TPersistent* instance) override { selection = instance; }
  TPersistent* GetSelection() const override { return selection; }
  int modified = 0;
  TPersistent* selection = nullptr;
};

// A component that goes into a parent, as a control does.
class TPlaced : public TComponent {
  VCL_CLASS(TPlaced, TComponent)
 public:
  using TComponent::TComponent;
  // CreateComponent hands its parent argument to a component that answers true here, through
  // SetParentComponent. The override below just records the pointer, so the test can see which
  // parent arrived.
  bool HasParent() const override { return true; }
  void SetParentComponent(TComponent* parent) override { placedIn = parent; }
  TComponent* placedIn = nullptr;
};
VCL_PUBLISHED(TPlaced)

TEST(FormDesigner, DefaultsWithoutARoot) {
  TMinimalDesigner d;
  // GetRoot is not overridden in this class, so the null comes from the interface's default.
  EXPECT_EQ(d.GetRoot(), nullptr);
  // Without a root there are no names to collide with, so the number starts at 1.
  EXPECT_EQ(d.UniqueName("TRootCollection"), "RootCollection1");
  // A new component needs the root as its owner, so creation is refused when there is none.
  EXPECT_THROW(d.CreateComponent(TWidget::StaticClass(), nullptr), EComponentError);
  // Deleting null neither throws nor counts as a modification.
  d.DeleteComponent(nullptr);
  EXPECT_EQ(d.modified, 0);
}

TEST(FormDesigner, UniqueNamesSkipTakenOnes) {
  TComponent root(nullptr);
  root.SetName("Widget1");
  (new TComponent(&root))->SetName("RootCollection1");
  (new TComponent(&root))->SetName("rootcollection2");
  (new TComponent(&root))->SetName("Widget3");
  TTestDesigner d(&root);
  struct Row {
    const char* base;
    const char* expected;
  };
  // Names compare without case, so "rootcollection2" takes number 2 and the next free one is 3.
  // For TWidget the root holds 1 and a child holds 3, and the gap at 2 is used. A lone "T" is
  // kept, since dropping it would leave no base name.
  const Row rows[] = {
      {"TRootCollection", "RootCollection3"},  // a class name loses its 'T'
      {"RootCollection", "RootCollection3"},
      {"tRootCollection", "RootCollection3"},
      {"TWidget", "Widget2"},  // the root's own name is taken too
      {"TButton", "Button1"},
      {"T", "T1"},
  };
  for (const Row& r : rows) EXPECT_EQ(d.UniqueName(r.base), r.expected) << r.base;
}

TEST(FormDesigner, CreateComponentMakesANamedDesignedComponentOfTheRoot) {
  TComponent root(nullptr);
  TTestDesigner d(&root);
  TComponent* first = d.CreateComponent(TWidget::StaticClass(), nullptr);
  TComponent* second = d.CreateComponent(TWidget::StaticClass(), first);  // no parent to take
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ClassType(), TWidget::StaticClass());
  EXPECT_EQ(first->GetComponentOwner(), &root);
  EXPECT_EQ(first->GetName(), "Widget1");
  EXPECT_EQ(second->GetName(), "Widget2");
  EXPECT_TRUE(first->ComponentState().Contains(csDesigning));
  // One notification for each of the two components made so far.
  EXPECT_EQ(d.modified, 2);

  auto* placed = static_cast<TPlaced*>(d.CreateComponent(TPlaced::StaticClass(), first));
  EXPECT_EQ(placed->placedIn, first);
  EXPECT_EQ(placed->GetName(), "Placed1");

  // Refused classes leave nothing behind and change nothing.
  static const TClassInfo unbuildable("TUnbuildable", TComponent::StaticClass(), nullptr,
                                      &vcl::detail::EmptyPublishedTable, typeid(TComponent*));
  // Counted before the three refused calls, so a component that was built and then left with the
  // root would show up as a difference.
  const int count = root.ComponentCount();
  EXPECT_THROW(d.CreateComponent(sample::TPart::StaticClass(), nullptr), EComponentError);
  EXPECT_THROW(d.CreateComponent(nullptr, nullptr), EComponentError);
  EXPECT_THROW(d.CreateComponent(&unbuildable, nullptr), EConvertError);
  EXPECT_EQ(root.ComponentCount(), count);
  // Two widgets and one TPlaced make three; the refused calls reported nothing.
  EXPECT_EQ(d.modified, 3);
}

TEST(FormDesigner, DeleteComponentClearsASelectionInside) {
  TComponent root(nullptr);
  TTestDesigner d(&root);
  auto* a = new TWidget(&root);
  // inner is owned by a and is destroyed along with it. The selection points at inner, not at a
  // itself, so the designer has to look through the whole owned tree or it would keep a dangling
  // pointer.
  auto* inner = new TWidget(a);
  auto* b = new TWidget(&root);
  d.selection = inner;
  d.DeleteComponent(a);
  EXPECT_EQ(d.selection, nullptr);
  // Of a and b, only b is left; inner never counted here, since its owner is a.
  EXPECT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(d.modified, 1);

  auto* c = new TWidget(&root);
  d.selection = b;
  d.DeleteComponent(c);
  EXPECT_EQ(d.selection, b);  // a selection elsewhere stays
  // The root itself cannot be deleted through its designer. The refusal leaves b in place and adds
  // no notification, so the count stays at the two real deletions.
  EXPECT_THROW(d.DeleteComponent(&root), EComponentError);
  EXPECT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(d.modified, 2);
}

}  // namespace
