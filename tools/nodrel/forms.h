// The forms a tree takes on disk, as a table: each form may read, write or both.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nodrel/node.h"

namespace vcl {
class TStream;
}

namespace nodreltool {

// A failure in the input or while reading or writing: exit status 1.
struct TBadInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A failure of the command line: exit status 2.
struct TBadUsage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TWriteOptions {
  bool lineBreaks = true;
};

struct TForm {
  std::string name;
  // Reads a tree; rootClass names the class of the root when the input does not.
  std::function<std::unique_ptr<nodrel::TNodrel>(std::string_view bytes,
                                                 const std::string& rootClass)>
      read;
  // Writes the tree at out's position, as it goes: out is the file being written or a buffer.
  std::function<void(nodrel::TNodrel* root, const TWriteOptions& options, vcl::TStream& out)> write;
};

const std::vector<TForm>& Forms();
// The bytes the form writes for the tree, held in memory.
std::string WriteToBytes(const TForm& form, nodrel::TNodrel* root, const TWriteOptions& options);
const TForm& FindForm(std::string_view name);
std::vector<std::string> FormNames();
// The stream form when the input's leading 32-bit length covers exactly the rest of it; component
// forms by the signature "TPF0" or the resource header FF 0A 00; component text by a leading
// object, inherited or inline (any case); otherwise by the first non-blank character: JSON for
// "{" followed by '"', text for another "{" or a hex digit, the stream form otherwise.
const TForm& DetectForm(std::string_view bytes);

// A root of the named class (a TNodrel class known to the class registry).
std::unique_ptr<nodrel::TNodrel> CreateRoot(const std::string& className);

// JSON form (json_read.cpp, json_write.cpp).
std::unique_ptr<nodrel::TNodrel> ReadJson(std::string_view bytes, const std::string& rootClass);
// Written in pieces of nodesPerPiece nodes, made by the calling thread and up to workers more,
// the same text however the pieces fall (the first overload's pieces suit large trees).
void WriteJson(nodrel::TNodrel* root, vcl::TStream& out);
void WriteJson(nodrel::TNodrel* root, vcl::TStream& out, size_t nodesPerPiece, size_t workers);
// One line per node, depth first: indentation, class, ID and the published values.
std::string Outline(nodrel::TNodrel* root);

}  // namespace nodreltool
