// File names that come from the document, made safe for the system's file chooser.
#pragma once

#include <string>

namespace kavo {

// The suggested name reduced to a plain name in the chosen folder: no folder parts, no
// control characters, no leading dots or spaces, at most 120 bytes of whole UTF-8
// characters; "kavo.opml" when nothing is left.
std::string plain_file_name(const std::string& suggested);

}  // namespace kavo
