// Module handles and module resources: the tables vcl_rescomp built into host_tests (see
// host/CMakeLists.txt), into the static library reslib (kept only by the forced link) and into a
// loadable module, looked up by module, name and type; the stream over a resource.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "reslib/reslib.h"
#include "vcl/objecttext.h"
#include "vcl/resources.h"
#include "vcl/typinfo.h"

namespace {

namespace fs = std::filesystem;
using namespace vcl;

// A class compiled into the program itself, to compare with the one that comes from the static
// library.
class TProgramClass : public TObject {
  VCL_CLASS(TProgramClass, TObject)
};

// The data directory is found beside this source file, so the source tree must be there when the
// tests run. Binary mode keeps the bytes as they are, and a missing file throws with its path
// instead of comparing as empty.
std::string DataFile(const std::string& name) {
  const auto path = fs::path(__FILE__).parent_path() / "data" / "resources" / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the expected bytes of a form resource from the same text, so no binary copy has to be
// kept.
std::string FormBinary(const std::string& text) {
  TMemoryStream in, out;
  in.WriteBuffer(text);
  // Writing left the position at the end; without the rewind the converter would find nothing to
  // read.
  in.SetPosition(0);
  ObjectTextToBinary(in, out);
  return std::string(out.View());
}

// Keeps two results apart: nullopt means not found, an empty string means found with no bytes. The
// bytes are copied, so the result does not depend on the table staying registered.
std::optional<std::string> Find(HINST module, std::string_view name, uint16_t type) {
  const auto found = FindResource(module, name, type);
  if (!found) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(found->data()), found->size());
}

// A module that holds no resources of ours: the C library. (The address of a symbol is taken in
// the library itself: data the program refers to may have been copied into the program.)
HINST RuntimeLibrary() {
  // RTLD_NOLOAD yields a handle only if the library is already in the process. It still counts as
  // an open, hence the dlclose below; the library stays loaded because the program uses it. If it
  // is not found the result is nullptr, which the first test asserts against.
  void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  const HINST module = libc ? ModuleOf(::dlsym(libc, "getpid")) : nullptr;
  if (libc) ::dlclose(libc);
  return module;
}

}  // namespace

// The anonymous namespace is closed before this line and reopened after it, so the macro expands
// at global scope.
VCL_PUBLISHED(TProgramClass)

namespace {

TEST(Modules, HandlesOfProgramLibraryAndNothing) {
  // Static data lies in the program's image, while the local below lies on the stack, which
  // belongs to no module.
  static const int inProgram = 0;
  const int onStack = 0;
  ASSERT_NE(MainInstance(), nullptr);
  EXPECT_EQ(ModuleOf(&inProgram), MainInstance());
  EXPECT_EQ(ModuleOf(reinterpret_cast<const void*>(&DataFile)), MainInstance());
  EXPECT_EQ(FindClassHInstance(TProgramClass::StaticClass()), MainInstance());
  // A static library is linked into the program, so its classes have the program's handle and not
  // one of their own.
  EXPECT_EQ(FindClassHInstance(reslib::TResLibMarker::StaticClass()), MainInstance());
  ASSERT_NE(RuntimeLibrary(), nullptr);
  EXPECT_NE(RuntimeLibrary(), MainInstance());
  EXPECT_EQ(ModuleOf(nullptr), nullptr);
  EXPECT_EQ(ModuleOf(&onStack), nullptr);
}

TEST(Modules, FileNames) {
  // canonical() follows the link in /proc to the real path of the running program.
  EXPECT_EQ(GetModuleFileName(MainInstance()), fs::canonical("/proc/self/exe").string());
  const std::string runtime = GetModuleFileName(RuntimeLibrary());
  EXPECT_TRUE(fs::path(runtime).is_absolute()) << runtime;
  EXPECT_NE(runtime.find("libc.so"), std::string::npos) << runtime;
  // A stack address is not the start of any module, so as a handle it must give an empty name,
  // just as nullptr does.
  const int onStack = 0;
  EXPECT_EQ(GetModuleFileName(nullptr), "");
  EXPECT_EQ(GetModuleFileName(&onStack), "");
  // An address inside a module that is not where it starts is no handle.
  EXPECT_EQ(GetModuleFileName(static_cast<const char*>(MainInstance()) + 1), "");
}

TEST(Resources, LookupByModuleNameAndType) {
  const std::string form = FormBinary(DataFile("form.txt"));
  const std::string raw = DataFile("raw.bin");
  // The length is passed because the literal contains zero bytes. It holds 9 UTF-16 units, low
  // byte first; AC 20 is U+20AC, and 3D D8 00 DE is the surrogate pair of U+1F600.
  const std::string greeting("G\0r\0\xFC\0\xDF\0e\0 \0\xAC\x20\x3D\xD8\x00\xDE", 18);
  const struct {
    HINST module;
    std::string_view name;
    uint16_t type;
    // nullopt for a lookup that must fail. EMPTY expects an empty string instead, so a resource
    // without bytes may not be reported as missing.
    std::optional<std::string> expected;
  } cases[] = {
      {MainInstance(), "TESTFORM", RT_RCDATA, form},
      {MainInstance(), "testform", RT_RCDATA, form},
      {MainInstance(), "TestForm", RT_RCDATA, form},
      {MainInstance(), "RAWDATA", 300, raw},
      {MainInstance(), "rawdata", 300, raw},
      {MainInstance(), "EMPTY", RT_RCDATA, std::string()},  // present, with no bytes
      {MainInstance(), "GREETING", RT_RCDATA, greeting},    // BOM dropped, surrogate pair
      {MainInstance(), "RESLIB", RT_RCDATA, "from the static library"},
      {MainInstance(), "RAWDATA", RT_RCDATA, std::nullopt},  // wrong type
      {MainInstance(), "TESTFORM", RT_BITMAP, std::nullopt},
      {MainInstance(), "TESTFOR", RT_RCDATA, std::nullopt},  // no prefix match
      {MainInstance(), "TESTFORMS", RT_RCDATA, std::nullopt},
      {MainInstance(), "", RT_RCDATA, std::nullopt},
      {MainInstance(), "MISSING", RT_RCDATA, std::nullopt},
      {RuntimeLibrary(), "TESTFORM", RT_RCDATA, std::nullopt},  // other module
      {nullptr, "TESTFORM", RT_RCDATA, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Find(c.module, c.name, c.type), c.expected) << c.name << " type " << c.type;
  // Shows that the expected bytes really are a binary form, which the comparisons above could not
  // tell.
  ASSERT_EQ(form.substr(0, 4), "TPF0");
}

TEST(Resources, StaticLibraryResourcesAreFoundThroughItsClass) {
  // Nothing refers to the library's resource object: only the forced link brought it in.
  const HINST module = FindClassHInstance(reslib::TResLibMarker::StaticClass());
  // The lower-case name also checks that case is ignored for this table.
  EXPECT_EQ(Find(module, "reslib", RT_RCDATA), "from the static library");
}

TEST(Resources, NamesOfAType) {
  const auto names = ResourceNames(MainInstance(), RT_RCDATA);
  // Only membership is checked for RT_RCDATA, so further resources of that type do not break the
  // test. The list for type 300 below is compared whole.
  for (const char* name : {"TESTFORM", "EMPTY", "GREETING", "RESLIB"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  EXPECT_EQ(std::find(names.begin(), names.end(), "RAWDATA"), names.end());
  EXPECT_EQ(ResourceNames(MainInstance(), 300), std::vector<std::string>{"RAWDATA"});
  EXPECT_TRUE(ResourceNames(RuntimeLibrary(), RT_RCDATA).empty());
}

// Tables registered by hand, for a made-up module handle.
TEST(Resources, SeveralTablesOfOneModuleComeAndGoOneByOne) {
  // Static storage, so that the tables and their bytes outlive each registration.
  static const uint8_t one[] = {1};
  static const uint8_t two[] = {2, 2};
  static const TResourceEntry first[] = {{"A", RT_RCDATA, one, 1}, {"Shared", RT_RCDATA, one, 1}};
  static const TResourceEntry second[] = {{"B", RT_RCDATA, two, 2}, {"SHARED", RT_RCDATA, two, 2}};
  // Its address serves as a handle that no loaded module has, which keeps these tables apart from
  // the real ones.
  static const char moduleMark = 0;
  const HINST module = &moduleMark;
  RegisterModuleResources(module, first, std::size(first));
  RegisterModuleResources(module, second, std::size(second));
  EXPECT_EQ(Find(module, "a", RT_RCDATA), "\1");
  EXPECT_EQ(Find(module, "b", RT_RCDATA), "\2\2");
  EXPECT_EQ(Find(module, "shared", RT_RCDATA), "\1");  // the earlier table wins
  // Names keep their spelling and come in registration order. The two that differ only in case are
  // both listed, although a lookup reaches just the first.
  EXPECT_EQ(ResourceNames(module, RT_RCDATA),
            (std::vector<std::string>{"A", "Shared", "B", "SHARED"}));
  EXPECT_EQ(Find(MainInstance(), "A", RT_RCDATA), std::nullopt);

  UnregisterModuleResources(MainInstance(), first);  // not registered for that module
  EXPECT_EQ(Find(module, "a", RT_RCDATA), "\1");
  UnregisterModuleResources(module, first);
  EXPECT_EQ(Find(module, "a", RT_RCDATA), std::nullopt);
  // With the first table gone, the second one's entry of the same name comes into view.
  EXPECT_EQ(Find(module, "shared", RT_RCDATA), "\2\2");
  UnregisterModuleResources(module, second);
  EXPECT_TRUE(ResourceNames(module, RT_RCDATA).empty());
  UnregisterModuleResources(module, second);  // twice: nothing happens
}

TEST(Resources, RegistrationRacesWithLookups) {
  static const uint8_t byte[] = {7};
  static const TResourceEntry table[] = {{"RACE", RT_RCDATA, byte, 1}};
  // Four elements give four distinct addresses, hence one handle per thread, while all threads
  // register the same table.
  static const char moduleMarks[4] = {};
  std::vector<std::thread> threads;
  for (const char& mark : moduleMarks) {
    // mark refers to the array element itself, so &mark is that element's address in the thread
    // too.
    threads.emplace_back([&mark] {
      for (int i = 0; i < 2000; ++i) {
        RegisterModuleResources(&mark, table, 1);
        EXPECT_EQ(Find(&mark, "race", RT_RCDATA), "\7");
        UnregisterModuleResources(&mark, table);
        // The program's own table must stay findable while the other threads add and remove
        // theirs.
        EXPECT_TRUE(Find(MainInstance(), "TESTFORM", RT_RCDATA).has_value());
      }
    });
  }
  // All threads must be done before the last check, which expects every handle to be empty again.
  for (auto& t : threads) t.join();
  for (const char& mark : moduleMarks) EXPECT_EQ(Find(&mark, "race", RT_RCDATA), std::nullopt);
}

TEST(Resources, LoadableModuleRegistersForItselfUntilUnloaded) {
  void* library = ::dlopen(HOST_TEST_RESMODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  // The symbol's address lies inside the loaded library, and that is enough to get the library's
  // handle.
  const HINST module = ModuleOf(::dlsym(library, "vcl_resources_host_test_resmodule"));
  ASSERT_NE(module, nullptr);
  EXPECT_NE(module, MainInstance());
  EXPECT_EQ(GetModuleFileName(module), fs::canonical(HOST_TEST_RESMODULE).string());
  EXPECT_EQ(Find(module, "moduledata", 300), DataFile("raw.bin"));
  EXPECT_EQ(Find(MainInstance(), "MODULEDATA", 300), std::nullopt);
  // The matching close for the dlopen above. From here on module is used only as a value to look
  // up, never as memory to read.
  ASSERT_EQ(::dlclose(library), 0);
  EXPECT_EQ(Find(module, "moduledata", 300), std::nullopt);
  EXPECT_TRUE(ResourceNames(module, 300).empty());
}

TEST(Resources, ModuleLoadedByRelativeNameHasItsFullFileName) {
  const fs::path file = fs::canonical(HOST_TEST_RESMODULE);
  // The leading "./" guarantees a slash in the name, so dlopen takes it as a path and does not
  // search the library directories.
  const std::string relative = "./" + fs::relative(file, fs::current_path()).string();
  void* library = ::dlopen(relative.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  const HINST module = ModuleOf(::dlsym(library, "vcl_resources_host_test_resmodule"));
  EXPECT_EQ(GetModuleFileName(module), file.string());
  ::dlclose(library);
}

TEST(ResourceStream, ReadsSeeksAndRefusesWrites) {
  TResourceStream s(MainInstance(), "rawdata", 300);
  const std::string raw = DataFile("raw.bin");
  EXPECT_EQ(s.GetSize(), static_cast<int64_t>(raw.size()));
  // The same address as the lookup returns shows that the stream reads the resource where it lies
  // and holds no copy.
  EXPECT_EQ(s.Bytes().data(), FindResource(MainInstance(), "RAWDATA", 300)->data());  // in place
  // Four bytes more than the resource has, so Read must stop at the end and return the smaller
  // count.
  std::string all(raw.size() + 4, '\0');
  EXPECT_EQ(s.Read(all.data(), static_cast<int32_t>(all.size())), static_cast<int32_t>(raw.size()));
  all.resize(raw.size());
  EXPECT_EQ(all, raw);
  char c = 0;
  EXPECT_EQ(s.Read(&c, 1), 0);  // at the end
  EXPECT_EQ(s.Seek(-3, soFromEnd), static_cast<int64_t>(raw.size()) - 3);
  s.ReadBuffer(&c, 1);
  EXPECT_EQ(c, raw[raw.size() - 3]);
  // The last read left the position at size - 2, so moving back 2 more gives size - 4.
  EXPECT_EQ(s.Seek(-2, soFromCurrent), static_cast<int64_t>(raw.size()) - 4);
  EXPECT_EQ(s.Seek(100, soFromBeginning), 100);  // past the end: reads nothing
  EXPECT_EQ(s.Read(&c, 1), 0);
  // Read reports a short count, while ReadBuffer raises when it cannot deliver every byte asked
  // for.
  EXPECT_THROW(s.ReadBuffer(&c, 1), EReadError);
  // 100 - 200 = -100: a position before the start is accepted, and reading there yields nothing.
  EXPECT_EQ(s.Seek(-200, soFromCurrent), -100);
  EXPECT_EQ(s.Read(&c, 1), 0);
  EXPECT_EQ(s.Seek(std::numeric_limits<int64_t>::max(), soFromEnd),
            -100);                // overflowing moves stay put
  EXPECT_EQ(s.Seek(0, 9), -100);  // unknown origin too
  EXPECT_THROW(s.Write("x", 1), EStreamError);
  EXPECT_THROW(s.WriteBuffer(std::string_view("x")), EStreamError);
  EXPECT_THROW(s.SetSize(0), EStreamError);
  // The refused SetSize(0) must leave the size as it was.
  EXPECT_EQ(s.GetSize(), static_cast<int64_t>(raw.size()));

  // Present but without bytes: the constructor must not raise as it does for a missing name.
  TResourceStream empty(MainInstance(), "EMPTY", RT_RCDATA);
  EXPECT_EQ(empty.GetSize(), 0);
  EXPECT_EQ(empty.Read(&c, 1), 0);
}

TEST(ResourceStream, FormResourceReadsBackAsItsText) {
  TResourceStream s(MainInstance(), "TestForm", RT_RCDATA);
  TMemoryStream text;
  // The line break is set so that the text can be compared byte for byte with the data file.
  ObjectBinaryToText(s, text, {.LineBreak = "\n"});
  EXPECT_EQ(text.View(), DataFile("form.txt"));
}

TEST(ResourceStream, MissingResourceRaisesWithItsName) {
  const struct {
    HINST module;
    std::string_view name;
    uint16_t type;
  } cases[] = {{MainInstance(), "NoSuchForm", RT_RCDATA},
               {MainInstance(), "RAWDATA", RT_RCDATA},
               {RuntimeLibrary(), "TESTFORM", RT_RCDATA},
               {nullptr, "TESTFORM", RT_RCDATA}};
  for (const auto& c : cases) {
    try {
      TResourceStream s(c.module, c.name, c.type);
      ADD_FAILURE() << c.name << " found";
    } catch (const EResNotFound& e) {
      // The message gives the name as the caller spelled it, such as "Resource NoSuchForm not
      // found", and is the same for a wrong type or module.
      EXPECT_EQ(e.Message(), "Resource " + std::string(c.name) + " not found");
    }
  }
}

}  // namespace
