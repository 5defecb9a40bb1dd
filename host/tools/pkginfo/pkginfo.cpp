// vcl_pkginfo: writes a package information resource (vcl/packageinfo.h) at build time.
//
//   vcl_pkginfo OUT --host 5 [--design] [--run] [--requires NAME]... [--unit NAME[:FLAGS]]...
//
// FLAGS are letters: m (the main unit), i (taken in implicitly), w (weak). OUT is written
// atomically; a bad argument is a one-line message and exit status 2.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vcl/packageinfo.h"
#include "vcl/stream.h"

int main(int argc, char** argv) {
  try {
    if (argc < 2) throw std::invalid_argument("usage: vcl_pkginfo OUT --host N [options]");
    vcl::TPackageInfo info;
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
        return argv[++i];
      };
      if (arg == "--host") {
        info.HostVersion = static_cast<uint16_t>(std::stoi(value()));
      } else if (arg == "--design") {
        info.DesignTime = true;
      } else if (arg == "--run") {
        info.RunTime = true;
      } else if (arg == "--requires") {
        info.Requires.push_back(value());
      } else if (arg == "--unit") {
        std::string unit = value();
        vcl::TPackageUnit u;
        const size_t colon = unit.find(':');
        for (char f : colon == std::string::npos ? std::string() : unit.substr(colon + 1)) {
          if (f == 'm')
            u.Flags.Include(vcl::ufMainUnit);
          else if (f == 'i')
            u.Flags.Include(vcl::ufImplicit);
          else if (f == 'w')
            u.Flags.Include(vcl::ufWeak);
          else
            throw std::invalid_argument("unknown unit flag in " + unit);
        }
        u.Name = unit.substr(0, colon);
        info.Contains.push_back(u);
      } else {
        throw std::invalid_argument("unknown option " + arg);
      }
    }
    const std::vector<uint8_t> bytes = vcl::BuildPackageInfo(info);
    vcl::TSaveFileStream out(argv[1]);
    out.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    out.Commit();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vcl_pkginfo: %s\n", e.what());
    return 2;
  }
}
