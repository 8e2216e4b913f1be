#pragma once

// Content types of the files Portico serves, chosen by the request path's extension.

#include <map>
#include <string>

// Lower-case extension with its dot (".png") to the complete Content-Type text. Filled
// once, by InitMimeTypeMap during static initialisation, and only read afterwards.
extern std::map<std::string, std::string> MimeTypeMap;

// Inserts the fixed table; an extension already present keeps its first type. Runs by
// itself before main; calling it again changes nothing.
void InitMimeTypeMap();

// The type for the text from the last '.' of the whole path to its end, lower-cased;
// "application/octet-stream" for a path without a dot or an extension not in the table.
std::string GetMimeType(const std::string& path);
