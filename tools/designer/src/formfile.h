// Forms in files and on the clipboard: the binary component stream and component text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "datamodule.h"
#include "vcl/sysutils.h"

namespace designer {

VCL_EXCEPTION(EFormError, vcl::Exception);

enum class TFormFormat { Binary, Text };

// Component text for a name ending in ".txt" (any case: "form1.form.txt"), else the binary
// component stream (".form").
TFormFormat FormatOfFileName(const std::string& fileName);

// True when cls is on a page of the palette: the classes a form may hold.
bool OnPalette(vcl::TClass cls);

// The form as a binary component stream, or as its component text (CR LF line ends).
std::string FormToBytes(vcl::TComponent* root, TFormFormat format);

// A form from bytes of either format (told apart by their start: the stream's signature or a
// component resource header, else text). A stream whose root is a single component of the
// palette (a TRootCollection, as nodrel convert writes it) becomes a data module "DataModule1"
// holding it. The components are marked as designed. Raises the host's filer, parser or class
// errors, or EFormError for a root or a component the designer cannot hold.
std::unique_ptr<TDataModule> ParseForm(std::string_view bytes);

// ParseForm on a file's bytes.
std::unique_ptr<TDataModule> ReadFormFile(const std::string& fileName);
// Writes the form in the format its name asks for, atomically: the bytes are made first, and a
// failure (raised) leaves the old file as it was.
void WriteFormFile(const std::string& fileName, vcl::TComponent* root);

// One component as component text, as it goes on the clipboard.
std::string ComponentToText(vcl::TComponent* component);
// A component of a palette class read from component text, owned by the caller and not yet
// placed on a form. Raises the parser's or reader's error, or EFormError for another class.
std::unique_ptr<vcl::TComponent> ComponentFromText(std::string_view text);

}  // namespace designer
