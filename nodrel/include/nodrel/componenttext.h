// Whole components to and from the host's textual component format (form text).
#pragma once

#include <string>

namespace vcl {
class TComponent;
}

namespace nodrel {

// The component in text form; every line, the last included, ends with CR LF.
std::string SaveComponentToText(vcl::TComponent* component);
// Reads text (lines broken by CR LF, LF or CR) into the given component, which keeps its
// identity and its parent. Text that does not parse raises vcl::EParserError and leaves the
// component untouched; a failure while reading passes on and leaves what was read.
void LoadComponentFromText(const std::string& text, vcl::TComponent* component);

}  // namespace nodrel
