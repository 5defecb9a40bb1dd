// One suite, built once against each host library and run against the package of that version
// through the host's loader: unit table, life cycle, registration, property editor, resources,
// and the loader's refusals.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vcl/componentstream.h"
#include "vcl/dsgnintf.h"
#include "vcl/filer.h"
#include "vcl/forms.h"
#include "vcl/objecttext.h"
#include "vcl/packages.h"
#include "vcl/registry.h"
#include "vcl/resformats.h"
#include "vcl/stream.h"

namespace {

// Reads the file as raw bytes: binary mode keeps line ends as they are, which the byte-for-byte
// comparisons need. A file that cannot be opened gives an empty string, without an exception.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Stands in for a design host's form designer when an editor is created: it remembers the last
// selected instance and counts the Modified calls.
class TRecordingDesigner : public vcl::IFormDesigner {
 public:
  void Modified() override { ++modified; }
  void SelectComponent(vcl::TPersistent* instance) override { current = instance; }
  vcl::TPersistent* GetSelection() const override { return current; }
  int modified = 0;
  vcl::TPersistent* current = nullptr;
};

// Loads the package for a test and unloads it again; counts the unload notices.
class Packages : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::EnsureGui();
    // Answers each box with IDOK, so no test waits for a user. The handler captures this, so it
    // must be removed before the fixture is destroyed, which TearDown does.
    vcl::Application().SetMessageBoxHandler([this](const std::string&, const std::string&, int f) {
      // The mask keeps the icon bits of the flags; the comparison adds 1 for an information box
      // and 0 for another kind.
      notices += (f & 0xF0) == vcl::MB_ICONINFORMATION;
      return vcl::IDOK;
    });
  }
  // Order matters: components go first, so that windows the editor opened do not outlive the
  // package's code, then the package is unloaded once for each load still counted, even after a
  // failed ASSERT, and the handler goes last, since an unload can show the notice.
  void TearDown() override {
    vcl::Application().DestroyComponents();
    while (module != nullptr && !vcl::LoadedPackages().empty()) vcl::UnloadPackage(module);
    vcl::Application().SetMessageBoxHandler(nullptr);
    EXPECT_TRUE(vcl::LoadedPackages().empty());
  }
  void Load() { module = vcl::LoadPackage(PACKAGE_FILE); }
  // Asks the package itself through its export table, so module must be loaded. A missing export
  // gives -2, which matches no count a test expects.
  int RunCount(const char* unit) {
    auto fn = reinterpret_cast<int (*)(const char*)>(
        const_cast<void*>(vcl::GetPackageExport(module, "@UnitRunCount")));
    return fn != nullptr ? fn(unit) : -2;
  }
  // Looks in the module's resource instance, which may be a separate resource module. A missing
  // resource is recorded as a failure and read as empty, so the test goes on. The span owns no
  // bytes: use it while the package is loaded.
  std::span<const uint8_t> Resource(const char* name, uint16_t type) {
    auto found = vcl::FindResource(vcl::FindResourceHInstance(module), name, type);
    EXPECT_TRUE(found.has_value()) << name;
    return found ? *found : std::span<const uint8_t>();
  }

  vcl::HINST module = nullptr;
  int notices = 0;
};

TEST_F(Packages, UnitTableHoldsTheHostUnitsThenTheOwnUnits) {
  Load();
  auto table = reinterpret_cast<const vcl::TPackageInfoTable* (*)()>(
      const_cast<void*>(vcl::GetPackageExport(module, "@GetPackageInfoTable")))();
  // 43 host units, SysInit and two own units make 46; on the older host 36 + 1 + 2 = 39. This is
  // checked with an ASSERT because the indexes below rely on it.
  const int expected = VCL_HOST_VERSION >= 5 ? 46 : 39;
  ASSERT_EQ(table->UnitCount, expected);
  const auto host = vcl::HostUnits();
  for (size_t i = 0; i < host.size(); ++i) {
    EXPECT_EQ(table->Units[i].Init, host[i].Init) << host[i].Name;  // the host package's routines
  }
  EXPECT_STREQ(table->Units[host.size()].Name, "SysInit");
  const std::vector<std::string> own = {table->Units[expected - 2].Name,
                                        table->Units[expected - 1].Name};
  if (VCL_HOST_VERSION >= 5)
    EXPECT_EQ(own, (std::vector<std::string>{"nodreled", "nodrel"}));
  else
    EXPECT_EQ(own, (std::vector<std::string>{"nodrel", "nodreled"}));
  // RTLD_NOLOAD only finds a library that is already mapped. It still takes a reference, which the
  // dlclose below gives back; otherwise the last unload would leave the package mapped.
  void* handle = dlopen(PACKAGE_FILE, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  EXPECT_NE(dlsym(handle, "Initialize"), nullptr);  // also plain dynamic symbols
  EXPECT_NE(dlsym(handle, "Finalize"), nullptr);
  dlclose(handle);
}

TEST_F(Packages, EveryUnitCountsItsStartsAndTheNoticeComesOncePerLoad) {
  Load();
  EXPECT_EQ(RunCount("nodrel"), 1);
  EXPECT_EQ(RunCount("nodreled"), 1);
  EXPECT_EQ(RunCount("SysInit"), 1);
  EXPECT_EQ(RunCount("Classes"), 1);
  EXPECT_NE(vcl::GetClass("TNodrel"), nullptr);       // nodrel's start-up ran
  ASSERT_EQ(vcl::LoadPackage(PACKAGE_FILE), module);  // a second load: Initialize again
  // Counts follow Initialize, not the mapping: the second load returns the same module but starts
  // the units again, and each unload takes one start back.
  EXPECT_EQ(RunCount("nodrel"), 2);
  EXPECT_EQ(vcl::LoadedPackages().front().LoadCount, 2);
  vcl::UnloadPackage(module);
  EXPECT_EQ(notices, 0);  // shut-down work waits for the matching last Finalize
  EXPECT_EQ(RunCount("nodrel"), 1);
  vcl::UnloadPackage(module);
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(vcl::LoadedPackages().empty());
  EXPECT_EQ(vcl::HostUnitRunCount("Classes"), 0);
  module = nullptr;
}

// Loading runs the units' start-up, which makes TNodrel known by name, but calls no Register
// procedure; that step belongs to RegisterPackage, so the palette stays empty.
TEST_F(Packages, ARunTimeLoadLeavesTheDesignTimeClassesIdle) {
  Load();
  EXPECT_TRUE(vcl::PalettePages().empty());
  EXPECT_NE(vcl::GetClass("TNodrel"), nullptr);
}

TEST_F(Packages, RegisterPutsTheComponentOnVarnekAndTheEditorOnTNodrelProperties) {
  Load();
  EXPECT_EQ(vcl::RegisterPackage(module), 1);
  EXPECT_EQ(vcl::PalettePages(), std::vector<std::string>{"VARNEK"});
  const auto onPage = vcl::PaletteComponents("VARNEK");
  ASSERT_EQ(onPage.size(), 1u);
  EXPECT_EQ(onPage[0]->ClassName(), "TRootCollection");

  vcl::TClass rootCollection = onPage[0];
  vcl::PPropInfo collection = vcl::GetPropInfo(rootCollection, "Collection");
  ASSERT_NE(collection, nullptr);
  vcl::TClass editor = vcl::GetPropertyEditorClass(collection, rootCollection);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->ClassName(), "TNodrelPropEdit");

  // A TNodrel property of an application's component gets the same editor.
  vcl::TPropInfo appProp = *collection;
  // A copy with the same property type but another name and owner: finding the same editor shows
  // that it was registered for the type, not for one component's property.
  appProp.Name = "Outline";
  appProp.Owner = vcl::TComponent::StaticClass();
  EXPECT_EQ(vcl::GetPropertyEditorClass(&appProp, vcl::TComponent::StaticClass()), editor);
}

TEST_F(Packages, TheEditorShowsTheTreeAndOpensAModelessWindow) {
  Load();
  vcl::RegisterPackage(module);
  auto component =
      vcl::CreateInstance<vcl::TComponent>(vcl::PaletteComponents("VARNEK").at(0), nullptr);
  vcl::PPropInfo collection = vcl::GetPropInfo(component.get(), "Collection");
  auto designer = std::make_shared<TRecordingDesigner>();
  auto editor = vcl::CreatePropertyEditor({component.get()}, collection, designer);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetValue(), "(TNodrel)");
  // 4 is binary 100: exactly one attribute is set. The value is the same on both hosts, but the
  // set takes 2 bytes on version 5 and 1 byte on the older one.
  EXPECT_EQ(editor->GetAttributes().Bits(), 4u);
  EXPECT_EQ(sizeof(editor->GetAttributes().Bits()), VCL_HOST_VERSION >= 5 ? 2u : 1u);
  const int before = vcl::Application().ComponentCount();
  editor->Edit();
  editor->Edit();  // every use opens a new window
  ASSERT_EQ(vcl::Application().ComponentCount(), before + 2);
  vcl::TComponent* window = vcl::Application().GetComponent(before);
  EXPECT_EQ(window->ClassName(), "TNodrelEdit");
  EXPECT_TRUE(dynamic_cast<vcl::TControl*>(window)->Widget()->isVisible());  // modeless
  // Closes the windows while the component, the designer and the editor are still alive.
  vcl::Application().DestroyComponents();
}

TEST_F(Packages, ResourcesReadBackFieldByField) {
  Load();
  const auto glyph = Resource("TROOTCOLLECTION", vcl::RT_BITMAP);
  const vcl::TDibInfo dib = vcl::ParseDib(glyph);
  EXPECT_EQ(dib.Width, 24);
  EXPECT_EQ(dib.Height, 24);
  EXPECT_EQ(dib.BitCount, 4);
  EXPECT_EQ(dib.Palette.size(), 16u);
  EXPECT_EQ(std::string(glyph.begin(), glyph.end()),
            Slurp(std::string(GENERATED_DIR) + "/trootcollection.bmp"));  // one glyph for both

  const auto layout = Resource("TNODRELEDIT", vcl::RT_RCDATA);
  vcl::TMemoryStream text, binary;
  text.WriteBuffer(Slurp(std::string(SOURCE_DIR) + "/nodreled/src/nodreledit.txt"));
  // Writing leaves the position at the end, so the stream is rewound before it is read. The layout
  // in the package must equal a fresh conversion of its text source, byte for byte.
  text.SetPosition(0);
  vcl::ObjectTextToBinary(text, binary);
  EXPECT_EQ(std::string(layout.begin(), layout.end()), std::string(binary.View()));

  const auto description = Resource("DESCRIPTION", vcl::RT_RCDATA);
  // Two bytes make one UTF-16 unit. The bytes are copied rather than cast, since a resource's
  // bytes need not be aligned for char16_t.
  std::u16string wide(description.size() / 2, u'\0');
  std::memcpy(wide.data(), description.data(), wide.size() * 2);
  EXPECT_EQ(vcl::WideToUtf8(wide), VCL_HOST_VERSION >= 5
                                       ? "TNodrel for Morvane Designer 5"
                                       : "Polymorphic TNodrel and TRootCollection component");

  const vcl::TPackageInfo info = vcl::ParsePackageInfo(Resource("PACKAGEINFO", vcl::RT_RCDATA));
  EXPECT_EQ(info.HostVersion, VCL_HOST_VERSION);
  EXPECT_EQ(info.Requires, std::vector<std::string>{vcl::HostPackageName()});
  std::vector<std::string> units;
  for (const vcl::TPackageUnit& u : info.Contains) {
    units.push_back(u.Name);
    EXPECT_EQ(u.Flags.Contains(vcl::ufMainUnit), u.Name == PACKAGE_NAME) << u.Name;
    EXPECT_EQ(u.Flags.Contains(vcl::ufImplicit), VCL_HOST_VERSION >= 5 && u.Name == "nodreled");
  }
  // The package information puts the main unit first and SysInit last, unlike the unit table,
  // where SysInit comes before the own units.
  if (VCL_HOST_VERSION >= 5)
    EXPECT_EQ(units, (std::vector<std::string>{"morvane5", "nodreled", "nodrel", "SysInit"}));
  else
    EXPECT_EQ(units, (std::vector<std::string>{"morvane4", "nodrel", "nodreled", "SysInit"}));

  const auto options = Resource("PACKAGEOPTIONS", vcl::RT_RCDATA);
  EXPECT_NE(std::string(options.begin(), options.end()).find("Description="), std::string::npos);

  const vcl::HINST res = vcl::FindResourceHInstance(module);
  if (VCL_HOST_VERSION >= 5) {
    const auto group = vcl::ParseIconGroup(Resource("MAINICON", vcl::RT_GROUP_ICON));
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0].Width, 32);
    EXPECT_EQ(group[0].Height, 32);
    EXPECT_EQ(group[0].ColorCount, 16);
    EXPECT_EQ(group[0].BitCount, 4);
    const vcl::TVersionInfo version = vcl::ParseVersionInfo(Resource("1", vcl::RT_VERSION));
    EXPECT_EQ(std::vector<uint16_t>(version.FileVersion, version.FileVersion + 4),
              (std::vector<uint16_t>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint16_t>(version.ProductVersion, version.ProductVersion + 4),
              (std::vector<uint16_t>{1, 0, 0, 0}));
    EXPECT_EQ(version.Language, 0x0419);
    EXPECT_EQ(version.CodePage, 1251);
    for (const auto& [key, value] : version.Strings) EXPECT_EQ(value, "") << key;
  } else {
    // Calls FindResource directly, as the Resource helper would report the expected absence as a
    // failure.
    EXPECT_FALSE(vcl::FindResource(res, "MAINICON", vcl::RT_GROUP_ICON).has_value());
    EXPECT_TRUE(vcl::ResourceNames(res, vcl::RT_VERSION).empty());
  }
}

TEST_F(Packages, BothDeliverablesWriteTheSameBytes) {
  Load();
  vcl::RegisterPackage(module);
  // What a design host does with the palette's classes: makes them known to the streams.
  for (vcl::TClass cls : vcl::PaletteComponents("VARNEK")) vcl::RegisterClass(cls);
  vcl::TMemoryStream text, binary, written;
  text.WriteBuffer(Slurp(std::string(SOURCE_DIR) + "/packages/tests/plain.form.txt"));
  text.SetPosition(0);
  vcl::ObjectTextToBinary(text, binary);
  binary.SetPosition(0);
  // A local, so it is destroyed before TearDown unloads the code of its class.
  std::unique_ptr<vcl::TComponent> component = vcl::ReadComponent(binary);
  vcl::WriteComponent(written, component.get());
  // The same bytes the static build's tool wrote, for morvane5 and morvane4 alike.
  EXPECT_EQ(std::string(written.View()),
            Slurp(std::string(SOURCE_DIR) + "/packages/tests/plain.form"));
}

TEST_F(Packages, RequiredPackagesLoadFirstFromTheSearchPath) {
  // The path outlives the test, so it is cleared again at the end. The package is then named
  // without directory or extension and must be found through the path.
  vcl::SetPackageSearchPath({FAKES_DIR});
  module = vcl::LoadPackage("fake_needsbase");
  const auto loaded = vcl::LoadedPackages();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].Name, "fake_base");
  vcl::UnloadPackage(module);
  EXPECT_TRUE(vcl::LoadedPackages().empty());  // the required one went with it
  module = nullptr;
  vcl::SetPackageSearchPath({});
}

// Each refusal names its cause and leaves nothing loaded.
TEST_F(Packages, BadPackagesAreRefusedAndNothingStaysLoaded) {
  const std::string fakes = FAKES_DIR;
  struct TRow {
    std::string file;
    std::string cause;
  };
  // Each row fails at a different check, from a missing file to a package for the other host
  // version. The cause is matched as a part of the message, so the text around it may vary.
  const TRow rows[] = {
      {fakes + "/nosuch.so", "Cannot load package"},
      {fakes + "/libfake_notpkg.so", "is not a package: it has no export table"},
      {fakes + "/libfake_noexport.so", "does not export Finalize"},
      {fakes + "/libfake_noinfo.so", "has no PACKAGEINFO"},
      {fakes + "/libfake_badinfo.so", "Package information ends inside"},
      {fakes + "/libfake_missing.so", "Package nosuchpkg, required by fake_missing, was not found"},
      {OTHER_PACKAGE_FILE, "was built for host version"},
  };
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.file);
    try {
      vcl::LoadPackage(r.file);
      ADD_FAILURE() << "loaded";
    } catch (const vcl::EPackageError& e) {
      EXPECT_NE(std::string(e.what()).find(r.cause), std::string::npos) << e.what();
    }
    EXPECT_TRUE(vcl::LoadedPackages().empty());
    EXPECT_EQ(dlopen(r.file.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);  // unmapped again
  }
}

}  // namespace

namespace {

// A missing description gives "(none)" and no failure of its own; the caller's comparison then
// shows it.
std::string Description(vcl::HINST module) {
  const auto bytes =
      vcl::FindResource(vcl::FindResourceHInstance(module), "DESCRIPTION", vcl::RT_RCDATA);
  if (!bytes) return "(none)";
  std::u16string wide(bytes->size() / 2, u'\0');
  std::memcpy(wide.data(), bytes->data(), wide.size() * 2);
  return vcl::WideToUtf8(wide);
}

// The module entry takes the resources of a resource module for the process's language when
// one lies beside the package, and the package's own otherwise.
TEST(PackageModuleEntry, UsesTheResourceModuleOfTheLanguage) {
  if (VCL_HOST_VERSION < 5) GTEST_SKIP() << "the French resource module is morvane5's";
  vcl::Application().SetMessageBoxHandler(
      [](const std::string&, const std::string&, int) { return vcl::IDOK; });
  struct TRow {
    const char* lang;
    const char* description;
  };
  const TRow rows[] = {{"fr", "TNodrel pour Morvane Designer 5"},
                       {"de", "TNodrel for Morvane Designer 5"}};  // none for German
  for (const TRow& r : rows) {
    SCOPED_TRACE(r.lang);
    // Must be set before the load: the module entry picks the resource module while the library is
    // being mapped. The unload in each round matters for the same reason, since a package still
    // mapped would keep the first language's resources.
    setenv("VCL_LANG", r.lang, 1);
    const vcl::HINST module = vcl::LoadPackage(PACKAGE_FILE);
    EXPECT_EQ(Description(module), r.description);
    // Without a resource module the package registers itself as its own resource instance, so a
    // differing handle means a separate one was taken.
    const bool separate = vcl::FindResourceHInstance(module) != module;
    EXPECT_EQ(separate, std::string(r.lang) == "fr");
    vcl::UnloadPackage(module);
    const std::string resourceModule = std::string(PACKAGE_FILE) + ".fr";
    EXPECT_EQ(dlopen(resourceModule.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);  // closed again
  }
  unsetenv("VCL_LANG");
  vcl::Application().SetMessageBoxHandler(nullptr);
}

}  // namespace
