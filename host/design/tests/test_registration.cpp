// Property editor registration (which registration wins), the palette, unregistering what a
// module registered, and registering from several threads.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "design_samples.h"
#include "vcl/registry.h"

using namespace vcl;
using design_test::EditorsOf;
using design_test::NamesOf;

namespace {

// TEd1 and TEd2 add nothing to the base class. The tests compare class references to see which
// registration was chosen, so two distinct classes are all they need.
class TEd1 : public TPropertyEditor {
  VCL_CLASS(TEd1, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
};
class TEd2 : public TPropertyEditor {
  VCL_CLASS(TEd2, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
};
// Descends from the integer editor, so it can really edit a Count property and inherits that
// editor's attributes, paMultiSelect among them.
class TEd3 : public TIntegerProperty {
  VCL_CLASS(TEd3, TIntegerProperty)
 public:
  using TIntegerProperty::TIntegerProperty;
};
// An editor that is not offered when several components are selected.
class TSingleOnly : public TIntegerProperty {
  VCL_CLASS(TSingleOnly, TIntegerProperty)
 public:
  using TIntegerProperty::TIntegerProperty;
  // Takes the integer editor's attributes and removes one, so the rest stay the same as the
  // host's.
  TPropertyAttributes GetAttributes() override {
    return TIntegerProperty::GetAttributes().Exclude(paMultiSelect);
  }
};
VCL_PUBLISHED(TEd1)
VCL_PUBLISHED(TSingleOnly)
VCL_PUBLISHED(TEd2)
VCL_PUBLISHED(TEd3)

class TGadget : public sample::TWidget {
  // Has the properties of TWidget under a class of its own, so that editors registered for TGadget
  // leave plain widgets alone.
  VCL_CLASS(TGadget, sample::TWidget)
 public:
  using TWidget::TWidget;
};
VCL_PUBLISHED(TGadget)

// A small class world of its own for each case, so that no case's registrations answer another
// case's lookups: property classes TA > TB > TC with their types, component classes
// TK0 > TK1 > TK2, and an integer type. Worlds live as long as the registrations that name them.
struct TWorld {
  // These classes exist to be named in registrations and looked up; the tests never create an
  // instance of them. They publish no properties either.
  static TClassInfo MakeClass(const char* name, TClass parent) {
    return TClassInfo(name, parent, nullptr, &vcl::detail::EmptyPublishedTable, typeid(TNoArg));
  }
  // Each class keeps the address of its parent, a member of the same world, so the chain is
  // declared from the top down and a world must stay where it was built.
  TClassInfo A = MakeClass("TA", TPersistent::StaticClass());
  TClassInfo B = MakeClass("TB", &A);
  TClassInfo C = MakeClass("TC", &B);
  TClassInfo K0 = MakeClass("TK0", TComponent::StaticClass());
  TClassInfo K1 = MakeClass("TK1", &K0);
  TClassInfo K2 = MakeClass("TK2", &K1);
  TTypeInfo tA, tB, tC, tInt;

  TWorld() {
    // Ties each class type to its class. The lookup climbs from a property's type through its
    // class to the ancestors, so tC can find a registration made for tA.
    for (auto [type, cls] : {std::pair(&tA, &A), std::pair(&tB, &B), std::pair(&tC, &C)}) {
      type->Kind = tkClass;
      type->Name = cls->ClassName();
      type->ClassType = cls;
    }
    // An integer type apart from int32_t, so registrations for it do not touch the properties of
    // real components.
    tInt.Kind = tkInteger;
    tInt.Name = "TInt";
  }
  static TWorld& Fresh() {
    // A deque, because adding at its end leaves references to the earlier elements valid; a vector
    // would move the worlds, and registrations already point into them. Being static, it lasts
    // until the program ends.
    static std::deque<TWorld> worlds;
    static std::mutex mutex;
    // Guards the growth of the deque. The returned reference is used without the lock.
    std::lock_guard lock(mutex);
    return worlds.emplace_back();
  }
};

// Fills in just the name and type, which is enough to choose an editor class. Such a record
// describes no real field and cannot be used to read or write a value.
TPropInfo PropOf(PTypeInfo type, const char* name = "Prop") {
  TPropInfo p;
  p.Name = name;
  p.PropType = type;
  return p;
}

// The values index the arrays in Type and Class below and the editors array of the test, so the
// order must match there. Any and Default are 0 and pick a null entry: no component class, and the
// kind's own editor expected.
enum TypeRef { tInt, tA, tB, tC };
enum ClassRef { Any, K0, K1, K2 };
enum EditorRef { Default, Ed1, Ed2 };

PTypeInfo Type(TWorld& w, TypeRef t) {
  const PTypeInfo types[] = {&w.tInt, &w.tA, &w.tB, &w.tC};
  return types[t];
}
TClass Class(TWorld& w, ClassRef k) {
  const TClass classes[] = {nullptr, &w.K0, &w.K1, &w.K2};
  return classes[k];
}

// The cases together fix the order of comparison: the property type first, then the component
// class, then the name, and last the time of registration. A registration that does not apply at
// all is left out before that.
TEST(DesignRegistration, MostSpecificRegistrationWins) {
  struct Reg {
    TypeRef type;
    ClassRef component;
    const char* name;
    EditorRef editor;
  };
  struct Case {
    const char* what;
    std::vector<Reg> regs;  // in registration order
    TypeRef propType;
    ClassRef component;
    EditorRef expected;
  };
  // Where a rule decides between two registrations, the winner is registered first, so that "the
  // later wins" alone would give the wrong answer. The two cases of equals expect the second one.
  // In the third case tC matches exactly and tB is its ancestor, so the type settles it and K2 and
  // "Prop" no longer matter.
  const Case cases[] = {
      {"nothing registered: the kind's editor", {}, tInt, K2, Default},
      {"nothing registered, class kind", {}, tC, K2, Default},
      {"the exact type beats an ancestor type, even one also naming class and property",
       {{tC, Any, "", Ed1}, {tB, K2, "Prop", Ed2}},
       tC,
       K2,
       Ed1},
      {"a nearer ancestor type beats a farther one",
       {{tB, Any, "", Ed1}, {tA, Any, "", Ed2}},
       tC,
       K2,
       Ed1},
      {"an ancestor class type applies", {{tA, Any, "", Ed1}}, tC, K2, Ed1},
      {"a descendant class type does not", {{tC, Any, "", Ed1}}, tB, K2, Default},
      {"a component class beats any class",
       {{tInt, K0, "", Ed1}, {tInt, Any, "", Ed2}},
       tInt,
       K2,
       Ed1},
      {"a nearer component ancestor beats a farther one",
       {{tInt, K1, "", Ed1}, {tInt, K0, "", Ed2}},
       tInt,
       K2,
       Ed1},
      {"the component class counts before the name",
       {{tInt, K0, "", Ed1}, {tInt, Any, "Prop", Ed2}},
       tInt,
       K2,
       Ed1},
      {"a descendant component class does not apply", {{tInt, K2, "", Ed1}}, tInt, K1, Default},
      {"a lookup without class takes only any-class registrations",
       {{tInt, K0, "", Ed1}},
       tInt,
       Any,
       Default},
      {"a named registration beats an unnamed one",
       {{tInt, Any, "Prop", Ed1}, {tInt, Any, "", Ed2}},
       tInt,
       K2,
       Ed1},
      {"names compare without case", {{tInt, Any, "pROP", Ed1}}, tInt, K2, Ed1},
      {"another name does not apply", {{tInt, Any, "Other", Ed1}}, tInt, K2, Default},
      {"among equals the later wins",
       {{tInt, K1, "Prop", Ed1}, {tInt, K1, "Prop", Ed2}},
       tInt,
       K2,
       Ed2},
      {"among equal class types the later wins",
       {{tB, Any, "", Ed1}, {tB, Any, "", Ed2}},
       tC,
       K2,
       Ed2},
  };
  const TClass editors[] = {nullptr, TEd1::StaticClass(), TEd2::StaticClass()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Registrations stay in force after a case ends, so each case needs types and classes no other
    // case has used.
    TWorld& w = TWorld::Fresh();
    for (const Reg& r : c.regs)
      RegisterPropertyEditor(Type(w, r.type), Class(w, r.component), r.name, editors[r.editor]);
    const TPropInfo prop = PropOf(Type(w, c.propType));
    // The kind's own editor depends on the property type; apart from tInt, the types here are all
    // class types.
    const TClass fallback =
        c.propType == tInt ? TIntegerProperty::StaticClass() : TClassProperty::StaticClass();
    EXPECT_EQ(GetPropertyEditorClass(&prop, Class(w, c.component)),
              c.expected == Default ? fallback : editors[c.expected]);
  }
}

TEST(DesignRegistration, HostEditorsCountAsTheEarliestRegistrations) {
  TWorld& w = TWorld::Fresh();
  // For TPersistent properties of TK0 components: an ancestor type of TComponent's.
  RegisterPropertyEditor(TypeInfoOf<TPersistent*>(), &w.K0, "", TEd1::StaticClass());
  const TPropInfo component = PropOf(TypeInfoOf<TComponent*>());
  const TPropInfo widget = PropOf(TypeInfoOf<sample::TWidget*>());
  const TPropInfo part = PropOf(TypeInfoOf<sample::TPart*>());
  // The host has its own editor for TComponent. That type is nearer than TPersistent, so it wins
  // even though the registration above is later and names a component class.
  EXPECT_EQ(GetPropertyEditorClass(&component, &w.K1), TComponentProperty::StaticClass());
  EXPECT_EQ(GetPropertyEditorClass(&widget, &w.K1), TComponentProperty::StaticClass());
  // TPart descends from TPersistent but not from TComponent, so the host's component editor does
  // not apply and the registration above does.
  EXPECT_EQ(GetPropertyEditorClass(&part, &w.K1), TEd1::StaticClass());
  // The registration is bound to TK0, and a lookup without a class passes it over.
  EXPECT_EQ(GetPropertyEditorClass(&part, nullptr), TClassProperty::StaticClass());
  // A registration for the same type is later than the host's own, and wins.
  RegisterPropertyEditor(TypeInfoOf<bool>(), &w.K1, "", TEd2::StaticClass());
  const TPropInfo flag = PropOf(TypeInfoOf<bool>());
  // TK2 descends from TK1, for which the editor was registered; TK0 in the next line is an
  // ancestor of TK1 and keeps the host's editor.
  EXPECT_EQ(GetPropertyEditorClass(&flag, &w.K2), TEd2::StaticClass());
  EXPECT_EQ(GetPropertyEditorClass(&flag, &w.K0), TBoolProperty::StaticClass());
  EXPECT_EQ(GetPropertyEditorClass(nullptr, &w.K0), nullptr);
}

TEST(DesignRegistration, EditorsComeFromTheRegistrationPerComponent) {
  RegisterPropertyEditor(TypeInfoOf<int32_t>(), TGadget::StaticClass(), "Count",
                         TEd3::StaticClass());
  RegisterPropertyEditor(TypeInfoOf<int16_t>(), TGadget::StaticClass(), "Small",
                         TSingleOnly::StaticClass());
  TGadget gadget(nullptr);
  TGadget gadget2(nullptr);
  sample::TWidget widget(nullptr);
  // Count is declared in TWidget and inherited by TGadget, so this one property record serves for
  // both classes below. What differs is the component class in the lookup.
  PPropInfo count = vcl::GetPropInfo(&gadget, "Count");
  auto own = CreatePropertyEditor({&gadget}, count, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->ClassType(), TEd3::StaticClass());
  EXPECT_EQ(CreatePropertyEditor({&widget}, count, nullptr)->ClassType(),
            TIntegerProperty::StaticClass());
  // Components that would get different editors share no editor for the property.
  EXPECT_EQ(CreatePropertyEditor({&gadget, &widget}, count, nullptr), nullptr);
  // The same rule applies to a whole selection: Count is left out, while Huge has the same editor
  // for both components and stays.
  const auto names = NamesOf(EditorsOf({&gadget, &widget}, nullptr));
  EXPECT_EQ(std::count(names.begin(), names.end(), "Count"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Huge"), 1);
  // An editor without paMultiSelect shows for one component, not for several.
  const auto one = NamesOf(EditorsOf({&gadget}, nullptr));
  const auto two = NamesOf(EditorsOf({&gadget, &gadget2}, nullptr));
  EXPECT_EQ(std::count(one.begin(), one.end(), "Small"), 1);
  EXPECT_EQ(std::count(two.begin(), two.end(), "Small"), 0);
  // Count stays for two gadgets, since TEd3 keeps paMultiSelect and both components get the same
  // editor. Small drops out above because TSingleOnly removes that attribute.
  EXPECT_EQ(std::count(two.begin(), two.end(), "Count"), 1);
}

TEST(DesignRegistration, RefusesWhatIsNoEditor) {
  const TPropInfo prop = PropOf(TypeInfoOf<int32_t>());
  // Without a type there is nothing to register the editor for.
  EXPECT_THROW(RegisterPropertyEditor(nullptr, nullptr, "", TEd1::StaticClass()), EPropertyError);
  try {
    RegisterPropertyEditor(TypeInfoOf<int32_t>(), nullptr, "", TComponent::StaticClass());
    ADD_FAILURE() << "accepted";
  } catch (const EPropertyError& e) {
    EXPECT_EQ(e.Message(), "Class TComponent is not a property editor");
  }
  EXPECT_THROW(RegisterPropertyEditor(TypeInfoOf<int32_t>(), nullptr, "", nullptr), EPropertyError);
  // None of the refused calls left an entry behind; the lookup still gives the host's editor.
  EXPECT_EQ(GetPropertyEditorClass(&prop, nullptr), TIntegerProperty::StaticClass());
}

TEST(DesignPalette, PagesInOrderOfFirstRegistration) {
  TWorld& w = TWorld::Fresh();
  RegisterComponents("Zeta page", {&w.K1});
  RegisterComponents("Alpha page", std::vector<TClass>{&w.K2, &w.K0});
  // Pages are matched without case and keep the spelling of their first registration. TK1 is
  // already on the page, so only TK0 is added, after it, which gives {TK1, TK0} below.
  RegisterComponents("ZETA PAGE", {&w.K0, &w.K1});  // the same page; K1 stays where it is
  const auto pages = PalettePages();
  const auto zeta = std::find(pages.begin(), pages.end(), "Zeta page");
  const auto alpha = std::find(pages.begin(), pages.end(), "Alpha page");
  ASSERT_NE(zeta, pages.end());
  ASSERT_NE(alpha, pages.end());
  // Zeta comes before Alpha, so the pages are not sorted by name. The test compares the positions
  // of its own two pages, because other tests may have added pages to the same palette.
  EXPECT_LT(zeta, alpha);
  EXPECT_EQ(std::count(pages.begin(), pages.end(), "ZETA PAGE"), 0);
  EXPECT_EQ(PaletteComponents("zeta page"), (std::vector<TClass>{&w.K1, &w.K0}));
  EXPECT_EQ(PaletteComponents("Alpha page"), (std::vector<TClass>{&w.K2, &w.K0}));
  EXPECT_TRUE(PaletteComponents("No such page").empty());

  // Refused whole: nothing of a refused call is registered.
  EXPECT_THROW(RegisterComponents("", {&w.K0}), EComponentError);
  // TK0 alone would be accepted, but TPersistent is no component. The classes must all be checked
  // before the first is added, or the page would appear with TK0 on it.
  EXPECT_THROW(RegisterComponents("Refused page", {&w.K0, TPersistent::StaticClass()}),
               EComponentError);
  EXPECT_THROW(RegisterComponents("Refused page", {nullptr}), EComponentError);
  const auto after = PalettePages();
  EXPECT_EQ(std::count(after.begin(), after.end(), "Refused page"), 0);
  // The palette does not register the classes by name.
  EXPECT_EQ(GetClass("TK0"), nullptr);
}

TEST(DesignPalette, UnregisterModuleDesignDropsWhatLivesInTheModule) {
  // Repeats the struct that the module defines for itself. The pointer crosses the library
  // boundary, so both definitions must keep the same fields, types and order; the compiler cannot
  // check that.
  struct TDesignModuleUse {
    PTypeInfo Type;
    TClass Component;
    TClass Editor;
    TClass ModuleEditor;
    TClass ModuleWidget;
    PTypeInfo WidgetType;
    const char* SharedPage;
  };
  TWorld& w = TWorld::Fresh();
  // Hidden at first by the module's registration for the nearer class TK2. It shows again after
  // the module's entries are gone, which proves that the program's own are kept.
  RegisterPropertyEditor(&w.tInt, &w.K1, "", TEd1::StaticClass());  // the program's own
  RegisterComponents("Shared module page", {&w.K0});

  // RTLD_NOW resolves all symbols at once, so a missing one fails here and not in the middle of
  // the test. RTLD_LOCAL keeps the module's symbols out of the lookup for other libraries.
  void* library = ::dlopen(DESIGN_TEST_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  auto reg =
      reinterpret_cast<void (*)(TDesignModuleUse*)>(::dlsym(library, "DesignModuleRegister"));
  ASSERT_NE(reg, nullptr);
  // The module is identified by an address inside it, here that of its own function. The next
  // check makes sure this is not the main program, whose registrations must survive the
  // unregistering below.
  const HINST module = ModuleOf(reinterpret_cast<const void*>(reg));
  ASSERT_NE(module, MainInstance());
  // The first three fields and the page name go in; the three nulls are filled in by the module
  // with its own classes and type.
  TDesignModuleUse use{&w.tInt, &w.K2,   TEd2::StaticClass(), nullptr,
                       nullptr, nullptr, "Shared module page"};
  reg(&use);
  ASSERT_EQ(FindClassHInstance(use.ModuleWidget), module);

  const TPropInfo count = PropOf(&w.tInt);
  const TPropInfo widgetRef = PropOf(use.WidgetType);
  // Each lookup depends on the module in a different way: through the editor class, the component
  // class or the property type. The same three are asked before and after unregistering.
  auto lookups = [&] {
    return std::vector<TClass>{GetPropertyEditorClass(&count, &w.K2),  // the module's editor
                               GetPropertyEditorClass(&count, use.ModuleWidget),  // its class
                               GetPropertyEditorClass(&widgetRef, &w.K0)};        // its class type
  };
  EXPECT_EQ(lookups(),
            (std::vector<TClass>{use.ModuleEditor, TEd2::StaticClass(), TEd2::StaticClass()}));
  EXPECT_EQ(PaletteComponents("Shared module page"),
            (std::vector<TClass>{&w.K0, use.ModuleWidget}));
  EXPECT_EQ(PaletteComponents("Module Only"), std::vector<TClass>{use.ModuleWidget});

  // A handle that is no module, or null, changes nothing.
  const auto pagesBefore = PalettePages();
  // An address that belongs to no loaded module. It must match no entry, and null must not stand
  // for the main program or for everything.
  UnregisterModuleDesign(reinterpret_cast<HINST>(uintptr_t{0x1000}));
  UnregisterModuleDesign(nullptr);
  EXPECT_EQ(lookups()[0], use.ModuleEditor);
  EXPECT_EQ(PalettePages(), pagesBefore);

  // Must come before dlclose: the registry and the palette hold pointers to classes inside the
  // library, which would dangle once it is unloaded.
  UnregisterModuleDesign(module);
  // TK2 falls back to the program's registration for its parent TK1. The module's widget is no TK1
  // and gets the integer kind's editor, and the reference to it gets the host's editor for
  // components. The library is still loaded, so its classes can still be used in lookups.
  EXPECT_EQ(lookups(), (std::vector<TClass>{TEd1::StaticClass(), TIntegerProperty::StaticClass(),
                                            TComponentProperty::StaticClass()}));
  // A page shared with the program loses just the module's class; TK0 stays.
  EXPECT_EQ(PaletteComponents("Shared module page"), std::vector<TClass>{&w.K0});
  const auto pages = PalettePages();
  EXPECT_EQ(std::count(pages.begin(), pages.end(), "Module Only"), 0);  // emptied, gone
  ASSERT_EQ(::dlclose(library), 0);
}

TEST(DesignRegistration, SafeFromSeveralThreads) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<TWorld*> worlds;
  // The worlds are all made before the first thread starts.
  for (int i = 0; i < kThreads; ++i) worlds.push_back(&TWorld::Fresh());
  const TClass editors[] = {TEd1::StaticClass(), TEd2::StaticClass()};
  std::vector<std::thread> threads;
  // One counter per thread, so the threads write to different elements and need no lock. The
  // errors are counted there and checked in the main thread after the join.
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      TWorld& w = *worlds[static_cast<size_t>(t)];
      const TPropInfo prop = PropOf(&w.tInt);
      for (int i = 0; i < kRounds; ++i) {
        // Each round registers the other editor for the same type and class, and the later one has
        // to win, so the lookup that follows must see this thread's latest registration. No other
        // thread uses this world, so the expected answer is certain.
        RegisterPropertyEditor(&w.tInt, &w.K0, "", editors[i % 2]);
        if (GetPropertyEditorClass(&prop, &w.K1) != editors[i % 2]) ++wrong[static_cast<size_t>(t)];
        // All threads add to the same page, and from the second round on their classes are already
        // there. This exercises creating the page, adding to it and skipping duplicates at the
        // same time.
        RegisterComponents("Threads page", {&w.K0, &w.K1});
        const auto onPage = PaletteComponents("Threads page");
        if (std::find(onPage.begin(), onPage.end(), &w.K1) == onPage.end())
          ++wrong[static_cast<size_t>(t)];
      }
    });
  // After the joins no thread writes any more, so the counters and the page can be read.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  const auto onPage = PaletteComponents("Threads page");
  // Eight threads with two classes each give 16 entries, although 1600 calls named them.
  EXPECT_EQ(onPage.size(), 2u * kThreads);  // each class once
  for (TWorld* w : worlds) {
    EXPECT_EQ(std::count(onPage.begin(), onPage.end(), &w->K0), 1);
    EXPECT_EQ(std::count(onPage.begin(), onPage.end(), &w->K1), 1);
  }
}

TEST(DesignRegistration, UnitProcNameIsUnitDotProc) {
  // The first unit name is the beginning of the second, and each must still give its own full
  // name.
  EXPECT_EQ(UnitProcName("nodrel", "Register"), "nodrel.Register");
  EXPECT_EQ(UnitProcName("nodreled", "Register"), "nodreled.Register");
}

}  // namespace
