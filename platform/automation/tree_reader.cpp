#include "platform/automation/tree_reader.h"

namespace qv {

// Out of line, so that the interfaces' type information lives once, in the
// platform library, and a cast finds them across libraries.
LinkReader::~LinkReader() = default;
ItemReader::~ItemReader() = default;
ItemsReader::~ItemsReader() = default;
TreeReader::~TreeReader() = default;
OutputSink::~OutputSink() = default;

}  // namespace qv
