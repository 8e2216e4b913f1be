// Behaviour of the small stand-in objects that goes beyond holding values.

#include "Objects.h"

#include <vector>

#include "Sha256.h"

namespace standin {

// Writes the four edges, not a width and height: a 100 by 50 rectangle at (10, 20) becomes [10,
// 20, 110, 70].
Json RectJson(const RECT& rect) { return Json::array({rect.left, rect.top, rect.right, rect.bottom}); }

Json PointJson(const POINT& point) { return Json::array({point.x, point.y}); }

// ---------------------------------------------------------------------------------

RequestHeaders::List::iterator RequestHeaders::Find(LPCWSTR name) {
  // A linear scan in list order, so the first of several equal names wins. The name must not be
  // null, which the callers check first. The iterator is valid until the list next changes.
  for (auto it = list_->begin(); it != list_->end(); ++it) {
    if (_wcsicmp(it->first.c_str(), name) == 0) {
      return it;
    }
  }
  return list_->end();
}

HRESULT STDMETHODCALLTYPE RequestHeaders::GetHeader(LPCWSTR name, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  if (name == nullptr) return E_INVALIDARG;
  auto found = Find(name);
  if (found == list_->end()) {
    // ERROR_NOT_FOUND is 1168, so the caller gets 0x80070490 with a null value.
    return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  }
  return CopyOut(found->second, value);
}

// A null name is answered with FALSE and S_OK, where the other three methods return E_INVALIDARG.
// The && keeps Find from seeing the null.
HRESULT STDMETHODCALLTYPE RequestHeaders::Contains(LPCWSTR name, BOOL* contains) {
  if (contains == nullptr) return E_POINTER;
  *contains = name != nullptr && Find(name) != list_->end();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE RequestHeaders::SetHeader(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr) return E_INVALIDARG;
  // Replacing keeps the entry's place and the spelling of its name: setting "accept" over "Accept"
  // changes the value alone. A null value is stored as empty text, because a wstring cannot be
  // built from a null pointer.
  auto found = Find(name);
  if (found == list_->end()) {
    list_->emplace_back(name, value ? value : L"");
  } else {
    found->second = value ? value : L"";
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE RequestHeaders::RemoveHeader(LPCWSTR name) {
  if (name == nullptr) return E_INVALIDARG;
  auto found = Find(name);
  // Removes the first match. A name that is not in the list still counts as success.
  if (found != list_->end()) {
    list_->erase(found);
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------

void Response::Describe(Event& event) const {
  event["status"] = status_;
  event["reason"] = ToUtf8(reason_.c_str());
  event["headers"] = ToUtf8(headers_.c_str());
  event["hasBody"] = content_ != nullptr;
  uint64_t length = 0;
  bool fromFile = false;
  Sha256 digest;
  if (content_) {
    // As the runtime does: from the start, whatever the stream's position, to the end.
    const LARGE_INTEGER origin = {};
    // A failed seek is noted but does not stop the reading, which then goes on from where the
    // stream stands.
    if (FAILED(content_->Seek(origin, STREAM_SEEK_SET, nullptr))) {
      event["seekFailed"] = true;
    }
    std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
      ULONG read = 0;
      const HRESULT result = content_->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &read);
      // What was read before the failure stays counted, so bodyLength and bodySha256 then describe
      // that first part of the body.
      if (FAILED(result)) {
        event["readFailed"] = HexResult(result);
        break;
      }
      // Hashed before the end test, because a read that returns S_FALSE can still carry the last
      // bytes. A 100000-byte body may come as 65536 and 34464 bytes. The test for zero bytes ends
      // the loop for streams that report their end with S_OK.
      digest.Update(buffer.data(), read);
      length += read;
      if (result != S_OK || read == 0) {
        break;
      }
    }
    // STATFLAG_DEFAULT asks for the stream's name as well, and a non-empty name is what counts as
    // a file here. The name is allocated for the caller, and CoTaskMemFree accepts null.
    STATSTG stat = {};
    if (SUCCEEDED(content_->Stat(&stat, STATFLAG_DEFAULT))) {
      fromFile = stat.pwcsName != nullptr && stat.pwcsName[0] != L'\0';
      CoTaskMemFree(stat.pwcsName);
    }
  }
  event["bodyLength"] = length;
  // Null means that there is no stream. An empty stream gives the digest of zero bytes instead.
  event["bodySha256"] = content_ ? Json(digest.HexDigest()) : Json(nullptr);
  event["bodyFromFile"] = fromFile;
}

// ---------------------------------------------------------------------------------

Json PointerInfo::Describe() const {
  // The list is kept by hand: a property added to the class reaches the trace when it is added
  // here too.
  return Event{
      {"pointerKind", PointerKind},
      {"pointerId", PointerId},
      {"frameId", FrameId},
      {"pointerFlags", PointerFlags},
      {"pointerDeviceRect", RectJson(PointerDeviceRect)},
      {"displayRect", RectJson(DisplayRect)},
      {"pixelLocation", PointJson(PixelLocation)},
      {"himetricLocation", PointJson(HimetricLocation)},
      {"pixelLocationRaw", PointJson(PixelLocationRaw)},
      {"himetricLocationRaw", PointJson(HimetricLocationRaw)},
      {"time", Time},
      {"historyCount", HistoryCount},
      {"inputData", InputData},
      {"keyStates", KeyStates},
      {"performanceCount", PerformanceCount},
      {"buttonChangeKind", ButtonChangeKind},
      {"penFlags", PenFlags},
      {"penMask", PenMask},
      {"penPressure", PenPressure},
      {"penRotation", PenRotation},
      {"penTiltX", PenTiltX},
      {"penTiltY", PenTiltY},
      {"touchFlags", TouchFlags},
      {"touchMask", TouchMask},
      {"touchContact", RectJson(TouchContact)},
      {"touchContactRaw", RectJson(TouchContactRaw)},
      {"touchOrientation", TouchOrientation},
      {"touchPressure", TouchPressure},
  };
}

}  // namespace standin
