/*
 * Finds a Content-Type text by looking up a path's extension in one map, which is filled during
 * static initialisation. Objects in one source file are initialised in order of definition, so the
 * map is constructed before the flag's initialiser fills it. That order does not extend to other
 * source files, whose static initialisers could run while the map is still empty or not yet
 * constructed.
 */
#include "core/MimeTypes.h"

#include "core/Helpers.h"

// No lock guards the map: simultaneous lookups are fine on a std::map, but inserting while another
// thread looks up would be a data race.
std::map<std::string, std::string> MimeTypeMap;

void InitMimeTypeMap()
{
    // Keys must be lower case and start with the dot, because GetMimeType lower-cases the
    // extension and keeps its dot before searching; a key ".PNG" would never match.
    static const char* const table[][2] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "application/javascript; charset=utf-8"},
        {".ts", "application/typescript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".xml", "text/xml; charset=utf-8"},
        {".csv", "text/csv; charset=utf-8"},
        {".tsv", "text/tab-separated-values; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".md", "text/markdown; charset=utf-8"},
        {".ini", "text/plain; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".wast", "application/wast"},
        {".png", "image/png"},
        {".apng", "image/apng"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".jxl", "image/jxl"},
        {".svg", "image/svg+xml"},
        {".webp", "image/webp"},
        {".gif", "image/gif"},
        {".tif", "image/tiff"},
        {".tiff", "image/tiff"},
        {".bmp", "image/bmp"},
        {".ico", "image/x-icon"},
        {".avif", "image/avif"},
        {".webm", "video/webm"},
        {".m4a", "audio/mp4"},
        {".mp3", "audio/mpeg"},
        {".mp4", "video/mp4"},
        {".mpg", "video/mpeg"},
        {".mpeg", "video/mpeg"},
        {".opus", "audio/ogg; codecs=opus"},
        {".ogg", "audio/ogg"},
        {".ogv", "video/ogg"},
        {".flac", "audio/flac"},
        {".wav", "audio/wav"},
        {".mid", "audio/midi"},
        {".midi", "audio/midi"},
        {".kar", "audio/midi"},
        {".woff", "application/font-woff"},
        {".woff2", "font/woff2"},
        {".ttf", "application/font-sfnt"},
        {".otf", "application/font-sfnt"},
        {".eot", "application/vnd.ms-fontobject"},
        {".zip", "application/zip"},
        {".pdf", "application/pdf"},
        {".scml", "text/xml"},
        {".scon", "application/json"},
    };
    for (const auto& entry : table)
        MimeTypeMap.emplace(entry[0], entry[1]);
}

namespace {
// Defined after MimeTypeMap in this file, so the map exists when it is filled.
[[maybe_unused]] const bool mimeTypeMapFilled = (InitMimeTypeMap(), true);
} // namespace

std::string GetMimeType(const std::string& path)
{
    // The search ignores slashes: "img/LOGO.PNG" gives ".png", but "docs.v2/readme" gives
    // ".v2/readme", which matches nothing and falls back to the default type.
    const size_t dot = path.rfind('.');
    const std::string key = dot == std::string::npos ? std::string() : ToLowerAscii(path.substr(dot));
    const auto it = MimeTypeMap.find(key);
    return it == MimeTypeMap.end() ? "application/octet-stream" : it->second;
}
