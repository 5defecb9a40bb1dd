// Components to and from streams: the binary component stream and its resource-wrapped form.
//
// A component resource is one 16-bit .res entry: FF, type 0A 00 (RT_RCDATA), the name as
// NUL-terminated 8-bit text, memory flags 30 10, the u32 size of the data, then the component
// stream. The stream functions read and write at the stream's position.
#pragma once

#include <memory>
#include <string>

#include "vcl/component.h"
#include "vcl/filer.h"

namespace vcl {

class TStream;

// tags: the meaning of the tags above vaInt64 (see TValueTags), for writing and reading.

// Writes component (with its children) as a component stream.
void WriteComponent(TStream& stream, TComponent* component, TValueTags tags = TValueTags::Classic);
// Writes only what differs from ancestor (an instance of the component's ancestor class).
void WriteDescendent(TStream& stream, TComponent* instance, TComponent* ancestor,
                     TValueTags tags = TValueTags::Classic);
// Reads a component stream into instance: its properties, defined properties and children;
// references are resolved and Loaded is called. Returns instance.
TComponent* ReadComponent(TStream& stream, TComponent* instance,
                          TValueTags tags = TValueTags::Classic);
// Reads a component stream into a new instance of the class it names (registered with
// RegisterClass); the caller owns it.
std::unique_ptr<TComponent> ReadComponent(TStream& stream, TValueTags tags = TValueTags::Classic);

// The resource form: header named resName (stored as given), then the component stream. The
// stream is built in memory first, so the target need not seek. ReadComponentRes reads the
// header (ReadResHeader) and then the stream into instance.
//@{
void WriteComponentRes(TStream& stream, const std::string& resName, TComponent* component,
                       TValueTags tags = TValueTags::Classic);
void WriteDescendentRes(TStream& stream, const std::string& resName, TComponent* instance,
                        TComponent* ancestor, TValueTags tags = TValueTags::Classic);
TComponent* ReadComponentRes(TStream& stream, TComponent* instance,
                             TValueTags tags = TValueTags::Classic);
//@}

// Reads and checks a resource header, leaving the stream at the component stream. Raises
// EInvalidImage (SInvalidImage) when it is not a RT_RCDATA entry. Answers the resource name.
std::string ReadResHeader(TStream& stream);
// Writes a header for data of dataSize bytes.
void WriteResHeader(TStream& stream, const std::string& resName, uint32_t dataSize);

}  // namespace vcl
