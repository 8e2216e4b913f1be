// Serving the app's files under the app origin ("bundle" content mode). Every request is
// answered at once, inside the WebResourceRequested event: from the asset bundle first,
// then from a loose file in the content folder, with a Content-Type by extension and at
// most one byte range of at most 2 MiB.
//
// Bodies: a whole loose file goes out as a read-only stream on the file; everything else
// is a memory stream holding its own copy of the bytes, taken from the bundle's memory or,
// for part of a loose file, from a read-only mapping of that file that is kept until
// shutdown. No response depends on the bundle's memory or on a view once it is created.

#include "app/VellumWebView.h"

#include <WebView2.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "AssetBundleReader.h"
#include "app/ComCalls.h"
#include "core/ByteRange.h"
#include "core/MimeTypes.h"
#include "core/RequestPath.h"
#include "win/Helpers.h"

using Microsoft::WRL::ComPtr;

namespace {

// The largest body of one 206 response.
constexpr uint64_t MaxRangeResponseBytes = 2097152;

constexpr char NotFoundBody[] = "File not found";

// A memory stream with its own copy of `size` bytes; null when it cannot be made.
ComPtr<IStream> CopyToMemoryStream(const void* bytes, uint64_t size)
{
    // The new stream's one reference passes to the ComPtr as it is: mingw-w64's
    // ComPtr::Attach adds a reference of its own, which would keep every body alive.
    ComPtr<IStream> stream;
    *stream.ReleaseAndGetAddressOf() = SHCreateMemStream(static_cast<const BYTE*>(bytes), static_cast<UINT>(size));
    return stream;
}

// A read-only stream on a loose file; null when the file cannot be opened.
ComPtr<IStream> OpenFileStream(const std::string& loosePath)
{
    ComPtr<IStream> stream;
    std::wstring path = ToExtendedLengthPath(Utf8ToWide(loosePath));
    if (FAILED(SHCreateStreamOnFileEx(path.c_str(), STGM_READ, 0, FALSE, nullptr, &stream)))
        stream.Reset();
    return stream;
}

// What a loose path names, from one look at its attributes: nothing, a file of a size
// that the 32-bit sizes of the responses can carry, a folder (never served) or a file too
// large to serve.
enum class LooseKind { Missing, File, Folder, TooLarge };

LooseKind ExamineLooseFile(const std::string& loosePath, uint64_t& size)
{
    size = 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    std::wstring path = ToExtendedLengthPath(Utf8ToWide(loosePath));
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return LooseKind::Missing;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return LooseKind::Folder;
    if (data.nFileSizeHigh != 0 || data.nFileSizeLow >= 0x80000000u)
        return LooseKind::TooLarge;
    size = data.nFileSizeLow;
    return LooseKind::File;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace

HRESULT VellumWebView::HandleWebResourceRequest(ICoreWebView2WebResourceRequestedEventArgs* args)
{
    if (!args || !environment)
        return S_OK;
    ComPtr<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(&request)) || !request)
        return S_OK;

    // The method and the body are never read: every method gets the answer of a read.
    std::wstring wideUri;
    GetText(request.Get(), &ICoreWebView2WebResourceRequest::get_Uri, wideUri);
    std::string uri = WideToUtf8(wideUri);
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (FAILED(request->get_Headers(&headers)))
        headers.Reset();

    // The filter admits only addresses under the origin, which ends with '/': what
    // follows it is the file's relative path, query included.
    bool underOrigin = BeginsWithOrigin(uri);
    std::string requestPath = underOrigin ? UnescapeRequestPath(uri.substr(origin.size())) : std::string();

    std::vector<std::string> lines{"Cache-Control: no-store"};
    int status = 404;
    std::string reason = "Not Found";
    ComPtr<IStream> body;

    AssetBundleFileInfo entry;
    if (underOrigin && bundleReader)
        entry = bundleReader->FindFile(requestPath);
    const uint8_t* entryBytes = entry.found ? bundleReader->GetFileDataPointer(entry.offset) : nullptr;

    // A loose path never leaves the content folder, and a folder is not a file.
    std::string loosePath;
    LooseKind looseKind = LooseKind::Missing;
    uint64_t looseSize = 0;
    if (!entry.found && underOrigin && !HasDotDotSegment(requestPath)) {
        loosePath = appFolder + contentSubfolder + ReplaceAll(requestPath, "/", "\\");
        looseKind = ExamineLooseFile(loosePath, looseSize);
    }
    const bool looseFound = looseKind == LooseKind::File;

    if (looseKind == LooseKind::TooLarge) {
        // Its size does not fit the 32-bit sizes the responses are built from.
        status = 500;
        reason = "Internal Server Error";
    } else if (!entry.found && !looseFound) {
        body = CopyToMemoryStream(NotFoundBody, sizeof(NotFoundBody) - 1);
    } else {
        lines.push_back("Content-Type: " + GetMimeType(requestPath));
        lines.push_back("Accept-Ranges: bytes");
        uint64_t total = entry.found ? entry.size : looseSize;

        BOOL hasRange = FALSE;
        if (!headers || FAILED(headers->Contains(L"Range", &hasRange)))
            hasRange = FALSE;
        if (!hasRange) {
            lines.push_back("Content-Length: " + std::to_string(total));
            status = 200;
            reason = "OK";
            body = entry.found ? CopyToMemoryStream(entryBytes, total) : OpenFileStream(loosePath);
        } else {
            LPWSTR rawRange = nullptr;
            std::wstring wideRange;
            if (SUCCEEDED(headers->GetHeader(L"Range", &rawRange)))
                wideRange = TakeText(rawRange);
            std::string value = WideToUtf8(wideRange);
            TrimWhitespace(value);
            std::optional<ByteRange> range = ParseByteRange(value, total);
            if (!range) {
                status = 416;
                reason = "Range Not Satisfiable";
            } else {
                uint64_t start = range->start;
                uint64_t end = range->end;
                uint64_t length = end - start + 1;
                if (length > MaxRangeResponseBytes) {
                    length = MaxRangeResponseBytes;
                    end = start + MaxRangeResponseBytes - 1;
                }
                lines.push_back("Content-Range: bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" +
                                std::to_string(total));
                lines.push_back("Content-Length: " + std::to_string(length));
                status = 206;
                reason = "Partial Content";
                if (entry.found) {
                    body = CopyToMemoryStream(entryBytes + start, length);
                } else if (length == total) {
                    // The whole file from its start: no mapping needed.
                    body = OpenFileStream(loosePath);
                } else if (const MappedFile* mapped = GetMappedFile(requestPath, loosePath);
                           mapped && start + length <= mapped->size) {
                    body = CopyToMemoryStream(static_cast<const uint8_t*>(mapped->view) + start, length);
                } else {
                    // No view, or one that does not hold the range: the file has grown
                    // since it was mapped.
                    status = 500;
                    reason = "Internal Server Error";
                }
            }
        }
    }

    std::wstring reasonText = Utf8ToWide(reason);
    std::wstring headerText = Utf8ToWide(JoinLines(lines));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (FAILED(environment->CreateWebResourceResponse(body.Get(), status, reasonText.c_str(), headerText.c_str(),
                                                      &response)))
        response.Reset();
    args->put_Response(response.Get());
    return S_OK;
}

const MappedFile* VellumWebView::GetMappedFile(const std::string& requestPath, const std::string& loosePath)
{
    auto cached = mappedFiles.find(requestPath);
    if (cached != mappedFiles.end())
        return &cached->second;

    std::wstring path = ToExtendedLengthPath(Utf8ToWide(loosePath));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    // Read before the mapping is made: a file that grows in between only makes the view
    // larger than the size kept.
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        CloseHandle(file);
        return nullptr;
    }
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        CloseHandle(file);
        return nullptr;
    }
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        CloseHandle(mapping);
        CloseHandle(file);
        return nullptr;
    }
    MappedFile& stored = mappedFiles[requestPath];
    stored.file = file;
    stored.mapping = mapping;
    stored.view = view;
    stored.size = static_cast<uint64_t>(size.QuadPart);
    return &stored;
}

void VellumWebView::ReleaseMappedFiles()
{
    for (auto& item : mappedFiles) {
        UnmapViewOfFile(item.second.view);
        CloseHandle(item.second.mapping);
        CloseHandle(item.second.file);
    }
    mappedFiles.clear();
}
