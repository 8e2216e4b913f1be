#pragma once

// The COM conventions every WebView2 and shell call of the host follows: interface
// fields that hold one reference each, and texts that WebView2 hands out from the COM
// task allocator, which the host copies and frees at once.

#include <windows.h>
#include <objbase.h>

#include <string>

// Stores `value` in an interface field holding one reference: the new reference is
// taken before the old one is given back, so storing the value already held is safe.
template <class T>
void StoreInterface(T*& field, T* value)
{
    if (value)
        value->AddRef();
    if (field)
        field->Release();
    field = value;
}

// Gives back the field's reference; the field is null before the object can go.
template <class T>
void ReleaseInterface(T*& field)
{
    if (field) {
        T* old = field;
        field = nullptr;
        old->Release();
    }
}

// A copy of a text that WebView2 handed out, which is freed; null gives the empty text.
inline std::wstring TakeText(LPWSTR text)
{
    if (!text)
        return std::wstring();
    std::wstring copy(text);
    CoTaskMemFree(text);
    return copy;
}

// Calls a getter that hands out a text, such as get_Uri, and takes the text into
// `text`. False when the call fails; `text` is then empty.
template <class Object, class Interface>
bool GetText(Object* object, HRESULT (STDMETHODCALLTYPE Interface::*getter)(LPWSTR*), std::wstring& text)
{
    LPWSTR raw = nullptr;
    if (FAILED((object->*getter)(&raw))) {
        text.clear();
        return false;
    }
    text = TakeText(raw);
    return true;
}
