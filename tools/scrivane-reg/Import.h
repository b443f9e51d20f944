// Writing REGEDIT4 text into the registry.
#pragma once

#include <string>

// Applies the text: [KEY] creates a key, [-KEY] deletes its tree, "name"=data sets a value and "name"=-
// deletes one. The whole text is checked first, so a malformed line writes nothing. False with a message
// naming the source and line on the first failure.
bool ImportText(const std::string& text, const std::string& source, std::string& error);
